/*
 * Plays a video one decoded picture ahead of the one on show. Core::Request sends a single decode
 * to a worker, Arrived takes the result on the main thread as `next`, and Show puts it on display
 * and requests the following one. Advance moves the position and calls Show when `next` is due.
 * Textures go round in a circle, from `shown` to `spare` to the worker and back as `next`, so
 * steady playback needs no new ones.
 */
#include "platform/media/video_player.h"

#include "platform/core/engine_core.h"
#include "platform/core/worker_pool.h"
#include "platform/media/media_services.h"
#include "platform/media/video_decoder.h"

namespace platform {

namespace {
// A picture due within this many seconds counts as due, so rounding in the summed frame times does
// not hold it back for another frame.
constexpr double kShowEpsilon = 1e-3;
}

// Held by a shared pointer because a running decode keeps it alive when the player is destroyed
// meanwhile.
struct VideoPlayer::Core : std::enable_shared_from_this<Core> {
  EngineCore* engine = nullptr;
  std::filesystem::path file;
  // The worker's: one request at a time.
  std::unique_ptr<VideoDecoder> decoder;
  // The main thread's.
  std::shared_ptr<Texture2D> shown, spare, next;
  double next_time = 0;
  bool request_in_flight = false;
  bool at_end = false;  // no picture after `next` / `shown`
  bool playing = false;
  bool failed = false;
  std::string error;
  double duration = 0, position = 0;
  int shown_count = 0;
  bool opened = false;

  // Decodes the next picture (after a rewind, when asked) on a worker.
  void Request(bool rewind) {
    // This guard is what keeps the decoder to one thread at a time; a second request in flight
    // would have two workers use it together.
    if (request_in_flight || failed) return;
    request_in_flight = true;
    MainThreadQueue::Job job = engine->mainThread().BeginJob();
    std::shared_ptr<Core> self = shared_from_this();
    std::weak_ptr<Core> weak = self;
    // The worker may write into this texture, so it leaves `spare` first. It was on show before
    // the last Show, so users of picture() must fetch the pointer anew after each Advance. Null is
    // fine: the decoder then makes a texture.
    std::shared_ptr<Texture2D> into = std::move(spare);
    engine->service<MediaServices>().workers().Run([self, weak, job, into, rewind]() mutable {
      std::string error;
      double time = 0, length = 0;
      bool got = false, open_failed = false;
      // The first request opens the file on the worker, which keeps the constructor from waiting
      // for it. A decoder just opened is at the start already and needs no rewind.
      if (!self->decoder) {
        self->decoder = VideoDecoder::Open(self->file, error);
        open_failed = !self->decoder;
      } else if (rewind && !self->decoder->Rewind(error)) {
        open_failed = true;
      }
      if (self->decoder) {
        length = self->decoder->info().duration;
        if (!open_failed) got = self->decoder->Next(into, time, error);
      }
      self.reset();  // the player may be gone; only the completion checks
      job.Complete([weak, into, time, length, got, open_failed, error] {
        if (auto core = weak.lock()) core->Arrived(into, time, length, got, open_failed, error);
      });
    });
  }

  void Arrived(std::shared_ptr<Texture2D> picture, double time, double length, bool got, bool open_failed,
               const std::string& why) {
    request_in_flight = false;
    if (!opened && length > 0) duration = length;
    opened = true;
    // An error before the first picture fails the player for good; one after pictures were shown
    // is treated like the end, so the last picture stays up.
    if (open_failed || (!got && !why.empty() && shown_count == 0)) {
      failed = true;
      error = why.empty() ? "the video has no picture" : why;
      playing = false;
      return;
    }
    if (!got) {
      at_end = true;
      // The unused texture goes back, ready for the next request when playback starts over.
      spare = std::move(picture);
      return;
    }
    next = std::move(picture);
    next_time = time;
    if (shown_count == 0) Show();  // the first picture at once, playing or not
  }

  void Show() {
    // The old picture must be in `spare` before Request, which takes it from there.
    spare = std::move(shown);
    shown = std::move(next);
    ++shown_count;
    Request(false);
  }
};

VideoPlayer::VideoPlayer(EngineCore& engine, std::filesystem::path file) : core_(std::make_shared<Core>()) {
  core_->engine = &engine;
  core_->file = std::move(file);
  core_->Request(false);
}

VideoPlayer::~VideoPlayer() = default;

std::shared_ptr<Texture2D> VideoPlayer::picture() const { return core_->shown; }
bool VideoPlayer::playing() const { return core_->playing; }
bool VideoPlayer::failed() const { return core_->failed; }
const std::string& VideoPlayer::error() const { return core_->error; }
double VideoPlayer::duration() const { return core_->duration; }
double VideoPlayer::position() const { return core_->position; }
int VideoPlayer::picturesShown() const { return core_->shown_count; }

void VideoPlayer::Play() {
  Core& c = *core_;
  if (c.failed) return;
  if (c.at_end && !c.next) {
    // From the start again.
    c.at_end = false;
    c.position = 0;
    // Makes Arrived show the first picture at once again. Until it arrives, the last picture stays
    // on show.
    c.shown_count = 0;
    if (!c.request_in_flight) c.Request(true);
  }
  c.playing = true;
}

void VideoPlayer::Pause() { core_->playing = false; }

// The position runs on while a decode is still under way, so a picture that arrives late is
// already due at the following call.
void VideoPlayer::Advance(double seconds) {
  Core& c = *core_;
  if (!c.playing || c.failed) return;
  c.position += seconds;
  while (c.next && c.next_time <= c.position + kShowEpsilon) c.Show();
  // Stops only when the end is known and no decoded picture is still waiting for its time.
  if (c.at_end && !c.next && !c.request_in_flight) c.playing = false;
}

}  // namespace platform
