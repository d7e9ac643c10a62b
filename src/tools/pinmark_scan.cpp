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

#include "tools/scan.h"

namespace {

bool stderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    try {
        return tools::runScan(args, tools::ScanConsole{std::cout, std::cerr, stderrIsTerminal(), true});
    } catch (const std::exception& error) {
        std::cerr << "pinmark-scan: " << error.what() << '\n';
        return 1;
    }
}
