/*
 * Times the reading of two generated OBJ figures by our reader and by tinyobjloader, with a plain
 * read() of the file as the floor. RegisterObjBenchmarks finds or makes the files, loads their
 * text, measures peak memory, then registers the benchmarks and returns the ratios that refer to
 * them by name. The peaks come from running this same program again: MeasurePeaks starts it,
 * MeasurePeakOfRead answers with two numbers on standard output. The registered benchmarks hold
 * pointers into the list behind Figures(), so that list must stay unchanged while they run.
 */
#include "obj_benchmarks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiny_obj_loader.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "peak_memory.h"
#include "platform/core/files.h"
#include "platform/core/worker_pool.h"
#include "platform/formats/obj_reader.h"

namespace bench {

namespace {

namespace fs = std::filesystem;

// One test file with everything the benchmarks need from it. A peak of -1 means not measured, and
// the counters that depend on it are then left out.
struct Figure {
  std::string key;      // "large", "seams"
  std::string option;   // the content tool's option that makes it
  fs::path path;
  std::string text;     // for the reads from memory
  // Peak memory of one read from the file on one core and on all, each in a
  // fresh process: after other work the allocator's heaps hold freed memory
  // (and glibc has raised its mmap threshold), so that a later read's peak
  // would tell about that work as much as about the read.
  double peak_one_core = -1, peak_all_cores = -1, mesh_bytes = 0;
};

// Static, because the benchmarks run after RegisterObjBenchmarks has returned and still point at
// these elements.
std::vector<Figure>& Figures() {
  static std::vector<Figure> figures;
  return figures;
}

// The floor: the file read() into a buffer of its size that nothing zeroed.
void Floor(benchmark::State& state, const Figure* f) {
  for (auto _ : state) {
    const int fd = ::open(f->path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      state.SkipWithError("cannot open the figure");
      return;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    // Allocated anew in each iteration, so the floor also pays for obtaining the memory, as a
    // reader must for its results.
    std::unique_ptr<char[]> buffer(new char[size]);
    // read() may return fewer bytes than asked for, so it continues from where the last call
    // stopped.
    for (size_t done = 0; done < size;) {
      const ssize_t n = ::read(fd, buffer.get() + done, size - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer[size / 2]);
  }
  state.counters["MB"] = static_cast<double>(f->text.size()) / 1e6;
}

// Sums the elements in use, not spare vector capacity: a submesh of 3 indices adds 12 bytes. This
// is the mesh part of the peak_share divisor.
double MeshBytes(const platform::ObjModel& m) {
  double bytes = 0;
  for (const auto& g : m.groups) {
    const platform::Mesh& mesh = *g.mesh;
    bytes += static_cast<double>(mesh.positions.size() * sizeof(platform::Vec3) +
                                 mesh.normals.size() * sizeof(platform::Vec3) +
                                 mesh.uvs.size() * sizeof(platform::Vec2));
    for (const auto& indices : mesh.submeshes) bytes += static_cast<double>(indices.size() * sizeof(uint32_t));
  }
  return bytes;
}

// Our reader; `from_file` maps the file, otherwise it parses the text held
// in memory. `threads` 1, or 0 for all usable cores.
void Ours(benchmark::State& state, const Figure* f, bool from_file, int threads) {
  auto read = [&] {
    return from_file ? platform::ReadObjFile(f->path, {threads})
                     : platform::ReadObj(f->text.data(), f->text.size(), {threads});
  };
  {
    // One untimed read first, which reports a parse error before timing and keeps first-read
    // costs, such as an uncached file, out of the loop.
    platform::ObjModel warm_up = read();
    if (!warm_up.ok()) state.SkipWithError(warm_up.error.c_str());
  }
  for (auto _ : state) {
    // The model is destroyed at the end of each iteration, so the time includes freeing the
    // meshes.
    platform::ObjModel m = read();
    benchmark::DoNotOptimize(m);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f->text.size()));
  state.counters["cores"] = threads == 1 ? 1 : platform::UsableCpuCount();
  state.counters["mesh_MB"] = f->mesh_bytes / 1e6;
  const double peak = threads == 1 ? f->peak_one_core : f->peak_all_cores;
  // Peaks were taken for file reads only, so the reads from memory show none. With 100 MB of text,
  // 60 MB of meshes and a peak of 180 MB, peak_share is 180 / 160 = 1.125, within the budget of
  // 1.25.
  if (from_file && peak >= 0) {
    state.counters["peak_MB"] = peak / 1e6;
    // The budget: the file's pages plus the meshes, plus 25 %.
    state.counters["peak_share"] = peak / (static_cast<double>(f->text.size()) + f->mesh_bytes);
  }
}

// The peaks, each read by this program started afresh (MeasurePeakOfRead).
void MeasurePeaks(const char* program, Figure& f) {
  // The same thread values as Ours takes: 1 for one core, 0 for all usable ones.
  for (int threads : {1, 0}) {
    const std::string command = "'" + fs::absolute(program).string() + "' " + kPeakOption + " '" + f.path.string() +
                                "' " + std::to_string(threads);
    FILE* child = ::popen(command.c_str(), "r");
    double peak = -1, mesh = 0;
    if (child) {
      // Must match what MeasurePeakOfRead prints: the peak, then the mesh bytes. Anything less
      // than two numbers counts as no measurement.
      if (std::fscanf(child, "%lf %lf", &peak, &mesh) != 2) peak = -1;
      ::pclose(child);
    }
    (threads == 1 ? f.peak_one_core : f.peak_all_cores) = peak;
    if (peak >= 0) f.mesh_bytes = mesh;
  }
}

// The counterpart of Ours for tinyobjloader, with one untimed parse to catch errors. It has no
// thread count, so its names carry no cores part.
void Tiny(benchmark::State& state, const Figure* f, bool from_file) {
  tinyobj::ObjReaderConfig config;
  // Splits polygons into triangles, so that this work is part of its time.
  config.triangulate = true;
  config.mtl_search_path = "/nonexistent";  // the figures have no .mtl beside them
  {
    tinyobj::ObjReader reader;
    if (!(from_file ? reader.ParseFromFile(f->path.string(), config) : reader.ParseFromString(f->text, "", config)))
      state.SkipWithError(reader.Error().c_str());
  }
  for (auto _ : state) {
    // A new reader each time, so no iteration starts with the results or storage of the one
    // before.
    tinyobj::ObjReader reader;
    if (from_file) reader.ParseFromFile(f->path.string(), config);
    else reader.ParseFromString(f->text, "", config);
    benchmark::DoNotOptimize(reader);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f->text.size()));
}

// Builds the name used both to register a benchmark and to refer to it in a ratio, so the two
// cannot drift apart: "Ours/file/one_core/large", or "Tiny/file/large" when cores is empty.
std::string Name(const char* reader, const char* source, const char* cores, const Figure& f) {
  return std::string(reader) + "/" + source + (cores[0] ? "/" : "") + cores + "/" + f.key;
}

// The content folder and the program that fills it.
fs::path ContentFolder(const char* program) {
  // The environment variable wins; otherwise the folder lies beside the program, so later runs
  // find the figures already made.
  if (const char* dir = std::getenv("SCULPTORA_BENCH_CONTENT")) return dir;
  return fs::absolute(program).parent_path() / "bench-content";
}

bool MakeFigure(const fs::path& folder, const Figure& f) {
  // An existing file is used as it is; delete it to have it made again after the content tool
  // changes.
  if (fs::exists(f.path)) return true;
  std::printf("making %s with the content tool (once; kept in %s)\n", f.path.filename().c_str(), folder.c_str());
  std::fflush(stdout);
  const std::string command = "'" SCULPTORA_MAKE_CONTENT "' " + f.option + " '" + folder.string() + "' >/dev/null";
  // The file is looked for even after a zero exit status, since the later steps need the file
  // itself.
  return std::system(command.c_str()) == 0 && fs::exists(f.path);
}

}  // namespace

// The child side of MeasurePeaks. Expects exactly the program name, the option, the path and the
// thread count, and returns 2 otherwise.
int MeasurePeakOfRead(int argc, char** argv) {
  if (argc != 4) return 2;
  double mesh = 0;
  const double peak = PeakResidentGrowth([&] {
    platform::ObjModel m = platform::ReadObjFile(argv[2], {std::atoi(argv[3])});
    // Counted while the model is still alive, inside the measured function.
    mesh = MeshBytes(m);
  });
  std::printf("%.0f %.0f\n", peak, mesh);
  return 0;
}

std::vector<Ratio> RegisterObjBenchmarks(const char* program) {
  const fs::path folder = ContentFolder(program);
  auto& figures = Figures();
  // The list is filled in one go before any pointer to an element is taken; adding to it later
  // could move the elements and leave the benchmarks' pointers dangling.
  figures = {{"large", "--large", folder / "figures" / "large_scan.obj", {}},
             {"seams", "--large-seams", folder / "figures" / "large_seams_scan.obj", {}}};
  for (Figure& f : figures) {
    auto bytes = MakeFigure(folder, f) ? platform::ReadFileBytes(f.path) : std::nullopt;
    if (!bytes) {
      std::fprintf(stderr, "content_bench: cannot make or read %s\n", f.path.c_str());
      // Without both figures nothing is registered and there are no ratios.
      return {};
    }
    f.text.assign(bytes->begin(), bytes->end());
  }
  // Must come before the benchmarks run, since Ours reports these peaks and mesh sizes as
  // counters.
  for (Figure& f : figures) MeasurePeaks(program, f);

  auto add = [](const std::string& name, auto&& run) {
    return benchmark::RegisterBenchmark(name.c_str(), run)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  };
  for (const Figure& f : figures) {
    // The lambdas below copy this pointer; capturing the loop's reference f instead would be less
    // plain about what has to outlive them.
    const Figure* fig = &f;
    add("Floor/read/" + f.key, [fig](benchmark::State& s) { Floor(s, fig); });
    for (bool file : {true, false}) {
      const char* source = file ? "file" : "memory";
      add(Name("Ours", source, "one_core", f), [fig, file](benchmark::State& s) { Ours(s, fig, file, 1); });
      add(Name("Ours", source, "all_cores", f), [fig, file](benchmark::State& s) { Ours(s, fig, file, 0); });
      // The later call replaces the 5 repetitions set by add with 3.
      add(Name("Tiny", source, "", f), [fig, file](benchmark::State& s) { Tiny(s, fig, file); })->Repetitions(3);
    }
  }

  // Goals that speak of all the cores of this machine are checked when the
  // process may use most of them; on fewer cores the ratios are shown only.
  const int cores = platform::UsableCpuCount();
  const std::string all = std::to_string(cores) + (cores == 1 ? " core" : " cores");
  const bool many = cores >= 8;
  std::vector<Ratio> ratios;
  for (const Figure& f : figures) {
    const std::string floor = "Floor/read/" + f.key;
    const bool large = f.key == "large";
    // The number after the two names is the goal, and 0 means the ratio is only shown.
    ratios.push_back({f.key + ", from file, one core / floor", Name("Ours", "file", "one_core", f), floor,
                      large ? 1.3 : 2.0});
    ratios.push_back({f.key + ", from file, " + all + " / floor", Name("Ours", "file", "all_cores", f), floor,
                      many ? 0.8 : 0});
    // On a single core both runs do the same work, so there is no goal to check.
    ratios.push_back({f.key + ", from file, " + all + " / one core", Name("Ours", "file", "all_cores", f),
                      Name("Ours", "file", "one_core", f), cores > 1 ? 1.0 : 0});
    // A speed-up, so larger is better: 800 ms on one core and 160 ms on all give 5.0. The goal of
    // 4.0 applies to the seams figure only, and only from 8 cores up.
    ratios.push_back({f.key + ", from memory, one core / " + all, Name("Ours", "memory", "one_core", f),
                      Name("Ours", "memory", "all_cores", f), !large && many ? 4.0 : 0, {}, true});
    ratios.push_back({f.key + ", from memory, one core / floor", Name("Ours", "memory", "one_core", f), floor, 0});
    for (const char* source : {"file", "memory"}) {
      ratios.push_back({f.key + ", tinyobjloader / ours, from " + source + ", one core", Name("Tiny", source, "", f),
                        Name("Ours", source, "one_core", f), 0});
      ratios.push_back({f.key + ", tinyobjloader / floor, from " + source, Name("Tiny", source, "", f), floor, 0});
    }
    // These entries name no second benchmark: the peak_share counter set in Ours is already a
    // ratio, and the names must stay equal.
    for (const char* cores_name : {"one_core", "all_cores"})
      ratios.push_back({f.key + ", from file, " + (cores_name[0] == 'o' ? "one core" : all) +
                            ": peak memory / (file + meshes)",
                        Name("Ours", "file", cores_name, f), "", 1.25, "peak_share"});
  }
  return ratios;
}

}  // namespace bench
