// Helper for the crash test: saves an avatar's recipe in a loop, each round
// with other values, and prints the round once its save has returned,
// until killed. Arguments: data folder, streaming assets folder, recipe path.
#include <cstdio>
#include <string>

#include "platform/animation/animator.h"
#include "platform/avatar/avatar.h"
#include "platform/avatar/dynamic_package_loader.h"
#include "platform/avatar/race_library.h"
#include "platform/engine/engine.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  platform::EngineOptions options;
  options.data_dir = argv[1];
  options.streaming_assets_dir = argv[2];
  options.log_to_stderr = false;
  platform::Engine engine(std::move(options));
  engine.scenes().Register("A", [](platform::Engine&) {});
  engine.scenes().LoadSceneNow("A");
  platform::GameObject* system = engine.CreateObject("Avatars");
  system->AddComponent<platform::DynamicPackageLoader>();
  auto* library = system->AddComponent<platform::RaceLibrary>();
  platform::GameObject* o = engine.CreateObject("Avatar");
  o->AddComponent<platform::Animator>();
  auto* avatar = o->AddComponent<platform::Avatar>();
  engine.Step();
  if (!library->UpdateForRace("robot") || !avatar->ChangeRace("robot")) return 3;
  for (int round = 0;; ++round) {
    // Values that make each round's text as long as the last, and differ.
    avatar->SetShape("height", round % 2 ? 0.25f : 0.75f);
    avatar->SetShape("waist", static_cast<float>(round % 1000) / 1000.0f);
    if (!avatar->SaveRecipeToPath(argv[3])) return 1;
    std::printf("%d\n", round);
    std::fflush(stdout);
  }
}
