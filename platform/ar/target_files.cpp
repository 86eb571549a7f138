/*
 * Looks a database stem up in one of two places, loads its files whole under size limits and hands
 * the bytes to the parsers. Locate makes the choice and reports no error itself: a file that
 * cannot be read stays an empty optional, and the two public readers turn that into an error text
 * naming the place tried.
 */
#include "platform/ar/target_files.h"

#include "platform/engine/engine.h"

namespace platform::ar {

namespace {

// Far above what a database of kMaxTargets pictures needs; a larger file is
// refused before it is read into memory.
constexpr uintmax_t kMaxFileBytes = 256u << 20;

// An unresolved path, a failed size query and an oversized file all come back as nothing, so
// callers cannot tell them apart.
std::optional<Bytes> ReadLimited(const std::optional<std::filesystem::path>& path) {
  std::error_code ec;
  if (!path) return std::nullopt;
  uintmax_t size = std::filesystem::file_size(*path, ec);
  if (ec || size > kMaxFileBytes) return std::nullopt;
  return ReadFileBytes(*path);
}

struct Files {
  std::optional<Bytes> xml, dat;
  std::string where;
};

Files Locate(Engine& engine, bool need_data) {
  std::string stem = engine.settings().Get("ar.database", kDefaultTargetDatabase);
  Files f;
  const std::string xml = stem + ".xml", dat = stem + ".dat";
  // Both files must exist even when only the list is wanted, so list and data come from the same
  // copy. Once this folder is chosen, a failed read does not fall back to the assets.
  if (engine.data().Exists(xml) && engine.data().Exists(dat)) {
    f.xml = ReadLimited(engine.data().FullPath(xml));
    if (need_data) f.dat = ReadLimited(engine.data().FullPath(dat));
    f.where = "the data folder (" + stem + ")";
    return f;
  }
  f.xml = ReadLimited(ResolveInside(engine.streamingAssets().root(), xml));
  if (need_data) f.dat = ReadLimited(ResolveInside(engine.streamingAssets().root(), dat));
  f.where = "the app's assets (" + stem + ")";
  return f;
}

}  // namespace

std::optional<std::string> ReadInstalledTargets(Engine& engine, TargetDatabase& out,
                                                std::string* where) {
  Files f = Locate(engine, true);
  if (where) *where = f.where;
  if (!f.xml || !f.dat) return "no target database in " + f.where;
  if (f.xml->size() > (1u << 20)) return std::string("the target list is too large");
  return ReadTargetDatabase(
      std::string_view(reinterpret_cast<const char*>(f.xml->data()), f.xml->size()), *f.dat, out);
}

std::optional<std::string> ReadInstalledTargetList(Engine& engine, std::vector<TargetInfo>& out) {
  Files f = Locate(engine, false);
  if (!f.xml) return "no target list in " + f.where;
  if (f.xml->size() > (1u << 20)) return std::string("the target list is too large");
  return ReadTargetList(
      std::string_view(reinterpret_cast<const char*>(f.xml->data()), f.xml->size()), out);
}

}  // namespace platform::ar
