#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "acad/module_autocad.h"
#include "automation/runtime.h"
#include "controls/list_view.h"
#include "controls/message_box.h"
#include "controls/tree_view.h"
#include "host/drawing_host.h"
#include "views/module_views.h"

namespace tools {

// A cell made safe for one field of a tab-separated line: backslash, tab, line feed and
// carriage return become \\, \t, \n and \r; everything else stays as it is.
std::string escapeCell(std::string_view text);

// The cells of one row of a results list: the item text, then its sub-items.
std::vector<std::string> rowCells(const controls::ListItem& item, int columnCount);

// Opens drawings one at a time in the built-in drawing host, lists their annotation blocks
// with the main window's search, and closes each before the next.
class DrawingScanner {
  public:
    // Registers a drawing host (with DXF files as its drawings) with `runtime` and starts it
    // with no drawing open.
    explicit DrawingScanner(automation::InProcessRuntime& runtime);
    ~DrawingScanner();

    // Lists the drawing's references in `results` (the search's list, its columns and rows
    // replaced) and closes the drawing again. Returns false when the drawing could not be
    // opened or not read to the end; `problems` then says why, one line each. What was found
    // before a failure stays in `results`.
    bool scan(const std::filesystem::path& path, controls::ListView& results,
              std::vector<std::string>& problems);

  private:
    std::shared_ptr<host::DrawingHost> host_;
    acad::ModuleAutoCAD acad_;
    views::ModuleVIEWS views_;
    controls::TreeView tree_;
    controls::ScriptedMessageBoxes messages_;
};

// Where the scan writes: the text or the notes on standard error, and whether standard error
// is a terminal (progress is shown only then).
struct ScanConsole {
    std::ostream& out;
    std::ostream& err;
    bool progress = false;
};

// The whole program: reads the arguments after the program name, scans, writes the text or
// the workbook. Returns the exit status: 0 when all went well, 1 when any drawing could not
// be read or the workbook not written, 2 for a usage error.
int runScan(std::span<const std::string> args, ScanConsole console);

}  // namespace tools
