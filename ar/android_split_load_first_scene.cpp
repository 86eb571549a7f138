/*
 * Chooses the AR scene and loads it. Update starts either CheckSetUp, when the Android data path
 * names an .obb file, or StartApp directly. CheckSetUp copies the listed files one after the
 * other, waits a second and then calls StartApp itself. The flags obbisok and loading keep Update,
 * which runs again on later frames, from starting either route twice.
 */
#include "ar/android_split_load_first_scene.h"

#include <algorithm>
#include <filesystem>

#include "account/supported_devices.h"
#include "platform/ar/trackers.h"
#include "platform/engine/engine.h"
#include "platform/net/web_client.h"
#include "shell/scene_names.h"

namespace sculptora {

void AndroidSplitLoadFirstScene::Update() {
  const platform::SystemInfo& system = engine().system();
  if (system.platform == platform::PlatformKind::kAndroid &&
      system.dataPath.find(".obb") != std::string::npos && !obbisok) {
    StartTask(CheckSetUp());
    obbisok = true;
    return;
  }
  // Without this return the next frame would call StartApp while the files are still being copied,
  // as loading is not set until StartApp runs.
  if (obbisok) return;  // CheckSetUp starts the app when it is done
  if (!loading) StartApp();
}

platform::Task AndroidSplitLoadFirstScene::CheckSetUp() {
  // Each copy is awaited before the next begins. A copy that fails only logs its error, so the app
  // goes on to its AR scene regardless.
  for (const std::string& entry : paths) co_await PullStreamingAssetFromObb(entry);
  co_await platform::WaitForSeconds{1.0f};
  StartApp();
}

// The path is taken by value because the coroutine outlives the call's arguments: the copy lives
// in its frame across each co_await.
platform::Task AndroidSplitLoadFirstScene::PullStreamingAssetFromObb(std::string sapath) {
  platform::Engine& e = engine();
  if (e.data().Exists(sapath) && !replacefiles) {
    co_await platform::NextFrame();
    co_return;
  }
  auto request = e.web().Get(e.system().streamingAssetsPath + "/" + sapath);
  co_await e.web().Send(request);
  if (!request->error().empty()) {
    e.log().Error("Error unpacking:" + request->error() + " path: " + request->url());
    co_return;
  }
  e.log().Info("Extracting " + sapath + " to Persistant Data");
  // For "Quormel/Velcastrum.dat" this is "Quormel"; a bare file name gives an empty folder, and
  // nothing is created.
  std::string folder = std::filesystem::path(sapath).parent_path().string();
  if (!folder.empty() && !e.data().DirectoryExists(folder)) e.data().CreateDirectories(folder);
  // Through a temporary file and a rename: a write cut short leaves the old
  // file (or none), never a torn one that later runs would keep.
  if (!e.data().WriteAllBytes(sapath, request->data()))
    e.log().Error("Extracting " + sapath +
                  " to Persistant Data failed: the file cannot be written");
  co_await platform::NextFrame();
}

void AndroidSplitLoadFirstScene::StartApp() {
  platform::Engine& e = engine();
  // Set before the scene is loaded, so that another Update before the change does not request it
  // again.
  loading = true;
  const std::string model = e.system().deviceModel;
  platform::ar::PositionalDeviceTracker* tracker =
      platform::ar::TrackerManager::Instance(e).GetPositionalDeviceTracker();
  const std::vector<std::string> devices = QuormelSupportedDevices::GetDevices(e);
  // The model must equal a list entry exactly, including upper and lower case. This alone picks
  // the scene; the tracker above is only logged.
  const bool supports_plane = std::find(devices.begin(), devices.end(), model) != devices.end();
  e.log().Info(std::string("PositionalDeviceTracker!=null = ") + (tracker ? "True" : "False"));
  e.log().Warning("Device=" + model +
                  ", isDeviceSupportPlane=" + (supports_plane ? "True" : "False"));
  e.scenes().LoadScene(
      std::string(supports_plane ? scene_names::kARPlane : scene_names::kARImageTarget));
}

}  // namespace sculptora
