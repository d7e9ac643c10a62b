#include "tools/scan.h"

#include <exception>
#include <optional>
#include <ostream>
#include <utility>

#include "automation/error.h"
#include "controls/image_list.h"
#include "dxf/dxf_store.h"
#include "excel/excel_objects.h"
#include "excel/module_excel.h"
#include "host/workbook_host.h"
#include "tools/drawing_files.h"
#include "tools/scan_arguments.h"
#include "views/search.h"

namespace tools {

std::string escapeCell(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::vector<std::string> rowCells(const controls::ListItem& item, int columnCount) {
    std::vector<std::string> cells;
    cells.reserve(static_cast<std::size_t>(columnCount));
    cells.push_back(item.text());
    for (int c = 1; c < columnCount; ++c)
        cells.push_back(item.subItem(c));
    return cells;
}

namespace {

std::string errorText(const automation::Error& error) {
    return error.text().empty() ? std::string(error.what()) : error.text();
}

}  // namespace

DrawingScanner::DrawingScanner(automation::InProcessRuntime& runtime)
    : host_(host::DrawingHost::registerWith(runtime)) {
    host_->setDocumentStore(std::make_shared<dxf::DxfStore>());
    acad_.AcadApp = acad::Application(host_->start(false));
    // The tree is never shown, but it has its pictures as the main window's does.
    auto images = std::make_shared<controls::ImageList>();
    for (const char* picture : {"drawing", "layout", "block"})
        images->listImages().add(picture, picture);
    tree_.setImageList(std::move(images));
}

DrawingScanner::~DrawingScanner() = default;

bool DrawingScanner::scan(const std::filesystem::path& path, controls::ListView& results,
                          std::vector<std::string>& problems) {
    const std::string name = path.string();
    acad::Document drawing;
    try {
        drawing = acad_.AcadApp.documents().open(name);
    } catch (const automation::Error& error) {
        problems.push_back(name + ": " + errorText(error));
        return false;
    }

    bool read = true;
    try {
        // The opened drawing is the only one open and the one the search looks into.
        acad_.AcadDoc = drawing;
        views::SearchOutcome outcome = views::SearchBlocks(
            views_, acad_, views::SearchScope::ActiveDrawing, results, tree_, messages_);
        for (std::string& line : outcome.unreadable)
            problems.push_back(std::move(line));
        read = outcome.unreadable.empty();
    } catch (const std::exception& error) {
        problems.push_back(name + ": the search stopped (" + error.what() + ")");
        read = false;
    }
    messages_.clear();
    tree_.nodes().clear();

    try {
        drawing.close();
    } catch (const automation::Error& error) {
        problems.push_back(name + ": could not be closed (" + errorText(error) + ")");
        read = false;
    }
    acad_.AcadDoc.release();
    return read;
}

namespace {

void writeLine(std::ostream& out, const std::vector<std::string>& cells) {
    for (std::size_t c = 0; c < cells.size(); ++c) {
        if (c > 0) out << '\t';
        out << escapeCell(cells[c]);
    }
    out << '\n';
}

std::vector<std::string> captions() {
    std::vector<std::string> out;
    for (const views::ResultColumn& column : views::ResultColumns)
        out.emplace_back(column.caption);
    return out;
}

// Gathers the rows of every drawing into one list, shaped as the results list, for the
// export.
class CombinedList {
  public:
    CombinedList() {
        for (const views::ResultColumn& column : views::ResultColumns)
            list_.columnHeaders().add(std::string(column.caption), column.width);
    }

    void append(controls::ListView& results) {
        const int columns = static_cast<int>(views::ResultColumnCount);
        controls::ListItems& rows = results.listItems();
        for (int k = 1; k <= rows.count(); ++k) {
            controls::ListItem& from = rows.item(k);
            controls::ListItem& to = list_.listItems().add(from.text());
            for (int c = 1; c < columns; ++c)
                to.setSubItem(c, from.subItem(c));
        }
    }

    controls::ListView& list() { return list_; }

  private:
    controls::ListView list_;
};

// A list without rows is not exported; the workbook then holds the header row alone, as the
// text output does.
void writeHeaderOnly(excel::Application& app) {
    excel::Workbook book = app.workbooks().add();
    book.activate();
    excel::Worksheet sheet = book.activeSheet();
    sheet.cells().select();
    app.selection().setNumberFormat("@");
    sheet.setName(excel::kSheetName);
    int column = 1;
    for (const views::ResultColumn& header : views::ResultColumns)
        sheet.cell(1, column++).setValue(std::string(header.caption));
    sheet.range("A1").select();
}

// Rows of a worksheet, the header row included.
constexpr int SheetRows = 1048576;

// Exports the list into the workbook host and saves the new workbook. Returns false, having
// said why on `err`, when the workbook could not be made or written.
bool writeWorkbook(automation::InProcessRuntime& runtime, controls::ListView& list,
                   const std::string& path, ScanConsole& console) {
    host::WorkbookHost::registerWith(runtime);
    controls::ScriptedMessageBoxes messages;
    const int rows = list.listItems().count();
    int cutCells = 0;
    try {
        excel::ModuleExcel module;
        excel::ConnectExcel(module, runtime);
        excel::Application app(module.ExcelApp);
        if (!module.ExcelApp) throw automation::Error(0, "", excel::kExcelMissingMessage);
        const std::int32_t before = app.workbooks().count();

        if (rows == 0) {
            module.release();
            writeHeaderOnly(app);
        } else {
            excel::ExportWindow window{messages, {}, {}};
            if (console.progress) {
                window.progress = [&console](int done, int total) {
                    if (done % 10000 == 0 || done == total)
                        console.err << "exporting row " << done << " of " << total << '\n';
                };
            }
            cutCells = excel::ExportListToExcel(module, list, window).cutCells;
            // The one message of cut cells is said below, after the save.
            if (messages.shown().size() > (cutCells > 0 ? 1u : 0u))
                throw automation::Error(0, "", messages.shown().front().text);
        }
        if (app.workbooks().count() != before + 1)
            throw automation::Error(0, "", "the export made no new workbook");

        excel::Workbook book = app.activeWorkbook();
        book.saveAs(path);
        // The export cuts texts and passes over the rows a sheet cannot take; the user must
        // hear of them.
        bool complete = true;
        if (cutCells > 0) {
            console.err << "pinmark-scan: " << path << ": " << cutCells
                        << (cutCells == 1 ? " cell was" : " cells were")
                        << " longer than the 32,767 characters a cell holds and cut to that "
                           "length\n";
            complete = false;
        }
        if (rows > SheetRows - 1) {
            console.err << "pinmark-scan: " << path << ": the list has " << rows
                        << " rows, more than a sheet holds; the workbook has the first "
                        << SheetRows - 1 << "\n";
            complete = false;
        }
        if (!complete) return false;
    } catch (const automation::Error& error) {
        console.err << "pinmark-scan: " << path << ": the workbook could not be written ("
                    << errorText(error) << ")\n";
        return false;
    }
    return true;
}

}  // namespace

int runScan(std::span<const std::string> args, ScanConsole console) {
    ParsedArguments parsed = parseScanArguments(args);
    if (!parsed.usageError.empty()) {
        console.err << "pinmark-scan: " << parsed.usageError << '\n'
                    << ScanUsageLine << "\nTry 'pinmark-scan --help' for more.\n";
        return 2;
    }
    const ScanArguments& arguments = parsed.arguments;
    if (arguments.help) {
        console.out << scanHelpText();
        return 0;
    }
#ifndef PINMARK_HAVE_XLSX
    if (arguments.xlsx) {
        console.err << "pinmark-scan: this build cannot write workbooks (--xlsx); "
                       "use the text output instead\n";
        return 2;
    }
#endif

    bool failed = false;
    DrawingFiles files = findDrawings(arguments.paths);
    for (const std::string& problem : files.problems) {
        console.err << "pinmark-scan: " << problem << '\n';
        failed = true;
    }

    automation::InProcessRuntime runtime;
    DrawingScanner scanner(runtime);
    std::optional<CombinedList> combined;
    if (arguments.xlsx)
        combined.emplace();
    else
        writeLine(console.out, captions());

    controls::ListView results;
    const std::size_t total = files.drawings.size();
    for (std::size_t k = 0; k < total; ++k) {
        const std::filesystem::path& path = files.drawings[k];
        if (console.progress)
            console.err << "drawing " << k + 1 << " of " << total << ": " << path.string() << '\n';
        std::vector<std::string> problems;
        if (!scanner.scan(path, results, problems)) failed = true;
        for (const std::string& problem : problems)
            console.err << "pinmark-scan: " << problem << '\n';

        if (combined) {
            combined->append(results);
        } else {
            const int columns = static_cast<int>(views::ResultColumnCount);
            controls::ListItems& rows = results.listItems();
            for (int r = 1; r <= rows.count(); ++r)
                writeLine(console.out, rowCells(rows.item(r), columns));
        }
        results.listItems().clear();
    }

    if (combined && !writeWorkbook(runtime, combined->list(), *arguments.xlsx, console))
        failed = true;
    console.out.flush();
    if (!console.out) {
        console.err << "pinmark-scan: the list could not be written to standard output\n";
        failed = true;
    }
    return failed ? 1 : 0;
}

}  // namespace tools
