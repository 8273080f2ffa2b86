// One run of a benchmark swings with the machine's load and with where the code landed: every
// benchmark here runs several times and reports the median with the best and worst runs
// ("min" is the fastest time, "max" the highest rate).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace korvex::bench {

inline void steady(benchmark::internal::Benchmark* b) {
    b->Repetitions(9)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics(
            "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics(
            "max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

} // namespace korvex::bench
