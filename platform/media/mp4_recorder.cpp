// Sections: the session (pool and queue shared with the worker), opening the
// encoder and the file, the worker (slots, encoding, finishing), the handle.
#include "platform/media/mp4_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
}

#include "platform/core/engine_core.h"
#include "platform/core/worker_pool.h"
#include "platform/media/ffmpeg_util.h"
#include "platform/media/media_services.h"
#include "platform/media/run_folder.h"
#include "platform/resource/texture.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Bounds the memory and the backlog: at 1920 x 1080 a buffer is 8,294,400 bytes, so the pool takes
// about 33 MB.
constexpr int kPoolSize = 4;
constexpr int kMaxVideoSide = 4096;
// A frame time this close to a slot's start counts as in that slot.
constexpr double kSlotEpsilon = 1e-6;

// Index of the frame interval that holds `seconds`. At 30 fps, 0.05 gives 1; a product that
// rounding left at 2.9999999 still gives 3.
int64_t SlotOf(double seconds, int fps) {
  return static_cast<int64_t>(std::floor(seconds * fps + kSlotEpsilon));
}

// Flushes through a fresh read-only descriptor, which works for folders too.
bool SyncFile(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

void SyncFolder(const fs::path& folder) { SyncFile(folder); }

}  // namespace

// ---- the session ------------------------------------------------------------

struct Mp4Recorder::Session {
  VideoFormat format;
  fs::path temp_path, final_path;
  bool wait_for_buffers = false;  // the virtual clock: a full pool waits
  Logger* log = nullptr;

  std::mutex mutex;
  std::condition_variable changed;
  // Each buffer index has one holder at a time: free_buffers, the queue, the handle's acquired_ or
  // the worker in Take. The indices move under the mutex, which lets the pixels be written and
  // read without it.
  std::vector<PixelBuffer> buffers;
  std::vector<int> free_buffers;
  std::deque<std::pair<int, double>> queue;  // buffer, seconds
  bool finishing = false, cancelled = false;
  // Negative means no end was given; the last frame then fills just its own slot.
  double end_seconds = -1;
  int dropped = 0;
  MainThreadQueue::Job job;  // begun at Dispose
  Completion completion;
  std::thread worker;
  bool done = false;

  // Worker only.
  AVFormatContext* output = nullptr;
  // Belongs to `output` and is freed with it.
  AVStream* stream = nullptr;
  ffmpeg::Codec encoder;
  ffmpeg::Scaler scaler;
  ffmpeg::Frame candidate;  // the frame for candidate_slot, not encoded yet
  ffmpeg::Packet packet;
  // base_slot is the slot of the first frame, so that the video starts at 0, and candidate_slot
  // counts from there. For both, -1 means none yet. next_pts is also the number of frames sent to
  // the encoder.
  int64_t base_slot = -1, candidate_slot = -1, next_pts = 0;
  std::string failure;

  // The worker uses a bare pointer to this session, so it must end before the members go. A thread
  // cannot join itself, hence the detach.
  ~Session() {
    if (worker.joinable()) {
      if (worker.get_id() == std::this_thread::get_id()) worker.detach();
      else worker.join();
    }
    CloseOutput();
  }

  // May be called repeatedly. The file handle is closed first because avformat_free_context does
  // not close it.
  void CloseOutput() {
    if (!output) return;
    if (output->pb) avio_closep(&output->pb);
    avformat_free_context(output);
    output = nullptr;
  }
  // Keeps the first reason; later errors are usually its consequences.
  void Fail(std::string why) {
    if (failure.empty()) failure = std::move(why);
  }
  // Writes are buffered, so a full disk may show only in the I/O context's error field and not in
  // the return value of the call that caused it.
  bool OutputFailed() {
    if (output && output->pb && output->pb->error < 0) {
      Fail("cannot write the video file: " + ffmpeg::ErrorText(output->pb->error));
      return true;
    }
    return !failure.empty();
  }

  void Run();
  void Convert(int buffer);
  void Encode(AVFrame* frame);
  void EmitThrough(int64_t slot_end);
  void Take(int buffer, double seconds);
  std::string Finish();
};

// ---- opening the encoder and the file -------------------------------------------------

namespace {

// Needs s.output to be set already, because the container decides whether the encoder must use
// global headers.
bool OpenEncoder(Mp4Recorder::Session& s, const std::string& preset, std::string& error) {
  const VideoFormat& f = s.format;
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) {
    error = "this FFmpeg has no x264 encoder";
    return false;
  }
  s.encoder.reset(avcodec_alloc_context3(codec));
  AVCodecContext* c = s.encoder.get();
  c->width = f.width;
  c->height = f.height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  // One tick is one frame, so a timestamp is simply a frame count.
  c->time_base = {1, f.frameRate};
  c->framerate = {f.frameRate, 1};
  c->bit_rate = f.videoBitRate;
  // A steady rate over short clips: the buffer holds one second of bits.
  c->rc_max_rate = f.videoBitRate;
  c->rc_buffer_size = static_cast<int>(std::min<int64_t>(f.videoBitRate, INT32_MAX));
  // Counted in frames: 30 fps with an interval of 2 seconds gives 60.
  c->gop_size = f.frameRate * f.keyFrameIntervalSeconds;
  c->keyint_min = c->gop_size;
  c->thread_count = std::min(UsableCpuCount(), 16);
  c->colorspace = AVCOL_SPC_SMPTE170M;
  c->color_primaries = AVCOL_PRI_SMPTE170M;
  c->color_trc = AVCOL_TRC_SMPTE170M;
  c->color_range = AVCOL_RANGE_MPEG;
  // MP4 keeps the codec's parameter sets in its header, not in the stream. The flag must be set
  // before the encoder is opened.
  if (s.output->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(c->priv_data, "preset", preset.c_str(), 0);
  // Key frames exactly every interval, never at scene cuts.
  av_opt_set(c->priv_data, "x264-params", "scenecut=0", 0);
  AVDictionary* options = nullptr;
  int rc = avcodec_open2(c, codec, &options);
  av_dict_free(&options);
  if (rc < 0) {
    error = "the H.264 encoder does not open (preset \"" + preset + "\"): " + ffmpeg::ErrorText(rc);
    return false;
  }
  s.scaler.reset(sws_getContext(f.width, f.height, AV_PIX_FMT_RGBA, f.width, f.height,
                                AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr));
  if (!s.scaler) {
    error = "no colour conversion for the video";
    return false;
  }
  // Full-range RGB in, limited-range BT.601 YUV out, as tagged above.
  const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
  // The 1 and the 0 after the tables select full range in and limited range out. Then come
  // brightness 0 and contrast and saturation of 1.0 in 16.16 fixed point.
  sws_setColorspaceDetails(s.scaler.get(), bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16);
  s.candidate.reset(av_frame_alloc());
  s.candidate->format = AV_PIX_FMT_YUV420P;
  s.candidate->width = f.width;
  s.candidate->height = f.height;
  s.packet.reset(av_packet_alloc());
  // av_frame_get_buffer sizes the planes from the format, width and height set above.
  if (av_frame_get_buffer(s.candidate.get(), 0) < 0 || !s.packet) {
    error = "out of memory for the video frames";
    return false;
  }
  return true;
}

// The order matters: the encoder needs the container, the stream copies the opened encoder's
// parameters, and the header can be written only when the stream and the file exist. On failure
// the caller closes and removes what was made.
bool OpenOutput(Mp4Recorder::Session& s, const std::string& preset, std::string& error) {
  int rc = avformat_alloc_output_context2(&s.output, nullptr, "mp4", s.temp_path.c_str());
  if (rc < 0 || !s.output) {
    error = "no MP4 writer: " + ffmpeg::ErrorText(rc);
    return false;
  }
  if (!OpenEncoder(s, preset, error)) return false;
  s.stream = avformat_new_stream(s.output, nullptr);
  if (!s.stream) {
    error = "out of memory for the video stream";
    return false;
  }
  // Only a request: the MP4 writer may choose another time base when the header is written, which
  // is why Encode rescales each packet.
  s.stream->time_base = s.encoder->time_base;
  s.stream->avg_frame_rate = s.encoder->framerate;
  s.stream->r_frame_rate = s.encoder->framerate;
  avcodec_parameters_from_context(s.stream->codecpar, s.encoder.get());
  // Hidden and new: nothing else may be at this name.
  int fd = ::open(s.temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot make " + s.temp_path.string() + ": " + std::strerror(errno);
    return false;
  }
  ::close(fd);
  rc = avio_open(&s.output->pb, s.temp_path.c_str(), AVIO_FLAG_WRITE);
  if (rc >= 0) rc = avformat_write_header(s.output, nullptr);
  if (rc < 0) {
    error = "cannot start " + s.temp_path.string() + ": " + ffmpeg::ErrorText(rc);
    return false;
  }
  return true;
}

}  // namespace

// ---- the worker -----------------------------------------------------------------

void Mp4Recorder::Session::Run() {
  // The mutex is held for taking work and giving buffers back, not while encoding, so the
  // recorder's caller is not held up by a slow frame.
  std::unique_lock lock(mutex);
  for (;;) {
    changed.wait(lock, [this] { return cancelled || finishing || !queue.empty(); });
    // Tested before the queue: cancelling discards waiting frames, while finishing encodes them
    // all first.
    if (cancelled) break;
    if (queue.empty()) break;  // finishing, and every frame is in
    auto [buffer, seconds] = queue.front();
    queue.pop_front();
    lock.unlock();
    // After a failure frames are still taken off the queue and their buffers returned; otherwise
    // an AcquireFrame that waits for a buffer would never wake.
    if (failure.empty()) Take(buffer, seconds);
    lock.lock();
    free_buffers.push_back(buffer);
    changed.notify_all();
  }
  const bool was_cancelled = cancelled;
  lock.unlock();
  std::string path = was_cancelled ? std::string() : Finish();
  if (was_cancelled) {
    CloseOutput();
    std::error_code ec;
    fs::remove(temp_path, ec);
  }
  lock.lock();
  done = true;
  // Moved out under the lock, so that the callbacks run without it and the session no longer holds
  // what they captured.
  auto finished = std::move(completion);
  auto ending = std::move(job);
  lock.unlock();
  // A cancelled recording ends without calling the completion.
  if (was_cancelled) {
    ending.Complete(nullptr);
    return;
  }
  // The log is the main thread's: the reason travels with the completion.
  ending.Complete([finished, path, why = failure, log = log, file = final_path.filename().string()] {
    if (!why.empty()) log->Error("Video recorder: " + file + " failed: " + why);
    if (finished) finished(path);
  });
}

void Mp4Recorder::Session::Convert(int buffer) {
  // The encoder may still hold references to this frame's planes from an earlier send. This gives
  // the candidate planes of its own, so the conversion cannot alter a picture waiting to be
  // encoded.
  if (av_frame_make_writable(candidate.get()) < 0) {
    Fail("out of memory for a video frame");
    return;
  }
  const uint8_t* source[1] = {buffers[static_cast<size_t>(buffer)].data()};
  // Rows are packed RGBA without padding, matching the buffer size computed in Create.
  const int stride[1] = {format.width * 4};
  sws_scale(scaler.get(), source, stride, 0, format.height, candidate->data, candidate->linesize);
}

// Sends one frame, or null to drain, and writes every packet that is ready. Emptying the encoder
// each time leaves it able to accept the next frame.
void Mp4Recorder::Session::Encode(AVFrame* frame) {
  if (!failure.empty()) return;
  // Timestamps count the frames sent, so they rise without gaps even when the same picture is sent
  // again.
  if (frame) frame->pts = next_pts++;
  int rc = avcodec_send_frame(encoder.get(), frame);
  if (rc < 0) {
    Fail("the encoder refused a frame: " + ffmpeg::ErrorText(rc));
    return;
  }
  for (;;) {
    rc = avcodec_receive_packet(encoder.get(), packet.get());
    // EAGAIN means that more input is needed; EOF arrives once a drain is complete.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
    if (rc < 0) {
      Fail("the encoder failed: " + ffmpeg::ErrorText(rc));
      return;
    }
    // One frame per packet in the codec's time base, or the container
    // reports a wrong frame rate.
    packet->duration = 1;
    av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
    packet->stream_index = stream->index;
    // Takes over the packet's data and leaves the packet blank for the next round.
    rc = av_interleaved_write_frame(output, packet.get());
    if (rc < 0) {
      Fail("cannot write the video file: " + ffmpeg::ErrorText(rc));
      return;
    }
    if (OutputFailed()) return;
  }
}

// Encodes the candidate for its slot and repeats it up to `slot_end`.
void Mp4Recorder::Session::EmitThrough(int64_t slot_end) {
  if (candidate_slot < 0) return;
  // The end is exclusive and the candidate is encoded at least once: candidate 3 with slot_end 6
  // fills slots 3, 4 and 5, while slot_end -1 fills just 3.
  for (int64_t slot = candidate_slot; slot < std::max(slot_end, candidate_slot + 1); ++slot)
    Encode(candidate.get());
  candidate_slot = -1;
}

// Holds each frame back until a later slot begins, as only then is it known how long it lasts. At
// 30 fps, a first frame at 2.0 s sets base_slot to 60; one at 2.1 s lands in slot 63 - 60 = 3, so
// the first picture is encoded for slots 0 to 2.
void Mp4Recorder::Session::Take(int buffer, double seconds) {
  int64_t slot = SlotOf(seconds, format.frameRate);
  if (base_slot < 0) base_slot = slot;
  // A time before the first frame counts as slot 0.
  slot = std::max<int64_t>(slot - base_slot, 0);
  // A frame for a later slot closes the one before: newest frame per slot.
  if (candidate_slot >= 0 && slot > candidate_slot) EmitThrough(slot);
  Convert(buffer);
  // The slot never moves back: a frame with an earlier time replaces the picture but keeps the
  // candidate's slot.
  candidate_slot = std::max(slot, candidate_slot);
}

// Returns the finished path, or an empty string after removing the temporary. Each step runs only
// if all before it succeeded.
std::string Mp4Recorder::Session::Finish() {
  if (failure.empty() && candidate_slot < 0 && next_pts == 0) Fail("no frame was recorded");
  if (failure.empty()) {
    int64_t end_slot = -1;
    if (end_seconds >= 0 && base_slot >= 0) {
      // The last frame lasts until the input ended.
      end_slot = static_cast<int64_t>(std::ceil(end_seconds * format.frameRate - kSlotEpsilon)) - base_slot;
    }
    EmitThrough(end_slot);
    Encode(nullptr);  // drains the encoder
  }
  if (failure.empty()) {
    // Writes the index that makes the MP4 playable, so the encoder must be drained before it.
    int rc = av_write_trailer(output);
    if (rc < 0) Fail("cannot finish the video file: " + ffmpeg::ErrorText(rc));
    OutputFailed();
  }
  if (failure.empty() && output->pb) {
    // Closed here and not just in CloseOutput, because the final flush can fail and that result
    // has to be seen.
    int rc = avio_closep(&output->pb);
    if (rc < 0) Fail("cannot close the video file: " + ffmpeg::ErrorText(rc));
  }
  CloseOutput();
  std::error_code ec;
  if (failure.empty() && !SyncFile(temp_path)) Fail("cannot store the video file: " + std::string(std::strerror(errno)));
  if (failure.empty()) {
    // Both names are in one folder, so the rename is a single step: the final name never shows a
    // partly written video.
    fs::rename(temp_path, final_path, ec);
    if (ec) Fail("cannot name the video file: " + ec.message());
  }
  if (!failure.empty()) {
    fs::remove(temp_path, ec);
    return {};
  }
  SyncFolder(final_path.parent_path());
  return final_path.string();
}

// ---- the handle ---------------------------------------------------------------

std::shared_ptr<Mp4Recorder> Mp4Recorder::Create(EngineCore& engine, const VideoFormat& format,
                                                 Completion on_finished, std::string& error) {
  ffmpeg::QuietLog();
  // The sides must be even because YUV 4:2:0 stores colour at half the width and height.
  if (format.width <= 0 || format.height <= 0 || format.width % 2 || format.height % 2 ||
      format.width > kMaxVideoSide || format.height > kMaxVideoSide) {
    error = "a video of " + std::to_string(format.width) + " x " + std::to_string(format.height) +
            " pixels cannot be made (even sides up to " + std::to_string(kMaxVideoSide) + ")";
    return nullptr;
  }
  if (format.frameRate <= 0 || format.frameRate > 240 || format.videoBitRate <= 0 ||
      format.keyFrameIntervalSeconds <= 0) {
    error = "the video's frame rate, bit rate and key-frame interval must be positive";
    return nullptr;
  }
  if (format.audioSampleRate != 0 || format.audioChannelCount != 0) {
    error = "videos with sound cannot be made";
    return nullptr;
  }
  MediaServices& media = engine.service<MediaServices>();
  RunFolder* folder = media.runFolder(MediaServices::kRecordingsFolder, error);
  if (!folder) return nullptr;
  auto session = std::make_shared<Session>();
  session->format = format;
  session->log = &engine.log();
  session->wait_for_buffers = engine.time().mode() == FrameClock::Mode::kVirtual;
  std::string name = folder->UniqueName("video", ".mp4");
  session->final_path = folder->path() / name;
  session->temp_path = folder->path() / ("." + name + ".part");
  session->completion = std::move(on_finished);
  std::string preset = !format.preset.empty() ? format.preset
                                               : engine.settings().Get("recorder.preset", kDefaultPreset);
  if (!OpenOutput(*session, preset, error)) {
    // The file is closed before it is removed. The completion is not called for a recorder that
    // never started; `error` carries the reason.
    session->CloseOutput();
    std::error_code ec;
    fs::remove(session->temp_path, ec);
    return nullptr;
  }
  const size_t bytes = static_cast<size_t>(format.width) * format.height * 4;
  session->buffers.resize(kPoolSize);
  for (int i = 0; i < kPoolSize; ++i) {
    session->buffers[static_cast<size_t>(i)].resize(bytes);
    session->free_buffers.push_back(i);
  }
  Session* raw = session.get();
  // Started last, when the paths, the encoder and the pool are ready, so the worker needs no
  // further set-up signal.
  session->worker = std::thread([raw] { raw->Run(); });
  // The services keep the session alive after the handle is gone, and join the worker when they
  // let go of it.
  media.AdoptRecording(session);
  return std::shared_ptr<Mp4Recorder>(new Mp4Recorder(engine, format, session));
}

Mp4Recorder::~Mp4Recorder() { Dispose(); }

// Lends one buffer at a time; the pointer is good until CommitFrame or ReleaseFrame. Null means
// disposed, a buffer already lent, or a frame dropped because the pool is empty.
uint8_t* Mp4Recorder::AcquireFrame() {
  if (disposed_ || acquired_ >= 0) return nullptr;
  Session& s = *session_;
  std::unique_lock lock(s.mutex);
  if (s.free_buffers.empty()) {
    if (!s.wait_for_buffers) {
      ++s.dropped;
      return nullptr;
    }
    s.changed.wait(lock, [&s] { return !s.free_buffers.empty(); });
  }
  acquired_ = s.free_buffers.back();
  s.free_buffers.pop_back();
  return s.buffers[static_cast<size_t>(acquired_)].data();
}

// Passes the buffer to the worker, so the caller must not write to it afterwards. Without an
// acquired buffer it does nothing.
void Mp4Recorder::CommitFrame(double seconds) {
  if (acquired_ < 0) return;
  {
    std::lock_guard lock(session_->mutex);
    session_->queue.emplace_back(acquired_, seconds);
  }
  acquired_ = -1;
  session_->changed.notify_all();
}

// Returns an unused buffer to the pool without recording it or counting it as dropped.
void Mp4Recorder::ReleaseFrame() {
  if (acquired_ < 0) return;
  {
    std::lock_guard lock(session_->mutex);
    session_->free_buffers.push_back(acquired_);
  }
  acquired_ = -1;
  session_->changed.notify_all();
}

// Call it before Dispose: Finish reads the value without the lock once the worker has left its
// queue.
void Mp4Recorder::EndInput(double seconds) {
  std::lock_guard lock(session_->mutex);
  session_->end_seconds = seconds;
}

int Mp4Recorder::droppedFrames() const {
  std::lock_guard lock(session_->mutex);
  return session_->dropped;
}

// Returns without waiting for the encoder; the queued frames and the file are finished on the
// worker.
void Mp4Recorder::Dispose() {
  if (disposed_) return;
  ReleaseFrame();
  disposed_ = true;
  int dropped = droppedFrames();
  if (dropped > 0)
    engine_.log().Warning("Video recorder: " + std::to_string(dropped) +
                          " frames dropped (the encoder fell behind)");
  {
    std::lock_guard lock(session_->mutex);
    // The job is set under the same lock as `finishing`, so the worker cannot reach its end and
    // find no job to complete.
    session_->job = engine_.mainThread().BeginJob();
    session_->finishing = true;
  }
  session_->changed.notify_all();
}

// Ends without keeping a video: the worker drops the queued frames and deletes the temporary.
void Mp4Recorder::Cancel() {
  if (disposed_) return;
  ReleaseFrame();
  disposed_ = true;
  {
    std::lock_guard lock(session_->mutex);
    session_->cancelled = true;
  }
  session_->changed.notify_all();
}

bool Mp4Recorder::Finished(Session& session) {
  std::lock_guard lock(session.mutex);
  return session.done;
}

// Also sets `finishing`, so the wait ends even if the handle was never disposed. Frames already
// queued are still encoded, so this can take a while.
void Mp4Recorder::Join(Session& session) {
  {
    std::lock_guard lock(session.mutex);
    session.finishing = true;
  }
  session.changed.notify_all();
  if (session.worker.joinable() && session.worker.get_id() != std::this_thread::get_id()) session.worker.join();
}

}  // namespace platform
