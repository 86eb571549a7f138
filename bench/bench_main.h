// A main for benchmark programs that also prints the ratios between pairs of
// benchmarks run in the same process, against their goals.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

// A ratio between two benchmarks' real time per iteration, or (with an empty
// denominator) a counter named `counter` that a benchmark computed itself.
struct Ratio {
  std::string label;
  std::string numerator;    // benchmark name
  std::string denominator;  // benchmark name, or empty
  double goal;              // largest acceptable ratio (smallest with `at_least`); 0 = none
  std::string counter = {};
  bool at_least = false;
};

// Runs the registered benchmarks, then prints each ratio. Returns 0.
int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios);

}  // namespace bench
