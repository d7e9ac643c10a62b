#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/workbook_model.h"

namespace host {

// Where a workbook is saved for the user's spreadsheet program: "<name>-<yyyyMMdd-HHmmss>.xlsx"
// in `folder` ("Book1-20261225-203005.xlsx"), with "-2", "-3", ... before the extension where
// `taken` says that file is there already: no file of the user's is ever replaced.
std::filesystem::path spreadsheetFilePath(
    const std::filesystem::path& folder, const std::string& workbookName, const std::tm& when,
    const std::function<bool(const std::filesystem::path&)>& taken);

// What the user is told where no program opens the saved workbook.
std::string noSpreadsheetProgramText(const std::string& workbookName, const std::string& path);
// The same where what was saved is a copy, and the workbook itself stays as it was.
std::string noSpreadsheetProgramCopyText(const std::string& workbookName,
                                         const std::string& path);

// The system's local time now.
std::tm localNow();

// How a front-end without a window of the workbook host's own shows the workbooks an export
// showed: each is saved into a file of its own and opened in the user's spreadsheet program.
struct SpreadsheetHandOver {
    std::filesystem::path folder;
    // Opens the saved file; false where no program takes it.
    std::function<bool(const std::filesystem::path&)> open;
    // Tells the user what went wrong.
    std::function<void(const std::string& text)> tell;
    // The local time the file names carry; the system's when not set.
    std::function<std::tm()> now;
};

// While the running instance is visible, saves each of its workbooks with unsaved changes as
// spreadsheetFilePath gives and opens it; a workbook that cannot be saved is told of and
// stays unsaved (it is offered again as the program ends). Returns the files saved.
std::vector<std::filesystem::path> handOverShownWorkbooks(WorkbookApp& app,
                                                          const SpreadsheetHandOver& to);

}  // namespace host
