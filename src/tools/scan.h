#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "views/drift_check.h"

namespace tools {

// A cell made safe for one field of a tab-separated line: backslash, tab, line feed and
// carriage return become \\, \t, \n and \r; everything else stays as it is.
std::string escapeCell(std::string_view text);

// The caption of the column that --handles adds.
inline constexpr std::string_view HandleCaption = "Handle";

// What a scan lists for each reference beside the results list's cells, and in which form.
struct ScanOptions {
    bool handles = false;  // the reference's DXF handle as a last cell
    bool asText = false;   // the rows as lines of the text output instead of cells
    // The last drawing of a scan is left open, with its host, for the rest of the
    // process: a program that ends right after the scan lets the system take that memory back
    // in one go instead of freeing it piece by piece. The memory stays reachable.
    bool leaveLastOpen = false;
    // A core is free for the drawing's read besides the scan's own thread: a drawing that is
    // not small is read on two threads. scanInOrder sets it for each drawing.
    bool spareCore = false;
    // The drift check instead of the list: each finding a line of the text (see
    // appendFindingLine).
    bool check = false;
    // The drawing is opened with every entity (dxf::DxfStore::readOnly) rather than with
    // those alone that the search and the check read (dxf::DxfStore::forListing): the same
    // rows and findings, in more time and memory.
    bool everyEntity = false;
};

// One drawing's part of the list: its rows, each with the cells the results list shows (and
// the reference's DXF handle last when asked for) or, as text, the lines that the text output
// holds for them; and what could not be read, one line each. What was found before a failure
// stays in the rows.
struct DrawingRows {
    std::vector<std::vector<std::string>> rows;
    std::string text;
    std::vector<std::string> problems;
    bool read = true;          // false when the drawing could not be opened or not read to the end
    std::size_t findings = 0;  // the drift check's findings, one line of the text each
};

// Appends the line of the text output that holds the cells, and `last` after them when given:
// escaped, tab-separated.
void appendLine(std::string& text, std::span<const std::string> cells,
                const std::string* last = nullptr);

// Appends a drift finding's line: drawing, layout, handle, block name and what differs,
// escaped and tab-separated as the list's lines are.
void appendFindingLine(std::string& text, const views::DriftFinding& finding);

// Opens the drawing in a drawing host of its own, lists its annotation blocks with the main
// window's search, and closes it again. `number` (0, 1, ...) is the drawing's place in the
// scan: the host hands out object IDs in a range of the drawing's own, so that IDs do not
// repeat across the drawings of a scan and do not depend on which drawings were scanned
// at the same time.
// With `leaveOpen`, the drawing and its host are not freed (see ScanOptions::leaveLastOpen).
DrawingRows scanDrawing(const std::filesystem::path& path, std::size_t number,
                        const ScanOptions& options, bool leaveOpen = false);

// Scans the drawings, `jobs` at a time on as many threads (on the calling thread alone when
// `jobs` is 1), and hands each drawing's rows to `take` in the drawings' order on the calling
// thread; `starting` is called, also in order, before the scan waits for a drawing. At most
// `jobs` drawings are open at once, and at most 4 x `jobs` drawings are open or finished and
// waiting for their turn.
void scanInOrder(const std::vector<std::filesystem::path>& drawings, unsigned jobs,
                 const ScanOptions& options, const std::function<void(std::size_t)>& starting,
                 const std::function<void(std::size_t, DrawingRows&)>& take);

// Where the scan writes: the text or the notes on standard error, and whether standard error
// is a terminal (progress is shown only then).
struct ScanConsole {
    std::ostream& out;
    std::ostream& err;
    bool progress = false;
    // The process ends once the scan is done (see ScanOptions::leaveLastOpen).
    bool processEnds = false;
};

// The whole program: reads the arguments after the program name, scans, writes the text or
// the workbook, or checks the drawings for drift. Returns the exit status: 0 when all went
// well, 1 when any drawing could not be read, the workbook not written or (--check) a mark
// drifted, 2 for a usage error.
int runScan(std::span<const std::string> args, ScanConsole console);

}  // namespace tools
