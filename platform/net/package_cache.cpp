/*
 * Stores each package as two files, its bytes in .glb and a text of digest and address in .digest.
 * Has and Load both read through ReadSound, which hands out bytes only when the two files agree
 * and otherwise removes them. Load also parses the bytes, and Store writes the pair.
 */
#include "platform/net/package_cache.h"

#include <filesystem>

#include "platform/core/log.h"
#include "platform/crypto/digest.h"
#include "platform/formats/asset_package.h"

namespace platform {

PackageCache::PackageCache(DataFolder& data, Logger& log) : data_(data), log_(log) {
  data_.CreateDirectories(kFolder);
  // Leftovers of writes that never finished.
  for (const std::string& name : data_.List(kFolder, "*.tmp*")) data_.Delete(name);
}

// Hashing keeps the address's characters out of the file name, and versions of one address lie
// side by side, ending in "-v1" and "-v2". As the hash is cut to 40 digits, the .digest file
// repeats the full address for ReadSound to compare.
std::string PackageCache::EntryName(const std::string& address, int version) const {
  return std::string(kFolder) + "/" + Sha256Hex(address.data(), address.size()).substr(0, 40) +
         "-v" + std::to_string(version);
}

void PackageCache::Remove(const std::string& entry) {
  data_.Delete(entry + ".glb");
  data_.Delete(entry + ".digest");
}

std::optional<Bytes> PackageCache::ReadSound(const std::string& address, int version) {
  std::string entry = EntryName(address, version);
  auto bytes = data_.ReadAllBytes(entry + ".glb");
  auto digest = data_.ReadAllBytes(entry + ".digest");
  // Neither file is a plain miss and logs nothing. Just one of them counts as damage below.
  if (!bytes && !digest) return std::nullopt;
  std::string expected = Sha256Hex(bytes ? bytes->data() : nullptr, bytes ? bytes->size() : 0) +
                         "\n" + address;
  if (!bytes || !digest || std::string(digest->begin(), digest->end()) != expected) {
    log_.Warning("Package cache: the entry for " + address + " is damaged; it is fetched again");
    Remove(entry);
    return std::nullopt;
  }
  return bytes;
}

// Reads and hashes the whole entry, so it costs nearly as much as Load, and it deletes a damaged
// entry as a side effect.
bool PackageCache::Has(const std::string& address, int version) {
  return ReadSound(address, version).has_value();
}

std::shared_ptr<AssetPackage> PackageCache::Load(const std::string& address, int version) {
  auto bytes = ReadSound(address, version);
  if (!bytes) return nullptr;
  std::string error;
  auto package = AssetPackage::Parse(*bytes, error);
  if (!package) {
    log_.Warning("Package cache: the entry for " + address + " cannot be read (" + error +
                 "); it is fetched again");
    // The bytes match their digest, so reading them again would fail the same way; removing the
    // entry lets a new download replace it.
    Remove(EntryName(address, version));
  }
  return package;
}

bool PackageCache::Store(const std::string& address, int version, const Bytes& bytes) {
  std::string entry = EntryName(address, version);
  std::string digest = Sha256Hex(bytes.data(), bytes.size()) + "\n" + address;
  // The package first, its digest last: an entry without a matching digest
  // is never taken.
  bool ok = data_.WriteAllBytes(entry + ".glb", bytes) && data_.WriteAllText(entry + ".digest", digest);
  if (!ok) {
    log_.Error("Package cache: cannot store the package of " + address);
    // Removes both files whichever write failed, so an older entry of the same address and version
    // goes too.
    Remove(entry);
  }
  return ok;
}

void PackageCache::Clear() {
  for (const std::string& name : data_.List(kFolder, "*")) data_.Delete(name);
  // Downloads broken off on the way into the cache go with it.
  for (const std::string& name : data_.List(kPartialFolder, "*")) data_.Delete(name);
}

// Counts package files without checking their digests, so a damaged entry still counts.
size_t PackageCache::EntryCount() const { return data_.List(kFolder, "*.glb").size(); }

}  // namespace platform
