/*
 * Gets a race into the library, from the packages at hand or by a download checked once a frame.
 * RaceAtHand does the first without waiting; FetchRace does the second and, unless its task is
 * killed, reports through done once. Loader, library and overlay are held weakly and may go away
 * during the wait, so they are tested again before use.
 */
#include "avatar/race_fetch.h"

#include "platform/avatar/dynamic_package_loader.h"
#include "platform/avatar/race_library.h"
#include "shell/loading_canvas.h"

namespace sculptora {

namespace {

// Hides the download overlay however the fetch ends, a kill included.
struct OverlayShown {
  OverlayShown() {
    if (LoadingCanvas::Instance) {
      // Set before the overlay shows, so it does not open with the progress of an earlier
      // download.
      LoadingCanvas::Instance->UpdateProgressValue(0);
      LoadingCanvas::Instance->ActivateLoadResources();
    }
  }
  ~OverlayShown() {
    if (LoadingCanvas::Instance) LoadingCanvas::Instance->DeActivateLoadResources();
  }
  // A copy would hide the overlay a second time when it is destroyed.
  OverlayShown(const OverlayShown&) = delete;
  OverlayShown& operator=(const OverlayShown&) = delete;
};

}  // namespace

bool RaceAtHand(platform::RaceLibrary& library, const std::string& race) {
  if (library.Get(race)) return true;
  auto* loader = platform::DynamicPackageLoader::Instance.get();
  if (!loader) return false;
  // A package already loaded (or shipped with the app) needs no download.
  if (!loader->packageManager().IsLoaded(race) && !loader->LoadBuiltInPackage(race)) return false;
  // A loaded package does not yet put the race in the library, so this call decides the answer.
  return library.UpdateForRace(race);
}

platform::Task FetchRace(platform::WeakRef<platform::RaceLibrary> library, std::string race,
                         RaceFetched done) {
  auto* loader = platform::DynamicPackageLoader::Instance.get();
  if (!library || !loader) {
    done(false, "there is no avatar package loader");
    co_return;
  }
  {
    // The inner block hides the overlay before done is called, so a pop-up opened by the callback
    // does not share the screen with it.
    OverlayShown overlay;
    loader->LoadPackage(race, "", "");
    while (platform::DynamicPackageLoader::Instance && loader->packagesDownloading()) {
      if (LoadingCanvas::Instance)
        LoadingCanvas::Instance->UpdateProgressValue(
            loader->packageManager().DownloadProgress(race));
      co_await platform::NextFrame{};
    }
  }
  // The loop also ends when the loader is gone, and the plain pointer must not be used then.
  if (!platform::DynamicPackageLoader::Instance || !library) {
    done(false, "the avatar package loader went away");
    co_return;
  }
  const platform::PackageLoadResult& result = loader->lastResult();
  if (!result.succeeded) {
    done(false, result.error.empty() ? "the package could not be had" : result.error);
    co_return;
  }
  if (!library->UpdateForRace(race)) {
    done(false, "its package holds no race of that name");
    co_return;
  }
  done(true, "");
}

}  // namespace sculptora
