/*
 * Gives the engine an off-screen GL renderer when pixels are first needed, and keeps one that
 * already draws them.
 */
#include "platform/engine/picture_renderer.h"

#include <string>

#include "platform/engine/engine.h"
#include "platform/render/renderer.h"
#include "platform/render/gl_context.h"
#include "platform/render/gl_renderer.h"

namespace platform {

bool EnsurePictureRenderer(Engine& engine) {
  if (engine.renderer().drawsPixels()) return true;
  std::string error;
  auto context = HeadlessGlContext::Create(error);
  // Without a context this step is skipped and error keeps the reason from the first; on failure
  // the engine's current renderer stays.
  auto renderer = context ? GlRenderer::Create(std::move(context), engine, error, false) : nullptr;
  if (!renderer) {
    engine.log().Error("No off-screen rendering for pictures: " + error);
    return false;
  }
  engine.SetRenderer(std::move(renderer));
  return true;
}

}  // namespace platform
