/*
 * Turns one object of a package, with its animations, into a race that avatars can be built from.
 * FromPackage loads the body, gathers the clips made for it, has MakeAvatarController build states
 * and transitions from them, and calls ReadEditing, which needs the loaded body to check part
 * paths and collect colours. Clip paths are rewritten on the way, because the animator sits one
 * level above the body.
 */
#include "platform/avatar/avatar_race.h"

#include <algorithm>

#include "platform/core/template.h"
#include "platform/engine/engine.h"
#include "platform/formats/asset_package.h"
#include "platform/resource/mesh.h"
#include "platform/resource/object_notes.h"

namespace platform {

namespace {

// Each name serves twice, as a trigger parameter and as the state it starts, so the two have to
// stay the same text.
constexpr const char* kTriggers[] = {"Idle", "Dance", "Jump", "Die"};

AnimatorCondition If(const char* parameter) { return {parameter, ConditionMode::kIf, 0}; }
AnimatorCondition IfNot(const char* parameter) { return {parameter, ConditionMode::kIfNot, 0}; }

// Visits a parent before its children and adds a slot at the first material with a new name. Later
// materials of that name are passed over, so the first one decides the slot's colour.
void CollectSlots(const GameObject& o, std::vector<ColourSlot>& out) {
  if (const auto* r = o.GetComponent<MeshRenderer>())
    for (const auto& m : r->materials)
      if (m && !m->name.empty() &&
          std::none_of(out.begin(), out.end(), [&](const ColourSlot& s) { return s.name == m->name; }))
        out.push_back({m->name, m->name, m->color, {m->color}});
  for (const auto& child : o.children()) CollectSlots(*child, out);
}

// The package's declaration, checked against the body: effects on parts it
// does not have are dropped. Without a usable one, a slot per material.
RaceEditing ReadEditing(Engine& engine, const GameObject& body, const std::string& race) {
  RaceEditing editing;
  const auto* notes = body.GetComponent<ObjectNotes>();
  // A body without notes, or notes without this entry, pass without a log line. A declaration that
  // cannot be parsed is logged and leaves editing empty.
  auto note = notes ? notes->Find(RaceEditing::kNote) : std::nullopt;
  if (note) {
    std::string error;
    if (auto read = RaceEditing::Parse(*note, error)) {
      editing = std::move(*read);
    } else {
      engine.log().Warning("Avatar race \"" + race +
                           "\": its editing declaration is not read: " + error);
    }
  }
  // A shape that loses its last effect here still stays declared.
  for (ShapeValue& shape : editing.shapes)
    std::erase_if(shape.effects, [&](const ShapeEffect& e) {
      if (e.path.empty() || body.Find(e.path)) return false;
      engine.log().Warning("Avatar race \"" + race + "\": the shape \"" + shape.name +
                           "\" names a part \"" + e.path.substr(0, 64) +
                           "\" the body does not have");
      return true;
    });
  // This also applies when a valid declaration lists shapes but no colours.
  if (editing.colours.empty()) CollectSlots(body, editing.colours);
  return editing;
}

}  // namespace

std::shared_ptr<AnimatorController> MakeAvatarController(
    const std::string& race, const std::vector<std::shared_ptr<AnimationClip>>& clips) {
  auto controller = std::make_shared<AnimatorController>();
  controller->name = race;
  for (const char* trigger : kTriggers) controller->AddParameter(trigger, AnimatorParameterType::kTrigger);
  controller->AddParameter("Walk", AnimatorParameterType::kBool);
  // Takes the first clip of that name and copies it, so the caller's clip keeps its own paths. For
  // the race "humanfemale", the track path "Hips/Spine" becomes "humanfemale/Hips/Spine" and an
  // empty path becomes "humanfemale".
  auto clip_named = [&](const char* name) -> std::shared_ptr<AnimationClip> {
    for (const auto& c : clips)
      if (c && c->name == name) {
        // The body hangs under the avatar's object as a child of the
        // race's name: every path starts there.
        auto moved = std::make_shared<AnimationClip>(*c);
        moved->root.clear();
        for (TransformTrack& t : moved->tracks) t.path = t.path.empty() ? race : race + "/" + t.path;
        return moved;
      }
    return nullptr;
  };
  // Idle first: the state an avatar starts in, still when there is no clip.
  controller->AddState("Idle", clip_named("Idle"));
  for (const char* name : {"Walk", "Dance", "Jump", "Die"})
    if (auto clip = clip_named(name)) controller->AddState(name, clip);

  auto transition = [&](std::string from, std::string to, std::vector<AnimatorCondition> when,
                        float fade, bool exit_time = false, bool to_self = false) {
    // States have to be added before this runs. Without a "Jump" clip there is no "Jump" state, so
    // its transitions are left out while its trigger parameter remains. An empty from stands for
    // any state and is not looked up.
    if (!controller->FindState(to) || (!from.empty() && !controller->FindState(from))) return;
    AnimatorTransition t;
    t.from = std::move(from);
    t.to = std::move(to);
    t.conditions = std::move(when);
    t.duration = fade;
    t.hasExitTime = exit_time;
    t.exitTime = 1;
    t.canTransitionToSelf = to_self;
    controller->AddTransition(t);
  };
  // Each trigger starts its state, the one playing included, so that every
  // tap spends its trigger at once.
  for (const char* trigger : kTriggers) transition("", trigger, {If(trigger)}, 0.15f, false, true);
  transition("Idle", "Walk", {If("Walk")}, 0.2f);
  transition("Dance", "Walk", {If("Walk")}, 0.2f);
  transition("Walk", "Idle", {IfNot("Walk")}, 0.2f);
  // Keep this ahead of the unconditional Jump to Idle: an animator that tries transitions in order
  // would otherwise go to Idle even with Walk set.
  transition("Jump", "Walk", {If("Walk")}, 0.15f, true);
  transition("Jump", "Idle", {}, 0.15f, true);
  return controller;
}

std::shared_ptr<AvatarRace> AvatarRace::FromPackage(Engine& engine, const AssetPackage& package,
                                                    const std::string& name, std::string& error) {
  auto race = std::make_shared<AvatarRace>();
  race->name_ = name;
  race->body_ = package.LoadObject(engine, name, error);
  if (!race->body_) return nullptr;
  // Below, a text in error means that reading the animations failed, so anything left from a
  // successful LoadObject has to go first.
  error.clear();
  std::vector<std::shared_ptr<AnimationClip>> clips;
  // Clips made for other roots in the package are left out. If none remain, the race still gets a
  // controller, with a motionless Idle as its one state.
  for (auto& clip : package.Animations(error))
    if (clip->root == name) clips.push_back(clip);
  if (!error.empty()) return nullptr;
  race->controller_ = MakeAvatarController(name, clips);
  race->editing_ = ReadEditing(engine, race->body_->root(), name);
  return race;
}

std::vector<std::string> AvatarRace::clipNames() const {
  std::vector<std::string> names;
  // Goes by states, so an Idle that was added without a clip is not listed.
  for (const auto& s : controller_->states)
    if (s.clip) names.push_back(s.name);
  return names;
}

}  // namespace platform
