// The full view of one capture in the album: a photo fitted to the screen,
// or a video that plays at once (a tap pauses and plays it again), with
// Share and a way back to the grid.
#pragma once

#include <memory>
#include <string>

#include "capture/gallery_album.h"
#include "platform/core/component.h"
#include "platform/ui/widgets.h"

namespace platform {
class VideoPlayer;
}

namespace sculptora {

class GalleryViewer : public platform::ComponentBase<GalleryViewer> {
 public:
  // Set in the scene.
  platform::WeakRef<platform::GameObject> View;  // shown while a capture is open
  platform::WeakRef<platform::RawImage> Picture;
  platform::WeakRef<platform::Button> PictureButton;  // the tap that pauses
  platform::WeakRef<platform::GameObject> PlayMark;   // over a paused video
  platform::WeakRef<platform::Text> Title;
  platform::WeakRef<platform::Button> Share;
  platform::WeakRef<platform::Button> Back;
  platform::WeakRef<platform::GameObject> Notice;
  platform::WeakRef<platform::Text> NoticeText;

  static constexpr int kLargestPictureSide = 2048;
  static constexpr float kNoticeSeconds = 3.0f;

  GalleryViewer();
  GalleryViewer(const GalleryViewer& other);
  ~GalleryViewer() override;

  void Start() override;
  void Update() override;

  void Open(const GalleryItem& item);
  void Close();
  void TogglePlay();
  bool isOpen() const { return View && View->activeSelf(); }
  const GalleryItem& current() const { return item_; }
  platform::VideoPlayer* player() const { return player_.get(); }

 private:
  void ShowPicture(std::shared_ptr<platform::Texture2D> picture);
  void ShareCurrent();

  GalleryItem item_;
  std::unique_ptr<platform::VideoPlayer> player_;
  std::shared_ptr<platform::Texture2D> fitted_;  // the picture the fit was made for
  int opened_ = 0;  // a late photo decode of an earlier item goes nowhere
  platform::TaskHandle notice_timer_;
};

}  // namespace sculptora
