// Sections: the session object, opening and closing, the frame, the world
// and the targets, hit tests and injected results, the trackers.
#include "platform/ar/ar_session.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "platform/ar/ar_camera.h"
#include "platform/ar/frame_source.h"
#include "platform/ar/image_target.h"
#include "platform/ar/target_files.h"
#include "platform/ar/trackers.h"
#include "platform/ar/vision/image_recognizer.h"
#include "platform/ar/vision/opencv_setup.h"
#include "platform/core/game_object.h"
#include "platform/engine/engine.h"
#include "platform/render/camera.h"

namespace platform::ar {

namespace {

// Appended to the error text of a feed that is unknown, cannot start or has stopped, so each of
// these tells the user what to set.
constexpr const char* kFeedHelp =
    "set ar.feed to camera, camera:/dev/videoN, video:ar/printed-card.mp4, test-room or scripted";

// The whole text must be a finite number from lo to hi; anything else gives the fallback and is
// not clamped. For ar.camera_fov, with 10 to 120 and a fallback of 45, both "150" and "60deg" give
// 45.
double SettingNumber(const Settings& s, const char* name, double fallback, double lo, double hi) {
  std::string text = s.Get(name);
  if (text.empty()) return fallback;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(v) || v < lo || v > hi) return fallback;
  return v;
}

// kExtendedTracked has no counterpart here; ApplyObservations gives it to targets that are out of
// view.
TrackingStatus StatusOf(vision::ObservationKind kind) {
  switch (kind) {
    case vision::ObservationKind::kDetected: return TrackingStatus::kDetected;
    case vision::ObservationKind::kTracked: return TrackingStatus::kTracked;
    case vision::ObservationKind::kLimited: return TrackingStatus::kLimited;
    case vision::ObservationKind::kNone: break;
  }
  return TrackingStatus::kNoPose;
}

// Only these kinds may place the camera or give a target its lasting world pose; a limited
// observation is used for neither.
bool Confident(vision::ObservationKind kind) {
  return kind == vision::ObservationKind::kDetected || kind == vision::ObservationKind::kTracked;
}

}  // namespace

// ---- the session object ------------------------------------------------------------

struct ArSession::Impl {
  explicit Impl(ArSession& s) : trackers(s) {}

  // The outcome of one read, passed from Work to Tick: a frame with its observations, or an error
  // text.
  struct Result {
    CameraFrame frame;
    std::vector<vision::TargetObservation> observations;
    std::string error;
    // Set for a frame and for an error alike, and cleared once Tick has taken the result, so
    // neither is handled twice.
    bool fresh = false;
  };
  struct Callback {
    int id;
    std::function<void()> run;
    bool due;
  };

  Engine* engine = nullptr;
  int hook = 0;
  TrackerManager trackers;

  WeakRef<ArCameraBehaviour> camera;
  bool open = false;
  std::string feed;
  std::string init_error;
  bool started = false;
  // Rises with each start and is not set back by Open or Close, so a hit test from an earlier run
  // can be told apart.
  int generation = 0;
  double open_time = 0;
  int64_t open_frame = 0;

  std::optional<TargetDatabase> database;
  std::unique_ptr<FrameSource> source;
  std::unique_ptr<vision::ImageRecognizer> recognizer;

  // Real-time runs: the worker reads and recognises, the hook takes the newest.
  std::thread worker;
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  // Atomic because Tick writes it without the mutex while the worker reads it.
  std::atomic<double> feed_time{0};
  // A single slot, not a queue: a newer result replaces one that Tick has not taken yet, so a slow
  // main thread skips frames instead of lagging behind.
  Result latest;  // guarded by mutex

  // Main-thread state.
  CameraFrame current;
  int64_t frames_processed = 0;
  std::optional<Pose> camera_pose;
  CameraIntrinsics intrinsics;
  std::shared_ptr<Texture2D> picture;
  // Index of the frame that picture holds, -1 for none; frame indices start at 0.
  int64_t picture_index = -1;
  std::vector<WeakRef<ImageTargetBehaviour>> targets;
  std::map<std::string, Pose> fixed;  // world poses of the targets seen so far
  std::vector<Callback> callbacks;
  int next_callback = 1;
  std::vector<std::function<void()>> injected;

  // Runs the callbacks marked due, each once; one may remove itself or
  // others while it runs, so each is looked up again before it is called.
  void RunDueCallbacks() {
    std::vector<int> due;
    for (const auto& c : callbacks)
      if (c.due) due.push_back(c.id);
    for (int id : due)
      for (auto& c : callbacks)
        if (c.id == id && c.due) {
          c.due = false;
          // Run from a copy: a callback that unregisters itself destroys the stored function while
          // it is still executing.
          auto run = c.run;
          run();
          // The call may have changed the list, so neither c nor the loop's iterators may be used
          // after it.
          break;
        }
  }

  void StopWorker() {
    // A worker that ended by itself after an error is still joinable and must be joined too.
    if (!worker.joinable()) return;
    {
      // The worker tests stop under this mutex, so the change cannot slip in between its test and
      // its wait.
      std::lock_guard lock(mutex);
      stop = true;
    }
    wake.notify_all();
    worker.join();
    // With the thread joined no lock is needed. Clearing both lets a later Open start a new worker
    // without a stale stop or frame.
    stop = false;
    latest = {};
  }

  // Body of the worker thread: reads, recognises and posts results until it is stopped or the
  // source reports an error. It uses source and recognizer without the lock, which relies on Close
  // joining the thread before it drops them.
  void Work() {
    vision::ConfigureOpenCv();
    cv::Mat gray;
    for (;;) {
      {
        std::lock_guard lock(mutex);
        if (stop) return;
      }
      Result r;
      bool got = source->Read(feed_time.load(), r.frame, r.error);
      if (!got && r.error.empty()) {
        // Nothing due yet: sleep until the next engine frame moves the time on.
        std::unique_lock lock(mutex);
        wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return stop; });
        continue;
      }
      if (got && recognizer) {
        cv::cvtColor(r.frame.bgr, gray, cv::COLOR_BGR2GRAY);
        r.observations = recognizer->Process(gray, r.frame.intrinsics);
      }
      r.fresh = true;
      // Must be read before r is moved away.
      bool failed = !r.error.empty();
      {
        std::lock_guard lock(mutex);
        latest = std::move(r);
      }
      // latest keeps the error for Tick. The thread object stays joinable, so Tick goes on taking
      // the worker's path.
      if (failed) return;
    }
  }
};

ArSession::ArSession() : impl_(std::make_unique<Impl>(*this)) {}
ArSession::ArSession(const ArSession& other)
    : ComponentBase(other), impl_(std::make_unique<Impl>(*this)) {}
// Destroying a std::thread that is still joinable ends the program, so the worker is joined first.
ArSession::~ArSession() { impl_->StopWorker(); }

ArSession& ArSession::Of(Engine& engine) {
  if (ArSession* s = Find(engine)) return *s;
  GameObject* o = engine.CreateObject("ARSession");
  engine.DontDestroyOnLoad(o);
  return *o->AddComponent<ArSession>();
}

// Looks only at the roots of the persistent scene. An object already marked for destruction does
// not count, so Of may create a new session while the old one is on its way out.
ArSession* ArSession::Find(Engine& engine) {
  for (const auto& root : engine.scenes().persistentScene().roots())
    if (root->name() == "ARSession" && !root->destroyPending())
      if (auto* s = root->GetComponent<ArSession>()) return s;
  return nullptr;
}

void ArSession::OnCreated() {
  impl_->engine = &engine();
  // The hook captures this, so OnDestroyed must remove it before the session goes.
  impl_->hook = engine().AddFrameHook(FrameStage::kPreUpdate, [this] { Tick(); });
}

void ArSession::OnDestroyed() {
  if (impl_->camera) Close(*impl_->camera);
  // Needed when the camera object is already gone: Close was skipped then, and the worker may
  // still be running.
  impl_->StopWorker();
  if (impl_->hook) engine().RemoveFrameHook(impl_->hook);
  impl_->hook = 0;
}

// ---- opening and closing ----------------------------------------------------------

void ArSession::Open(ArCameraBehaviour& camera) {
  Impl& s = *impl_;
  // Opening again with the same camera changes nothing; another camera first closes the feed of
  // the current one.
  if (s.open && s.camera.get() == &camera) return;
  if (s.open && s.camera) Close(*s.camera);
  Engine& e = engine();
  s.camera = &camera;
  // Set before anything can fail: a failed Open leaves the session open with init_error set, so
  // Tick still applies injected results and Close still works.
  s.open = true;
  s.started = false;
  s.init_error.clear();
  s.frames_processed = 0;
  s.camera_pose.reset();
  s.fixed.clear();
  s.current = {};
  s.picture.reset();
  s.picture_index = -1;
  s.open_time = e.time().realtimeSinceStartup();
  s.open_frame = e.time().frameCount();
  const bool real_time = e.time().mode() == FrameClock::Mode::kReal;
  s.feed = e.settings().Get("ar.feed", DefaultFeed(real_time));
  auto spec = ParseFeed(s.feed);
  auto fail = [&](std::string message) {
    s.init_error = std::move(message);
    e.log().Error("AR: " + s.init_error);
  };
  if (!spec) {
    fail("the camera feed \"" + s.feed + "\" is not known; " + kFeedHelp);
    return;
  }
  s.database.reset();
  s.recognizer.reset();
  // The test room wants the database for its card even when the camera does not load targets. In
  // that case a read failure is only a warning; otherwise it ends the open.
  if (camera.loadTargets || spec->kind == FeedSpec::Kind::kTestRoom) {
    TargetDatabase db;
    std::string where;
    if (auto error = ReadInstalledTargets(e, db, &where)) {
      if (camera.loadTargets) {
        fail("the image targets cannot be read (" + *error + ")");
        return;
      }
      e.log().Warning("AR: the test room has no card: " + *error);
    } else {
      e.log().Info("AR: " + std::to_string(db.targets.size()) + " image targets read from " +
                   where);
      s.database = std::move(db);
    }
  }
  // A database read only for the test room gets no recognizer, so its card is drawn but not
  // recognised.
  if (camera.loadTargets && s.database) {
    std::vector<vision::TargetModel> models;
    for (size_t i = 0; i < s.database->targets.size(); ++i) {
      vision::TargetModel m;
      if (auto error =
              vision::BuildTargetModel(s.database->targets[i], s.database->entries[i], m)) {
        fail("the image targets cannot be read (" + *error + ")");
        return;
      }
      models.push_back(std::move(m));
    }
    vision::ConfigureOpenCv();
    s.recognizer = std::make_unique<vision::ImageRecognizer>(std::move(models));
  }
  FeedContext context;
  context.streaming_assets = e.streamingAssets().root().string();
  // The webcam and video sources take only the vertical angle from this and rebuild the intrinsics
  // for their real picture size, so 640 by 480 does not limit the feed.
  context.camera_intrinsics = CameraIntrinsics::FromFieldOfView(
      640, 480, SettingNumber(e.settings(), "ar.camera_fov", 45, 10, 120));
  // The test room source keeps this pointer, so s.database must not be replaced while s.source
  // lives.
  context.room_targets = s.database ? &*s.database : nullptr;
  std::string error;
  s.source = MakeFrameSource(*spec, context, error);
  if (!s.source || !s.source->Open(error)) {
    s.source.reset();
    s.recognizer.reset();
    fail("the camera feed cannot start: " + error + "; " + kFeedHelp);
    return;
  }
  if (std::string w = SourceWarning(*s.source); !w.empty()) e.log().Warning("AR: " + w);
  e.log().Info("AR: the feed " + s.source->description() + " is open");
  // The virtual clock gets no worker: Tick reads in line, so frames depend on the clock and not on
  // thread timing. A scripted feed has no frames to read.
  if (real_time && spec->kind != FeedSpec::Kind::kScripted) {
    // Set back before the thread starts, or its first read would use the time of the previous
    // feed.
    s.feed_time = 0;
    s.worker = std::thread([&s] { s.Work(); });
  }
}

void ArSession::Close(ArCameraBehaviour& camera) {
  Impl& s = *impl_;
  // Only the camera that holds the feed can close it; a late call from an earlier camera has no
  // effect.
  if (!s.open || s.camera.get() != &camera) return;
  // Comes first because Work uses the source and the recognizer that are dropped below.
  s.StopWorker();
  std::string what = s.source ? s.source->description() : s.feed;
  s.source.reset();
  s.recognizer.reset();
  s.open = false;
  s.started = false;
  s.camera.Reset();
  s.camera_pose.reset();
  s.fixed.clear();
  s.injected.clear();
  s.trackers.deviceTracker().Stop();
  s.trackers.deviceTracker().Reset();
  // Callbacks stay registered across a close; the next start marks them due again.
  for (auto& c : s.callbacks) c.due = false;
  engine().log().Info("AR: the feed " + what + " is closed");
}

bool ArSession::isOpen() const { return impl_->open; }
std::string ArSession::feed() const { return impl_->open ? impl_->feed : std::string(); }
const std::string& ArSession::initError() const { return impl_->init_error; }
bool ArSession::started() const { return impl_->started; }
int ArSession::generation() const { return impl_->generation; }
int64_t ArSession::framesProcessed() const { return impl_->frames_processed; }
TrackerManager& ArSession::trackerManager() { return impl_->trackers; }
const TargetDatabase* ArSession::targets() const {
  return impl_->database ? &*impl_->database : nullptr;
}

int ArSession::RegisterStartedCallback(std::function<void()> callback) {
  int id = impl_->next_callback++;
  impl_->callbacks.push_back({id, std::move(callback), impl_->started});
  return id;
}

void ArSession::UnregisterStartedCallback(int id) {
  auto& list = impl_->callbacks;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [id](const Impl::Callback& c) { return c.id == id; }),
             list.end());
}

void ArSession::AddTarget(ImageTargetBehaviour* target) {
  for (auto& t : impl_->targets)
    if (t.get() == target) return;
  impl_->targets.push_back(target);
  // Targets present at the start are told by Tick; one that joins later is told here.
  if (impl_->started) target->ReportStart();
}

void ArSession::RemoveTarget(ImageTargetBehaviour* target) {
  auto& list = impl_->targets;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [target](const WeakRef<ImageTargetBehaviour>& t) {
                              return !t || t.get() == target;
                            }),
             list.end());
}

// ---- the frame --------------------------------------------------------------------

void ArSession::Tick() {
  Impl& s = *impl_;
  if (!s.open) return;
  std::vector<std::function<void()>> injected;
  // Swapped out first, so anything injected while these run waits for the next frame. They run
  // before the error check, which lets them act when the feed has failed.
  injected.swap(s.injected);
  for (auto& apply : injected) apply();
  if (!s.init_error.empty() || !s.source) return;

  Engine& e = engine();
  // The first frame waits until every component of the scene that opened
  // the feed has started, so none misses the start.
  if (e.time().frameCount() <= s.open_frame + 1) return;
  // Feed time runs from the open, so the frames held back above do count.
  double seconds = e.time().realtimeSinceStartup() - s.open_time;
  Impl::Result result;
  if (s.worker.joinable()) {
    s.feed_time = seconds;
    s.wake.notify_all();
    std::lock_guard lock(s.mutex);
    if (s.latest.fresh) {
      // Taken and then emptied, which clears fresh: a frame is applied once even if the worker is
      // slower than the engine.
      result = std::move(s.latest);
      s.latest = {};
    }
  } else {
    result.fresh = s.source->Read(seconds, result.frame, result.error);
    if (result.fresh && s.recognizer) {
      cv::Mat gray;
      cv::cvtColor(result.frame.bgr, gray, cv::COLOR_BGR2GRAY);
      result.observations = s.recognizer->Process(gray, result.frame.intrinsics);
    }
    // Read returns false along with an error; marking it fresh carries it to the check below.
    result.fresh = result.fresh || !result.error.empty();
  }
  if (result.fresh && !result.error.empty()) {
    // With init_error set, later ticks stop before reading again.
    s.init_error = "the camera feed stopped: " + result.error + "; " + kFeedHelp;
    e.log().Error("AR: " + s.init_error);
    return;
  }
  if (!result.fresh) {
    if (s.started) s.RunDueCallbacks();  // those registered after the start
    return;
  }
  s.current = std::move(result.frame);
  s.intrinsics = s.current.intrinsics;
  ++s.frames_processed;
  if (!s.started) {
    s.started = true;
    ++s.generation;
    s.trackers.deviceTracker().Reset();
    for (auto& c : s.callbacks) c.due = true;
    e.log().Info("AR: started on " + s.source->description());
  }
  // The started notification first, then what this frame shows.
  bool first_frame = s.frames_processed == 1;
  s.RunDueCallbacks();
  if (!s.open || !s.source) return;  // a callback closed the feed
  if (first_frame)
    for (auto& t : std::vector<WeakRef<ImageTargetBehaviour>>(s.targets))
      if (t) t->ReportStart();
  ApplyObservations(result.observations);
}

// ---- the world and the targets ----------------------------------------------------

void ArSession::ApplyObservations(const std::vector<vision::TargetObservation>& observations) {
  Impl& s = *impl_;
  // Keyed by name, so when several targets qualify the first in string order is chosen, whatever
  // the order of the models. The pointers into observations last only for this call.
  std::map<std::string, const vision::TargetObservation*> seen;
  if (s.recognizer)
    for (size_t i = 0; i < observations.size() && i < s.recognizer->size(); ++i)
      if (observations[i].kind != vision::ObservationKind::kNone)
        seen[s.recognizer->target(i).name] = &observations[i];

  PositionalDeviceTracker& device = s.trackers.deviceTracker();
  std::optional<Pose> camera;
  // A pose supplied by the source counts only while the device tracker runs, and it then wins over
  // any target.
  if (device.IsActive() && s.current.world_from_camera) camera = s.current.world_from_camera;
  // From a confidently followed target whose place is known, else the first
  // one seen becomes the origin.
  if (!camera)
    for (const auto& [name, o] : seen)
      if (Confident(o->kind) && s.fixed.count(name)) {
        // World from target times target from camera. With the target fixed at the origin and seen
        // at (0, 0, 0.5) without rotation, the camera lands at (0, 0, -0.5).
        camera = s.fixed[name] * o->camera_from_target.Inverse();
        break;
      }
  // Only while no target has a place: a second origin would put the targets in two unrelated
  // worlds.
  if (!camera && s.fixed.empty())
    for (const auto& [name, o] : seen)
      if (Confident(o->kind)) {
        s.fixed[name] = Pose{};
        camera = o->camera_from_target.Inverse();
        break;
      }
  // A frame that yields no pose keeps the last one.
  if (camera) s.camera_pose = camera;
  // Reached when the device tracker runs and no pose has been found since the open: the camera is
  // put above the floor, by default at (0, 1.4, 0) with a tilt of 45 degrees.
  if (!s.camera_pose && device.IsActive()) {
    double height = SettingNumber(engine().settings(), "ar.camera_height", 1.4, 0.1, 3.0);
    double tilt = SettingNumber(engine().settings(), "ar.camera_tilt", 45, 0, 89);
    s.camera_pose = Pose{Vec3(0, static_cast<float>(height), 0),
                         math::Euler({static_cast<float>(tilt), 180, 0})};
  }
  // Gives a newly seen target its place through the camera pose: with an unrotated camera at (0,
  // 0, -0.5), a target seen at (0.2, 0, 0.5) is fixed at (0.2, 0, 0). Later sightings do not
  // change it.
  for (const auto& [name, o] : seen)
    if (Confident(o->kind) && !s.fixed.count(name) && s.camera_pose)
      s.fixed[name] = *s.camera_pose * o->camera_from_target;

  // A copy, so the loop holds when a target joins or leaves the list while statuses are sent.
  for (auto& ref : std::vector<WeakRef<ImageTargetBehaviour>>(s.targets)) {
    ImageTargetBehaviour* t = ref.get();
    if (!t) continue;
    auto it = seen.find(t->targetName);
    TrackingStatus status = TrackingStatus::kNoPose;
    std::optional<Pose> world;
    if (it != seen.end()) {
      status = StatusOf(it->second->kind);
      if (s.camera_pose) world = *s.camera_pose * it->second->camera_from_target;
    } else if (device.IsActive() && s.fixed.count(t->targetName)) {
      // Out of view with a known place, which counts only while the device tracker runs; otherwise
      // the target has no pose.
      status = TrackingStatus::kExtendedTracked;
      world = s.fixed[t->targetName];
    }
    t->Observe(status);
    // Observe may keep another status than the one passed in. The target moves only when this one
    // was taken up and has a pose, so a limited observation leaves it where it was.
    if (world && HasPose(t->CurrentStatus()) && status == t->CurrentStatus()) {
      t->transform().SetPosition(world->position);
      t->transform().SetRotation(world->rotation);
    }
  }
  MoveCamera();
}

void ArSession::MoveCamera() {
  Impl& s = *impl_;
  ArCameraBehaviour* behaviour = s.camera.get();
  if (!behaviour) return;
  if (s.camera_pose) {
    behaviour->transform().SetPosition(s.camera_pose->position);
    behaviour->transform().SetRotation(s.camera_pose->rotation);
  }
  // Invalid intrinsics, such as the all-zero default before any frame, leave the lens as it is.
  if (auto* cam = behaviour->gameObject().GetComponent<Camera>(); cam && s.intrinsics.valid()) {
    CameraLens lens{static_cast<float>(s.intrinsics.width), static_cast<float>(s.intrinsics.height),
                    static_cast<float>(s.intrinsics.fx),    static_cast<float>(s.intrinsics.fy),
                    static_cast<float>(s.intrinsics.cx),    static_cast<float>(s.intrinsics.cy)};
    cam->lens = lens;
  }
}

Camera* ArSession::camera() const {
  ArCameraBehaviour* b = impl_->camera.get();
  return b ? b->gameObject().GetComponent<Camera>() : nullptr;
}

std::optional<Pose> ArSession::cameraPose() const { return impl_->camera_pose; }
CameraIntrinsics ArSession::intrinsics() const { return impl_->intrinsics; }

std::shared_ptr<Texture2D> ArSession::picture() {
  Impl& s = *impl_;
  if (s.current.bgr.empty()) return nullptr;
  if (s.picture_index == s.current.index && s.picture) return s.picture;
  const cv::Mat& bgr = s.current.bgr;
  if (!s.picture || s.picture->width() != bgr.cols || s.picture->height() != bgr.rows)
    s.picture = std::make_shared<Texture2D>(bgr.cols, bgr.rows, "camera");
  // Wraps the texture's own memory. Size and type match what cvtColor produces, so it writes
  // straight into the texture instead of allocating a new buffer.
  cv::Mat rgba(bgr.rows, bgr.cols, CV_8UC4, s.picture->pixels().data());
  cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
  s.picture->MarkChanged();
  s.picture_index = s.current.index;
  return s.picture;
}

// ---- hit tests and injected results ----------------------------------------------

std::optional<HitTestResult> ArSession::HitTestFloor(Vec2 screen_point) const {
  Camera* cam = camera();
  if (!cam || !impl_->camera_pose) return std::nullopt;
  const Screen& screen = const_cast<Engine&>(engine()).screen();
  if (screen.width() <= 0 || screen.height() <= 0) return std::nullopt;
  float aspect = static_cast<float>(screen.width()) / static_cast<float>(screen.height());
  Vec3 eye = cam->transform().position();
  Vec3 through =
      cam->ViewportToWorldPoint({screen_point.x / static_cast<float>(screen.width()),
                                 screen_point.y / static_cast<float>(screen.height()), 1},
                                aspect);
  Vec3 direction = through - eye;
  // The ray must fall and the eye must be above the floor. The negated tests also turn away NaN,
  // for which both comparisons are false.
  if (!(direction.y < -1e-6f) || !(eye.y > 0)) return std::nullopt;
  // Solves eye.y + t * direction.y = 0: an eye at 1.4 and a direction.y of -0.7 give t = 2.
  float t = -eye.y / direction.y;
  Vec3 hit = eye + direction * t;
  float distance = glm::length(hit - eye);
  // Rays close to the horizon meet the floor very far away; beyond 20 metres counts as a miss.
  if (!std::isfinite(distance) || distance > 20) return std::nullopt;
  HitTestResult r;
  r.position = Vec3(hit.x, 0, hit.z);
  r.distance = distance;
  r.generation = impl_->generation;
  return r;
}

// Repeats the start steps of Tick without a frame. Clearing the error lets a session whose feed
// failed be started this way.
void ArSession::InjectStarted() {
  impl_->injected.push_back([this] {
    Impl& s = *impl_;
    if (s.started) return;
    s.init_error.clear();
    s.started = true;
    ++s.generation;
    s.trackers.deviceTracker().Reset();
    engine().log().Info("AR: started (injected)");
    for (auto& c : s.callbacks) c.due = true;
    s.RunDueCallbacks();
    for (auto& t : std::vector<WeakRef<ImageTargetBehaviour>>(s.targets))
      if (t) t->ReportStart();
  });
}

void ArSession::InjectStatus(const std::string& target, TrackingStatus status,
                             std::optional<Pose> world_pose) {
  impl_->injected.push_back([this, target, status, world_pose] {
    Impl& s = *impl_;
    for (auto& ref : std::vector<WeakRef<ImageTargetBehaviour>>(s.targets)) {
      ImageTargetBehaviour* t = ref.get();
      if (!t || t->targetName != target) continue;
      if (world_pose) {
        // Kept as the target's place too, so a later frame that does not see it can report it
        // there as extended tracked.
        s.fixed[target] = *world_pose;
        t->transform().SetPosition(world_pose->position);
        t->transform().SetRotation(world_pose->rotation);
      }
      t->ReportStatus(status);
    }
  });
}

void ArSession::InjectCameraPose(const Pose& pose) {
  impl_->injected.push_back([this, pose] {
    // Holds until a later frame brings a pose of its own.
    impl_->camera_pose = pose;
    MoveCamera();
  });
}

void ArSession::InjectInitError(const std::string& message) {
  impl_->injected.push_back([this, message] {
    impl_->init_error = message;
    engine().log().Error("AR: " + message);
  });
}

// ---- the trackers -----------------------------------------------------------------

TrackerManager& TrackerManager::Instance(Engine& engine) {
  return ArSession::Of(engine).trackerManager();
}

PositionalDeviceTracker* TrackerManager::GetPositionalDeviceTracker() {
  // Null before the start, so callers must ask again after the started notification.
  return session_.started() ? &device_ : nullptr;
}

bool PositionalDeviceTracker::Start() {
  if (!session_.started()) return false;
  active_ = true;
  return true;
}

std::optional<Pose> PositionalDeviceTracker::cameraPose() const {
  return active_ ? session_.cameraPose() : std::nullopt;
}

GameObject* PositionalDeviceTracker::CreatePlaneAnchor(const std::string& name,
                                                       const HitTestResult& hit) {
  // Positions from an earlier run refer to another world, so a hit with an old generation makes no
  // anchor.
  if (!active_ || !session_.started() || hit.generation != session_.generation()) return nullptr;
  GameObject* o = session_.engine().CreateObject(name);
  o->transform().SetPosition(hit.position);
  o->transform().SetRotation(hit.rotation);
  o->AddComponent<AnchorBehaviour>()->hit = hit;
  anchors_.push_back(o);
  return o;
}

std::vector<GameObject*> PositionalDeviceTracker::anchors() const {
  std::vector<GameObject*> out;
  for (const auto& a : anchors_)
    if (a && !a->destroyPending()) out.push_back(a.get());
  return out;
}

// Forgets the anchors without destroying their objects. Runs on each start and on Close.
void PositionalDeviceTracker::Reset() { anchors_.clear(); }

}  // namespace platform::ar
