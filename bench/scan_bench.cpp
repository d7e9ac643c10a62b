// pinmark-scan over the large drawing of the open/save benchmark (100,000 annotation
// references of the five kinds with an attribute and XData each, in model and paper space,
// and 1,000,000 lines), against the plain scan of the same file, in one run. Prints the ratio
// of the two and the scan's peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "drawing/document.h"
#include "dxf/atomic_file.h"
#include "dxf/dxf_store.h"
#include "dxf/tags.h"
#include "large_drawing.h"
#include "tools/scan.h"

namespace {

const std::filesystem::path& bigDrawing() {
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() / "pinmark_scan_bench.dxf";
        writeLargeDrawing(p);
        return p;
    }();
    return path;
}

double plainSeconds = 0;
double processSeconds = 0;
double inProcessSeconds = 0;
double workbookSeconds = 0;

template <class Run>
void measure(benchmark::State& state, double& seconds, Run run) {
    std::size_t runs = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        run();
        ++runs;
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
              double(runs);
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(bigDrawing())) / 1e6;
}

// The reference: one read of the file, then every group code and value walked.
void PlainScan(benchmark::State& state) {
    measure(state, plainSeconds, [] { benchmark::DoNotOptimize(plainScan(bigDrawing())); });
}

// The program as a user runs it, its text thrown away.
void ScanProcess(benchmark::State& state) {
    const std::string command =
        std::string("\"") + PINMARK_SCAN_EXE + "\" \"" + bigDrawing().string() + "\" >/dev/null";
    measure(state, processSeconds, [&] {
        const int status = std::system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("scan failed");
    });
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    state.counters["peak_RSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1e3;
}

// The same scan written into a workbook instead of text.
void ScanToWorkbook(benchmark::State& state) {
    const auto workbook = std::filesystem::temp_directory_path() / "pinmark_scan_bench.xlsx";
    const std::string command = std::string("\"") + PINMARK_SCAN_EXE + "\" --xlsx \"" +
                                workbook.string() + "\" \"" + bigDrawing().string() + "\"";
    measure(state, workbookSeconds, [&] {
        const int status = std::system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("scan failed");
    });
}

// The same work without the start of a process: open, search, text, close.
void ScanInProcess(benchmark::State& state) {
    struct Discard : std::streambuf {
        int overflow(int c) override { return c; }
        std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    } discard;
    std::ostream out(&discard);
    const std::vector<std::string> args{bigDrawing().string()};
    measure(state, inProcessSeconds, [&] {
        if (tools::runScan(args, tools::ScanConsole{out, out, false}) != 0)
            state.SkipWithError("scan failed");
    });
}

}  // namespace

BENCHMARK(PlainScan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ScanProcess)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ScanInProcess)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ScanToWorkbook)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bigDrawing();  // the drawing is written once, outside the measured runs
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (plainSeconds > 0 && processSeconds > 0)
        std::printf(
            "pinmark-scan / plain scan: %.1f (in-process scan / plain scan: %.1f, "
            "pinmark-scan --xlsx / plain scan: %.1f)\n",
            processSeconds / plainSeconds, inProcessSeconds / plainSeconds,
            workbookSeconds / plainSeconds);
    return 0;
}
