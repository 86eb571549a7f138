// PackageCache: downloaded asset packages kept in the data folder, keyed by
// address and version, so that a later run finds them without a download.
// An entry is written through a temporary file and a rename and carries the
// digest of its bytes: a download killed half-way leaves no entry, and a
// damaged entry is found, removed and fetched again.
#pragma once

#include <memory>
#include <string>

#include "platform/core/files.h"

namespace platform {

class AssetPackage;
class Logger;

class PackageCache {
 public:
  PackageCache(DataFolder& data, Logger& log);

  // The cached package, or null when there is no sound entry.
  std::shared_ptr<AssetPackage> Load(const std::string& address, int version);
  bool Has(const std::string& address, int version);
  bool Store(const std::string& address, int version, const Bytes& bytes);
  // Removes every entry, and the partial downloads beside them.
  void Clear();
  size_t EntryCount() const;

  static constexpr const char* kFolder = "PackageCache";
  // Where downloads that broke off keep what they have (ResumableDownload).
  static constexpr const char* kPartialFolder = "PartialDownloads";

 private:
  std::string EntryName(const std::string& address, int version) const;
  std::optional<Bytes> ReadSound(const std::string& address, int version);
  void Remove(const std::string& entry);

  DataFolder& data_;
  Logger& log_;
};

}  // namespace platform
