// sculptora-ar-tool: our own tools for the AR tracking component's data.
//
//   sculptora-ar-tool database OUT_STEM NAME=PICTURE.png:WIDTHxHEIGHT ...
//       builds OUT_STEM.xml and OUT_STEM.dat from pictures and their printed
//       sizes in metres (e.g. Poster=poster.png:0.42x0.594)
//   sculptora-ar-tool samples OUT_STEM PDF_DIR
//       draws the studio's postcard and A4 sheet, builds their database and
//       writes their printable PDFs (A4 pages) into PDF_DIR
//   sculptora-ar-tool video DATABASE_STEM OUT.mp4 [FRAMES]
//       films the test room with the database's first target on its floor
//       along a hand-held path (blur and noise), and writes the ground truth
//       (intrinsics, every frame's camera pose) beside it as OUT.json; the
//       whole path (12 s) unless FRAMES says how many of its frames
// Every output is the same, byte for byte, on every run.
#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include "card_art.h"
#include "platform/ar/target_database.h"
#include "platform/ar/vision/opencv_setup.h"
#include "platform/ar/vision/target_model.h"
#include "platform/ar/vision/test_room.h"
#include "platform/formats/image_codec.h"
#include "platform/resource/texture.h"
#include "video_encoder.h"

namespace fs = std::filesystem;
using namespace platform::ar;

namespace {

// Replaces an existing file and creates missing parent directories. The directory error is not
// examined: if the directory is missing, the open fails, the write does nothing and the stream
// converts to false.
bool WriteFile(const fs::path& path, const void* data, size_t size) {
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

// One target on its way into the database: the encoded picture and its printed size in metres.
// Both the database and samples commands fill these for BuildDatabase.
struct Picture {
  std::string name;
  platform::Bytes png;
  double width_m = 0, height_m = 0;
};

// Decodes each picture, extracts its features and collects two lists in the same order: names and
// printed sizes for the XML, pixels and features for the data file. The first picture that fails
// to decode ends the run with its name in error, before any file is written.
bool BuildDatabase(const std::vector<Picture>& pictures, const fs::path& stem, std::string& error) {
  std::vector<TargetInfo> list;
  std::vector<TargetEntry> entries;
  for (const Picture& p : pictures) {
    platform::DecodedImage decoded = platform::DecodeImage(p.png, p.name);
    if (!decoded.texture) {
      error = p.name + ": " + decoded.error;
      return false;
    }
    const platform::Texture2D& t = *decoded.texture;
    // The matrix borrows the texture's pixels without copying them, so decoded must outlive it.
    // The cast is there because the constructor takes a non-const pointer; the pixels are just
    // read.
    cv::Mat rgba(t.height(), t.width(), CV_8UC4, const_cast<uint8_t*>(t.pixels().data())), gray;
    cv::cvtColor(rgba, gray, cv::COLOR_RGBA2GRAY);
    TargetEntry e;
    e.name = p.name;
    e.width = static_cast<uint32_t>(t.width());
    e.height = static_cast<uint32_t>(t.height());
    // The database carries the PNG bytes as they came in, not a new encoding of the decoded
    // pixels.
    e.png = p.png;
    e.levels = vision::ExtractTargetFeatures(gray);
    size_t features = 0;
    for (const auto& l : e.levels) features += l.keypoints.size();
    std::printf("target %s: %d x %d pixels, %.3f x %.3f m, %zu features at %zu scales\n",
                p.name.c_str(), t.width(), t.height(), p.width_m, p.height_m, features,
                e.levels.size());
    entries.push_back(std::move(e));
    list.push_back({p.name, p.width_m, p.height_m});
  }
  std::string xml = WriteTargetList(list);
  platform::Bytes dat = WriteTargetData(entries);
  TargetDatabase check;
  // Both parts are parsed from memory first, so a database that the reader rejects never replaces
  // files on disk.
  if (auto e = ReadTargetDatabase(xml, dat, check)) {
    error = "the database does not read back: " + *e;
    return false;
  }
  // The extension is appended rather than replaced, so a stem with a dot keeps its full name:
  // cards.v2 becomes cards.v2.xml, not cards.xml.
  if (!WriteFile(fs::path(stem.string() + ".xml"), xml.data(), xml.size()) ||
      !WriteFile(fs::path(stem.string() + ".dat"), dat.data(), dat.size())) {
    error = "cannot write " + stem.string() + ".xml/.dat";
    return false;
  }
  return true;
}

// Returns 2 for a malformed argument and 1 when a picture cannot be read or the database cannot be
// built. All arguments are read before building starts.
int DatabaseCommand(int argc, char** argv) {
  std::vector<Picture> pictures;
  for (int i = 3; i < argc; ++i) {
    std::string arg = argv[i];
    // The first '=' ends the name, while the last ':' and last 'x' delimit the size, so the path
    // may contain those letters. Box=box.png:0.42x0.594 splits into Box, box.png, 0.42 and 0.594.
    // Without the height, the last 'x' is the one in box.png, before the colon, and the argument
    // is refused.
    auto eq = arg.find('='), colon = arg.rfind(':'), x = arg.rfind('x');
    if (eq == std::string::npos || colon == std::string::npos || x == std::string::npos ||
        x < colon) {
      std::fprintf(stderr, "expected NAME=PICTURE.png:WIDTHxHEIGHT, got %s\n", arg.c_str());
      return 2;
    }
    Picture p;
    p.name = arg.substr(0, eq);
    auto bytes = platform::ReadFileBytes(arg.substr(eq + 1, colon - eq - 1));
    if (!bytes) {
      std::fprintf(stderr, "cannot read %s\n", arg.substr(eq + 1, colon - eq - 1).c_str());
      return 1;
    }
    p.png = std::move(*bytes);
    p.width_m = std::atof(arg.substr(colon + 1, x - colon - 1).c_str());
    p.height_m = std::atof(arg.substr(x + 1).c_str());
    pictures.push_back(std::move(p));
  }
  std::string error;
  if (pictures.empty() || !BuildDatabase(pictures, argv[2], error)) {
    std::fprintf(stderr, "sculptora-ar-tool: %s\n",
                 pictures.empty() ? "no pictures given" : error.c_str());
    return 1;
  }
  return 0;
}

// ---- samples ------------------------------------------------------------------------

platform::Bytes CardPng(const ar_tool::CardArt& card, int width, int height) {
  // Renders the card to fill width x height pixels and returns it as a PNG.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  // Each axis has its own scale, because rounding to whole pixels changes the proportions slightly
  // and the card must still reach both far edges.
  cairo_scale(cr, width / card.width_mm, height / card.height_mm);
  card.draw(cr);
  cairo_destroy(cr);
  // Cairo requires a flush before its pixel memory is read directly.
  cairo_surface_flush(surface);
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  // Rows may be padded, so the source steps by stride while the output is tightly packed.
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* s = data + y * stride + x * 4;  // B, G, R, A in memory (little-endian ARGB)
      uint8_t* d = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
      // Cairo's colours are premultiplied by alpha. The cards paint an opaque background over
      // their whole area, so the values can be copied without dividing and alpha set to 255.
      d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255;
    }
  cairo_surface_destroy(surface);
  return platform::EncodePng(rgba.data(), width, height, 9);
}

// An A4 page with the card at its printed size in the middle, cut marks
// around it and a line on how to print it.
bool CardPdf(const ar_tool::CardArt& card, const fs::path& path) {
  // A PDF point is 1/72 inch and an inch is 25.4 mm, so the 210 mm page width becomes about 595.3
  // points. After the scale below, all drawing is in millimetres.
  const double pt_per_mm = 72.0 / 25.4, page_w = 210, page_h = 297;
  cairo_surface_t* surface =
      cairo_pdf_surface_create(path.c_str(), page_w * pt_per_mm, page_h * pt_per_mm);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE,
                                 ("Sculptora " + card.file_stem).c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "sculptora-ar-tool");
  // Cairo would otherwise stamp the current time, and the file would differ from run to run.
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, "2026-01-01T00:00:00Z");
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, pt_per_mm, pt_per_mm);
  double x = (page_w - card.width_mm) / 2, y = (page_h - card.height_mm) / 2;
  if (card.height_mm > 200) y = 10;
  // The card draws from its own origin; restoring afterwards puts the marks and the text line back
  // in page coordinates.
  cairo_save(cr);
  cairo_translate(cr, x, y);
  card.draw(cr);
  cairo_restore(cr);
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_set_line_width(cr, 0.2);
  const double gap = 2, mark = 6;
  for (double cx : {x, x + card.width_mm})
    for (double cy : {y, y + card.height_mm}) {
      // The signs point away from the card at each corner. The marks start 2 mm outside and end 8
      // mm outside: the postcard's left edge is at x = 31, so its left marks run from 29 to 23.
      // The sheet's 10 mm margins leave room for them too.
      double sx = cx == x ? -1 : 1, sy = cy == y ? -1 : 1;
      cairo_move_to(cr, cx + sx * gap, cy);
      cairo_line_to(cr, cx + sx * (gap + mark), cy);
      cairo_move_to(cr, cx, cy + sy * gap);
      cairo_line_to(cr, cx, cy + sy * (gap + mark));
    }
  cairo_stroke(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 3.2);
  char line[160];
  std::snprintf(line, sizeof(line),
                "Print at 100 %% (actual size): the picture must measure %.0f x %.0f mm.",
                card.width_mm, card.height_mm);
  cairo_move_to(cr, 14, page_h - 8);
  cairo_show_text(cr, line);
  cairo_destroy(cr);
  // Finishing writes out the rest of the PDF, so the status is read after it and before the
  // surface is destroyed. A file that could not be opened also shows up here, since cairo ignores
  // drawing on a surface in an error state.
  cairo_surface_finish(surface);
  bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

// Uses the same draw function for the database picture and the PDF of each card. The PDFs are
// written first; if one fails, the database is not built.
int SamplesCommand(const fs::path& stem, const fs::path& pdf_dir) {
  std::vector<Picture> pictures;
  for (const ar_tool::CardArt& card : ar_tool::SampleCards()) {
    const int long_side = 1024;
    // The longer side gets 1024 pixels and the other follows the card's proportions: the 148 x 105
    // postcard becomes 1024 x 726, the 190 x 277 sheet 702 x 1024.
    int w = card.width_mm >= card.height_mm
                ? long_side
                : static_cast<int>(std::lround(long_side * card.width_mm / card.height_mm));
    int h = card.width_mm >= card.height_mm
                ? static_cast<int>(std::lround(long_side * card.height_mm / card.width_mm))
                : long_side;
    pictures.push_back(
        {card.name, CardPng(card, w, h), card.width_mm / 1000, card.height_mm / 1000});
    std::error_code ec;
    fs::create_directories(pdf_dir, ec);
    if (!CardPdf(card, pdf_dir / (card.file_stem + ".pdf"))) {
      std::fprintf(stderr, "sculptora-ar-tool: cannot write %s.pdf\n", card.file_stem.c_str());
      return 1;
    }
  }
  std::string error;
  if (!BuildDatabase(pictures, stem, error)) {
    std::fprintf(stderr, "sculptora-ar-tool: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

// ---- the video --------------------------------------------------------------------

nlohmann::ordered_json PoseJson(const Pose& p) {
  // Rounds to seven decimals in double precision, which removes the tail a float shows when
  // widened: 0.1f is written as 0.1, not 0.10000000149. The quaternion is written with w first.
  auto r = [](float v) { return std::round(static_cast<double>(v) * 1e7) / 1e7; };
  return {{"position", {r(p.position.x), r(p.position.y), r(p.position.z)}},
          {"rotation", {r(p.rotation.w), r(p.rotation.x), r(p.rotation.y), r(p.rotation.z)}}};
}

// Loads the database, renders and encodes the frames, then writes the ground truth. Any failure
// returns 1, and the JSON is written after the encoder has finished, so a failed encode writes no
// new one.
int VideoCommand(const fs::path& stem, const fs::path& out, int frame_limit) {
  auto xml = platform::ReadFileBytes(stem.string() + ".xml");
  auto dat = platform::ReadFileBytes(stem.string() + ".dat");
  TargetDatabase db;
  std::optional<std::string> error;
  if (!xml || !dat)
    error = "cannot read " + stem.string() + ".xml/.dat";
  else
    error = ReadTargetDatabase(std::string(xml->begin(), xml->end()), *dat, db);
  std::vector<vision::RoomCard> cards;
  if (!error) error = vision::RoomCardsFromDatabase(db, cards);
  if (error) {
    std::fprintf(stderr, "sculptora-ar-tool: %s\n", error->c_str());
    return 1;
  }
  vision::TestRoom room(std::move(cards));
  const CameraIntrinsics k = vision::TestRoom::PhoneCamera();
  const int fps = 30, all_frames = static_cast<int>(vision::TestRoom::kHandHeldSeconds * fps);
  // Zero or a negative limit means the whole path, and a limit beyond its end is cut to it.
  const int frames = frame_limit > 0 ? std::min(frame_limit, all_frames) : all_frames;
  std::string failure;
  std::error_code ec;
  if (out.has_parent_path()) fs::create_directories(out.parent_path(), ec);
  auto encoder = ar_tool::VideoEncoder::Open(out.string(), k.width, k.height, fps, failure);
  if (!encoder) {
    std::fprintf(stderr, "sculptora-ar-tool: %s\n", failure.c_str());
    return 1;
  }
  nlohmann::ordered_json truth;
  truth["fps"] = fps;
  truth["intrinsics"] = {{"width", k.width}, {"height", k.height}, {"fx", k.fx},
                         {"fy", k.fy},       {"cx", k.cx},         {"cy", k.cy}};
  truth["targets"] = nlohmann::ordered_json::array();
  for (const auto& c : room.cards()) {
    auto t = PoseJson(c.world_from_card);
    t["name"] = c.name;
    truth["targets"].push_back(t);
  }
  truth["frames"] = nlohmann::ordered_json::array();
  // Motion blur: four views over a 1/60 s exposure, averaged; then sensor noise.
  const int sub_frames = 4;
  const double exposure = 1.0 / 60;
  cv::Mat view, sum(k.height, k.width, CV_32FC3), noise(k.height, k.width, CV_16SC3), frame;
  int in_view = 0;
  for (int i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / fps;
    sum.setTo(cv::Scalar::all(0));
    for (int s = 0; s < sub_frames; ++s) {
      // The four views lie at -3/8, -1/8, 1/8 and 3/8 of the exposure, about -6.3 to +6.3 ms
      // around t. This centring makes the pose at t the right truth for the blurred frame. Frame 0
      // therefore asks for poses slightly before time zero.
      double ts = t + exposure * ((s + 0.5) / sub_frames - 0.5);
      room.Render(vision::TestRoom::HandHeldPose(ts), k, view);
      cv::accumulate(view, sum);
    }
    cv::Mat blurred;
    // Signed 16-bit values let the noise take a dark pixel below zero. The later conversion to 8
    // bits clamps: 1 with noise of -3 becomes -2, then 0.
    sum.convertTo(blurred, CV_16SC3, 1.0 / sub_frames);
    // Seeding by frame number makes a frame's noise independent of the others, so a run with a
    // small limit gets the same noise in its frames as the full run.
    cv::RNG rng(0x5eed0000u + static_cast<uint64_t>(i));
    rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(2.5));
    blurred += noise;
    blurred.convertTo(frame, CV_8UC3);
    if (!encoder->Write(frame, failure)) {
      std::fprintf(stderr, "sculptora-ar-tool: %s\n", failure.c_str());
      return 1;
    }
    Pose pose = vision::TestRoom::HandHeldPose(t);
    auto f = PoseJson(pose);
    // Index 0 is the first card; the flag goes into the frame's record and is counted for the
    // summary line.
    bool whole = room.CardInView(0, pose, k);
    in_view += whole;
    f["card_in_view"] = whole;
    truth["frames"].push_back(f);
  }
  if (!encoder->Finish(failure)) {
    std::fprintf(stderr, "sculptora-ar-tool: %s\n", failure.c_str());
    return 1;
  }
  fs::path sidecar = out;
  // Here the extension is replaced: room.mp4 gets room.json beside it.
  sidecar.replace_extension(".json");
  std::string text = truth.dump(1) + "\n";
  if (!WriteFile(sidecar, text.data(), text.size())) {
    std::fprintf(stderr, "sculptora-ar-tool: cannot write %s\n", sidecar.c_str());
    return 1;
  }
  std::printf("video %s: %d frames at %d fps, the card whole in %d\n", out.c_str(), frames, fps,
              in_view);
  return 0;
}

}  // namespace

// Picks the command by name and argument count. A known name with the wrong count falls through to
// the usage text and exit code 2. FRAMES that is not a number reads as 0, which films the whole
// path.
int main(int argc, char** argv) {
  vision::ConfigureOpenCv();
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "database" && argc >= 4) return DatabaseCommand(argc, argv);
  if (mode == "samples" && argc == 4) return SamplesCommand(argv[2], argv[3]);
  if (mode == "video" && (argc == 4 || argc == 5))
    return VideoCommand(argv[2], argv[3], argc == 5 ? std::atoi(argv[4]) : 0);
  std::fprintf(stderr,
               "usage: sculptora-ar-tool database OUT_STEM NAME=PICTURE.png:WIDTHxHEIGHT ...\n"
               "       sculptora-ar-tool samples OUT_STEM PDF_DIR\n"
               "       sculptora-ar-tool video DATABASE_STEM OUT.mp4 [FRAMES]\n");
  return 2;
}
