// AssetBundleLoader: brings catalogue content onto the screen.
// - An environment: an asset package (through the package cache, version 1)
//   holding one template object "Model", kept in memory by its item name
//   and instantiated as the scene's environment (unlit, with mesh
//   colliders), or handed to a live viewer.
// - A raw figure: an OBJ mesh and the JPG beside it, downloaded without
//   caching and handed to the figure holder (AvoCharacter) as its model.
// It remembers the last environment and figure in the stored preferences
// and restores both after each sign-in; it drives the scene loader's
// download overlay, its progress and its error pop-up.
//
// Downloads resume after a dropped connection (ResumableDownload). The
// figure's picture is fetched while its mesh downloads, and both are read
// off the main thread, so that the figure shows sooner than the steps one
// after the other would allow; what the user sees happens in the order
// below all the same.
//
// Sections of the .cpp: public operations; the cached environment; a new
// environment; a raw figure; remembering and restoring.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/template.h"

namespace platform {
class ResumableDownload;
}

namespace sculptora {

class AssetBundleLoader : public platform::ComponentBase<AssetBundleLoader> {
 public:
  static platform::WeakRef<AssetBundleLoader> Instance;

  std::map<std::string, std::shared_ptr<platform::Template>> LoadedItems;
  platform::WeakRef<platform::GameObject> Environment;
  std::string CurrentSelectedEnv;
  std::string CurrentSelectedItem;
  bool LoadingObj = false;
  bool AlreadyLoaded = false;

  static constexpr const char* kPlatformFolder = "AndroidAssetBundles";
  static constexpr int kPackageVersion = 1;
  static constexpr const char* kTemplateName = "Model";
  static constexpr const char* kEnvironmentShader = "Unlit/Texture";
  static constexpr float kShownPause = 3.0f;

  void LoadAssetItem(std::string path, std::string itemName, bool isEnviroment, std::string scan_id);
  void LoadLastAssetItem();
  void CheckLastRememberedModel();
  void CheckLastRememberedEnviroment();
  void RestoreEnv();
  // A new copy of the cached template CurrentSelectedItem, or null.
  platform::GameObject* CreateSelectedItem();
  void ClearAllData();

  // An address the catalogue may give: http or https, or a "{0}" address
  // in the app's own streaming assets for an environment.
  static bool IsDownloadable(const std::string& address, bool isEnviroment);
  // `path` with "{0}" as the platform folder; false when it holds other
  // braces, which no address pattern may.
  static bool FormatAddress(const std::string& path, std::string& address);

  void OnCreated() override;

 private:
  platform::Task LoadAssets(std::string path, std::string itemName, bool isEnviroment, std::string scan_id);
  platform::Task ShowCachedEnvironment(std::string path, std::string itemName);
  platform::Task LoadNewEnvironment(std::string path, std::string itemName);
  platform::Task LoadRawFigure(std::string path, std::string itemName, std::string scan_id);
  void BuildEnvironment(const platform::Template& environment);
  void RememberMyLastEnviromentChoise(const std::string& path, const std::string& name);
  void RememberMyLastModelChoise(const std::string& path, const std::string& name);
  // Log, error pop-up, overlay hidden.
  void DownloadFailed(const std::string& error);
  void ShowProgress(const platform::ResumableDownload& download);
  void HideOverlay();

  bool has_last_ = false;
  std::string _lastPath, _lastItemName, _lastScanId;
  bool _lastIsEnviroment = false;
};

}  // namespace sculptora
