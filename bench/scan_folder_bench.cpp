// pinmark-scan over a folder of 64 generated drawings of a mix of sizes (200 to 3,950
// annotation references among 2,000 to 39,500 lines each), one drawing after the other
// (--jobs 1) and on every core (--jobs <cores>), in one run. Prints the speed-up with the core
// count; the goal is at least 0.6 times the core count on a machine of 4 cores or more. Both
// runs must write the same text.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "large_drawing.h"
#include "scan_process.h"

namespace {

namespace fs = std::filesystem;

constexpr int Drawings = 64;

const fs::path& folder() {
    static const fs::path path = [] {
        const fs::path dir =
            fs::temp_directory_path() / ("pinmark_scan_folder_bench_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (int i = 0; i < Drawings; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "drawing%02d.dxf", i);
            writeLargeDrawing(dir / name, 200 + (i * 37 % 16) * 250, 2000 + (i * 53 % 16) * 2500);
        }
        return dir;
    }();
    return path;
}

unsigned cores() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

double oneJobSeconds = 0;
double allCoresSeconds = 0;

void scanFolder(benchmark::State& state, unsigned jobs, double& seconds) {
    const fs::path out = folder().string() + "." + std::to_string(jobs) + ".txt";
    std::size_t runs = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const ScanRun run =
            runScanProcess({"--jobs", std::to_string(jobs), folder().string()}, out.string());
        if (run.status != 0) state.SkipWithError("scan failed");
        ++runs;
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
              double(runs);
    state.counters["jobs"] = jobs;
}

void OneJob(benchmark::State& state) {
    scanFolder(state, 1, oneJobSeconds);
}

void AllCores(benchmark::State& state) {
    scanFolder(state, cores(), allCoresSeconds);
}

}  // namespace

BENCHMARK(OneJob)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AllCores)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    folder();  // the drawings are written once, outside the measured runs
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const std::string one = folder().string() + ".1.txt";
    const std::string all = folder().string() + "." + std::to_string(cores()) + ".txt";
    const bool same = readFile(one) == readFile(all);
    fs::remove_all(folder());
    fs::remove(one);
    fs::remove(all);
    if (oneJobSeconds > 0 && allCoresSeconds > 0) {
        const double speedUp = oneJobSeconds / allCoresSeconds;
        std::printf(
            "%d drawings, %u cores: --jobs %u is %.2f times as fast as --jobs 1 (%.2f per core; "
            "goal: at least 0.6 per core on 4 cores or more); the same text: %s\n",
            Drawings, cores(), cores(), speedUp, speedUp / cores(), same ? "yes" : "NO");
    }
    return same ? 0 : 1;
}
