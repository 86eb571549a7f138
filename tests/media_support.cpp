/*
 * Runs ffprobe through the shell and folds its JSON into one flat record, builds a scene whose
 * colours and layout are fixed in advance, and samples single pixels of a picture. A test can take
 * a picture of the scene, read points of it with ColourAt and pass them to Near with a tolerance
 * for lossy encoding. Trouble is mostly reported in the result: an error text, a null pointer or
 * an empty list. The helpers share no state, so they can be called in any order.
 */
#include "media_support.h"

#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/media/video_decoder.h"
#include "platform/render/camera.h"
#include "platform/resource/mesh.h"
#include "platform/ui/widgets.h"

namespace testing_support {

namespace {

// The status is the raw value of pclose, a wait status and not an exit code: on Linux an exit code
// of 1 arrives as 256. It is -1 when the pipe cannot be opened.
std::string RunCommand(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    status = -1;
    return out;
  }
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  status = ::pclose(pipe);
  return out;
}

// Inside single quotes the shell treats only the quote itself as special, so each one closes the
// string, adds an escaped quote and opens it again: it's.mp4 becomes 'it'\''s.mp4'.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// ffprobe writes some numbers as JSON numbers (width) and others as strings (duration), so both
// are read. A missing key, another type or a text such as "N/A" gives 0, which callers cannot tell
// from a real zero.
double Number(const nlohmann::json& j, const char* key) {
  if (!j.contains(key)) return 0;
  const auto& v = j[key];
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return std::atof(v.get<std::string>().c_str());
  return 0;
}

std::string Text(const nlohmann::json& j, const char* key) {
  return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

}  // namespace

ProbedVideo ProbeVideo(const std::filesystem::path& file) {
  ProbedVideo v;
  int status = 0;
  // Standard error is joined to the output so that ffprobe's own message ends up in the error
  // text.
  std::string out = RunCommand("ffprobe -v error -print_format json -show_streams -show_frames "
                               "-show_entries frame=key_frame,pts_time,media_type " + Quoted(file.string()) +
                                   " 2>&1",
                               status);
  if (status != 0) {
    v.error = "ffprobe failed (" + std::to_string(status) + "): " + out.substr(0, 400);
    return v;
  }
  // With exceptions turned off, bad JSON comes back as a discarded value.
  auto j = nlohmann::json::parse(out, nullptr, false);
  if (j.is_discarded()) {
    v.error = "ffprobe gave no JSON: " + out.substr(0, 400);
    return v;
  }
  for (const auto& s : j.value("streams", nlohmann::json::array())) {
    std::string type = Text(s, "codec_type");
    if (type == "audio") ++v.audio_streams;
    // With several video streams the fields hold the last one's values; only the count shows that
    // there were more.
    if (type != "video") continue;
    ++v.video_streams;
    v.codec = Text(s, "codec_name");
    v.pix_fmt = Text(s, "pix_fmt");
    v.r_frame_rate = Text(s, "r_frame_rate");
    v.avg_frame_rate = Text(s, "avg_frame_rate");
    v.color_space = Text(s, "color_space");
    v.color_primaries = Text(s, "color_primaries");
    v.color_transfer = Text(s, "color_transfer");
    v.width = static_cast<int>(Number(s, "width"));
    v.height = static_cast<int>(Number(s, "height"));
    v.duration = Number(s, "duration");
    v.bit_rate = Number(s, "bit_rate");
  }
  std::vector<std::pair<double, bool>> frames;
  for (const auto& f : j.value("frames", nlohmann::json::array()))
    if (Text(f, "media_type") == "video") frames.emplace_back(Number(f, "pts_time"), Number(f, "key_frame") != 0);
  // Key frames are numbered by display time, so the sort must come before the indexes are taken:
  // key frames at 0 and 0.08 s among 0, 0.04 and 0.08 s give 0 and 2. Equal times keep ffprobe's
  // order.
  std::stable_sort(frames.begin(), frames.end(), [](auto& a, auto& b) { return a.first < b.first; });
  v.frames = static_cast<int>(frames.size());
  for (int i = 0; i < v.frames; ++i)
    if (frames[static_cast<size_t>(i)].second) v.key_frames.push_back(i);
  v.ok = true;
  return v;
}

platform::GameObject* BuildKnownColourScene(platform::Engine& engine) {
  using platform::Vec3;
  auto* camera = engine.CreateObject("Main Camera")->AddComponent<platform::Camera>();
  camera->isMain = true;
  camera->clearFlags = platform::CameraClear::kSolidColor;
  camera->backgroundColor = {KnownColours::kBackground[0] / 255.0f, KnownColours::kBackground[1] / 255.0f,
                             KnownColours::kBackground[2] / 255.0f, 1};
  camera->fieldOfView = 60;
  // At distance 2 the view is 4 tan(30°) = 2.31 high: the rectangle spans
  // 24 % to 59 % of the height from the top and 20 % to 80 % of the width.
  const float half_width = 0.385f, bottom = -0.2f, top = 0.6f;
  auto* quad = engine.CreateObject("Square")->AddComponent<platform::MeshRenderer>();
  quad->mesh = std::make_shared<platform::Mesh>();
  quad->mesh->positions = {{-half_width, bottom, 2}, {half_width, bottom, 2}, {half_width, top, 2}, {-half_width, top, 2}};
  quad->mesh->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  quad->mesh->normals.assign(4, Vec3(0, 0, -1));
  quad->mesh->submeshes = {{0, 1, 2, 0, 2, 3}};
  auto material = std::make_shared<platform::Material>();
  material->shader = "Unlit/Texture";
  material->color = {KnownColours::kQuad[0] / 255.0f, KnownColours::kQuad[1] / 255.0f, KnownColours::kQuad[2] / 255.0f, 1};
  quad->materials.push_back(material);

  platform::GameObject* canvas = engine.CreateObject("Canvas");
  canvas->AddComponent<platform::Canvas>();
  canvas->AddComponent<platform::RectTransform>()->Stretch();
  platform::GameObject* button = engine.CreateObject("CanvasButton", canvas);
  auto* rect = button->AddComponent<platform::RectTransform>();
  // The anchors span the left half and, with y upwards, the upper half; a zero sizeDelta adds
  // nothing to that.
  rect->anchorMin = {0, 0.5f};
  rect->anchorMax = {0.5f, 1};
  rect->sizeDelta = {0, 0};
  button->AddComponent<platform::Image>()->color = {KnownColours::kButton[0] / 255.0f,
                                                    KnownColours::kButton[1] / 255.0f,
                                                    KnownColours::kButton[2] / 255.0f, 1};
  button->AddComponent<platform::Button>();
  return canvas;
}

Rgb ColourAt(const platform::Texture2D& picture, float fx, float fy) {
  // Truncation picks the pixel, and the clamp keeps a fraction of 1 inside: on a width of 720, 0.5
  // gives 360 and 1.0 gives 719. The picture must not be empty.
  int x = std::clamp(static_cast<int>(fx * picture.width()), 0, picture.width() - 1);
  int y = std::clamp(static_cast<int>(fy * picture.height()), 0, picture.height() - 1);
  const uint8_t* p = &picture.pixels()[(static_cast<size_t>(y) * picture.width() + x) * 4];
  return {p[0], p[1], p[2]};
}

// The tolerance is inclusive and applies to each channel alone: red 45 against 40 passes with 5
// and fails with 4.
bool Near(Rgb c, const uint8_t e[3], int tolerance) {
  return std::abs(c.r - e[0]) <= tolerance && std::abs(c.g - e[1]) <= tolerance && std::abs(c.b - e[2]) <= tolerance;
}

// A file that will not open gives null, and the error text is dropped.
std::shared_ptr<platform::Texture2D> VideoFrame(const std::filesystem::path& file, double seconds) {
  std::string error;
  auto decoder = platform::VideoDecoder::Open(file, error);
  return decoder ? decoder->FrameAt(seconds, 0, 0, error) : nullptr;
}

std::vector<std::string> FilesIn(const std::filesystem::path& folder, bool hidden) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code forms do not throw on file system errors: a missing folder gives an empty list.
  // An entry whose type cannot be read is skipped, and the increment then sets ec afresh.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!it->is_regular_file(ec) || (!hidden && name.front() == '.')) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testing_support
