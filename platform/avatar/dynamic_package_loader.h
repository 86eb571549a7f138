// The avatar component's package side.
//
// DynamicPackageLoader (persistent, one per run) fetches avatar packages
// by name: first the packages shipped with the app (streaming assets,
// "avatars/<name>.glb"), else the avatar package server (the setting
// "avatars.base_url"), whose "index.json" gives each package's file,
// version, size, digest and dependencies. Dependencies come first; each
// download resumes after a dropped connection, is checked against its size
// and digest and goes into the package cache, so a later run loads it
// without the network. The last good list is kept in the data folder for
// runs without one.
//
//   loader->LoadPackage("humanfemale", "", "");   // returns at once
//   loader->packagesDownloading()                 // true until it ends
//   loader->packageManager().DownloadProgress("humanfemale")  // 0 ... 1
//   loader->lastResult()                          // succeeded, or why not
//
// AvatarPackageManager keeps the loaded packages and the progress of the
// downloads, and makes races out of the packages (see AvatarRace).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/avatar/avatar_race.h"
#include "platform/avatar/package_index.h"
#include "platform/core/component.h"

namespace platform {

class AssetPackage;
class ResumableDownload;

class AvatarPackageManager {
 public:
  bool IsLoaded(const std::string& name) const { return packages_.count(name) != 0; }
  std::shared_ptr<AssetPackage> Package(const std::string& name) const;
  void Add(const std::string& name, std::shared_ptr<AssetPackage> package);
  std::vector<std::string> LoadedNames() const;

  // Share of the bytes of `name` and its dependencies that are there,
  // 0 ... 1; 1 once all are loaded, 0 when nothing is known of it.
  float DownloadProgress(const std::string& name) const;
  // The race of a loaded package's root object of that name; made once.
  std::shared_ptr<AvatarRace> FindRace(Engine& engine, const std::string& race);

  // Bookkeeping of the loader.
  void SetIndex(AvatarPackageIndex index) { index_ = std::move(index); }
  const std::optional<AvatarPackageIndex>& index() const { return index_; }
  void TrackDownload(const std::string& name, std::shared_ptr<ResumableDownload> download);
  void EndDownload(const std::string& name) { downloads_.erase(name); }

 private:
  std::map<std::string, std::shared_ptr<AssetPackage>> packages_;
  std::map<std::string, std::shared_ptr<AvatarRace>> races_;
  std::map<std::string, std::shared_ptr<ResumableDownload>> downloads_;
  std::optional<AvatarPackageIndex> index_;
};

struct PackageLoadResult {
  std::string package;
  bool done = false;
  bool succeeded = false;
  std::string error;
};

class DynamicPackageLoader : public ComponentBase<DynamicPackageLoader> {
 public:
  static WeakRef<DynamicPackageLoader> Instance;
  static constexpr const char* kBuiltInFolder = "avatars";
  static constexpr const char* kIndexCopy = "AvatarPackages/index.json";

  // The package server's folder; empty: the setting "avatars.base_url".
  std::string packageServer;
  // Percent done of the load under way, 0 ... 100 (callers may set it).
  float percentDone = 0;
  // The loading text of the current load, or the loaded text after it.
  std::string statusText;

  // Starts loading `name` and its dependencies; returns at once. A name
  // that is not plain, or a package that cannot be had, ends the load with
  // lastResult().succeeded false and a log line.
  void LoadPackage(const std::string& name, const std::string& loadingMessage,
                   const std::string& loadedMessage);
  bool packagesDownloading() const { return running_ > 0; }
  // The most recent LoadPackage's outcome.
  const PackageLoadResult& lastResult() const { return last_; }
  AvatarPackageManager& packageManager() { return manager_; }
  // A package shipped with the app, loaded now if it is there.
  bool LoadBuiltInPackage(const std::string& name);

  void OnCreated() override;
  void Update() override;

 private:
  Task Load(std::string name, std::string loadedMessage, uint64_t ticket);
  Task FetchIndex(std::shared_ptr<std::string> error);
  std::string ServerFolder() const;

  AvatarPackageManager manager_;
  PackageLoadResult last_;
  int running_ = 0;
  uint64_t tickets_ = 0;
};

}  // namespace platform
