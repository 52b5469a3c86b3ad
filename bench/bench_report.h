#pragma once
// Every benchmark program states its figures against a bare baseline measured in the same run. Each
// benchmark repeats (median and spread are reported, not one sample), and after the run one line per
// ratio gives the suite's median, the baseline's, their spreads, the ratio and whether it meets its aim.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

struct BenchRatio {
    std::string title;  // what a user would ask, e.g. "one stream against a bare loop"
    std::string suite;  // benchmark names as printed, without the aggregate suffix
    std::string baseline;
    std::string counter;  // the counter compared; both benchmarks set it
    std::string unit;     // how the counter reads, e.g. "MB/s"
    // The ratio is suite ÷ baseline; the aim is a floor, or a ceiling when less is better (CPU, memory).
    bool lowerIsBetter = false;
    double aim = 0;            // 0: no aim, the ratio is only reported
    bool aimIsFigure = false;  // the aim bounds the suite's figure itself (in `unit`), not the ratio
    // The baseline's counter when it is not `counter`: a benchmark that measures both sides in turn
    // (suite and baseline then name the same benchmark).
    std::string baselineCounter = {};
};

// `reps` repetitions, wall-clock time (the work here waits on disks, sockets or other threads), and
// only the aggregates printed: mean, median, spread, min and max.
benchmark::internal::Benchmark* Honest(benchmark::internal::Benchmark* b, int reps = 5);

// Runs the registered benchmarks and prints the ratio lines and the machine's load before and after.
int RunBenchmarks(int argc, char** argv, const std::vector<BenchRatio>& ratios);

// A counter in the units given per second of wall-clock time.
inline benchmark::Counter Rate(double amount) {
    return benchmark::Counter(amount, benchmark::Counter::kIsRate);
}
