// pinmark-scan: lists the annotation blocks of DXF drawings without a CAD program.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif
#if defined(__linux__) && defined(__GLIBC__)
#include <cstdlib>
#include <fstream>
#endif

#include "tools/scan.h"

namespace {

bool stderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

#if defined(__linux__) && defined(__GLIBC__)
// A large drawing fills a few times its size with fresh memory, and taking it page by page
// costs a good part of the scan. Where the system gives huge pages to programs that ask for
// them, the allocator is told to ask; it reads that only when the program starts, so the
// program starts once more with the setting. Nothing changes when that start fails, when the
// setting was given (glibc.malloc.hugetlb=0 keeps it off), or when a tool preloaded into the
// program (a memory checker, a profiler) would not follow it into the new start.
void startAgainWithHugePages(char** argv) {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    const std::string before = tunables ? tunables : "";
    if (before.find("glibc.malloc.hugetlb") != std::string::npos) return;
    if (std::getenv("LD_PRELOAD")) return;
    std::string mode;
    std::getline(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"), mode);
    if (mode.find("[madvise]") == std::string::npos) return;
    const std::string after = (before.empty() ? "" : before + ":") + "glibc.malloc.hugetlb=1";
    if (setenv("GLIBC_TUNABLES", after.c_str(), 1) != 0) return;
    execv("/proc/self/exe", argv);
    if (tunables)
        setenv("GLIBC_TUNABLES", before.c_str(), 1);
    else
        unsetenv("GLIBC_TUNABLES");
}
#endif

}  // namespace

int main(int argc, char** argv) {
#if defined(__linux__) && defined(__GLIBC__)
    if (argc > 0) startAgainWithHugePages(argv);
#endif
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    try {
        return tools::runScan(args, tools::ScanConsole{std::cout, std::cerr, stderrIsTerminal()});
    } catch (const std::exception& error) {
        std::cerr << "pinmark-scan: " << error.what() << '\n';
        return 1;
    }
}
