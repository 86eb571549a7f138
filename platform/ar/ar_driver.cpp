/*
 * Registers two driver commands: one reports the AR state as JSON, the other feeds a made-up
 * result to the open session or to the scene's plane finders. Request fields are read through
 * Numbers, PoseOf and Text, which throw DriverError on input that does not fit, so an event is
 * checked before it is delivered. The handlers hold the engine by reference, so it must outlive
 * the commands.
 */
#include "platform/ar/ar_driver.h"

#include <cmath>

#include "platform/ar/ar_session.h"
#include "platform/ar/image_target.h"
#include "platform/ar/plane_finder.h"
#include "platform/ar/trackers.h"
#include "platform/driver/ui_driver.h"
#include "platform/engine/engine.h"

namespace platform::ar {

namespace {

using Json = UiDriver::Json;

// Keeps six decimals, so 0.12345678 is reported as 0.123457.
double Rounded(double v) { return std::round(v * 1e6) / 1e6; }
Json Vec(Vec3 v) { return Json::array({Rounded(v.x), Rounded(v.y), Rounded(v.z)}); }
// Writes w first, the order PoseOf reads, so a reported rotation can be sent back unchanged.
Json Rotation(Quat q) {
  return Json::array({Rounded(q.w), Rounded(q.x), Rounded(q.y), Rounded(q.z)});
}

Json PoseJson(const Pose& p) {
  return Json{{"position", Vec(p.position)},
              {"rotation", Rotation(p.rotation)},
              {"euler", Vec(math::EulerAngles(p.rotation))}};
}

std::vector<double> Numbers(const Json& request, const char* name, size_t count) {
  const Json& v = request.at(name);
  if (!v.is_array() || v.size() != count)
    throw DriverError{std::string("\"") + name + "\" must be " + std::to_string(count) +
                      " numbers"};
  std::vector<double> out;
  for (const Json& x : v) {
    // The type is tested first because get<double> needs a number. The limit itself passes: 1e6 is
    // accepted, anything larger in size is not.
    if (!x.is_number() || !std::isfinite(x.get<double>()) || std::abs(x.get<double>()) > 1e6)
      throw DriverError{std::string("\"") + name + "\" must be " + std::to_string(count) +
                        " finite numbers"};
    out.push_back(x.get<double>());
  }
  return out;
}

// A pose from "position" and "rotation" (w, x, y, z) or "euler" (degrees).
std::optional<Pose> PoseOf(const Json& request, bool required) {
  // A rotation sent without a position is ignored when the pose is optional, and the result is
  // then empty.
  if (!request.contains("position")) {
    if (required) throw DriverError{"missing \"position\""};
    return std::nullopt;
  }
  auto p = Numbers(request, "position", 3);
  Pose pose{Vec3(p[0], p[1], p[2]), Quat(1, 0, 0, 0)};
  // "rotation" wins if both forms are given; with neither, the pose keeps the identity rotation.
  if (request.contains("rotation")) {
    auto r = Numbers(request, "rotation", 4);
    glm::dquat q(r[0], r[1], r[2], r[3]);
    // Any other length is accepted and scaled to 1, so (2, 0, 0, 0) becomes the identity. Near
    // zero there is no direction left to normalize.
    if (glm::length(q) < 1e-6) throw DriverError{"\"rotation\" must not be zero"};
    pose.rotation = Quat(glm::normalize(q));
  } else if (request.contains("euler")) {
    auto e = Numbers(request, "euler", 3);
    pose.rotation = math::Euler(Vec3(e[0], e[1], e[2]));
  }
  return pose;
}

std::string Text(const Json& request, const char* name) {
  if (!request.contains(name) || !request.at(name).is_string())
    throw DriverError{std::string("\"") + name + "\" must be a text"};
  return request.at(name).get<std::string>();
}

// Answers without a session too: each top-level key is still written, with false, empty, 0 or null
// in place of the session's values.
Json State(Engine& engine) {
  ArSession* s = ArSession::Find(engine);
  Json out;
  out["open"] = s && s->isOpen();
  out["feed"] = s ? s->feed() : std::string();
  out["error"] = s ? s->initError() : std::string();
  out["started"] = s && s->started();
  out["frames"] = s ? s->framesProcessed() : 0;
  PositionalDeviceTracker* device = s ? s->trackerManager().GetPositionalDeviceTracker() : nullptr;
  out["tracker"] = Json{{"exists", device != nullptr}, {"active", device && device->IsActive()}};
  auto pose = s ? s->cameraPose() : std::nullopt;
  out["camera"] = pose ? PoseJson(*pose) : Json();
  out["anchors"] = Json::array();
  if (device)
    for (GameObject* a : device->anchors())
      out["anchors"].push_back(
          Json{{"name", a->name()}, {"position", Vec(a->transform().position())}});
  out["targets"] = Json::array();
  for (ImageTargetBehaviour* t : engine.scenes().FindAll<ImageTargetBehaviour>(true)) {
    Json j{{"name", t->TargetName()}, {"status", TrackingStatusName(t->CurrentStatus())}};
    // Position and rotation are added only for a status that has a pose, so a client must expect
    // targets without these keys.
    if (HasPose(t->CurrentStatus()))
      j.update(PoseJson({t->transform().position(), t->transform().rotation()}));
    out["targets"].push_back(j);
  }
  return out;
}

}  // namespace

void AddArCommands(UiDriver& driver, Engine& engine) {
  driver.AddCommand("ar", [&engine](const Json&) { return State(engine); });
  driver.AddCommand("ar_event", [&engine](const Json& r) {
    ArSession* s = ArSession::Find(engine);
    if (!s || !s->isOpen()) throw DriverError{"the AR view is not open"};
    std::string event = Text(r, "event");
    if (event == "started") {
      s->InjectStarted();
    } else if (event == "status") {
      std::string target = Text(r, "target");
      auto status = TrackingStatusFromName(Text(r, "status"));
      if (!status)
        throw DriverError{
            "\"status\" must be NO_POSE, LIMITED, DETECTED, TRACKED or EXTENDED_TRACKED"};
      // Checks the name against the scene first, so that a misspelt target gets an error instead
      // of an injected status.
      bool known = false;
      for (ImageTargetBehaviour* t : engine.scenes().FindAll<ImageTargetBehaviour>(true))
        known |= t->TargetName() == target;
      if (!known) throw DriverError{"no image target \"" + target + "\" in this scene"};
      // The pose is optional here, and without a "position" the session receives an empty one.
      s->InjectStatus(target, *status, PoseOf(r, false));
    } else if (event == "hit") {
      std::optional<HitTestResult> hit;
      // contains comes first because operator[] on a const Json must not be given a missing key.
      // Only true makes a miss; with "miss" set to false a position is still required.
      if (!(r.contains("miss") && r["miss"] == true)) {
        Pose p = *PoseOf(r, true);
        hit = HitTestResult{p.position, p.rotation, 0, s->generation()};
        // The distance is measured only when a camera pose is known: a camera at (0, 1, 0) and a
        // hit at the origin give 1.
        if (auto c = s->cameraPose()) hit->distance = glm::length(c->position - p.position);
      }
      auto finders = engine.scenes().FindAll<PlaneFinderBehaviour>();
      if (finders.empty()) throw DriverError{"no plane finder in this scene"};
      // Each finder gets the same result, with null for a miss. The pointer leads to a local and
      // is valid only during the call.
      for (PlaneFinderBehaviour* f : finders) f->Deliver(hit ? &*hit : nullptr);
    } else if (event == "camera") {
      s->InjectCameraPose(*PoseOf(r, true));
    } else if (event == "init_error") {
      std::string message = Text(r, "message");
      // An empty message is refused because an empty init error means that there is none.
      if (message.empty() || message.size() > 500)
        throw DriverError{"\"message\" must be 1 to 500 characters"};
      s->InjectInitError(message);
    } else {
      throw DriverError{"\"event\" must be started, status, hit, camera or init_error"};
    }
    return Json::object();
  });
}

}  // namespace platform::ar
