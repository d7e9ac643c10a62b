#pragma once

// A console reporter that also keeps the mean real time of every benchmark, by its function's
// name, for the ratios a bench prints after its runs.

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

class MeanTimesReporter : public benchmark::ConsoleReporter {
  public:
    MeanTimesReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            seconds[r.run_name.function_name] +=
                r.real_accumulated_time / static_cast<double>(r.iterations);
    }
    std::map<std::string, double> seconds;
};
