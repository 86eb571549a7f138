/*
 * Encodes BGR frames as H.264 and muxes them into an MP4 file, with all FFmpeg handles held in one
 * State. Open builds the chain of muxer, encoder, file, header and scaler; Write converts a frame,
 * numbers it and hands it to the encoder; Drain moves the packets that are ready into the file.
 * Finish must come last, since the encoder holds frames back until it is flushed.
 */
#include "video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace ar_tool {

struct VideoEncoder::State {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scale = nullptr;
  // Counts frames in units of the codec's time base, 1/fps: at 30 fps, 45 is 1.5 seconds.
  int64_t next_pts = 0;
  bool header_written = false;
  bool finished = false;
};

namespace {
std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}
}  // namespace

VideoEncoder::VideoEncoder() : s_(std::make_unique<State>()) {}

VideoEncoder::~VideoEncoder() {
  // A writer dropped without Finish still gets a trailer for the packets already written. This
  // needs `pb`, so it comes before the file is closed.
  if (s_->header_written && !s_->finished) av_write_trailer(s_->format);
  sws_freeContext(s_->scale);
  av_packet_free(&s_->packet);
  av_frame_free(&s_->frame);
  avcodec_free_context(&s_->codec);
  if (s_->format) {
    // avformat_free_context does not close the file, so that is done first.
    if (s_->format->pb) avio_closep(&s_->format->pb);
    avformat_free_context(s_->format);
  }
}

std::unique_ptr<VideoEncoder> VideoEncoder::Open(const std::string& path, int width, int height,
                                                 int fps, std::string& error) {
  av_log_set_level(AV_LOG_ERROR);  // the encoder's statistics are of no use here
  std::unique_ptr<VideoEncoder> e(new VideoEncoder());
  State& s = *e->s_;
  if (avformat_alloc_output_context2(&s.format, nullptr, "mp4", path.c_str()) < 0 || !s.format) {
    error = "no MP4 writer";
    return nullptr;
  }
  s.format->flags |= AVFMT_FLAG_BITEXACT;
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (!codec) {
    error = "no H.264 encoder";
    return nullptr;
  }
  s.stream = avformat_new_stream(s.format, nullptr);
  s.codec = avcodec_alloc_context3(codec);
  s.codec->width = width;
  s.codec->height = height;
  s.codec->pix_fmt = AV_PIX_FMT_YUV420P;
  s.codec->time_base = AVRational{1, fps};
  s.codec->framerate = AVRational{fps, 1};
  s.codec->gop_size = fps;
  s.codec->max_b_frames = 2;
  s.codec->thread_count = 1;
  s.codec->flags |= AV_CODEC_FLAG_BITEXACT;
  // MP4 keeps the H.264 parameter sets in its header, so the encoder must be told before it opens
  // to put them in extradata.
  if (s.format->oformat->flags & AVFMT_GLOBALHEADER) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(s.codec->priv_data, "preset", "fast", 0);
  av_opt_set(s.codec->priv_data, "crf", "18", 0);
  int r = avcodec_open2(s.codec, codec, nullptr);
  if (r < 0) {
    error = "the encoder does not open: " + AvError(r);
    return nullptr;
  }
  avcodec_parameters_from_context(s.stream->codecpar, s.codec);
  s.stream->time_base = s.codec->time_base;
  // The file is created only once the encoder has opened, so a codec failure leaves no new file
  // behind.
  if ((r = avio_open(&s.format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
    error = "cannot write " + path + ": " + AvError(r);
    return nullptr;
  }
  if ((r = avformat_write_header(s.format, nullptr)) < 0) {
    error = "cannot write the MP4 header: " + AvError(r);
    return nullptr;
  }
  s.header_written = true;
  s.frame = av_frame_alloc();
  s.frame->format = AV_PIX_FMT_YUV420P;
  s.frame->width = width;
  s.frame->height = height;
  av_frame_get_buffer(s.frame, 0);
  s.packet = av_packet_alloc();
  s.scale = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUV420P,
                           SWS_BICUBIC | SWS_BITEXACT, nullptr, nullptr, nullptr);
  return e;
}

bool VideoEncoder::Drain(bool flushing, std::string& error) {
  State& s = *s_;
  for (;;) {
    int r = avcodec_receive_packet(s.codec, s.packet);
    // EAGAIN means the encoder wants more frames, the normal end after a Write; EOF ends a flush.
    if (r == AVERROR(EAGAIN) || (flushing && r == AVERROR_EOF)) return true;
    if (r < 0) {
      error = "encoding failed: " + AvError(r);
      return false;
    }
    // A duration of one frame before rescaling, or the file's frame rate is wrong.
    s.packet->duration = 1;
    // The muxer may replace the stream's time base when it writes the header. If 1/30 became
    // 1/15360, a duration of 1 would turn into 512.
    av_packet_rescale_ts(s.packet, s.codec->time_base, s.stream->time_base);
    s.packet->stream_index = s.stream->index;
    if ((r = av_interleaved_write_frame(s.format, s.packet)) < 0) {
      error = "cannot write a frame: " + AvError(r);
      return false;
    }
  }
}

bool VideoEncoder::Write(const cv::Mat& bgr, std::string& error) {
  State& s = *s_;
  if (bgr.cols != s.codec->width || bgr.rows != s.codec->height || bgr.type() != CV_8UC3) {
    error = "frame of the wrong size";
    return false;
  }
  // The encoder may still hold a reference to the last frame's buffer; this gives a private copy
  // before it is overwritten.
  av_frame_make_writable(s.frame);
  const uint8_t* src[1] = {bgr.data};
  int stride[1] = {static_cast<int>(bgr.step)};
  sws_scale(s.scale, src, stride, 0, bgr.rows, s.frame->data, s.frame->linesize);
  s.frame->pts = s.next_pts++;
  int r = avcodec_send_frame(s.codec, s.frame);
  if (r < 0) {
    error = "encoding failed: " + AvError(r);
    return false;
  }
  return Drain(false, error);
}

bool VideoEncoder::Finish(std::string& error) {
  State& s = *s_;
  // A null frame starts the flush; the encoder takes no more frames after it.
  avcodec_send_frame(s.codec, nullptr);
  if (!Drain(true, error)) return false;
  int r = av_write_trailer(s.format);
  // Set even when the trailer fails, so that the destructor does not write it again.
  s.finished = true;
  if (r < 0) {
    error = "cannot finish the MP4 file: " + AvError(r);
    return false;
  }
  return true;
}

}  // namespace ar_tool
