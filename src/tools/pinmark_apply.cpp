// pinmark-apply: writes the changes of an edited workbook back to the drawings it lists.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "tools/apply.h"
#include "tools/console.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    try {
        return tools::runApply(
            args, tools::ApplyConsole{std::cout, std::cerr, tools::stderrIsTerminal()});
    } catch (const std::exception& error) {
        std::cerr << "pinmark-apply: " << error.what() << '\n';
        return 1;
    }
}
