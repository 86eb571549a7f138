/*
 * Translates platform kinds to names and back through one table, and fills the system information
 * from settings and two folder paths.
 */
#include "platform/core/device.h"

namespace platform {

namespace {
struct KindName {
  PlatformKind kind;
  const char* name;
};
constexpr KindName kKinds[] = {
    {PlatformKind::kAndroid, "Android"},       {PlatformKind::kIPhone, "IPhonePlayer"},
    {PlatformKind::kLinux, "LinuxPlayer"},     {PlatformKind::kWindows, "WindowsPlayer"},
    {PlatformKind::kMac, "OSXPlayer"},
};
}  // namespace

const char* PlatformKindName(PlatformKind kind) {
  for (const auto& k : kKinds)
    if (k.kind == kind) return k.name;
  // The table has a row for each declared kind, so only a value cast from some other integer gets
  // here.
  return "LinuxPlayer";
}

PlatformKind PlatformKindFromName(const std::string& name, PlatformKind fallback) {
  // The match is exact: "android" in lower case gives the fallback.
  for (const auto& k : kKinds)
    if (name == k.name) return k.kind;
  return fallback;
}

SystemInfo SystemInfo::FromSettings(const Settings& settings, const std::string& persistent_path,
                                    const std::string& streaming_path) {
  SystemInfo info;
  info.platform = PlatformKindFromName(settings.Get("device.platform"), PlatformKind::kLinux);
  info.deviceModel = settings.Get("device.model", "Desktop PC");
  info.persistentDataPath = persistent_path;
  info.streamingAssetsPath = streaming_path;
  // Without a setting of its own, the data path is the streaming assets folder.
  info.dataPath = settings.Get("app.data_path", streaming_path);
  return info;
}

}  // namespace platform
