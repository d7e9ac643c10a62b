#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

// A program run as its own process, its standard output written to `out`: exit status and
// peak resident memory in bytes. The peak is the child's own only when the caller's peak is
// smaller (the kernel carries the caller's over into the child it starts), so the benchmarks
// keep their own memory small and do their large work in children. The CPU time is the
// child's user and system time together, over all its threads.
struct ScanRun {
    int status = -1;
    double peakBytes = 0;
    double cpuSeconds = 0;
};

inline ScanRun runProcess(const std::string& program, const std::vector<std::string>& args,
                          const std::string& out = "/dev/null") {
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ScanRun run;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
            run.status = WEXITSTATUS(status);
            run.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
            run.cpuSeconds =
                static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// pinmark-scan run as its own process.
inline ScanRun runScanProcess(const std::vector<std::string>& args,
                              const std::string& out = "/dev/null") {
    return runProcess(PINMARK_SCAN_EXE, args, out);
}

// This benchmark program itself, run again as its own process with other arguments.
inline ScanRun runSelf(const std::vector<std::string>& args) {
    return runProcess("/proc/self/exe", args);
}

// The median of timings taken in rounds (0 for none).
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The seconds since `start`.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
