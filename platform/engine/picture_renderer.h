// Off-screen rendering for runs without a window: a headless run draws
// nothing until something asks for a picture (a screenshot, a photo, a
// video); then this attaches a GL renderer on a headless context that
// draws only when a picture is taken.
#pragma once

namespace platform {

class Engine;

// True when the engine's renderer draws pixels, attaching the off-screen
// one if needed; false, with the reason logged, when there is no GL here.
bool EnsurePictureRenderer(Engine& engine);

}  // namespace platform
