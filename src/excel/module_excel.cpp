#include "excel/module_excel.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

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

// The rows go to the sheet a block at a time, each in one call, rather than a call per cell:
// over COM every call crosses into the spreadsheet's process.
constexpr int kBlockRows = 500;

// "A", "Z", "AA": a column's letters in a cell address.
std::string columnLetters(int column) {
    std::string letters;
    for (; column > 0; column = (column - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
    return letters;
}

// Writes `texts` (row by row, `columns` to a row) to the block whose top-left cell is at row
// `firstRow`, column 1, in one call; where the spreadsheet takes no block, cell by cell, each
// failing cell passed over.
void writeBlock(Worksheet& sheet, int firstRow, int columns,
                const std::vector<automation::Variant>& texts) {
    if (columns <= 0 || texts.empty()) return;
    const int rows = static_cast<int>(texts.size()) / columns;
    const std::string address = "A" + std::to_string(firstRow) + ":" + columnLetters(columns) +
                                std::to_string(firstRow + rows - 1);
    try {
        sheet.range(address).setValues(
            automation::Variant::table(automation::VarType::Variant, static_cast<std::size_t>(rows),
                                       static_cast<std::size_t>(columns), texts));
        return;
    } catch (const automation::Error&) {
    }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            passOver([&] {
                sheet.cell(firstRow + r, c + 1)
                    .setValue(texts[static_cast<std::size_t>(r * columns + c)].toText());
            });
}

// The kept rows on a hidden sheet after the list's; the list's sheet is the active one again
// afterwards. Each failing call is passed over, as the export's others are.
void writeKeptSheet(Application& app, Workbook& book, Worksheet& listSheet,
                    controls::ListView& list, const HandleLookup& lookup) {
    if (!keptColumnsOf(list, static_cast<bool>(lookup))) return;
    const auto rows = keptRows(list, lookup);
    std::optional<Worksheet> kept;
    passOver([&] { kept.emplace(book.worksheets().addAfter(listSheet)); });
    if (!kept) return;
    passOver([&] { kept->cells().select(); });
    passOver([&] { app.selection().setNumberFormat("@"); });
    passOver([&] { kept->setName(kKeptSheetName); });
    const int columns = static_cast<int>(KeptCaptions.size()) + 1;
    // Cut as the list's cells are; the list's message already tells of them.
    auto cut = [](std::string_view text) {
        return std::string(automation::utf16Prefix(text, kMaxCellCharacters));
    };
    std::vector<automation::Variant> texts;
    for (std::string_view caption : KeptCaptions)
        texts.emplace_back(std::string(caption));
    texts.emplace_back(std::string(kKeptIdCaption));
    writeBlock(*kept, 1, columns, texts);
    for (std::size_t first = 0; first < rows.size(); first += kBlockRows) {
        const std::size_t last = std::min(rows.size(), first + kBlockRows);
        texts.clear();
        for (std::size_t k = first; k < last; ++k) {
            for (const std::string& cell : rows[k].cells)
                texts.emplace_back(cut(cell));
            texts.emplace_back(cut(rows[k].id));
        }
        writeBlock(*kept, static_cast<int>(first) + 2, columns, texts);
    }
    passOver([&] { kept->range("A1").select(); });
    passOver([&] { listSheet.activate(); });
    passOver([&] { kept->setVisible(xlSheetHidden); });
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
    std::vector<automation::Variant> texts;
    for (int first = 1; first <= rowCount; first += kBlockRows) {
        const int last = std::min(rowCount, first + kBlockRows - 1);
        texts.clear();
        texts.reserve(static_cast<std::size_t>((last - first + 1) * columnCount));
        for (int k = first; k <= last; ++k) {
            controls::ListItem& item = rows.item(k);
            texts.emplace_back(cellValue(item.text()));
            for (int j = 2; j <= columnCount; ++j)
                texts.emplace_back(cellValue(item.subItem(j - 1)));
        }
        writeBlock(sheet, first + 1, columnCount, texts);
        if (window.progress)
            for (int k = first; k <= last; ++k)
                window.progress(k, rowCount);
    }
    passOver([&] { sheet.setName(kSheetName); });
    texts.clear();
    for (int j = 1; j <= columnCount; ++j)
        texts.emplace_back(cellValue(list.columnHeaders().item(j).text()));
    writeBlock(sheet, 1, columnCount, texts);
    passOver([&] { sheet.range("A1").select(); });
    for (char column = 'A'; column <= 'L'; ++column) {
        std::string address = std::string(1, column) + ":" + column;
        passOver([&] { sheet.columns(address).entireColumn().autoFit(); });
    }
    {
        Workbook book(module.ExcelWorkbook);
        writeKeptSheet(app, book, sheet, list, window.handleOf);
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
