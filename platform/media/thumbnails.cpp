/*
 * Decodes a video or photo file and scales the result to a requested size. The Make functions wrap
 * the matching Now function in a closure; RunOnWorker runs it on a media worker and passes the
 * result back through a main-thread job. Both Now functions decode first, then go through
 * ScalePicture, and report a failure in the Thumbnail's error with a null picture. The checkpoint
 * travels down the whole path, so long work can be held between steps.
 */
#include "platform/media/thumbnails.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine_core.h"
#include "platform/core/worker_pool.h"
#include "platform/formats/image_codec.h"
#include "platform/media/ffmpeg_util.h"
#include "platform/media/media_services.h"
#include "platform/media/video_decoder.h"

namespace platform {

namespace {

// Photos larger than this are not decoded for a thumbnail.
constexpr uintmax_t kMaxPictureBytes = 256u << 20;

void RunOnWorker(EngineCore& engine, std::function<Thumbnail()> work, ThumbnailDone done) {
  // The job is begun before the work is queued, so it is already open while the worker runs. An
  // empty `done` is allowed; the work still runs and the job still completes.
  MainThreadQueue::Job job = engine.mainThread().BeginJob();
  engine.service<MediaServices>().workers().Run([job, work = std::move(work), done = std::move(done)] {
    Thumbnail t = work();
    job.Complete([done, t] {
      if (done) done(t);
    });
  });
}

}  // namespace

// May return the very picture it was given, so a caller that then renames it or changes its
// mipmaps changes the original. Null for a picture that is not null means the scaler could not be
// set up.
std::shared_ptr<Texture2D> ScalePicture(const std::shared_ptr<Texture2D>& picture, ThumbnailSize size,
                                        const Checkpoint& checkpoint) {
  if (!picture || size.width <= 0 || size.height <= 0) return picture;
  const int sw = picture->width(), sh = picture->height();
  // The part of the source that is shown, and the size it is drawn at.
  int crop_x = 0, crop_y = 0, crop_w = sw, crop_h = sh, out_w = size.width, out_h = size.height;
  const double source_aspect = static_cast<double>(sw) / sh, target_aspect = static_cast<double>(size.width) / size.height;
  if (size.fit == ThumbnailFit::kCover) {
    // Cuts the side that is too long for the target shape: 1920 x 1080 covering 100 x 100 gives
    // crop_w 1080 and crop_x 420. The output keeps the requested size, so a small source is
    // enlarged here.
    if (source_aspect > target_aspect) crop_w = std::max(1, static_cast<int>(std::lround(sh * target_aspect)));
    else crop_h = std::max(1, static_cast<int>(std::lround(sw / target_aspect)));
    crop_x = (sw - crop_w) / 2;
    crop_y = (sh - crop_h) / 2;
  } else {
    // The cap at 1.0 means a contained picture is never enlarged: 4000 x 3000 into 200 x 200 has
    // scale 0.05 and becomes 200 x 150. The minimum of 1 below keeps a very thin picture from
    // rounding to no rows or columns.
    const double scale = std::min(1.0, std::min(static_cast<double>(size.width) / sw, static_cast<double>(size.height) / sh));
    out_w = std::max(1, static_cast<int>(std::lround(sw * scale)));
    out_h = std::max(1, static_cast<int>(std::lround(sh * scale)));
  }
  if (crop_w == sw && crop_h == sh && out_w == sw && out_h == sh) return picture;
  ffmpeg::Scaler scaler(sws_getContext(crop_w, crop_h, AV_PIX_FMT_RGBA, out_w, out_h, AV_PIX_FMT_RGBA, SWS_AREA,
                                       nullptr, nullptr, nullptr));
  if (!scaler) return nullptr;
  auto out = std::make_shared<Texture2D>(out_w, out_h, picture->name());
  // Still the full source row when cropping: the crop is made by moving the start pointer, not by
  // changing the step between rows.
  const int source_stride[1] = {sw * 4};
  uint8_t* target[1] = {out->pixels().data()};
  const int target_stride[1] = {out_w * 4};
  // In bands of source rows, top to bottom (as swscale takes slices), with
  // a checkpoint between them.
  constexpr int kBand = 128;
  // `y` counts within the crop, while the source pointer is moved to the band's first row. 300
  // rows go as 128, 128 and 44. The target pointer stays at the picture's start, because swscale
  // places each band itself.
  for (int y = 0; y < crop_h; y += kBand) {
    const uint8_t* source[1] = {picture->pixels().data() + (static_cast<size_t>(crop_y + y) * sw + crop_x) * 4};
    sws_scale(scaler.get(), source, source_stride, y, std::min(kBand, crop_h - y), target, target_stride);
    if (checkpoint) checkpoint();
  }
  out->set_mipmaps(false);
  out->MarkChanged();
  return out;
}

Thumbnail VideoThumbnailNow(const std::filesystem::path& file, double seconds, ThumbnailSize size,
                            const Checkpoint& checkpoint) {
  Thumbnail t;
  auto decoder = VideoDecoder::Open(file, t.error);
  if (!decoder) return t;
  t.duration = decoder->info().duration;
  // Decoded at full size for a cover crop, else scaled by the decoder.
  const bool contain = size.fit == ThumbnailFit::kContain;
  // A decoder-fitted picture would fall short of a cover size on one side and have to be enlarged
  // again. For contain, the fitted picture normally has its final size already and ScalePicture
  // hands it straight back.
  auto picture = decoder->FrameAt(seconds, contain ? size.width : 0, contain ? size.height : 0, t.error, checkpoint);
  if (picture) t.picture = ScalePicture(picture, size, checkpoint);
  // Without a picture from FrameAt, t.error already holds the decoder's reason and must not be
  // overwritten.
  if (picture && !t.picture) t.error = "the picture cannot be scaled";
  if (t.picture) t.picture->set_name(file.filename().string());
  return t;
}

Thumbnail PictureThumbnailNow(const std::filesystem::path& file, ThumbnailSize size, const Checkpoint& checkpoint) {
  Thumbnail t;
  std::error_code ec;
  const uintmax_t bytes = std::filesystem::file_size(file, ec);
  // Checked before reading, so an oversized file is not loaded into memory. `ec` is tested first
  // because the size means nothing after an error.
  if (ec || bytes > kMaxPictureBytes) {
    t.error = ec ? "cannot read " + file.string() : file.string() + " is too large for a picture";
    return t;
  }
  auto data = ReadFileBytes(file);
  if (!data) {
    t.error = "cannot read " + file.string();
    return t;
  }
  DecodedImage image = DecodeImage(*data, file.filename().string(), nullptr, checkpoint);
  if (!image.texture) {
    t.error = image.error;
    return t;
  }
  if (checkpoint) checkpoint();
  t.picture = ScalePicture(image.texture, size, checkpoint);
  if (!t.picture) t.error = "the picture cannot be scaled";
  else t.picture->set_mipmaps(false);
  return t;
}

void MakeVideoThumbnail(EngineCore& engine, const std::filesystem::path& file, double seconds, ThumbnailSize size,
                        ThumbnailDone done) {
  // The file and size are captured by value, since the work runs after the caller has returned.
  RunOnWorker(engine, [file, seconds, size, checkpoint = engine.backgroundGate().Checkpoint()] {
    return VideoThumbnailNow(file, seconds, size, checkpoint);
  }, std::move(done));
}

void MakePictureThumbnail(EngineCore& engine, const std::filesystem::path& file, ThumbnailSize size, ThumbnailDone done) {
  RunOnWorker(engine, [file, size, checkpoint = engine.backgroundGate().Checkpoint()] {
    return PictureThumbnailNow(file, size, checkpoint);
  }, std::move(done));
}

}  // namespace platform
