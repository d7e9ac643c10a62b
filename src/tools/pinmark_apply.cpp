// pinmark-apply: writes the changes of an edited workbook back to the drawings it lists.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "tools/apply.h"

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
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    try {
        return tools::runApply(args, tools::ApplyConsole{std::cout, std::cerr, stderrIsTerminal()});
    } catch (const std::exception& error) {
        std::cerr << "pinmark-apply: " << error.what() << '\n';
        return 1;
    }
}
