// pinmark-site-plan FILE.dxf: writes the project's sample drawing (examples/site-plan.dxf).

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "dxf/atomic_file.h"
#include "tools/site_plan.h"

int main(int argc, char** argv) {
    // The count is tested first, so argv[1] is read only when it exists.
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::cerr << "usage: pinmark-site-plan FILE.dxf\n"
                     "Writes the sample site plan as a DXF drawing.\n";
        // A count of 2 here means --help was asked for, which is a success; any other count is a
        // usage error.
        return argc == 2 ? 0 : 2;
    }
    try {
        dxf::saveAtomically(argv[1], tools::sitePlanDrawing());
    } catch (const std::exception& error) {
        std::cerr << "pinmark-site-plan: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
