// Small picture helpers of the capture screens: fitting a picture into its
// area without stretching it, and the placeholder shown for a capture that
// cannot be decoded.
#pragma once

#include <memory>

#include "platform/resource/texture.h"
#include "platform/ui/widgets.h"

namespace sculptora {

// Sizes `image` to the largest rectangle of the picture's shape that fits
// in its parent's rectangle, centred.
void FitInParent(platform::RawImage& image, int picture_width, int picture_height);
// A dark picture with a light frame, for captures that do not decode.
std::shared_ptr<platform::Texture2D> PlaceholderPicture(int width = 90, int height = 160);

}  // namespace sculptora
