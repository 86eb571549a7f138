#include "capture/capture_pictures.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_system.h"

namespace sculptora {

void FitInParent(platform::RawImage& image, int picture_width, int picture_height) {
  auto* rect = image.gameObject().GetComponent<platform::RectTransform>();
  platform::GameObject* parent = image.gameObject().parent();
  if (!rect || !parent || picture_width <= 0 || picture_height <= 0) return;
  platform::UiFrame frame = image.engine().ui().FrameOf(*parent);
  if (!frame.valid || frame.local.width <= 0 || frame.local.height <= 0) return;
  // The tighter side decides: a 90x160 picture in a 1080x1080 parent gets min(12, 6.75) = 6.75 and
  // becomes 607x1080.
  const float scale = std::min(frame.local.width / static_cast<float>(picture_width),
                               frame.local.height / static_cast<float>(picture_height));
  rect->anchorMin = rect->anchorMax = {0.5f, 0.5f};
  rect->pivot = {0.5f, 0.5f};
  rect->anchoredPosition = {0, 0};
  // Rounding down keeps the picture from spilling over its parent.
  rect->sizeDelta = {std::floor(picture_width * scale), std::floor(picture_height * scale)};
}

std::shared_ptr<platform::Texture2D> PlaceholderPicture(int kWidth, int kHeight) {
  // Small or negative sizes are raised to 8, which leaves room inside the 3-pixel frame.
  kWidth = std::max(kWidth, 8), kHeight = std::max(kHeight, 8);
  auto picture = std::make_shared<platform::Texture2D>(kWidth, kHeight, "placeholder");
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // Rows are stored one after another, four bytes per pixel; size_t keeps the offset from
      // overflowing an int.
      uint8_t* p = &picture->pixels()[(static_cast<size_t>(y) * kWidth + x) * 4];
      const bool frame = x < 3 || y < 3 || x >= kWidth - 3 || y >= kHeight - 3;
      // A broken-picture mark: a light diagonal across the dark field.
      const bool mark = std::abs(x * kHeight - y * kWidth) < std::max(kWidth, kHeight) * 2 && x > kWidth / 5 && x < kWidth - kWidth / 5;
      const uint8_t shade = frame || mark ? 120 : 46;
      p[0] = shade, p[1] = static_cast<uint8_t>(shade + 4), p[2] = static_cast<uint8_t>(shade + 12), p[3] = 255;
    }
  // Called after the last pixel is written, so the change covers the finished picture.
  picture->MarkChanged();
  return picture;
}

}  // namespace sculptora
