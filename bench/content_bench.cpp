// Content formats and downloads: the OBJ reader against tinyobjloader,
// decoding a large JPG, and a large download against the curl program.
#include <benchmark/benchmark.h>
#include <tiny_obj_loader.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "bench_main.h"
#include "platform/formats/image_codec.h"
#include "account/catalogue.h"
#include "platform/formats/obj_reader.h"

#include <nlohmann/json.hpp>

namespace {

// A scanned figure's surface with about `triangles` triangles, written the
// way scanners write OBJ (six decimals, v/vt/vn per corner).
std::string MakeScanObj(int triangles) {
  int cols = 1000, rows = triangles / (2 * cols);
  std::string out;
  out.reserve(static_cast<size_t>(triangles) * 110);
  char line[128];
  out += "# bench scan\nmtllib scan.mtl\no scan\nusemtl skin\n";
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> j(-0.002f, 0.002f);
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= cols; ++c) {
      float a = c * 6.2831853f / cols, h = r * 1.8f / rows, rad = 0.25f + 0.05f * std::sin(h * 9);
      out.append(line, static_cast<size_t>(std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n",
                                                          rad * std::cos(a) + j(rng), h, rad * std::sin(a) + j(rng))));
    }
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= cols; ++c)
      out.append(line, static_cast<size_t>(std::snprintf(line, sizeof line, "vt %.6f %.6f\n",
                                                          c / float(cols), r / float(rows))));
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= cols; ++c) {
      float a = c * 6.2831853f / cols;
      out.append(line, static_cast<size_t>(std::snprintf(line, sizeof line, "vn %.6f 0.000000 %.6f\n",
                                                          std::cos(a), std::sin(a))));
    }
  auto id = [&](int r, int c) { return r * (cols + 1) + c + 1; };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      int a = id(r, c), b = id(r, c + 1), d = id(r + 1, c), e = id(r + 1, c + 1);
      out.append(line, static_cast<size_t>(std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\n",
                                                          a, a, a, b, b, b, e, e, e)));
      out.append(line, static_cast<size_t>(std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\n",
                                                          a, a, a, e, e, e, d, d, d)));
    }
  return out;
}

const std::string& ScanObj() {
  static const std::string text = [] {
    if (const char* path = std::getenv("SCULPTORA_BENCH_OBJ")) {
      if (auto bytes = platform::ReadFileBytes(path)) return std::string(bytes->begin(), bytes->end());
    }
    return MakeScanObj(1000000);
  }();
  return text;
}

void BM_ObjReader_OneCore(benchmark::State& state) {
  const std::string& text = ScanObj();
  platform::ReadObj(text.data(), text.size(), {1});  // warm-up: the allocator's first pages
  for (auto _ : state) {
    platform::ObjModel m = platform::ReadObj(text.data(), text.size(), {1});
    if (!m.ok()) state.SkipWithError(m.error.c_str());
    benchmark::DoNotOptimize(m);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["MB"] = text.size() / 1e6;
}
BENCHMARK(BM_ObjReader_OneCore)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_ObjReader_AllCores(benchmark::State& state) {
  const std::string& text = ScanObj();
  platform::ReadObj(text.data(), text.size());
  for (auto _ : state) {
    platform::ObjModel m = platform::ReadObj(text.data(), text.size());
    benchmark::DoNotOptimize(m);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["cores"] = platform::UsableCores();
}
BENCHMARK(BM_ObjReader_AllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ObjReader_Threads(benchmark::State& state) {
  const std::string& text = ScanObj();
  for (auto _ : state) {
    platform::ObjModel m = platform::ReadObj(text.data(), text.size(), {static_cast<int>(state.range(0))});
    benchmark::DoNotOptimize(m);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ObjReader_Threads)->Arg(2)->Arg(3)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TinyObjLoader(benchmark::State& state) {
  const std::string& text = ScanObj();
  {
    tinyobj::ObjReader warm_up;
    warm_up.ParseFromString(text, "");
  }
  for (auto _ : state) {
    tinyobj::ObjReader reader;
    tinyobj::ObjReaderConfig config;
    config.triangulate = true;
    reader.ParseFromString(text, "", config);
    benchmark::DoNotOptimize(reader);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TinyObjLoader)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// An 8192 x 8192 picture like a scan's texture (smooth colour, fine grain),
// encoded at quality 90 with 4:2:0 chroma.
const platform::Bytes& LargeJpeg() {
  static const platform::Bytes jpeg = [] {
    const int size = 8192;
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
    std::mt19937 rng(5);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        uint8_t* p = &rgba[(static_cast<size_t>(y) * size + x) * 4];
        uint8_t grain = static_cast<uint8_t>(rng() & 15);
        p[0] = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.002f) + grain);
        p[1] = static_cast<uint8_t>(110 + 80 * std::cos(y * 0.003f) + grain);
        p[2] = static_cast<uint8_t>(90 + 60 * std::sin((x + y) * 0.001f) + grain);
        p[3] = 255;
      }
    return platform::EncodeJpeg(rgba.data(), size, size, 90);
  }();
  return jpeg;
}

void BM_DecodeJpeg8192(benchmark::State& state) {
  const platform::Bytes& jpeg = LargeJpeg();
  for (auto _ : state) {
    auto image = platform::DecodeImage(jpeg);
    if (!image.texture) state.SkipWithError(image.error.c_str());
    benchmark::DoNotOptimize(image);
  }
  state.counters["MB"] = jpeg.size() / 1e6;
}
BENCHMARK(BM_DecodeJpeg8192)->Unit(benchmark::kMillisecond)->UseRealTime();

// A catalogue of 10,000 figures, about the size a big studio account has.
const std::string& LargeCatalogue() {
  static const std::string text = [] {
    nlohmann::ordered_json figures = nlohmann::ordered_json::array();
    for (int i = 0; i < 10000; ++i)
      figures.push_back({{"name", "figure" + std::to_string(i)},
                         {"is_raw", i % 3 == 0 ? 0 : 1},
                         {"scan_id", std::to_string(100000 + i)},
                         {"kivo_asset_url", "https://shop.example/content/figures/figure" + std::to_string(i) + ".obj"},
                         {"title", "Figure number " + std::to_string(i) + " from the studio"},
                         {"preview_url", "https://shop.example/content/previews/figure" + std::to_string(i) + ".jpg"},
                         {"description", std::string(200, 'd')}});
    nlohmann::ordered_json doc = {{"personModels", figures},
                                  {"environmentModels", nlohmann::ordered_json::array()},
                                  {"user", {{"username", "u"}, {"first_name", "A"}, {"last_name", "B"},
                                            {"middle_name", ""}, {"email", "a@b"}}}};
    return doc.dump();
  }();
  return text;
}

void BM_ParseCatalogue10k(benchmark::State& state) {
  const std::string& text = LargeCatalogue();
  for (auto _ : state) {
    sculptora::Catalogue catalogue;
    std::string error;
    if (!sculptora::ParseCatalogueText(text, catalogue, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(catalogue);
  }
  state.counters["MB"] = text.size() / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseCatalogue10k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(
      argc, argv,
      {{"tinyobjloader / our reader on one core (goal >= 4)", "BM_TinyObjLoader", "BM_ObjReader_OneCore", 0},
       {"tinyobjloader / our reader on all cores", "BM_TinyObjLoader", "BM_ObjReader_AllCores", 0}});
}
