/*
 * Shows one capture at a time, a decoded photo or a playing video, in a single picture widget.
 * Open resets what the previous item left, then either creates a player or asks for a decode whose
 * callback delivers the photo. Update moves the player on and hands its pictures to ShowPicture,
 * which both kinds share. Open and Close bump a counter, so a decode that finishes after either of
 * them is dropped.
 */
#include "capture/gallery_viewer.h"

#include "capture/capture_pictures.h"
#include "platform/engine/engine.h"
#include "platform/media/media_services.h"
#include "platform/media/thumbnails.h"
#include "platform/media/video_player.h"

namespace sculptora {

using platform::WeakRef;

// Copies the scene references and leaves the open item, player and timer at their defaults. A new
// scene field must be added to this list too, or copies will lack it.
GalleryViewer::GalleryViewer(const GalleryViewer& other)
    : ComponentBase(other),
      View(other.View),
      Picture(other.Picture),
      PictureButton(other.PictureButton),
      PlayMark(other.PlayMark),
      Title(other.Title),
      Share(other.Share),
      Back(other.Back),
      Notice(other.Notice),
      NoticeText(other.NoticeText) {}

GalleryViewer::GalleryViewer() = default;
GalleryViewer::~GalleryViewer() = default;

void GalleryViewer::Start() {
  if (Back) Back->onClick.AddListener([self = WeakRef<GalleryViewer>(this)] {
    if (self) self->Close();
  });
  if (PictureButton) PictureButton->onClick.AddListener([self = WeakRef<GalleryViewer>(this)] {
    if (self) self->TogglePlay();
  });
  if (Share) Share->onClick.AddListener([self = WeakRef<GalleryViewer>(this)] {
    if (self) self->ShareCurrent();
  });
  // An item opened before Start ran keeps its view on screen.
  if (View && !player_ && item_.path.empty()) View->SetActive(false);
}

void GalleryViewer::Open(const GalleryItem& item) {
  item_ = item;
  const int opened = ++opened_;
  player_.reset();
  // Forgetting the fitted picture makes the next one be fitted afresh, even at the same size.
  fitted_.reset();
  ShowPicture(nullptr);
  if (Title) Title->text = item.path.filename().string();
  if (PlayMark) PlayMark->SetActive(false);
  if (View) View->SetActive(true);
  if (item.video) {
    player_ = std::make_unique<platform::VideoPlayer>(engine(), item.path);
    player_->Play();
    // A video gets its first picture from Update, once the player has one.
    return;
  }
  platform::MakePictureThumbnail(engine(), item.path,
                                 {kLargestPictureSide, kLargestPictureSide, platform::ThumbnailFit::kContain},
                                 [self = WeakRef<GalleryViewer>(this), opened](const platform::Thumbnail& t) {
                                   if (!self || self->opened_ != opened) return;
                                   if (!t.picture) self->engine().log().Warning("Gallery: " + t.error);
                                   self->ShowPicture(t.picture ? t.picture : PlaceholderPicture());
                                 });
}

void GalleryViewer::Close() {
  ++opened_;
  player_.reset();
  fitted_.reset();
  ShowPicture(nullptr);
  if (View) View->SetActive(false);
}

void GalleryViewer::TogglePlay() {
  if (!player_) return;
  player_->Toggle();
  if (PlayMark) PlayMark->SetActive(!player_->playing());
}

void GalleryViewer::Update() {
  if (!player_) return;
  // Unscaled time keeps playback at normal speed whatever the game's time scale is.
  player_->Advance(engine().time().unscaledDeltaTime());
  if (player_->failed()) {
    engine().log().Warning("Gallery: " + player_->error());
    player_.reset();
    ShowPicture(PlaceholderPicture());
    return;
  }
  // The texture is replaced only when the player offers a different one; before its first picture
  // there is nothing to show.
  if (player_->picture() && (!Picture || Picture->texture != player_->picture())) ShowPicture(player_->picture());
  if (PlayMark) PlayMark->SetActive(!player_->playing());
}

void GalleryViewer::ShowPicture(std::shared_ptr<platform::Texture2D> picture) {
  // A null picture hides the widget.
  if (!Picture) return;
  Picture->texture = picture;
  Picture->gameObject().SetActive(picture != nullptr);
  // The video's two pictures take turns: the fit is made once per size.
  if (picture && (!fitted_ || fitted_->width() != picture->width() || fitted_->height() != picture->height())) {
    FitInParent(*Picture, picture->width(), picture->height());
    fitted_ = picture;
  }
}

void GalleryViewer::ShareCurrent() {
  if (item_.path.empty()) return;
  engine().media().shareSheet().Share(item_.path, [self = WeakRef<GalleryViewer>(this)](bool shared, const std::string& error) {
    if (!self || shared) return;
    self->engine().log().Error("Could not share: " + error);
    if (self->NoticeText) self->NoticeText->text = "Could not share";
    if (!self->Notice) return;
    self->Notice->SetActive(true);
    // Stops the earlier countdown: with failures at 0 s and 2 s, the notice goes at 5 s, not at 3
    // s.
    self->notice_timer_.Stop();
    self->notice_timer_ = self->Invoke([notice = self->Notice] {
      if (notice) notice->SetActive(false);
    }, kNoticeSeconds);
  });
}

}  // namespace sculptora
