#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tools {

// What the command line of pinmark-scan asks for.
struct ScanArguments {
    bool help = false;
    // The workbook to write instead of text on standard output.
    std::optional<std::string> xlsx;
    // Drawing files and folders, in the order given.
    std::vector<std::string> paths;
};

// The command line read, or why it cannot be.
struct ParsedArguments {
    ScanArguments arguments;
    std::string usageError;  // empty when the command line is good
};

// Reads the arguments after the program name: --help (-h), --xlsx OUT.xlsx (or
// --xlsx=OUT.xlsx), "--" to end the options, and the paths. A workbook name that does not end
// in ".xlsx" is refused, so that a drawing named by mistake is never written over.
ParsedArguments parseScanArguments(std::span<const std::string> args);

// The text of --help.
std::string scanHelpText();

// The one-line reminder after a usage error.
inline constexpr const char* ScanUsageLine = "usage: pinmark-scan [--xlsx OUT.xlsx] PATH...";

}  // namespace tools
