// "02_gallery_sample_offline": the album of captures. A top bar with the
// way back to the menu and the album's name, the grid of thumbnails, the
// line shown when the album is empty, and the full view of one capture.
#include "capture/gallery_album.h"
#include "capture/gallery_viewer.h"
#include "capture/recorder.h"
#include "scenes/scene_kit.h"
#include "scenes/scenes.h"
#include "shell/menu_back.h"

namespace sculptora::scenes {

using platform::Engine;
using platform::GameObject;

namespace {

constexpr float kBarHeight = 170;

// Across the top of its parent, kBarHeight high.
Box TopBar() { return {{0, 1}, {1, 1}, {0, -kBarHeight / 2}, {0, kBarHeight}}; }

// Only the alpha goes to zero; the Image component stays, so the object can carry a mask or a
// button without showing anything. It returns its argument so that a call can wrap MakeImage.
platform::Image* ClearPicture(platform::Image* image) {
  image->color = {1, 1, 1, 0};
  return image;
}

std::shared_ptr<platform::Template> BuildTileTemplate(Engine& engine) {
  return platform::Template::Build(engine, "GalleryTile", [&engine](GameObject& root) {
    root.AddComponent<platform::RectTransform>();
    root.AddComponent<platform::Image>()->sprite = "tile";
    auto* tile = root.AddComponent<GalleryTile>();
    // The button sits on the tile's root and so covers the whole tile. The thumbnail, play mark
    // and length badge turn raycastTarget off to leave the pointer to it.
    tile->Open = root.AddComponent<platform::Button>();
    auto* thumbnail = MakeUi(engine, "Thumbnail", &root, Box::Fill())->AddComponent<platform::RawImage>();
    thumbnail->raycastTarget = false;
    tile->Thumbnail = thumbnail;
    platform::Image* play = MakeImage(engine, "PlayMark", &root, Box::Centre({120, 120}), "play_mark");
    play->raycastTarget = false;
    tile->PlayMark = &play->gameObject();
    platform::Image* length = MakeImage(engine, "Length", &root, Box::At({1, 0}, {-72, 38}, {124, 50}), "duration_badge");
    length->raycastTarget = false;
    tile->Length = &length->gameObject();
    tile->LengthText = MakeText(engine, "Text", &length->gameObject(), Box::Fill(), "", 32);
  });
}

// The component goes on the canvas root and the pictures go under View, so hiding View leaves the
// component's own object active.
GalleryViewer* BuildViewer(Engine& engine, GameObject* root) {
  auto* viewer = root->AddComponent<GalleryViewer>();
  platform::Image* view = MakeImage(engine, "Viewer", root, Box::Fill(), "viewer_backdrop", false);
  GameObject* v = &view->gameObject();
  viewer->View = v;
  // The anchors span the parent, so the height is the parent's less 390, with the centre raised by
  // 25. That leaves 195 - 25 = 170 at the top for the bar and 195 + 25 = 220 at the bottom for
  // Share, whose box reaches up to 190. The 25 is half the difference of the two margins, so it
  // must change with either.
  GameObject* area = MakeUi(engine, "PictureArea", v, {{0, 0}, {1, 1}, {0, 25}, {0, -kBarHeight - 220}});
  auto* picture = MakeUi(engine, "Picture", area, Box::Fill())->AddComponent<platform::RawImage>();
  picture->raycastTarget = false;
  viewer->Picture = picture;
  // An invisible button over the whole picture area takes the taps. The play mark is made later
  // and drawn above it but ignores the pointer, so a tap on the mark reaches the button too.
  platform::Image* tap = ClearPicture(MakeImage(engine, "PictureButton", area, Box::Fill(), ""));
  viewer->PictureButton = tap->gameObject().AddComponent<platform::Button>();
  platform::Image* play = MakeImage(engine, "PlayMark", area, Box::Centre({220, 220}), "play_mark", false);
  play->raycastTarget = false;
  viewer->PlayMark = &play->gameObject();

  platform::Image* bar = MakeImage(engine, "ViewerBar", v, TopBar(), "top_bar");
  platform::Image* back = MakeImage(engine, "Back", &bar->gameObject(), Box::At({0, 0.5f}, {90, 0}, {120, 120}), "back_arrow");
  viewer->Back = back->gameObject().AddComponent<platform::Button>();
  viewer->Title = MakeText(engine, "Title", &bar->gameObject(), Box::Centre({760, 100}), "", 44);
  viewer->Share = MakeButton(engine, "Share", v, Box::At({0.5f, 0}, {0, 120}, {440, 140}), "Share");

  platform::Image* notice = MakeImage(engine, "Notice", v, Box::At({0.5f, 1}, {0, -300}, {900, 130}), "notice", false);
  viewer->Notice = &notice->gameObject();
  viewer->NoticeText = MakeText(engine, "Text", &notice->gameObject(), Box::Fill(20), "", 42);
  return viewer;
}

}  // namespace

void BuildGalleryScene(Engine& engine) {
  GameObject* root = MakeCanvas(engine, "Gallery", 0);
  MakeImage(engine, "Background", root, Box::Fill(), "menu_background");
  auto* album = root->AddComponent<GalleryAlbum>();
  album->Album = Recorder::kAlbum;
  album->TileTemplate = BuildTileTemplate(engine);

  // The grid scrolls under the top bar, which is drawn after it.
  platform::Image* grid = ClearPicture(
      MakeImage(engine, "Grid", root, {{0, 0}, {1, 1}, {0, -kBarHeight / 2}, {0, -kBarHeight}}, ""));
  // The grid's box is 170 shorter than the canvas and shifted down by 85, so it ends at the bar's
  // lower edge, and the mask cuts the content to that box.
  grid->gameObject().AddComponent<platform::Mask>();
  auto* scroll = grid->gameObject().AddComponent<platform::ScrollRect>();
  GameObject* content = MakeUi(engine, "Content", &grid->gameObject(), Box::Fill());
  scroll->content = content->GetComponent<platform::RectTransform>();
  // The album's grid and the scrolled content are the same transform, so whatever is placed in the
  // grid moves with the scroll.
  album->Grid = content->GetComponent<platform::RectTransform>();

  platform::Text* empty = MakeText(engine, "EmptyNotice", root, Box::Centre({900, 120}), "No photos or videos yet", 48);
  empty->color = {0.78f, 0.82f, 0.88f, 1};
  empty->gameObject().SetActive(false);
  album->EmptyNotice = &empty->gameObject();

  platform::Image* bar = MakeImage(engine, "TopBar", root, TopBar(), "top_bar");
  platform::Image* back = MakeImage(engine, "MenuBack", &bar->gameObject(), Box::At({0, 0.5f}, {90, 0}, {120, 120}), "back_arrow");
  back->gameObject().AddComponent<platform::Button>();
  back->gameObject().AddComponent<MenuBack>();
  album->AlbumTitle = MakeText(engine, "AlbumTitle", &bar->gameObject(), Box::Centre({700, 100}), Recorder::kAlbum, 56);

  // Built last so that its full-screen backdrop lies over the grid, the empty notice and the top
  // bar.
  album->Viewer = BuildViewer(engine, root);
}

}  // namespace sculptora::scenes
