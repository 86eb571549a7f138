// The album of captures ("02_gallery_sample_offline"): a three-column grid
// of the album's photos and videos, newest first by file time, videos with
// a play mark and their length. Thumbnails are decoded off the main thread
// (a few at a time, newest first) and put on the screen a few per frame;
// only the rows in view (and one either side) are live, so a large album
// draws no more than a screenful. One that does not decode shows a
// placeholder. Hidden files are not listed. A tap opens the full view.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/template.h"
#include "platform/ui/widgets.h"

namespace sculptora {

class GalleryViewer;

struct GalleryItem {
  std::filesystem::path path;
  bool video = false;
  std::filesystem::file_time_type time;
};

// The album's photos (.png, .jpg) and videos (.mp4): regular files, not
// hidden, newest first (then by name).
std::vector<GalleryItem> ListAlbum(const std::filesystem::path& folder);
// "0:07", "1:05", "1:02:03".
std::string FormatLength(double seconds);

// One tile of the grid; set in the tile template.
class GalleryTile : public platform::ComponentBase<GalleryTile> {
 public:
  platform::WeakRef<platform::RawImage> Thumbnail;
  platform::WeakRef<platform::GameObject> PlayMark;
  platform::WeakRef<platform::GameObject> Length;
  platform::WeakRef<platform::Text> LengthText;
  platform::WeakRef<platform::Button> Open;
};

class GalleryAlbum : public platform::ComponentBase<GalleryAlbum> {
 public:
  // Set in the scene.
  std::string Album = "Sculptora";
  platform::WeakRef<platform::Text> AlbumTitle;
  platform::WeakRef<platform::RectTransform> Grid;  // the scrolled content
  platform::WeakRef<platform::GameObject> EmptyNotice;
  platform::WeakRef<GalleryViewer> Viewer;
  std::shared_ptr<platform::Template> TileTemplate;
  int Columns = 3;
  float Gap = 6;           // reference pixels between tiles
  int ThumbnailSide = 240; // pixels

  static constexpr int kDecodesInFlight = 8;
  static constexpr int kThumbnailsPerFrame = 3;
  static constexpr double kVideoThumbnailSeconds = 1.0;

  void Start() override;
  void Update() override;

  // Lists the album again and rebuilds the grid.
  void Refresh();
  const std::vector<GalleryItem>& items() const { return items_; }
  size_t thumbnailsShown() const { return shown_; }
  // Tiles live now (the rows in view).
  size_t tilesInView() const;

 private:
  struct Arrived {
    size_t index;
    std::shared_ptr<platform::Texture2D> picture;
    double length;
    int generation;
  };
  void RequestMore();
  void Show(const Arrived& arrived);
  void KeepRowsInView();

  std::vector<GalleryItem> items_;
  std::vector<platform::WeakRef<GalleryTile>> tiles_;
  std::vector<Arrived> arrived_;
  size_t next_request_ = 0;
  int in_flight_ = 0;
  size_t shown_ = 0;
  float cell_ = 0;
  int columns_ = 1;
  int generation_ = 0;  // a refresh makes late thumbnails of the old list go nowhere
};

}  // namespace sculptora
