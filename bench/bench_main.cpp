/*
 * Runs the registered benchmarks while a reporter notes their times and counters, then prints the
 * ratios asked for from those notes.
 */
#include "bench_main.h"

#include <cstdio>

namespace bench {

namespace {

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // With repetitions the median is reported after the single runs and overwrites them; other
      // aggregates are left out.
      if (run.run_type != Run::RT_Iteration && run.aggregate_name != "median") continue;
      // The key has no arguments, so the last variant of a function wins. The time is in the run's
      // own unit, so both sides of a ratio need the same one.
      times_[run.run_name.function_name] = run.GetAdjustedRealTime();
      for (const auto& [name, counter] : run.counters)
        counters_[run.run_name.function_name + "/" + name] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The ratio a Ratio asks for, or a negative number when it is missing.
  double Find(const Ratio& r) const {
    // An empty denominator asks for a counter instead of two times.
    if (r.denominator.empty()) {
      auto c = counters_.find(r.numerator + "/" + r.counter);
      return c == counters_.end() ? -1 : c->second;
    }
    auto n = times_.find(r.numerator);
    auto d = times_.find(r.denominator);
    if (n == times_.end() || d == times_.end() || d->second <= 0) return -1;
    return n->second / d->second;
  }

 private:
  std::map<std::string, double> times_;
  std::map<std::string, double> counters_;
};

}  // namespace

int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\n");
  for (const Ratio& r : ratios) {
    double ratio = reporter.Find(r);
    // Missing, for instance when a filter left a benchmark out: no line is printed.
    if (ratio < 0) continue;
    if (r.goal > 0) {
      const bool met = r.at_least ? ratio >= r.goal : ratio <= r.goal;
      std::printf("%-58s %6.3fx  (goal %s %.2fx: %s)\n", r.label.c_str(), ratio, r.at_least ? ">=" : "<=", r.goal,
                  met ? "met" : "NOT MET");
    } else {
      std::printf("%-58s %6.3fx\n", r.label.c_str(), ratio);
    }
  }
  return 0;
}

}  // namespace bench
