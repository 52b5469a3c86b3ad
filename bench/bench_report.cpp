/*
 * Runs the registered benchmarks and turns their aggregate rows into one line per requested ratio.
 * Honest sets up a benchmark so that the library emits those rows. While RunBenchmarks runs, the
 * reporter copies the rows into a map keyed by benchmark and counter. The ratio loop then looks up
 * both sides there, so it has to come after the run.
 */
#include "bench_report.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>

namespace {

// Zero for an empty vector, because min_element would return end(), which must not be
// dereferenced.
double Min(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}
double Max(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string line;
    std::getline(in, line);
    return line;
}

struct Figure {
    double median = 0, min = 0, max = 0;
    // Set by the median row alone, so a measured median of 0 can be told from an entry that never
    // got one.
    bool seen = false;
};

// The console output as usual, and the median, min and max of every counter kept for the ratios.
class CRatioReporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal, so that saved output stays plain text.
    CRatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Single repetitions are skipped; a run that ended in an error leaves no figure.
            if (run.run_type != Run::RT_Aggregate || run.error_occurred) continue;
            std::string name = run.run_name.function_name;
            // A function BM_X with args "8" and counter "cpu_%" gets the key "BM_X/8|cpu_%"; the
            // lookup in RunBenchmarks must build the same form.
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            for (const auto& [counter, value] : run.counters) {
                Figure& f = figures[name + "|" + counter];
                if (run.aggregate_name == "median") {
                    f.median = value.value;
                    f.seen = true;
                } else if (run.aggregate_name == "min") {
                    f.min = value.value;
                } else if (run.aggregate_name == "max") {
                    f.max = value.value;
                }
            }
        }
    }
    std::map<std::string, Figure> figures;
};

double SpreadPercent(const Figure& f) {
    // Median 50, min 45 and max 55 give (55 - 45) / 50, a spread of 20 %.
    return f.median != 0 ? (f.max - f.min) / f.median * 100.0 : 0;
}

}  // namespace

benchmark::internal::Benchmark* Honest(benchmark::internal::Benchmark* b, int reps) {
    // The names "min" and "max" below must match the strings ReportRuns compares; the library
    // supplies "median" itself.
    return b->Repetitions(reps)
        ->DisplayAggregatesOnly(true)
        ->UseRealTime()
        ->ComputeStatistics("min", Min)
        ->ComputeStatistics("max", Max);
}

int RunBenchmarks(int argc, char** argv, const std::vector<BenchRatio>& ratios) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows, so whatever is left is a mistake and ends
    // the program before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const std::string loadBefore = LoadAverage();
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf(
        "\nRatios (suite / bare baseline, medians; spread = (max - min) / median over the repetitions)\n");
    for (const BenchRatio& r : ratios) {
        const auto s = reporter.figures.find(r.suite + "|" + r.counter);
        const auto b = reporter.figures.find(r.baseline + "|" +
                                             (r.baselineCounter.empty() ? r.counter : r.baselineCounter));
        // The end() tests come first, since the iterators may be dereferenced only after them. A
        // benchmark left out by a filter ends up here.
        if (s == reporter.figures.end() || b == reporter.figures.end() || !s->second.seen ||
            !b->second.seen) {
            std::printf("  %s: not measured in this run\n", r.title.c_str());
            continue;
        }
        const Figure& fs = s->second;
        const Figure& fb = b->second;
        const double ratio = fb.median != 0 ? fs.median / fb.median : 0;
        std::printf("  %s: %.4g %s (spread %.0f %%) against %.4g %s (spread %.0f %%): ratio %.2f",
                    r.title.c_str(), fs.median, r.unit.c_str(), SpreadPercent(fs), fb.median, r.unit.c_str(),
                    SpreadPercent(fb), ratio);
        if (r.aim > 0) {
            const double measured = r.aimIsFigure ? fs.median : ratio;
            // With medians 30 and 20 the ratio is 1.5, which meets a ceiling of 2.0 but not a
            // floor of 2.0.
            const bool met = r.lowerIsBetter ? measured <= r.aim : measured >= r.aim;
            std::printf(", aim %s %.4g%s%s: %s", r.lowerIsBetter ? "<=" : ">=", r.aim,
                        r.aimIsFigure ? " " : "", r.aimIsFigure ? r.unit.c_str() : "",
                        met ? "met" : "NOT met");
        }
        std::printf("\n");
    }
    std::printf("Load average (1, 5, 15 min) before: %s; after: %s\n", loadBefore.c_str(),
                LoadAverage().c_str());
    // An unmet aim shows only in the printed text, not in the exit status.
    return 0;
}
