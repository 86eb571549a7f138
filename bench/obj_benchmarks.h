// The OBJ reader against tinyobjloader and against the floor (read() into a
// fresh buffer), on the content tool's two large figures: one whose corners
// repeat their position index ("7/7/7") and one with UV charts ("12/40/7").
// Each is read from its file and from memory, on one core and on all the
// cores the process may use; the peak memory of a read is printed beside the
// size of the meshes it gives.
#pragma once

#include <vector>

#include "bench_main.h"

namespace bench {

// Makes the figures where they are missing (in $SCULPTORA_BENCH_CONTENT, or
// beside the benchmark program), registers the benchmarks and returns the
// ratios to print. Empty when the figures cannot be made.
std::vector<Ratio> RegisterObjBenchmarks(const char* program);

// `program --peak-of FILE THREADS`: reads FILE once and prints the peak
// memory of the read and the size of its meshes, in bytes.
inline constexpr char kPeakOption[] = "--peak-of";
int MeasurePeakOfRead(int argc, char** argv);

}  // namespace bench
