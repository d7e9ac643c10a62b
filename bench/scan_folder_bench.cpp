// pinmark-scan over a folder of 64 generated drawings of a mix of sizes (200 to 3,950
// annotation references among 2,000 to 39,500 lines each), one drawing after the other
// (--jobs 1) and on every core (--jobs <cores>), in one run. Prints the speed-up with the core
// count; the goal is at least 0.6 times the core count on a machine of 4 cores or more. Every
// run must write the same text.
//
// The run on every core lasts a fraction of a second, so a single run says little on a
// machine that does other work too: the runs are repeated in rounds, each round running every
// number of jobs once, one after the other, in an order that turns round from one round to
// the next. The speed-up is that of the best time of each (work done beside the scan only ever
// slows a run down); the median of the rounds' own speed-ups is printed beside it, and how far
// it lies from the best shows how quiet the machine was. With more than 8 cores, --jobs 4 and
// --jobs 8 are run as well: their speed-up per core against that on every core shows whether
// the cores slow each other down (memory, caches) or the scan leaves them waiting. The CPU time
// of each number of jobs against that of --jobs 1 is the extra work that running on many
// cores costs.
//
// `scan_folder_bench --write DIR` only writes the drawings into DIR (run as a child, so that
// this process stays small and the peak memory of the scans is their own).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "large_drawing.h"
#include "scan_process.h"
#include "tools/scan_arguments.h"

namespace {

namespace fs = std::filesystem;

constexpr int Drawings = 64;
// Rounds of runs: enough for a best time that repeats within a few per cent on a busy
// machine, few enough to stay well under a minute.
constexpr int Rounds = 9;

void writeFolder(const fs::path& dir) {
    fs::create_directories(dir);
    for (int i = 0; i < Drawings; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "drawing%02d.dxf", i);
        writeLargeDrawing(dir / name, 200 + (i * 37 % 16) * 250, 2000 + (i * 53 % 16) * 2500);
    }
}

const fs::path& folder() {
    static const fs::path path = [] {
        const fs::path dir =
            fs::temp_directory_path() / ("pinmark_scan_folder_bench_" + std::to_string(getpid()));
        fs::remove_all(dir);
        if (runSelf({"--write", dir.string()}).status != 0) std::abort();
        return dir;
    }();
    return path;
}

// The cores this process may run on: those pinmark-scan uses by default.
unsigned cores() {
    return tools::defaultJobs();
}

// Compared a piece at a time, so that this process stays small.
bool sameFiles(const fs::path& a, const fs::path& b) {
    std::ifstream in1(a, std::ios::binary), in2(b, std::ios::binary);
    std::vector<char> piece1(1 << 16), piece2(1 << 16);
    while (in1 && in2) {
        in1.read(piece1.data(), std::streamsize(piece1.size()));
        in2.read(piece2.data(), std::streamsize(piece2.size()));
        if (in1.gcount() != in2.gcount() ||
            !std::equal(piece1.begin(), piece1.begin() + in1.gcount(), piece2.begin()))
            return false;
    }
    return in1.eof() && in2.eof();
}

// The runs of one number of jobs.
struct Runs {
    unsigned jobs = 0;
    std::vector<double> seconds;
    std::vector<double> cpuSeconds;
    double peakBytes = 0;

    double best() const { return *std::min_element(seconds.begin(), seconds.end()); }
};

std::vector<Runs> runs;
bool sameText = true;
bool failed = false;

// The numbers of jobs run: 1, every core, and 4 and 8 between them when there are more than 8.
std::vector<unsigned> jobCounts() {
    std::vector<unsigned> out{1};
    for (unsigned jobs : {4u, 8u})
        if (cores() > 8) out.push_back(jobs);
    if (cores() > 1) out.push_back(cores());
    return out;
}

void Interleaved(benchmark::State& state) {
    const std::string out = folder().string() + ".txt";
    const std::string expected = folder().string() + ".1.txt";
    runs.clear();
    for (unsigned jobs : jobCounts())
        runs.push_back({jobs, {}, {}, 0});
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            for (std::size_t i = 0; i < runs.size(); ++i) {
                Runs& of = runs[round % 2 == 0 ? i : runs.size() - 1 - i];
                const std::string target = of.jobs == 1 && of.seconds.empty() ? expected : out;
                // The last run's text goes first, outside the time: truncating a file of some
                // megabytes costs the system several milliseconds, which are not the scan's.
                fs::remove(target);
                const auto start = std::chrono::steady_clock::now();
                const ScanRun run =
                    runScanProcess({"--jobs", std::to_string(of.jobs), folder().string()}, target);
                of.seconds.push_back(secondsSince(start));
                of.cpuSeconds.push_back(run.cpuSeconds);
                of.peakBytes = std::max(of.peakBytes, run.peakBytes);
                if (run.status != 0) failed = true;
                if (target == out && !sameFiles(out, expected)) sameText = false;
            }
        }
    }
    fs::remove(out);
    fs::remove(expected);
    if (failed) state.SkipWithError("a scan failed");
    const Runs& one = runs.front();
    const Runs& all = runs.back();
    state.counters["cores"] = cores();
    state.counters["speedup"] = one.best() / all.best();
    state.counters["per_core"] = one.best() / all.best() / all.jobs;
}

}  // namespace

BENCHMARK(Interleaved)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        writeFolder(argv[2]);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    folder();  // the drawings are written once, outside the measured runs
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(folder());
    if (runs.empty() || failed) return 1;

    const Runs& one = runs.front();
    std::printf(
        "%d drawings, %u cores, %d rounds (best / median wall time, median CPU time, "
        "peak memory):\n",
        Drawings, cores(), Rounds);
    for (const Runs& of : runs) {
        // The round's own speed-up: its run of --jobs 1 against its run of these jobs.
        std::vector<double> speedUps;
        for (std::size_t r = 0; r < of.seconds.size(); ++r)
            speedUps.push_back(one.seconds[r] / of.seconds[r]);
        std::printf(
            "  --jobs %-3u %7.3f s / %7.3f s, CPU %6.2f s (%.2f x --jobs 1), %6.1f MB; "
            "speed-up %5.2f (%.2f per core), median of the rounds %5.2f (%.2f per core)\n",
            of.jobs, of.best(), median(of.seconds), median(of.cpuSeconds),
            median(of.cpuSeconds) / median(one.cpuSeconds), of.peakBytes / 1e6,
            one.best() / of.best(), one.best() / of.best() / of.jobs, median(speedUps),
            median(speedUps) / of.jobs);
    }
    const Runs& all = runs.back();
    const double speedUp = one.best() / all.best();
    std::printf(
        "%d drawings, %u cores: --jobs %u is %.2f times as fast as --jobs 1 (%.2f per core; "
        "goal: at least 0.6 per core on 4 cores or more); the same text: %s\n",
        Drawings, cores(), all.jobs, speedUp, speedUp / all.jobs, sameText ? "yes" : "NO");
    return sameText ? 0 : 1;
}
