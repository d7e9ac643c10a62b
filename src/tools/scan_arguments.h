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
    // How many drawings are scanned at once; unset: as many as the machine has cores.
    std::optional<unsigned> jobs;
    // A last column "Handle" with each reference's DXF handle.
    bool handles = false;
    // The drift check instead of the list: one line per finding.
    bool check = false;
    // Drawing files and folders, in the order given.
    std::vector<std::string> paths;
};

// The command line read, or why it cannot be.
struct ParsedArguments {
    ScanArguments arguments;
    std::string usageError;  // empty when the command line is good
};

// Reads the arguments after the program name: --help (-h), --xlsx OUT.xlsx (or
// --xlsx=OUT.xlsx), --jobs N (or --jobs=N, N from 1 to MaxJobs), --handles, --check (not with
// --xlsx), "--" to end the options, and the paths. A workbook name that does not end
// in ".xlsx" is refused, so that a drawing named by mistake is never written over.
ParsedArguments parseScanArguments(std::span<const std::string> args);

inline constexpr unsigned MaxJobs = 1024;

// The number of drawings scanned at once when --jobs is not given: the machine's cores, or
// as many as the process may run on where it is held to fewer.
unsigned defaultJobs();

// The text of --help.
std::string scanHelpText();

// The one-line reminder after a usage error.
inline constexpr const char* ScanUsageLine =
    "usage: pinmark-scan [--xlsx OUT.xlsx | --check] [--jobs N] [--handles] PATH...";

}  // namespace tools
