// Device-level services: system information, screen settings and the
// application's own switches (quit, background loading priority).
#pragma once

#include <string>

#include "platform/core/settings.h"

namespace platform {

enum class PlatformKind { kAndroid, kIPhone, kLinux, kWindows, kMac };

// "Android", "IPhonePlayer", "LinuxPlayer", "WindowsPlayer", "OSXPlayer".
const char* PlatformKindName(PlatformKind kind);
PlatformKind PlatformKindFromName(const std::string& name, PlatformKind fallback);

// Read from the settings "device.platform", "device.model" and
// "app.data_path", so that tests and demos can be any device.
struct SystemInfo {
  PlatformKind platform = PlatformKind::kLinux;
  std::string deviceModel;
  std::string dataPath;             // where the app's own data lies
  std::string persistentDataPath;   // writable data folder
  std::string streamingAssetsPath;  // read-only shipped assets

  static SystemInfo FromSettings(const Settings& settings, const std::string& persistent_path,
                                 const std::string& streaming_path);
};

enum class ScreenOrientation { kPortrait, kPortraitUpsideDown, kLandscapeLeft, kLandscapeRight,
                               kAutoRotation };

class Screen {
 public:
  static constexpr int kNeverSleep = -1;
  static constexpr int kSystemSetting = -2;

  int width() const { return width_; }
  int height() const { return height_; }
  void SetSize(int width, int height) { width_ = width, height_ = height; }
  ScreenOrientation orientation() const { return orientation_; }
  void set_orientation(ScreenOrientation o) { orientation_ = o; }
  int sleepTimeout() const { return sleep_timeout_; }
  void set_sleepTimeout(int timeout) { sleep_timeout_ = timeout; }

 private:
  int width_ = 1080;
  int height_ = 1920;
  ScreenOrientation orientation_ = ScreenOrientation::kPortrait;
  int sleep_timeout_ = kSystemSetting;
};

enum class ThreadPriority { kLow, kBelowNormal, kNormal, kHigh };

class Application {
 public:
  void Quit() { quit_requested_ = true; }
  bool quitRequested() const { return quit_requested_; }
  ThreadPriority backgroundLoadingPriority() const { return loading_priority_; }
  void set_backgroundLoadingPriority(ThreadPriority p) { loading_priority_ = p; }

 private:
  bool quit_requested_ = false;
  ThreadPriority loading_priority_ = ThreadPriority::kNormal;
};

}  // namespace platform
