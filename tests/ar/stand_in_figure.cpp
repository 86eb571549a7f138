/*
 * Builds figure holders that the AR scenes can carry without the real figure code: a plain one
 * with a box for a body, and one that loads a sample scan from disk. Both make a persistent holder
 * object first, put the StandInFigure component on it and hang the body below as a child. An
 * avatar also gets an animator whose triggers and states share their names, so firing a trigger
 * leads to the state of that name.
 */
#include "ar/stand_in_figure.h"

#include "platform/animation/animation_clip.h"
#include "platform/animation/animator_controller.h"
#include "platform/formats/image_codec.h"
#include "platform/formats/obj_reader.h"
#include "platform/resource/mesh.h"
#include "platform/resource/texture.h"

namespace ar_testing {

namespace {

std::shared_ptr<platform::Mesh> Column(float height) {
  auto m = std::make_shared<platform::Mesh>();
  // A box 0.4 x height x 0.3, standing on y = 0.
  for (int i = 0; i < 8; ++i)
    m->positions.push_back(
        {(i & 1) ? 0.2f : -0.2f, (i & 2) ? height : 0.0f, (i & 4) ? 0.15f : -0.15f});
  // Two triangles for each of the six sides. Bits 0, 1 and 2 of a corner's number choose its x, y
  // and z, so corner 3 is (0.2, height, -0.15).
  m->submeshes = {{0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                   2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3}};
  m->ComputeNormals();
  return m;
}

std::shared_ptr<platform::AnimatorController> AvatarController() {
  auto c = std::make_shared<platform::AnimatorController>();
  for (const char* t : {"Idle", "Dance", "Jump"})
    c->AddParameter(t, platform::AnimatorParameterType::kTrigger);
  for (const char* s : {"Idle", "Dance", "Jump"}) {
    auto clip = std::make_shared<platform::AnimationClip>();
    clip->name = s;
    // Idle repeats, while Dance and Jump play their one second once.
    clip->loop = std::string(s) == "Idle";
    clip->set_length(1);
    c->AddState(s, clip);
  }
  for (const char* t : {"Idle", "Dance", "Jump"})
    c->AddTransition({"", t, {{t, platform::ConditionMode::kIf}}, false, 1, 0});
  return c;
}

}  // namespace

StandInFigure* MakeStandInFigure(platform::Engine& engine, bool raw, std::string scan_id) {
  platform::GameObject* holder = engine.CreateObject("AvoCharacter");
  engine.DontDestroyOnLoad(holder);
  auto* figure = holder->AddComponent<StandInFigure>();
  figure->raw = raw;
  // An avatar has no scan, so an id passed in, even the default one, is dropped.
  figure->scan_id = raw ? scan_id : "";
  figure->model_name = raw ? "Anna" : "HumanFemale";
  // FindAvatarAnimator looks the child up by the name "Avatar", so a raw figure, whose child is
  // "Scan", gives no animator.
  platform::GameObject* body = engine.CreateObject(raw ? "Scan" : "Avatar", holder);
  body->AddComponent<platform::MeshRenderer>()->mesh = Column(1.7f);
  if (!raw) body->AddComponent<platform::Animator>()->set_controller(AvatarController());
  return figure;
}

StandInFigure* MakeStandInScan(platform::Engine& engine, const std::string& name,
                               std::string scan_id) {
  platform::GameObject* holder = engine.CreateObject("AvoCharacter");
  engine.DontDestroyOnLoad(holder);
  auto* figure = holder->AddComponent<StandInFigure>();
  figure->raw = true;
  figure->scan_id = std::move(scan_id);
  figure->model_name = name;
  const std::string base = std::string(SCULPTORA_CONTENT_DIR) + "/figures/" + name;
  auto obj = platform::ReadFileBytes(base + ".obj");
  auto jpg = platform::ReadFileBytes(base + ".jpg");
  // If a file is missing the holder comes back without a body and not as null, so a test sees this
  // only by looking for the child.
  if (!obj || !jpg) return figure;
  platform::GameObject* scan = platform::LoadObjObject(
      engine, reinterpret_cast<const char*>(obj->data()), obj->size(), name, holder);
  if (!scan) return figure;
  scan->transform().SetLocalPosition({0.402f, 0, 0});
  auto texture = platform::DecodeImage(*jpg, name).texture;
  // The `true` takes in inactive children too, and all materials share the one decoded texture.
  for (auto* r : scan->GetComponentsInChildren<platform::MeshRenderer>(true))
    for (auto& m : r->materials) {
      m->shader = "Unlit/Texture";
      m->mainTexture = texture;
    }
  return figure;
}

}  // namespace ar_testing
