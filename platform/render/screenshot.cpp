/*
 * Takes the renderer's picture of the last frame, encodes it as PNG in memory and puts it in place
 * by renaming a finished sibling file.
 */
#include "platform/render/screenshot.h"

#include <fstream>

#include "platform/core/engine_core.h"
#include "platform/formats/image_codec.h"
#include "platform/render/renderer.h"
#include "platform/resource/texture.h"

namespace platform {

std::optional<std::string> WriteScreenshotPng(EngineCore& core, const std::filesystem::path& file) {
  if (!core.service<Renderer>().drawsPixels())
    return "screenshots need the renderer, which this run does not have";
  auto picture = core.service<Renderer>().Screenshot(core);
  if (!picture) return "the renderer gave no picture of the screen";
  Bytes png = EncodePng(picture->pixels().data(), picture->width(), picture->height());
  // Written next to the target first so a reader never sees half a file.
  std::filesystem::path partial = file;
  // Appends to the whole name, so shot.png becomes shot.png.partial in the same folder.
  partial += ".partial";
  {
    // The inner scope closes the stream, flushing its buffer, before the rename.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out) return "cannot write " + file.string();
  }
  std::error_code ec;
  std::filesystem::rename(partial, file, ec);
  if (ec) {
    // Reuses ec, which loses the rename's own error; the returned text doesn't need it.
    std::filesystem::remove(partial, ec);
    return "cannot write " + file.string();
  }
  return std::nullopt;
}

}  // namespace platform
