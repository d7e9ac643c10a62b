#include "excel/module_excel.h"

#include <string>

#include "automation/error.h"
#include "excel/excel_objects.h"

namespace excel {

namespace {

// Runs one call whose failure the export passes over.
template <class F>
void passOver(F&& call) {
    try {
        call();
    } catch (const automation::Error&) {
    }
}

void showFailure(const ExportWindow& window, const std::string& doing, const automation::Error& e) {
    window.messages.show(
        "The list could not be exported to Excel: " + doing + " failed.\n" + e.text(), "",
        controls::MessageButtons::Ok, controls::MessageIcon::Warning);
}

}  // namespace

bool IsExcelRunning(automation::Runtime& runtime) {
    try {
        Application::attach(runtime);
        return true;
    } catch (const automation::Error&) {
        return false;
    }
}

void ConnectExcel(ModuleExcel& module, automation::Runtime& runtime) {
    if (IsExcelRunning(runtime)) {
        // A running instance is taken as the user left it, shown or not.
        passOver([&] { module.ExcelApp = Application::attach(runtime).object(); });
    } else {
        try {
            module.ExcelApp = Application::start(runtime).object();
        } catch (const automation::Error&) {
            module.ExcelApp.reset();
            return;
        }
        Application app(module.ExcelApp);
        passOver([&] { app.setVisible(true); });
        passOver([&] { app.setWindowState(xlMaximized); });
    }
    if (!module.ExcelApp) return;

    Application app(module.ExcelApp);
    // When the count cannot be read a workbook is added, as for none open.
    bool noWorkbook = true;
    passOver([&] { noWorkbook = app.workbooks().count() < 1; });
    if (noWorkbook) {
        passOver([&] { module.ExcelWorkbook = app.workbooks().add().object(); });
        passOver([&] { Workbook(module.ExcelWorkbook).activate(); });
    } else {
        passOver([&] { module.ExcelWorkbook = app.activeWorkbook().object(); });
    }
    passOver([&] { module.ExcelSheet = Workbook(module.ExcelWorkbook).activeSheet().object(); });
}

std::string cutCellsMessage(int cells) {
    const bool one = cells == 1;
    return "The list was exported, but " + std::to_string(cells) +
           (one ? " cell was" : " cells were") +
           " longer than the 32,767 characters an Excel cell holds: " +
           (one ? "its text was" : "their texts were") + " cut to that length.";
}

ExportOutcome ExportListToExcel(ModuleExcel& module, controls::ListView& list,
                                const ExportWindow& window) {
    ExportOutcome outcome;
    // An empty list ends the export before Excel is needed, silently.
    controls::ListItems& rows = list.listItems();
    const int rowCount = rows.count();
    if (rowCount == 0) {
        module.release();
        return outcome;
    }
    if (!module.ExcelApp) {
        window.messages.show(kExcelMissingMessage, "", controls::MessageButtons::Ok,
                             controls::MessageIcon::Warning);
        module.release();
        return outcome;
    }

    // A cell takes the text, or as much of it as a cell holds.
    auto cellValue = [&outcome](const std::string& text) {
        if (automation::utf16Length(text) <= kMaxCellCharacters) return text;
        ++outcome.cutCells;
        return std::string(automation::utf16Prefix(text, kMaxCellCharacters));
    };

    Application app(module.ExcelApp);
    try {
        Workbook book = app.workbooks().add();
        module.ExcelWorkbook = book.object();
        book.activate();
        module.ExcelSheet = book.activeSheet().object();
    } catch (const automation::Error& e) {
        showFailure(window, "adding a new workbook", e);
        module.release();
        return outcome;
    }
    try {
        app.setVisible(true);
        app.setWindowState(xlMaximized);
    } catch (const automation::Error& e) {
        showFailure(window, "showing Excel", e);
        module.release();
        return outcome;
    }

    // From here on the workbook exists: a failing call is passed over and the next one made.
    Worksheet sheet(module.ExcelSheet);
    passOver([&] { sheet.cells().select(); });
    passOver([&] { app.selection().setNumberFormat("@"); });

    const int columnCount = list.columnHeaders().count();
    for (int k = 1; k <= rowCount; ++k) {
        controls::ListItem& item = rows.item(k);
        passOver([&] { sheet.cell(k + 1, 1).setValue(cellValue(item.text())); });
        for (int j = 2; j <= columnCount; ++j)
            passOver([&] { sheet.cell(k + 1, j).setValue(cellValue(item.subItem(j - 1))); });
        if (window.progress) window.progress(k, rowCount);
    }
    passOver([&] { sheet.setName(kSheetName); });
    for (int j = 1; j <= columnCount; ++j)
        passOver(
            [&] { sheet.cell(1, j).setValue(cellValue(list.columnHeaders().item(j).text())); });
    passOver([&] { sheet.range("A1").select(); });
    for (char column = 'A'; column <= 'L'; ++column) {
        std::string address = std::string(1, column) + ":" + column;
        passOver([&] { sheet.columns(address).entireColumn().autoFit(); });
    }
    passOver([&] { app.setVisible(true); });
    passOver([&] { app.setWindowState(xlMaximized); });
    if (window.focusMainWindow) window.focusMainWindow();
    module.release();
    if (outcome.cutCells > 0) {
        window.messages.show(cutCellsMessage(outcome.cutCells), "", controls::MessageButtons::Ok,
                             controls::MessageIcon::Warning);
    }
    return outcome;
}

}  // namespace excel
