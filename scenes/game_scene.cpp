// "Game" / "game": the bounce game's level, portrait. The world: the game
// camera behind and above the figure, the platform template (tile, collider,
// diamond, effect), the shadow, three background pieces and the sky. The
// screen (game_screen_ui.cpp): the top band with the diamonds, the waiting
// screen, the menu band, the game-over card. The figure is the persistent
// holder's, placed by the game controller when it starts.
#include "scenes/game_scene.h"
#include "gameservices/google_play_services.h"
#include "minigame/background_ai.h"
#include "minigame/game_day_night_controller.h"
#include "minigame/game_manager.h"
#include "minigame/game_props.h"
#include "minigame/music_ai.h"
#include "minigame/platform.h"
#include "minigame/smooth_camera_2d.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/core/template.h"
#include "platform/physics/colliders.h"
#include "platform/render/camera.h"
#include "platform/resource/mesh.h"
#include "scenes/game_meshes.h"
#include "scenes/scene_kit.h"
#include "scenes/scenes.h"

namespace sculptora::scenes {

using platform::Color;
using platform::Engine;
using platform::GameObject;
using platform::Material;
using platform::Vec3;

namespace {

constexpr float kTileSize = 2.2f;
constexpr float kCameraHeight = 5.4f;
constexpr float kCameraBehind = -8.63f;  // the controller's own distance, so both Z rules agree
constexpr float kCameraPitch = 21;
constexpr float kLakeDepth = 18.4f;  // the lake lies this far under the camera (in the sky picture)

std::shared_ptr<Material> MakeMaterial(std::string name, Color color,
                                       std::string shader = "Standard") {
  auto m = std::make_shared<Material>();
  m->name = std::move(name);
  m->color = color;
  m->shader = std::move(shader);
  return m;
}

platform::MeshRenderer* AddRenderer(GameObject* o, std::shared_ptr<platform::Mesh> mesh,
                                    std::shared_ptr<Material> material) {
  auto* r = o->AddComponent<platform::MeshRenderer>();
  r->mesh = std::move(mesh);
  r->materials.push_back(std::move(material));
  return r;
}

void BuildSky(Engine& engine, GameDayNightController& controller) {
  controller.daySkybox = ApplyGameDaySky(engine);
  const platform::RenderSettings& sky = engine.renderSettings();
  controller.nightSkybox = MakeMaterial("NightSky", Color::White(), "Skybox");
  controller.nightSkybox->mainTexture = SkyTexture({{0.05f, 0.08f, 0.22f},
                                                    {0.02f, 0.02f, 0.05f},
                                                    {0.04f, 0.12f, 0.17f},
                                                    kLakeDepth,
                                                    sky.fogStart,
                                                    sky.fogEnd},
                                                   900);
}

platform::Camera* BuildCamera(Engine& engine) {
  GameObject* o = MakeObject(engine, "camGame");
  o->transform().SetPosition({0, kCameraHeight, kCameraBehind});
  o->transform().SetEulerAngles({kCameraPitch, 0, 0});
  auto* camera = o->AddComponent<platform::Camera>();
  camera->isMain = true;
  camera->clearFlags = platform::CameraClear::kSkybox;
  camera->fieldOfView = 62;
  camera->farClipPlane = 400;
  o->AddComponent<SmoothCamera2D>();
  return camera;
}

std::shared_ptr<platform::Template> BuildPlatformTemplate(
    Engine& engine, std::shared_ptr<Material> tile_material,
    std::shared_ptr<Material> effect_material) {
  auto diamond_material = MakeMaterial("Diamond", {0.18f, 0.55f, 0.7f, 1});
  return platform::Template::Build(engine, "Platform", [&](GameObject& root) {
    auto* platform_component = root.AddComponent<Platform>();
    // The collider lies on a direct child, its top just under y = 0.
    GameObject* tile = engine.CreateObject("Tile", &root);
    AddRenderer(tile, TileMesh(kTileSize, kTileSize, 0.7f, 0.12f), tile_material);
    tile->AddComponent<SharedMaterial>()->material = tile_material;
    auto* collider = tile->AddComponent<platform::BoxCollider>();
    collider->set_size({kTileSize, 0.6f, kTileSize});
    collider->set_center({0, -0.38f, 0});

    GameObject* diamond = engine.CreateObject("Diamond", &root);
    diamond->transform().SetLocalPosition({0, 0.95f, 0});
    AddRenderer(diamond, DiamondMesh(0.34f, 0.72f), diamond_material);
    diamond->AddComponent<Spinner>()->degreesPerSecond = 120;

    GameObject* effect = engine.CreateObject("JumpEffect", &root);
    effect->transform().SetLocalPosition({0, 0.02f, 0});
    AddRenderer(effect, RingMesh(0.9f, 1.15f, 32), effect_material);

    platform_component->diamond = diamond;
    platform_component->jumpEffect = effect;
  });
}

// Mountains on both sides of the lane, round the lake of the sky picture;
// each piece covers 70 units of Z, and the chain moves them ahead.
void BuildBackground(Engine& engine) {
  auto rock = MakeMaterial("Mountains", {0.24f, 0.36f, 0.33f, 1});
  for (int i = 0; i < BackgroundAI::backCount; ++i) {
    GameObject* piece = MakeObject(engine, "Background" + std::to_string(i));
    piece->transform().SetPosition(
        {0, 0, BackgroundAI::distanseFromObject * static_cast<float>(i)});
    AddRenderer(piece, MountainsMesh(static_cast<unsigned>(7 + i)), rock);
    piece->AddComponent<BackgroundAI>();
  }
}

}  // namespace

std::shared_ptr<Material> ApplyGameDaySky(Engine& engine) {
  // The day's fog is the controller's day fog, so that every day looks the same.
  const Color day_fog{0.67f, 0.55f, 0, 1};
  platform::RenderSettings& sky = engine.renderSettings();
  sky.fog = true;
  sky.fogColor = day_fog;
  sky.fogStart = 28;
  sky.fogEnd = 150;
  sky.ambientSkyColor = Color::White();
  // Ambient light is white by day and black by night: the sun alone lights
  // the night, and the colours are dark enough not to burn out by day.
  sky.sunColor = {0.55f, 0.53f, 0.5f, 1};
  sky.sunDirection = {0.35f, 0.85f, -0.4f};
  auto day = MakeMaterial("DaySky", Color::White(), "Skybox");
  day->mainTexture = SkyTexture({{0.34f, 0.6f, 0.93f},
                                 {day_fog.r, day_fog.g, day_fog.b},
                                 {0.12f, 0.37f, 0.53f},
                                 kLakeDepth,
                                 sky.fogStart,
                                 sky.fogEnd});
  sky.skybox = day;
  return day;
}

void BuildGameScene(Engine& engine) {
  GameObject* sky_object = MakeObject(engine, "DayNight");
  auto* day_night = sky_object->AddComponent<GameDayNightController>();
  BuildSky(engine, *day_night);
  platform::Camera* camera = BuildCamera(engine);
  BuildBackground(engine);

  auto tile_material = MakeMaterial("Platforms", {0.62f, 0.3f, 0.24f, 1});
  auto player_material = MakeMaterial("Player", Color::White());
  GameObject* shadow = MakeObject(engine, "Shadow");
  shadow->transform().SetPosition({0, 0.03f, 0});
  shadow->transform().SetLocalScale(Vec3(0.08f));
  auto shadow_material = MakeMaterial("Shadow", {0.05f, 0.04f, 0.1f, 0.38f}, "Unlit/Texture");
  shadow_material->alphaMode = platform::AlphaMode::kBlend;
  AddRenderer(shadow, DiscMesh(7, 40), shadow_material);
  shadow->AddComponent<ShadowFollower>();

  GameObject* music_object = MakeObject(engine, "Music");
  auto* music_source = music_object->AddComponent<platform::AudioSource>();
  music_source->clip = engine.audio().Load("sounds/music.ogg");
  music_source->loop = true;
  music_source->set_volume(0.45f);
  music_object->AddComponent<MusicAI>()->music = music_source;

  GameObject* manager_object = MakeObject(engine, "GameManager");
  auto* source = manager_object->AddComponent<platform::AudioSource>();
  auto* game = manager_object->AddComponent<GameManager>();
  game->audioSource = source;
  game->soundJump = engine.audio().Load("sounds/jump.ogg");
  game->soundFall = engine.audio().Load("sounds/fall.ogg");
  game->soundDiamond = engine.audio().Load("sounds/diamond.ogg");
  game->camGame = camera;
  game->shadow = shadow;
  game->plateformMaterial = tile_material;
  game->playerMaterial = player_material;
  game->colors = {{0.62f, 0.3f, 0.24f, 1},  {0.2f, 0.42f, 0.64f, 1},  {0.3f, 0.52f, 0.24f, 1},
                  {0.62f, 0.26f, 0.42f, 1}, {0.66f, 0.42f, 0.12f, 1}, {0.4f, 0.32f, 0.62f, 1}};
  game->platformTemplate = BuildPlatformTemplate(engine, tile_material, player_material);
  game->GooglePlayServicesPref =
      platform::Template::Build(engine, "GooglePlayServices",
                                [](GameObject& root) { root.AddComponent<GooglePlayServices>(); });
  BuildGameScreen(engine, *game);
}

}  // namespace sculptora::scenes
