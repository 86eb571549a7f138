/*
 * Brings avatar packages into memory, from the app's own files or else by download. LoadPackage
 * starts the coroutine Load, which has the package list put the dependencies in order and hands
 * each finished package to the manager. The manager also holds the list and the running downloads,
 * and works out progress and races from them. Several loads may overlap; each has a ticket, and
 * only the newest one reports its end in lastResult and statusText.
 */
#include "platform/avatar/dynamic_package_loader.h"

#include "platform/engine/engine.h"
#include "platform/core/singleton.h"
#include "platform/formats/asset_package.h"
#include "platform/net/resumable_download.h"
#include "platform/net/web_client.h"

namespace platform {

WeakRef<DynamicPackageLoader> DynamicPackageLoader::Instance;

// ---- AvatarPackageManager ----------------------------------------------------

std::shared_ptr<AssetPackage> AvatarPackageManager::Package(const std::string& name) const {
  auto it = packages_.find(name);
  return it == packages_.end() ? nullptr : it->second;
}

// A package of the same name is replaced. Its download is dropped because a loaded package counts
// with its full size in DownloadProgress.
void AvatarPackageManager::Add(const std::string& name, std::shared_ptr<AssetPackage> package) {
  packages_[name] = std::move(package);
  downloads_.erase(name);
}

std::vector<std::string> AvatarPackageManager::LoadedNames() const {
  std::vector<std::string> names;
  for (const auto& [name, package] : packages_) names.push_back(name);
  return names;
}

void AvatarPackageManager::TrackDownload(const std::string& name, std::shared_ptr<ResumableDownload> download) {
  downloads_[name] = std::move(download);
}

// Weighs by bytes, not by packages. If a package of 300 bytes has 150 received and its one
// dependency of 100 bytes is loaded, the share is (150 + 100) / 400 = 0.625.
float AvatarPackageManager::DownloadProgress(const std::string& name) const {
  if (IsLoaded(name)) return 1.0f;
  if (!index_) return 0.0f;
  std::string error;
  auto closure = index_->Closure(name, error);
  if (!closure) return 0.0f;
  uint64_t total = 0, there = 0;
  for (const std::string& n : *closure) {
    // Not null here: Closure succeeds only when each name in it was found in this same list.
    const AvatarPackageEntry* e = index_->Find(n);
    total += e->bytes;
    if (IsLoaded(n)) {
      there += e->bytes;
    } else if (auto it = downloads_.find(n); it != downloads_.end()) {
      // The cap keeps a download that reports more than its listed size from pushing the share
      // above 1.
      there += std::min(e->bytes, it->second->receivedBytes());
    }
  }
  return total ? static_cast<float>(static_cast<double>(there) / static_cast<double>(total)) : 0.0f;
}

// Searches the loaded packages in the order of their names, and the first that has an object of
// this name decides. A race that cannot be read is not remembered, so the next call tries again
// and logs again.
std::shared_ptr<AvatarRace> AvatarPackageManager::FindRace(Engine& engine, const std::string& race) {
  if (auto it = races_.find(race); it != races_.end()) return it->second;
  for (const auto& [name, package] : packages_) {
    auto names = package->ObjectNames();
    if (std::find(names.begin(), names.end(), race) == names.end()) continue;
    std::string error;
    auto made = AvatarRace::FromPackage(engine, *package, race, error);
    if (!made) {
      engine.log().Error("Avatar package \"" + name + "\": the race \"" + race + "\" cannot be read: " + error);
      return nullptr;
    }
    races_[race] = made;
    return made;
  }
  return nullptr;
}

// ---- DynamicPackageLoader ------------------------------------------------------

void DynamicPackageLoader::OnCreated() { ClaimSingleInstance(this, Instance); }

// Trailing slashes are cut because callers add "/" and a file name themselves. An empty result
// means that no server is set.
std::string DynamicPackageLoader::ServerFolder() const {
  std::string folder = packageServer.empty() ? engine().settings().Get("avatars.base_url") : packageServer;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder;
}

// The name is checked before it becomes part of a path, so it cannot lead out of the folder with
// "..". A missing file is no error and is not logged, since Load then turns to the server; a file
// that is there but cannot be read is logged.
bool DynamicPackageLoader::LoadBuiltInPackage(const std::string& name) {
  if (manager_.IsLoaded(name)) return true;
  if (!IsPackageName(name)) return false;
  std::string file = std::string(kBuiltInFolder) + "/" + name + ".glb";
  auto bytes = engine().streamingAssets().ReadAllBytes(file);
  if (!bytes) return false;
  std::string error;
  auto package = AssetPackage::Parse(*bytes, error);
  if (!package) {
    engine().log().Error("Avatar packages: the package " + file + " shipped with the app cannot be read: " + error);
    return false;
  }
  manager_.Add(name, package);
  return true;
}

void DynamicPackageLoader::LoadPackage(const std::string& name, const std::string& loadingMessage,
                                       const std::string& loadedMessage) {
  last_ = PackageLoadResult();
  last_.package = name;
  statusText = loadingMessage;
  percentDone = 0;
  ++running_;  // downloading from this moment on, as the caller sees it
  // The new ticket makes all earlier loads outdated. They still run to their end and their
  // packages are still added, but they no longer touch the result.
  StartTask(Load(name, loadedMessage, ++tickets_));
}

void DynamicPackageLoader::Update() {
  // The count alone is not enough: an older load can keep it above zero after the newest has
  // ended.
  if (running_ > 0 && !last_.done) percentDone = 100.0f * manager_.DownloadProgress(last_.package);
}

// Tells its outcome through `error`, which stays empty on success; by then the manager has a list.
// The shared pointer keeps the string alive for both coroutines.
Task DynamicPackageLoader::FetchIndex(std::shared_ptr<std::string> error) {
  Engine& e = engine();
  std::string folder = ServerFolder();
  std::string why;
  if (folder.empty()) {
    why = "no avatar package server is set (avatars.base_url)";
  } else {
    auto request = e.web().Get(folder + "/index.json");
    co_await e.web().Send(request);
    if (!request->succeeded()) {
      why = request->error();
    } else if (auto index = AvatarPackageIndex::Parse(request->text(), why)) {
      // Only a list that parsed replaces the one in memory and the stored copy, so a damaged
      // answer overwrites neither.
      manager_.SetIndex(std::move(*index));
      e.data().WriteAllBytes(kIndexCopy, request->data());
      co_return;
    }
  }
  // The list of an earlier run still says where packages in the cache are.
  if (auto copy = e.data().ReadAllBytes(kIndexCopy)) {
    // Kept apart from `why`, so that the messages still give the reason the fetch itself failed.
    std::string stored_error;
    if (auto index = AvatarPackageIndex::Parse(std::string(copy->begin(), copy->end()), stored_error)) {
      e.log().Warning("Avatar packages: the package list cannot be fetched (" + why + "); the stored one is used");
      manager_.SetIndex(std::move(*index));
      co_return;
    }
  }
  *error = "the list of avatar packages cannot be fetched: " + why;
}

// The strings are taken by value because the coroutine goes on after LoadPackage has returned,
// when references to the caller's strings could be dead.
Task DynamicPackageLoader::Load(std::string name, std::string loadedMessage, uint64_t ticket) {
  // Takes back the increment made in LoadPackage on each way out, so packagesDownloading cannot
  // stay true after an early co_return.
  struct Running {
    int& count;
    ~Running() { --count; }
  } running{running_};
  Engine& e = engine();
  // A failure is logged even for an outdated load. If ticket 1 ends after ticket 2 was given out,
  // it logs its error and leaves the result of ticket 2 alone.
  auto finish = [this, ticket, &name, &loadedMessage](bool ok, const std::string& error) {
    if (!ok) engine().log().Error("Avatar package \"" + name + "\" not loaded: " + error);
    if (ticket != tickets_) return;  // a newer load has taken over the result
    last_.done = true;
    last_.succeeded = ok;
    last_.error = error;
    if (ok) statusText = loadedMessage;
  };
  // Never inside the call: the caller sees "downloading" first.
  co_await NextFrame();
  if (!IsPackageName(name)) {
    finish(false, "the name is not a plain package name");
    co_return;
  }
  // True also for a package that is already loaded. Either way the load ends here, without the
  // list or a look at dependencies.
  if (LoadBuiltInPackage(name)) {
    finish(true, "");
    co_return;
  }
  std::string why;
  std::optional<std::vector<std::string>> closure;
  if (manager_.index()) closure = manager_.index()->Closure(name, why);
  if (!closure) {
    // No list yet, or one from before the package was published.
    auto error = std::make_shared<std::string>();
    co_await FetchIndex(error);
    if (!error->empty()) {
      finish(false, *error);
      co_return;
    }
    // FetchIndex left no error, so a list is set. The fresh list gets one try; if the name or a
    // dependency is still missing, the load fails.
    closure = manager_.index()->Closure(name, why);
  }
  if (!closure) {
    finish(false, why);
    co_return;
  }
  const std::string folder = ServerFolder();
  // Needed packages come first and are fetched one at a time, so a package is added only after
  // what it depends on. After a failure the ones already added stay, and a new try skips them.
  for (const std::string& package_name : *closure) {
    if (manager_.IsLoaded(package_name) || LoadBuiltInPackage(package_name)) continue;
    const AvatarPackageEntry entry = *manager_.index()->Find(package_name);
    DownloadOptions options;
    options.kind = ResponseKind::kAssetPackage;
    options.cacheVersion = entry.version;
    options.expectedBytes = entry.bytes;
    options.sha256 = entry.sha256;
    auto download = ResumableDownload::Start(e.web(), e.data(), folder + "/" + entry.file, options);
    // Tracking lets DownloadProgress count the bytes of an unfinished download. It ends below on
    // success and failure alike.
    manager_.TrackDownload(package_name, download);
    while (!download->Poll()) co_await NextFrame();
    manager_.EndDownload(package_name);
    if (!download->succeeded()) {
      finish(false, package_name == name ? download->error()
                                         : "its dependency \"" + package_name + "\" failed: " + download->error());
      co_return;
    }
    manager_.Add(package_name, download->package());
  }
  finish(true, "");
}

}  // namespace platform
