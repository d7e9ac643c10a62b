// pinmark-scan over the benchmark drawing (20,000 annotation references of the five kinds,
// with an attribute and XData each, in model and paper space, among 200,000 lines), against
// the plain scan of the same file, in one run. Prints the ratio of the two and the scan's peak
// memory against the file size; the goal is at most 2 for both.
//
// Both are timed as whole processes: `scan_bench --write FILE` only writes the drawing, and
// `scan_bench --plain FILE` only runs the plain scan of it (also for /usr/bin/time -v). The
// two take a fraction of a second each, and on a machine that does other work too a burst of
// it can fall on either: they are run in rounds, the plain scan and pinmark-scan one after the
// other in an order that turns round from one round to the next. The ratio is that of the best
// times (work done beside them only ever slows a run down); the median of the rounds' own
// ratios is printed beside it, and how far it lies from the best shows how quiet the machine
// was.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "large_drawing.h"
#include "scan_process.h"
#include "tools/scan.h"

namespace {

constexpr int References = 20000;
constexpr int OtherEntities = 200000;

const std::filesystem::path& benchDrawing() {
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() /
                 ("pinmark_scan_bench_" + std::to_string(getpid()) + ".dxf");
        // In a child, so that this process stays small (see runProcess).
        if (runSelf({"--write", p.string()}).status != 0) std::abort();
        return p;
    }();
    return path;
}

double fileBytes() {
    return static_cast<double>(std::filesystem::file_size(benchDrawing()));
}

// Rounds of the plain scan and pinmark-scan.
constexpr int Rounds = 15;

std::vector<double> plainRuns;
std::vector<double> processRuns;
double processPeak = 0;
double inProcessSeconds = 0;
double workbookSeconds = 0;

double best(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

template <class Run>
void measure(benchmark::State& state, double& seconds, Run run) {
    std::size_t runs = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        run();
        ++runs;
    }
    seconds = secondsSince(start) / double(runs);
    state.counters["file_MB"] = fileBytes() / 1e6;
}

// The reference, one read of the file and every group code and value walked, and the
// program as a user runs it, its text thrown away; in rounds.
void PlainAndScanProcess(benchmark::State& state) {
    plainRuns.clear();
    processRuns.clear();
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            for (int i = 0; i < 2; ++i) {
                const auto start = std::chrono::steady_clock::now();
                if ((i == 0) == (round % 2 == 0)) {
                    if (runSelf({"--plain", benchDrawing().string()}).status != 0)
                        state.SkipWithError("plain scan failed");
                    plainRuns.push_back(secondsSince(start));
                } else {
                    const ScanRun run = runScanProcess({benchDrawing().string()});
                    if (run.status != 0) state.SkipWithError("scan failed");
                    processRuns.push_back(secondsSince(start));
                    processPeak = std::max(processPeak, run.peakBytes);
                }
            }
        }
    }
    state.counters["file_MB"] = fileBytes() / 1e6;
    state.counters["peak_RSS_MB"] = processPeak / 1e6;
    state.counters["ratio"] = best(processRuns) / best(plainRuns);
}

// The same scan written into a workbook instead of text.
void ScanToWorkbook(benchmark::State& state) {
    const auto workbook = std::filesystem::temp_directory_path() /
                          ("pinmark_scan_bench_" + std::to_string(getpid()) + ".xlsx");
    measure(state, workbookSeconds, [&] {
        const ScanRun run = runScanProcess({"--xlsx", workbook.string(), benchDrawing().string()});
        if (run.status != 0) state.SkipWithError("scan failed");
    });
    std::filesystem::remove(workbook);
}

// The same work without the start of a process: open, search, text, close. Run last, as it
// makes this process large.
void ScanInProcess(benchmark::State& state) {
    struct Discard : std::streambuf {
        int overflow(int c) override { return c; }
        std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    } discard;
    std::ostream out(&discard);
    const std::vector<std::string> args{benchDrawing().string()};
    measure(state, inProcessSeconds, [&] {
        if (tools::runScan(args, tools::ScanConsole{out, out, false}) != 0)
            state.SkipWithError("scan failed");
    });
}

}  // namespace

BENCHMARK(PlainAndScanProcess)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(ScanToWorkbook)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ScanInProcess)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        writeLargeDrawing(argv[2], References, OtherEntities);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--plain") == 0) {
        std::printf("%zu\n", plainScan(argv[2]));  // the figure keeps the walk
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchDrawing();  // the drawing is written once, outside the measured runs
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!plainRuns.empty() && plainRuns.size() == processRuns.size()) {
        const double plain = best(plainRuns);
        std::vector<double> ratios;
        for (std::size_t r = 0; r < plainRuns.size(); ++r)
            ratios.push_back(processRuns[r] / plainRuns[r]);
        std::printf(
            "%d rounds (best / median): plain scan %.1f / %.1f ms, pinmark-scan %.1f / %.1f ms\n"
            "pinmark-scan / plain scan, whole processes: %.2f, median of the rounds %.2f "
            "(goal: at most 2; pinmark-scan --xlsx / plain scan: %.2f; the scan in this process "
            "/ plain scan: %.2f)\n"
            "pinmark-scan peak memory / file size: %.2f (goal: at most 2; %.1f MB / %.1f MB)\n",
            Rounds, plain * 1e3, median(plainRuns) * 1e3, best(processRuns) * 1e3,
            median(processRuns) * 1e3, best(processRuns) / plain, median(ratios),
            workbookSeconds / plain, inProcessSeconds / plain, processPeak / fileBytes(),
            processPeak / 1e6, fileBytes() / 1e6);
    }
    std::filesystem::remove(benchDrawing());
    return 0;
}
