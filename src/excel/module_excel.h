#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "automation/object.h"
#include "automation/runtime.h"
#include "controls/list_view.h"
#include "controls/message_box.h"
#include "excel/kept_values.h"

namespace excel {

// The spreadsheet references of one export; empty between exports.
struct ModuleExcel {
    automation::ObjectRef ExcelApp;
    automation::ObjectRef ExcelWorkbook;
    automation::ObjectRef ExcelSheet;

    void release() {
        ExcelSheet.reset();
        ExcelWorkbook.reset();
        ExcelApp.reset();
    }
};

inline constexpr const char* kExcelMissingMessage =
    "Excel was not installed or ActiveX property is not available";
inline constexpr const char* kSheetName = "ACAD BLOCKS";

// What the export needs from the main window besides the list.
struct ExportWindow {
    controls::MessageBoxes& messages;
    // Gives the keyboard focus back to the main window.
    std::function<void()> focusMainWindow;
    // Told after each row written: rows done, rows in all.
    std::function<void(int done, int total)> progress;
    // The handle of a row, for a list without a Handle column (see keptRows).
    HandleLookup handleOf = {};
};

// True when a running spreadsheet application can be attached.
bool IsExcelRunning(automation::Runtime& runtime);

// Attaches to the running application or starts one (shown, maximised), and takes its
// workbook and sheet, adding a workbook when none is open. Every failure is passed over;
// `ExcelApp` stays empty when the application can be neither attached nor started.
void ConnectExcel(ModuleExcel& module, automation::Runtime& runtime);

// Characters a spreadsheet cell holds (UTF-16 code units, as Excel counts them).
inline constexpr std::size_t kMaxCellCharacters = 32767;

// What an export wrote.
struct ExportOutcome {
    int cutCells = 0;  // texts longer than a cell holds, written cut to kMaxCellCharacters
};

// Writes the list, headers and all rows in their present order, as text into a new workbook's
// sheet "ACAD BLOCKS", leaves the application shown, and releases the references. An empty
// list ends it at once, silently; without an application it says so; when the new workbook cannot
// be made it says why; once the workbook is there, failing calls are passed over. A text longer
// than a cell holds is cut to what it holds, and one message at the end says how many were.
// A list with a Handle column, or a window that looks handles up, also gets the kept rows
// (kept_values.h) on a hidden sheet after the list's, which stays the active one.
ExportOutcome ExportListToExcel(ModuleExcel& module, controls::ListView& list,
                                const ExportWindow& window);

// The message of an export that cut `cells` texts.
std::string cutCellsMessage(int cells);

}  // namespace excel
