/*
 * Shows an album folder as a grid of tiles and fills in their thumbnails as they are decoded.
 * Refresh lists the files, lays out one tile per item and starts the first decodes; each finished
 * decode queues its result and starts the next. Update then moves a few results per frame onto
 * their tiles and switches off rows far from the view. Tiles and items share one index, and a
 * generation number, raised by each Refresh, keeps results of an older listing off the new tiles.
 */
#include "capture/gallery_album.h"

#include <algorithm>
#include <cmath>

#include "capture/capture_pictures.h"
#include "capture/gallery_viewer.h"
#include "platform/engine/engine.h"
#include "platform/media/media_services.h"
#include "platform/media/thumbnails.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_system.h"

namespace sculptora {

namespace fs = std::filesystem;
using platform::WeakRef;

namespace {

// Lower case lets names such as "A.JPG" match; the unsigned char parameter is needed because
// tolower is undefined for negative values.
std::string LowerExtension(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

}  // namespace

std::vector<GalleryItem> ListAlbum(const fs::path& folder) {
  std::vector<GalleryItem> items;
  std::error_code ec;
  // A folder that cannot be opened sets ec and gives an empty list; an error on the way ends the
  // walk and keeps what was found.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string name = p.filename().string();
    if (name.empty() || name.front() == '.') continue;
    std::error_code e;
    // symlink_status looks at the link itself, so a link to a picture is skipped too.
    if (!fs::is_regular_file(fs::symlink_status(p, e))) continue;  // no folders, links or pipes
    const std::string ext = LowerExtension(p);
    const bool video = ext == ".mp4";
    if (!video && ext != ".png" && ext != ".jpg" && ext != ".jpeg") continue;
    // If the time cannot be read, it is the smallest possible one and the item sorts last.
    items.push_back({p, video, fs::last_write_time(p, e)});
  }
  // Newest first; equal times fall back to the file name so that the order is the same on every
  // listing.
  std::sort(items.begin(), items.end(), [](const GalleryItem& a, const GalleryItem& b) {
    if (a.time != b.time) return a.time > b.time;
    return a.path.filename() < b.path.filename();
  });
  return items;
}

std::string FormatLength(double seconds) {
  // Rounds to the nearest second: 59.5 gives "1:00" and 3725 gives "1:02:05". Negative values and
  // NaN give "0:00".
  long total = seconds > 0 ? static_cast<long>(std::floor(seconds + 0.5)) : 0;
  long h = total / 3600, m = total / 60 % 60, s = total % 60;
  char text[32];
  if (h > 0) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", h, m, s);
  else std::snprintf(text, sizeof text, "%ld:%02ld", m, s);
  return text;
}

void GalleryAlbum::Start() {
  if (AlbumTitle) AlbumTitle->text = Album;
  Refresh();
}

void GalleryAlbum::Refresh() {
  // Callbacks still under way hold the old number and will return without touching the new state,
  // which is why in_flight_ can restart at 0 below.
  ++generation_;
  for (auto& tile : tiles_)
    if (tile) engine().Destroy(&tile->gameObject());
  tiles_.clear();
  arrived_.clear();
  next_request_ = 0;
  in_flight_ = 0;
  shown_ = 0;
  items_ = ListAlbum(engine().media().gallery().AlbumFolder(Album));
  if (EmptyNotice) EmptyNotice->SetActive(items_.empty());
  if (!Grid || !TileTemplate) return;

  float width = 1080;
  platform::UiFrame frame = engine().ui().FrameOf(Grid->gameObject());
  if (frame.valid && frame.local.width > 0) width = frame.local.width;
  const int columns = std::max(1, Columns);
  // There is a gap on both sides of every column: width 1080, Gap 12 and 3 columns give (1080 -
  // 48) / 3 = 344.
  const float cell = std::floor((width - Gap * (columns + 1)) / columns);
  cell_ = cell;
  columns_ = columns;
  // Rounds up, so 7 items in 3 columns take 3 rows.
  const int rows = static_cast<int>((items_.size() + columns - 1) / columns);
  Grid->anchorMin = {0, 1};
  Grid->anchorMax = {1, 1};
  Grid->pivot = {0.5f, 1};
  Grid->sizeDelta = {0, Gap + rows * (cell + Gap)};
  for (size_t i = 0; i < items_.size(); ++i) {
    platform::GameObject* object = engine().Instantiate(*TileTemplate, &Grid->gameObject());
    object->set_name("Tile" + std::to_string(i));
    auto* rect = object->GetComponent<platform::RectTransform>();
    const int row = static_cast<int>(i) / columns, column = static_cast<int>(i) % columns;
    rect->anchorMin = rect->anchorMax = {0, 1};
    rect->pivot = {0, 1};
    // Anchored at the top left with y pointing up, so lower rows have more negative positions.
    rect->anchoredPosition = {Gap + column * (cell + Gap), -(Gap + row * (cell + Gap))};
    rect->sizeDelta = {cell, cell};
    auto* tile = object->GetComponent<GalleryTile>();
    // Added even when null, so that tile i still belongs to item i.
    tiles_.emplace_back(tile);
    if (!tile) continue;
    if (tile->PlayMark) tile->PlayMark->SetActive(items_[i].video);
    if (tile->Length) tile->Length->SetActive(false);  // shown with the thumbnail
    if (tile->Thumbnail) tile->Thumbnail->gameObject().SetActive(false);
    // The listener holds its own copy of the item and only a weak reference to the album, so it
    // depends on neither items_ nor the album staying alive.
    if (tile->Open)
      tile->Open->onClick.AddListener([self = WeakRef<GalleryAlbum>(this), item = items_[i]] {
        if (self && self->Viewer) self->Viewer->Open(item);
      });
  }
  KeepRowsInView();
  RequestMore();
}

void GalleryAlbum::KeepRowsInView() {
  // cell_ is 0 until a Refresh has laid out the grid; columns_ is set with it, so the division
  // below has a valid divisor.
  if (!Grid || cell_ <= 0) return;
  platform::GameObject* viewport = Grid->gameObject().parent();
  float view_height = 1920;
  if (viewport) {
    platform::UiFrame frame = engine().ui().FrameOf(*viewport);
    if (frame.valid && frame.local.height > 0) view_height = frame.local.height;
  }
  // The content's top sits at the viewport's top; scrolling moves it up.
  const float row_height = cell_ + Gap;
  // One extra row above and below counts as in view, so tiles are already active when they scroll
  // in.
  const float top = Grid->anchoredPosition.y - row_height, bottom = Grid->anchoredPosition.y + view_height + row_height;
  for (size_t i = 0; i < tiles_.size(); ++i) {
    GalleryTile* tile = tiles_[i].get();
    if (!tile) continue;
    const float row_top = Gap + static_cast<float>(i / static_cast<size_t>(columns_)) * row_height;
    const bool in_view = row_top + cell_ >= top && row_top <= bottom;
    if (tile->gameObject().activeSelf() != in_view) tile->gameObject().SetActive(in_view);
  }
}

size_t GalleryAlbum::tilesInView() const {
  size_t n = 0;
  for (const auto& tile : tiles_) n += tile && tile->gameObject().activeSelf();
  return n;
}

void GalleryAlbum::RequestMore() {
  const platform::ThumbnailSize size{ThumbnailSide, ThumbnailSide, platform::ThumbnailFit::kCover};
  // Each finished decode calls this again, so the work goes on in list order until every item has
  // been requested.
  while (in_flight_ < kDecodesInFlight && next_request_ < items_.size()) {
    // The index is taken and the count raised before the decode starts, so a callback that ran at
    // once would find both up to date.
    const size_t index = next_request_++;
    ++in_flight_;
    auto done = [self = WeakRef<GalleryAlbum>(this), index, generation = generation_](const platform::Thumbnail& t) {
      // The generation is checked before the count is lowered: a late result of an old listing
      // must not free a place in the new one.
      if (!self || self->generation_ != generation) return;
      --self->in_flight_;
      if (!t.picture) self->engine().log().Warning("Gallery: no thumbnail of " + self->items_[index].path.filename().string() + ": " + t.error);
      // Failures are queued too, with an empty picture, so that their tile gets the placeholder.
      self->arrived_.push_back({index, t.picture, t.duration, generation});
      self->RequestMore();
    };
    const GalleryItem& item = items_[index];
    if (item.video) platform::MakeVideoThumbnail(engine(), item.path, kVideoThumbnailSeconds, size, done);
    else platform::MakePictureThumbnail(engine(), item.path, size, done);
  }
}

void GalleryAlbum::Update() {
  KeepRowsInView();
  // A few per frame: each new picture is a texture upload in the next draw.
  int shown_now = 0;
  while (!arrived_.empty() && shown_now < kThumbnailsPerFrame) {
    Show(arrived_.front());
    arrived_.erase(arrived_.begin());
    ++shown_now;
  }
}

void GalleryAlbum::Show(const Arrived& arrived) {
  if (arrived.generation != generation_ || arrived.index >= tiles_.size()) return;
  GalleryTile* tile = tiles_[arrived.index].get();
  if (!tile) return;
  // Counts placeholders as well as real thumbnails.
  ++shown_;
  if (tile->Thumbnail) {
    tile->Thumbnail->texture = arrived.picture ? arrived.picture : PlaceholderPicture(ThumbnailSide, ThumbnailSide);
    tile->Thumbnail->gameObject().SetActive(true);
    // The tile's own picture is now covered; it still takes the taps.
    if (auto* background = tile->gameObject().GetComponent<platform::Image>()) background->color.a = 0;
  }
  // The length came with the decode, so a video that failed to decode shows none.
  if (items_[arrived.index].video && arrived.picture && tile->Length) {
    tile->Length->SetActive(true);
    if (tile->LengthText) tile->LengthText->text = FormatLength(arrived.length);
  }
}

}  // namespace sculptora
