// pinmark-scan: lists the annotation blocks of DXF drawings without a CAD program.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "tools/console.h"
#include "tools/scan.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    try {
        return tools::runScan(
            args, tools::ScanConsole{std::cout, std::cerr, tools::stderrIsTerminal(), true});
    } catch (const std::exception& error) {
        std::cerr << "pinmark-scan: " << error.what() << '\n';
        return 1;
    }
}
