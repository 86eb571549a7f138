// The app's composition: an engine configured from the options, with every
// scene registered and the secret preference keys marked.
#pragma once

#include <memory>
#include <string>

#include "app/app_options.h"
#include "platform/engine/engine.h"

namespace sculptora {

// nullptr with `error` filled when the settings cannot be read.
std::unique_ptr<platform::Engine> CreateApp(const AppOptions& options, std::string& error);
// Marks the secret keys of the preference table on the engine's store.
void ConfigurePreferences(platform::Engine& engine);
// The window and its renderer, or (headless) off-screen rendering when the
// run takes a screenshot; false with `error` when neither can be had.
bool AttachDisplay(platform::Engine& engine, const AppOptions& options, std::string& error);
// Loads "StartScene" and runs the frame loop until quit or the time is up.
int RunApp(platform::Engine& engine, const AppOptions& options);

}  // namespace sculptora
