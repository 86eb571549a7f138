/*
 * Builds a small 3D scene in code: a tiled floor, a figure scaled to a fixed height, a sky, a main
 * camera and a canvas with the capture controls. BuildCaptureStage is the entry point and creates
 * the objects in the engine's active scene, while the helpers above it make the materials, floor
 * and figure. A figure that cannot be loaded is replaced by a generated column, and both then go
 * through the same texturing and scaling. The returned struct hands the caller the figure, to turn
 * it, and the overlay, to press its controls.
 */
#include "capture_stage.h"

#include <algorithm>
#include <cmath>

#include "platform/formats/image_codec.h"
#include "platform/formats/obj_reader.h"
#include "platform/render/camera.h"
#include "platform/render/renderer.h"
#include "platform/resource/texture.h"
#include "platform/resource/mesh.h"
#include "scenes/scene_kit.h"

namespace bench {

using platform::Vec3;

namespace {

// The texture may be null: Figure passes none when the picture is missing or cannot be decoded.
// Each call makes a new material, so changing one leaves the others alone.
std::shared_ptr<platform::Material> Unlit(std::shared_ptr<platform::Texture2D> texture, platform::Color colour) {
  auto m = std::make_shared<platform::Material>();
  m->shader = "Unlit/Texture";
  m->mainTexture = std::move(texture);
  m->color = colour;
  return m;
}

// Soft tiles, as a wooden floor seen by a phone's camera might look.
std::shared_ptr<platform::Texture2D> FloorTexture() {
  // The board pattern is 4 columns of 64 pixels by 2 rows of 128. Both counts are even, so light
  // and dark boards still alternate where the texture repeats.
  constexpr int kSize = 256;
  auto t = std::make_shared<platform::Texture2D>(kSize, kSize, "floor");
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      uint8_t* p = &t->pixels()[(static_cast<size_t>(y) * kSize + x) * 4];
      const bool seam = x % 64 < 2 || y % 128 < 2;
      const int grain = static_cast<int>(8 * std::sin(x * 0.35f + std::sin(y * 0.05f) * 3));
      // The grain stays within -8 to 8, so the base runs from 130 to 158 and every channel fits a
      // byte without clamping.
      const int base = ((x / 64 + y / 128) % 2 ? 150 : 138) + grain;
      p[0] = static_cast<uint8_t>(seam ? 90 : base);
      p[1] = static_cast<uint8_t>(seam ? 70 : base * 0.78);
      p[2] = static_cast<uint8_t>(seam ? 55 : base * 0.6);
      p[3] = 255;
    }
  // The pixels were written directly, so the texture has to be told.
  t->MarkChanged();
  return t;
}

platform::GameObject* Floor(platform::Engine& engine) {
  auto* floor = engine.CreateObject("Floor")->AddComponent<platform::MeshRenderer>();
  floor->mesh = std::make_shared<platform::Mesh>();
  const float half = 6;
  floor->mesh->positions = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
  // Coordinates up to 6 over a floor 12 wide repeat the texture every 2 units, which makes one
  // board 0.5 by 1.
  floor->mesh->uvs = {{0, 0}, {6, 0}, {6, 6}, {0, 6}};
  floor->mesh->normals.assign(4, Vec3(0, 1, 0));
  floor->mesh->submeshes = {{0, 1, 2, 0, 2, 3}};
  floor->materials.push_back(Unlit(FloorTexture(), platform::Color::White()));
  return &floor->gameObject();
}

platform::GameObject* Figure(platform::Engine& engine, const std::filesystem::path& content) {
  auto obj = platform::ReadFileBytes(content / "figures" / "anna.obj");
  auto jpg = platform::ReadFileBytes(content / "figures" / "anna.jpg");
  platform::GameObject* figure = nullptr;
  if (obj) figure = platform::LoadObjObject(engine, reinterpret_cast<const char*>(obj->data()), obj->size(), "Figure");
  // Reached both when the file is missing and when it was read but gave no object.
  if (!figure) {
    // A column, so the stage still has something to look at.
    figure = engine.CreateObject("Figure");
    auto* r = engine.CreateObject("Column", figure)->AddComponent<platform::MeshRenderer>();
    r->mesh = std::make_shared<platform::Mesh>();
    // Runs to 32 inclusive, so the last pair repeats the first position and closes the ring. Even
    // indices are bottom points and odd ones top points, 66 in all.
    for (int i = 0; i <= 32; ++i) {
      float a = i * 6.2831853f / 32;
      r->mesh->positions.push_back({0.25f * std::cos(a), 0, 0.25f * std::sin(a)});
      r->mesh->positions.push_back({0.25f * std::cos(a), 1.7f, 0.25f * std::sin(a)});
    }
    r->mesh->submeshes.emplace_back();
    // Each step joins one bottom and top pair to the next with two triangles. The last step starts
    // at 62 and uses points 62 to 65, the final ones.
    for (uint32_t i = 0; i < 64; i += 2) r->mesh->submeshes[0].insert(r->mesh->submeshes[0].end(), {i, i + 1, i + 2, i + 1, i + 3, i + 2});
    r->mesh->ComputeNormals();
  }
  std::shared_ptr<platform::Texture2D> skin;
  if (jpg) skin = platform::DecodeImage(*jpg, "anna").texture;
  // Starts inside out, so the first mesh replaces both corners whatever its position.
  platform::Bounds bounds{{1e9f, 1e9f, 1e9f}, {-1e9f, -1e9f, -1e9f}};
  for (auto* r : figure->GetComponentsInChildren<platform::MeshRenderer>()) {
    // Replaces the materials that came with the model, so the figure is drawn unlit with the one
    // skin.
    for (auto& m : r->materials) m = Unlit(skin, platform::Color::White());
    if (r->materials.empty()) r->materials.push_back(Unlit(skin, platform::Color::White()));
    platform::Bounds b = r->mesh->bounds();
    bounds.min = glm::min(bounds.min, b.min);
    bounds.max = glm::max(bounds.max, b.max);
  }
  // Standing on the floor, 1.7 m tall, in the middle of the view.
  const float height = std::max(0.01f, bounds.size().y);
  // A model 170 units tall gets a scale of 0.01.
  const float scale = 1.7f / height;
  figure->transform().SetLocalScale({scale, scale, scale});
  // The offsets are multiplied by the scale because the position applies after scaling. With a
  // lowest point of -5 and a scale of 0.01 the figure is raised by 0.05, which puts its feet at
  // height 0.
  figure->transform().SetLocalPosition(
      {-bounds.center().x * scale, -bounds.min.y * scale, -bounds.center().z * scale});
  figure->transform().SetLocalEulerAngles({0, 180, 0});
  return figure;
}

}  // namespace

CaptureStage BuildCaptureStage(platform::Engine& engine, const std::filesystem::path& content) {
  CaptureStage stage;
  auto* camera = engine.CreateObject("Main Camera")->AddComponent<platform::Camera>();
  // Camera::Main has to find this camera, as the benchmark renders its pictures through it.
  camera->isMain = true;
  camera->clearFlags = platform::CameraClear::kSkybox;
  camera->fieldOfView = 60;
  // From 3.2 in front and 1.35 up, a downward tilt of 8 degrees lowers the line of sight by about
  // 0.45 at the figure. It meets it near 0.9, about half its height.
  camera->transform().SetLocalPosition({0, 1.35f, -3.2f});
  camera->transform().SetLocalEulerAngles({8, 0, 0});
  auto sky = std::make_shared<platform::Material>();
  sky->shader = "Skybox";
  sky->color = {0.55f, 0.7f, 0.9f, 1};
  engine.renderSettings().skybox = sky;
  engine.renderSettings().fogColor = {0.86f, 0.88f, 0.9f, 1};
  Floor(engine);
  stage.figure = Figure(engine, content);

  using sculptora::scenes::Box;
  platform::GameObject* canvas = sculptora::scenes::MakeCanvas(engine, "Canvas", 10);
  sculptora::scenes::MakeButton(engine, "BackToMenuButton", canvas, Box::At({0, 1}, {170, -110}, {260, 110}), "Menu");
  stage.overlay = sculptora::scenes::AddCaptureOverlay(engine, canvas);
  return stage;
}

}  // namespace bench
