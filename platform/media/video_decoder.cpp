/*
 * Reads the video stream of an MP4-family file through FFmpeg and turns its pictures into RGBA
 * textures. Open checks the file and fills a State; FrameAt and Next then both pull pictures with
 * State::Decode and convert them with State::ToTexture. They share one read position: FrameAt
 * seeks and may decode one picture past the one it returns, so Next carries on from there. Call
 * Rewind before playing in order after a FrameAt.
 */
#include "platform/media/video_decoder.h"

#include <algorithm>
#include <cmath>

#include "platform/formats/image_codec.h"
#include "platform/media/ffmpeg_util.h"

namespace platform {

namespace {

// Enough packets for minutes of video between two key frames; a file that
// needs more is treated as broken rather than read for ever.
constexpr int kMaxPacketsPerPicture = 20000;
// Slack in seconds for comparing picture times, which come from integer ticks and rarely equal the
// asked time exactly: a picture at 2.0004 still counts as shown at 2.0.
constexpr double kTimeEpsilon = 1e-3;

}  // namespace

// Everything FFmpeg needs for one open file. `decoded` receives the codec's latest picture; `kept`
// holds FrameAt's best candidate while it looks one picture further. `start` is the stream's first
// timestamp, taken off so that times count from 0.
struct VideoDecoder::State {
  ffmpeg::Input input;
  ffmpeg::Codec codec;
  ffmpeg::Frame decoded, kept;
  ffmpeg::Packet packet;
  ffmpeg::Scaler scaler;
  int stream = -1;
  AVRational time_base{1, 1};
  int64_t start = 0;
  bool drained = false;  // the decoder has been sent the end of the stream

  // With a time base of 1/1000 and start 500, timestamp 2500 is 2.0 seconds. A picture without any
  // timestamp counts as time 0, so FrameAt does not take it for a later one.
  double SecondsOf(const AVFrame& f) const {
    int64_t pts = f.best_effort_timestamp != AV_NOPTS_VALUE ? f.best_effort_timestamp : f.pts;
    if (pts == AV_NOPTS_VALUE) return 0;
    return static_cast<double>(pts - start) * av_q2d(time_base);
  }

  // The next decoded picture into `decoded`: 1, 0 at the end, < 0 on error.
  int Decode(std::string& error) {
    // Asks the codec for a picture before feeding it, since one packet can release several and the
    // codec must be emptied before it takes more. Packets of other streams count towards the bound
    // too.
    for (int packets = 0; packets < kMaxPacketsPerPicture; ++packets) {
      int rc = avcodec_receive_frame(codec.get(), decoded.get());
      if (rc == 0) return 1;
      if (rc == AVERROR_EOF) return 0;
      if (rc != AVERROR(EAGAIN)) {
        error = "the video does not decode: " + ffmpeg::ErrorText(rc);
        return -1;
      }
      // Nothing more can be fed after the end was sent, so a codec that still wants input has no
      // more pictures.
      if (drained) return 0;
      rc = av_read_frame(input.get(), packet.get());
      // Any read failure counts as the end of the file, not only a regular end. The null packet
      // makes the codec give out the pictures it still holds back, which the next rounds of the
      // loop collect.
      if (rc < 0) {
        drained = true;
        avcodec_send_packet(codec.get(), nullptr);
        continue;
      }
      if (packet->stream_index == stream) {
        // A damaged packet is skipped; the decoder carries on with the next.
        avcodec_send_packet(codec.get(), packet.get());
      }
      // Each packet read holds a reference that must be released before the next read, also when
      // it belongs to another stream.
      av_packet_unref(packet.get());
    }
    error = "the video has too many packets without a picture";
    return -1;
  }

  bool Seek(double seconds) {
    // Seconds become stream ticks: 2.0 at a time base of 1/1000 with start 500 is tick 2500.
    // Negative times are taken as 0. The backward flag lands on a key frame at or before the
    // target, where decoding can begin; if that fails, the stream's start is tried.
    int64_t target = start + static_cast<int64_t>(std::max(0.0, seconds) / av_q2d(time_base));
    if (av_seek_frame(input.get(), stream, target, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(input.get(), stream, start, AVSEEK_FLAG_BACKWARD) < 0)
      return false;
    // Without the flush the codec would give out pictures from the old position, and once drained
    // it would accept no packets. `drained` has to be reset along with it.
    avcodec_flush_buffers(codec.get());
    drained = false;
    return true;
  }

  // Into `reuse` when it has the size asked for, else into a new picture.
  std::shared_ptr<Texture2D> ToTexture(const AVFrame& f, int width, int height, std::string& error,
                                       std::shared_ptr<Texture2D> reuse = nullptr) {
    // sws_getCachedContext either returns the old context or frees it and makes a new one, so
    // ownership must be released before the call to avoid freeing it twice.
    scaler.reset(sws_getCachedContext(scaler.release(), f.width, f.height, static_cast<AVPixelFormat>(f.format),
                                      width, height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler) {
      error = "the video's pictures cannot be converted";
      return nullptr;
    }
    // Every colour space other than BT.709, an unspecified one included, is converted with the
    // BT.601 coefficients.
    const int colorspace = f.colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    const int* coefficients = sws_getCoefficients(colorspace);
    // A JPEG colour range means the samples use the full 0 to 255; otherwise they are read as
    // limited range. The last three values are neutral brightness, contrast and saturation, with 1
    // << 16 standing for 1.0.
    sws_setColorspaceDetails(scaler.get(), coefficients, f.color_range == AVCOL_RANGE_JPEG ? 1 : 0, coefficients, 1,
                             0, 1 << 16, 1 << 16);
    auto texture = reuse && reuse->width() == width && reuse->height() == height
                       ? std::move(reuse)
                       : std::make_shared<Texture2D>(width, height, "video frame");
    texture->set_mipmaps(false);  // shown at about its own size
    uint8_t* out[1] = {texture->pixels().data()};
    const int stride[1] = {width * 4};
    sws_scale(scaler.get(), f.data, f.linesize, 0, f.height, out, stride);
    texture->MarkChanged();
    return texture;
  }
};

std::unique_ptr<VideoDecoder> VideoDecoder::Open(const std::filesystem::path& file, std::string& error) {
  ffmpeg::QuietLog();
  auto state = std::make_unique<State>();
  AVDictionary* options = nullptr;
  // The whitelists must be passed when opening, because avformat_open_input itself picks the
  // protocol and the container format.
  av_dict_set(&options, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2", 0);
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  AVFormatContext* raw = nullptr;
  int rc = avformat_open_input(&raw, file.c_str(), nullptr, &options);
  // Options that were not consumed are left in the dictionary, so it is freed on success and
  // failure alike. The context needs no freeing on failure: avformat_open_input has done that.
  av_dict_free(&options);
  if (rc < 0) {
    error = "not a readable video: " + ffmpeg::ErrorText(rc);
    return nullptr;
  }
  // From here the state owns the context, so every early return below closes it; `raw` is only
  // borrowed.
  state->input.reset(raw);
  if ((rc = avformat_find_stream_info(raw, nullptr)) < 0) {
    error = "not a readable video: " + ffmpeg::ErrorText(rc);
    return nullptr;
  }
  const AVCodec* decoder = nullptr;
  state->stream = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (state->stream < 0 || !decoder) {
    error = "the file has no video picture stream";
    return nullptr;
  }
  AVStream* stream = raw->streams[state->stream];
  const AVCodecParameters* p = stream->codecpar;
  // Refuses the declared size before a codec is set up for it.
  if (p->width <= 0 || p->height <= 0 || p->width > kMaxImageSide || p->height > kMaxImageSide) {
    error = "the video's pictures are " + std::to_string(p->width) + " x " + std::to_string(p->height) +
            " pixels, which is not allowed";
    return nullptr;
  }
  state->codec.reset(avcodec_alloc_context3(decoder));
  if (!state->codec || avcodec_parameters_to_context(state->codec.get(), p) < 0) {
    error = "the video's decoder cannot be set up";
    return nullptr;
  }
  // Keeps decoding on the calling thread instead of letting the codec start threads of its own.
  state->codec->thread_count = 1;
  if ((rc = avcodec_open2(state->codec.get(), decoder, nullptr)) < 0) {
    error = "the video's decoder does not open: " + ffmpeg::ErrorText(rc);
    return nullptr;
  }
  state->decoded.reset(av_frame_alloc());
  state->kept.reset(av_frame_alloc());
  state->packet.reset(av_packet_alloc());
  state->time_base = stream->time_base;
  state->start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;

  std::unique_ptr<VideoDecoder> decoder_out(new VideoDecoder());
  VideoInfo& info = decoder_out->info_;
  info.width = p->width;
  info.height = p->height;
  // The average rate is preferred, with the stream's base rate as fallback; 30000/1001 gives about
  // 29.97. 0 means unknown.
  AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
  info.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
  // The stream's length is in its own ticks (180000 at 1/90000 is 2 seconds), the container's in
  // AV_TIME_BASE units of a microsecond. With neither, the duration stays 0.
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
    info.duration = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  else if (raw->duration != AV_NOPTS_VALUE && raw->duration > 0)
    info.duration = static_cast<double>(raw->duration) / AV_TIME_BASE;
  decoder_out->state_ = std::move(state);
  return decoder_out;
}

// Defined here because destroying state_ needs the complete State, which the header only declares.
VideoDecoder::~VideoDecoder() = default;

std::shared_ptr<Texture2D> VideoDecoder::FrameAt(double seconds, int max_width, int max_height,
                                                 std::string& error, const std::function<void()>& checkpoint) {
  State& s = *state_;
  if (!s.Seek(seconds)) {
    error = "the video cannot be searched";
    return nullptr;
  }
  av_frame_unref(s.kept.get());
  bool have = false;
  for (;;) {
    int rc = s.Decode(error);
    if (rc < 0) return nullptr;
    if (rc == 0) break;  // the end: the last picture is the one kept
    if (checkpoint) checkpoint();
    const bool later = s.SecondsOf(*s.decoded) > seconds + kTimeEpsilon;
    if (later && have) {
      av_frame_unref(s.decoded.get());
      break;
    }
    av_frame_unref(s.kept.get());
    // Moves the reference without copying pixels and leaves `decoded` empty for the next picture.
    av_frame_move_ref(s.kept.get(), s.decoded.get());
    have = true;
    if (later) break;  // the first picture comes after `seconds`: it is shown then
  }
  if (!have) {
    error = "the video has no picture";
    return nullptr;
  }
  int w = s.kept->width, h = s.kept->height;
  // Only shrinks, and only when both limits are set: 1920 x 1080 within 320 x 320 becomes 320 x
  // 180.
  if (max_width > 0 && max_height > 0 && (w > max_width || h > max_height)) {
    const double scale = std::min(static_cast<double>(max_width) / w, static_cast<double>(max_height) / h);
    w = std::max(1, static_cast<int>(std::lround(w * scale)));
    h = std::max(1, static_cast<int>(std::lround(h * scale)));
  }
  return s.ToTexture(*s.kept, w, h, error);
}

// The end and a failure both return false; only a failure writes `error`, so pass in an empty
// string to tell them apart. On false, `into` is left as it was.
bool VideoDecoder::Next(std::shared_ptr<Texture2D>& into, double& seconds, std::string& error) {
  State& s = *state_;
  int rc = s.Decode(error);
  if (rc <= 0) return false;
  seconds = s.SecondsOf(*s.decoded);
  auto picture = s.ToTexture(*s.decoded, s.decoded->width, s.decoded->height, error, into);
  av_frame_unref(s.decoded.get());
  if (!picture) return false;
  into = std::move(picture);
  return true;
}

bool VideoDecoder::Rewind(std::string& error) {
  if (state_->Seek(0)) return true;
  error = "the video cannot be searched";
  return false;
}

}  // namespace platform
