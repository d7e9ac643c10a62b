#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "numbers/number_format.h"
#include "tools/apply_plan.h"

namespace tools {

struct ApplyOptions {
    // Everything is decided and reported, and nothing is written.
    bool dryRun = false;
    // How the numbers of the workbook were listed.
    numbers::NumberFormat format = numbers::NumberFormat::point();
    // Told before each drawing that has changes to check: its place from 1, of how many.
    std::function<void(std::size_t, std::size_t, const std::string&)> progress;
};

// Applies the rows to the drawings they name: each drawing with changes is opened in a
// drawing host of its own, the rows whose drawing still holds the kept values are written,
// and the drawing is saved (atomically, the previous file kept as .bak) when anything was
// written and every write went through; otherwise it is left as it was. Returns one line per
// row of the sheet and per kept row no longer in it.
std::vector<ReportLine> applyRows(const WorkbookRows& rows, const ApplyOptions& options);

// Where the program writes: the report and the notes.
struct ApplyConsole {
    std::ostream& out;
    std::ostream& err;
    bool progress = false;
};

// The whole program: `pinmark-apply WORKBOOK.xlsx [--dry-run]`. Returns the exit status: 0
// when every row applied or was unchanged, 1 when any was a conflict or refused or the
// workbook could not be read, 2 for a usage error.
int runApply(std::span<const std::string> args, ApplyConsole console);

inline constexpr const char* ApplyUsageLine = "usage: pinmark-apply WORKBOOK.xlsx [--dry-run]";

std::string applyHelpText();

}  // namespace tools
