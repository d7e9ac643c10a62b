// pinmark-scan over two drawings of the same size, against the plain scan of the same file, in
// one run: the benchmark drawing (20,000 annotation references of the five kinds, with an
// attribute and XData each, in model and paper space, among 200,000 lines), written by this
// program, and a drawing that ezdxf writes (R2013: 20,000 of the program's marks, four in five
// in model space and the rest in two paper layouts, among 200,000 lines, circles, polylines
// and texts on 20 layers, with 1,000 references that are not marks), as users get drawings
// from other programs. Prints each drawing's ratio and the scan's peak memory against the
// file size; the goal is at most 1.5 for both, on both drawings.
//
// Both are timed as whole processes: `scan_bench --write FILE` only writes the first drawing,
// and `scan_bench --plain FILE` only runs the plain scan of a file (also for /usr/bin/time -v).
// The second drawing is made by bench/ezdxf_scan_drawing.py with /usr/bin/python3 into the
// build folder, once (again when the script is newer); without ezdxf it is left out, and said
// so. The runs take a fraction of a second each, and on a machine that does other work too a
// burst of it can fall on either: they are run in rounds, the plain scan and pinmark-scan one
// after the other in an order that turns round from one round to the next. The ratio is the
// median of the rounds' own ratios; the ratio of the best times is printed beside it (work
// done beside them only ever slows a run down), and how far the two lie apart shows how quiet
// the machine was.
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

// A drawing of the benchmark, and what its rounds measured.
struct Drawing {
    explicit Drawing(const char* name, bool remove) : what(name), temporary(remove) {}
    const char* what;
    std::filesystem::path path;
    bool temporary = false;  // removed at the end
    std::string missing;     // why the drawing could not be made
    std::vector<double> plainRuns;
    std::vector<double> processRuns;
    double peak = 0;

    double fileBytes() const { return static_cast<double>(std::filesystem::file_size(path)); }
};

Drawing programDrawing("this program's drawing", true);
Drawing ezdxfDrawing("ezdxf's drawing (R2013)", false);

// Written once, outside the measured runs, in a child, so that this process stays small
// (see runProcess).
void writeProgramDrawing() {
    programDrawing.path = std::filesystem::temp_directory_path() /
                          ("pinmark_scan_bench_" + std::to_string(getpid()) + ".dxf");
    if (runSelf({"--write", programDrawing.path.string()}).status != 0) std::abort();
}

// ezdxf's drawing is kept in the build folder between runs: ezdxf takes about twenty seconds
// to write it. It is made again when the script that writes it is newer.
void makeEzdxfDrawing() {
    namespace fs = std::filesystem;
    const fs::path script = PINMARK_EZDXF_DRAWING_SCRIPT;
    ezdxfDrawing.path = fs::path(PINMARK_BENCH_DIR) / "ezdxf_scan_drawing.dxf";
    std::error_code ec;
    if (fs::exists(ezdxfDrawing.path, ec) &&
        fs::last_write_time(ezdxfDrawing.path, ec) >= fs::last_write_time(script, ec) && !ec)
        return;
    const fs::path made = ezdxfDrawing.path.string() + ".part";
    const ScanRun run = runProcess("/usr/bin/python3", {script.string(), made.string()});
    if (run.status != 0) {
        fs::remove(made, ec);
        ezdxfDrawing.missing = "/usr/bin/python3 " + script.string() + " failed (status " +
                               std::to_string(run.status) + "; is ezdxf installed?)";
        return;
    }
    fs::rename(made, ezdxfDrawing.path);
}

Drawing& drawingOf(const benchmark::State& state) {
    return state.range(0) == 0 ? programDrawing : ezdxfDrawing;
}

// Rounds of the plain scan and pinmark-scan.
constexpr int Rounds = 15;

double inProcessSeconds = 0;
double workbookSeconds = 0;

double best(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

// The ratios of the rounds, pinmark-scan's time over the plain scan's of the same round.
std::vector<double> roundRatios(const Drawing& d) {
    std::vector<double> ratios;
    for (std::size_t r = 0; r < d.plainRuns.size() && r < d.processRuns.size(); ++r)
        ratios.push_back(d.processRuns[r] / d.plainRuns[r]);
    return ratios;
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
    state.counters["file_MB"] = programDrawing.fileBytes() / 1e6;
}

// The reference, one read of the file and every group code and value walked, and the
// program as a user runs it, its text thrown away; in rounds.
void PlainAndScanProcess(benchmark::State& state) {
    Drawing& d = drawingOf(state);
    if (!d.missing.empty()) {
        state.SkipWithError(d.missing.c_str());
        for (auto _ : state) {
        }
        return;
    }
    d.plainRuns.clear();
    d.processRuns.clear();
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            for (int i = 0; i < 2; ++i) {
                const auto start = std::chrono::steady_clock::now();
                if ((i == 0) == (round % 2 == 0)) {
                    if (runSelf({"--plain", d.path.string()}).status != 0)
                        state.SkipWithError("plain scan failed");
                    d.plainRuns.push_back(secondsSince(start));
                } else {
                    const ScanRun run = runScanProcess({d.path.string()});
                    if (run.status != 0) state.SkipWithError("scan failed");
                    d.processRuns.push_back(secondsSince(start));
                    d.peak = std::max(d.peak, run.peakBytes);
                }
            }
        }
    }
    state.SetLabel(d.what);
    state.counters["file_MB"] = d.fileBytes() / 1e6;
    state.counters["peak_RSS_MB"] = d.peak / 1e6;
    state.counters["ratio"] = median(roundRatios(d));
}

// The same scan of the program's drawing written into a workbook instead of text.
void ScanToWorkbook(benchmark::State& state) {
    const auto workbook = std::filesystem::temp_directory_path() /
                          ("pinmark_scan_bench_" + std::to_string(getpid()) + ".xlsx");
    measure(state, workbookSeconds, [&] {
        const ScanRun run =
            runScanProcess({"--xlsx", workbook.string(), programDrawing.path.string()});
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
    const std::vector<std::string> args{programDrawing.path.string()};
    measure(state, inProcessSeconds, [&] {
        if (tools::runScan(args, tools::ScanConsole{out, out, false}) != 0)
            state.SkipWithError("scan failed");
    });
}

void report(const Drawing& d) {
    if (!d.missing.empty()) {
        std::printf("%s: left out, %s\n", d.what, d.missing.c_str());
        return;
    }
    if (d.plainRuns.empty() || d.plainRuns.size() != d.processRuns.size()) return;
    const double plain = best(d.plainRuns);
    std::printf(
        "%s, %.1f MB:\n"
        "  %d rounds (best / median): plain scan %.1f / %.1f ms, pinmark-scan %.1f / %.1f ms\n"
        "  pinmark-scan / plain scan, whole processes: median of the rounds %.2f, best times "
        "%.2f (goal: at most 1.5)\n"
        "  pinmark-scan peak memory / file size: %.2f (goal: at most 1.5; %.1f MB)\n",
        d.what, d.fileBytes() / 1e6, Rounds, plain * 1e3, median(d.plainRuns) * 1e3,
        best(d.processRuns) * 1e3, median(d.processRuns) * 1e3, median(roundRatios(d)),
        best(d.processRuns) / plain, d.peak / d.fileBytes(), d.peak / 1e6);
}

}  // namespace

BENCHMARK(PlainAndScanProcess)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);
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
    writeProgramDrawing();
    makeEzdxfDrawing();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    report(programDrawing);
    report(ezdxfDrawing);
    const std::vector<double>& plain = programDrawing.plainRuns;
    if (!plain.empty())
        std::printf(
            "this program's drawing: pinmark-scan --xlsx / plain scan: %.2f; the scan in this "
            "process / plain scan: %.2f\n",
            workbookSeconds / best(plain), inProcessSeconds / best(plain));
    for (const Drawing* d : {&programDrawing, &ezdxfDrawing})
        if (d->temporary) std::filesystem::remove(d->path);
    return 0;
}
