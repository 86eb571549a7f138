// Content formats: the OBJ reader against tinyobjloader and the floor
// (obj_benchmarks.h), decoding a large JPG, parsing a large catalogue.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "bench_main.h"
#include "obj_benchmarks.h"
#include "platform/formats/image_codec.h"
#include "account/catalogue.h"

#include <nlohmann/json.hpp>

namespace {

// An 8192 x 8192 picture like a scan's texture (smooth colour, fine grain),
// encoded at quality 90 with 4:2:0 chroma.
const platform::Bytes& LargeJpeg() {
  // Built once, on the first call, and then shared. The raw pixels take 256 MiB while it is being
  // made and are freed afterwards.
  static const platform::Bytes jpeg = [] {
    const int size = 8192;
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
    // The fixed seed makes the grain, and so the work of decoding, the same in every run.
    std::mt19937 rng(5);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        uint8_t* p = &rgba[(static_cast<size_t>(y) * size + x) * 4];
        uint8_t grain = static_cast<uint8_t>(rng() & 15);
        // The ranges are chosen to fit a byte: red peaks at 128 + 100 + 15 = 243 and its lowest
        // value is 28, so no channel wraps around into a false edge.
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
  // Fetched before the loop, so making the picture is not part of the measured time.
  const platform::Bytes& jpeg = LargeJpeg();
  for (auto _ : state) {
    // The decoded image is destroyed within the loop body, so freeing its memory is timed too.
    auto image = platform::DecodeImage(jpeg);
    if (!image.texture) state.SkipWithError(image.error.c_str());
    benchmark::DoNotOptimize(image);
  }
  // The size of the compressed input in millions of bytes, not of the decoded pixels.
  state.counters["MB"] = jpeg.size() / 1e6;
}
// Real time is reported so that work handed to other threads counts by how long the caller waits
// for it.
BENCHMARK(BM_DecodeJpeg8192)->Unit(benchmark::kMillisecond)->UseRealTime();

// A catalogue of 10,000 figures, about the size a big studio account has.
const std::string& LargeCatalogue() {
  // Built once, like the picture above. Every third figure has is_raw 0, so both values occur, and
  // each scan id is different. The descriptions alone come to 2 MB, so long strings make up much
  // of the text.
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
    // Written without indentation, so the parser is not measured on blank space.
    return doc.dump();
  }();
  return text;
}

void BM_ParseCatalogue10k(benchmark::State& state) {
  const std::string& text = LargeCatalogue();
  for (auto _ : state) {
    // A new catalogue in each iteration means that a parse never adds to earlier results.
    // Destroying it is timed as well.
    sculptora::Catalogue catalogue;
    std::string error;
    if (!sculptora::ParseCatalogueText(text, catalogue, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(catalogue);
  }
  state.counters["MB"] = text.size() / 1e6;
  // Lets the library report a throughput: bytes per parse times the number of parses.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseCatalogue10k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Tested before anything else, so a run that measures peak memory registers no OBJ benchmarks
  // and its exit code comes from MeasurePeakOfRead.
  if (argc > 1 && std::string(argv[1]) == bench::kPeakOption) return bench::MeasurePeakOfRead(argc, argv);
  std::vector<bench::Ratio> ratios = bench::RegisterObjBenchmarks(argv[0]);
  // Without ratios there is nothing to compare, so the program ends with an error code. Otherwise
  // the run also includes the two benchmarks above, which the BENCHMARK macro registered before
  // main began.
  if (ratios.empty()) return 1;
  return bench::RunWithRatios(argc, argv, ratios);
}
