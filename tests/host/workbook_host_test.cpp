#include "host/workbook_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "automation/error.h"
#include "automation/runtime.h"
#include "host/file_names.h"
#include "host/shown_workbooks.h"
#include "host/workbook_model.h"
#ifdef PINMARK_HAVE_XLSX
#include "host/workbook_readback.h"
#endif

namespace {

using automation::ObjectRef;
using automation::Variant;
using host::WorkbookHost;

class WorkbookHostTest : public testing::Test {
  protected:
    automation::InProcessRuntime runtime;
    std::shared_ptr<WorkbookHost> host = WorkbookHost::registerWith(runtime);

    // A started instance with one workbook, its active sheet, as the export works on it.
    ObjectRef freshSheet() {
        ObjectRef app = runtime.create("Excel.Application");
        ObjectRef book = app->get("Workbooks").toObject()->call("Add").toObject();
        book->call("Activate");
        return book->get("ActiveSheet").toObject();
    }
    ObjectRef app() { return runtime.getActive("Excel.Application"); }
    host::Worksheet& modelSheet() { return *host->application()->activeWorkbook()->activeSheet(); }
};

TEST_F(WorkbookHostTest, NotRunningRunningAndNotInstalled) {
    try {
        runtime.getActive("Excel.Application");
        FAIL() << "attached to an instance that does not run";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.number(), automation::errors::CannotCreateObject);
    }

    host->startRunning(2);
    ObjectRef running = runtime.getActive("excel.application");
    EXPECT_EQ(running->get("Workbooks").toObject()->get("Count").toInt32(), 2);
    EXPECT_TRUE(running->get("Visible").toBool());

    // A started instance is hidden and has no workbook; it is the one attached from then on.
    ObjectRef started = runtime.create("Excel.Application");
    EXPECT_FALSE(started->get("Visible").toBool());
    EXPECT_EQ(started->get("Workbooks").toObject()->get("Count").toInt32(), 0);
    EXPECT_TRUE(started->get("ActiveWorkbook").getIf<ObjectRef>() &&
                !*started->get("ActiveWorkbook").getIf<ObjectRef>());
    EXPECT_TRUE(automation::sameObject(runtime.getActive("Excel.Application"), started));

    started->call("Quit");
    EXPECT_EQ(host->application(), nullptr);
    EXPECT_THROW(started->get("Visible"), automation::Error);

    host->setInstalled(false);
    EXPECT_THROW(runtime.create("Excel.Application"), automation::Error);
    EXPECT_EQ(host->application(), nullptr);
}

TEST_F(WorkbookHostTest, WindowStateTakesOnlyTheApplicationsConstants) {
    ObjectRef app = runtime.create("Excel.Application");
    app->put("WindowState", std::int32_t{host::kWindowMaximized});
    EXPECT_EQ(app->get("WindowState").toInt32(), -4137);
    for (std::int32_t bad : {3, 0, 1}) {
        EXPECT_THROW(app->put("WindowState", bad), automation::Error) << bad;
        EXPECT_EQ(app->get("WindowState").toInt32(), -4137);
    }
}

TEST_F(WorkbookHostTest, TellsTheObserverEachTimeItIsShown) {
    int shown = 0;
    host->setShownObserver([&](host::WorkbookApp&) { ++shown; });
    ObjectRef app = runtime.create("Excel.Application");
    app->put("Visible", true);
    app->put("Visible", true);  // already visible
    app->put("Visible", false);
    app->put("Visible", true);
    EXPECT_EQ(shown, 2);
}

TEST_F(WorkbookHostTest, WorkbooksAddActivateAndClose) {
    host->startRunning(1);
    ObjectRef app = runtime.getActive("Excel.Application");
    ObjectRef books = app->get("Workbooks").toObject();
    ObjectRef first = app->get("ActiveWorkbook").toObject();
    ObjectRef added = books->call("Add").toObject();
    EXPECT_EQ(books->get("Count").toInt32(), 2);
    EXPECT_TRUE(automation::sameObject(app->get("ActiveWorkbook").toObject(), added));
    EXPECT_EQ(added->get("Sheets").toObject()->get("Count").toInt32(), 1);
    EXPECT_EQ(added->get("ActiveSheet").toObject()->get("Name").toText(), "Sheet1");
    EXPECT_NE(added->get("Name").toText(), first->get("Name").toText());

    first->call("Activate");
    EXPECT_TRUE(automation::sameObject(app->get("ActiveWorkbook").toObject(), first));

    added->call("Close");
    EXPECT_EQ(books->get("Count").toInt32(), 1);
    EXPECT_THROW(added->get("ActiveSheet"), automation::Error);
}

// A range's default member is its value, or given an index the cell it names; collections'
// is Item, which Workbooks(1) reaches through the property.
TEST_F(WorkbookHostTest, DefaultMembersAreAValueAndTheItem) {
    const automation::Member byDefault(automation::DefaultMember);
    ObjectRef sheet = freshSheet();
    sheet->put("Cells", {2, 1}, 12.5);
    ObjectRef cell = sheet->get("Cells", {2, 1}).toObject();
    EXPECT_EQ(cell->get(byDefault), Variant(12.5));
    cell->put(byDefault, "Pos_01");
    EXPECT_EQ(cell->get("Value"), Variant("Pos_01"));
    ObjectRef all = sheet->get("Cells").toObject();
    EXPECT_EQ(all->get(byDefault, {2, 1}).toObject()->get("Value"), Variant("Pos_01"));
    all->put(byDefault, {3, 2}, 7.0);
    EXPECT_EQ(modelSheet().cell(3, 2)->number, 7.0);

    ObjectRef book = app()->get("ActiveWorkbook").toObject();
    EXPECT_TRUE(automation::sameObject(app()->call("Workbooks", {1}).toObject(), book));
    EXPECT_TRUE(automation::sameObject(
        app()->get("Workbooks").toObject()->get(byDefault, {book->get("Name")}).toObject(), book));
    EXPECT_EQ(book->get("Worksheets").toObject()->get(byDefault, {1}).toObject()->get("Name"),
              Variant("Sheet1"));
    EXPECT_THROW(app()->get("Workbooks", {2}), automation::Error);
    EXPECT_THROW(book->get(byDefault), automation::Error);
}

TEST_F(WorkbookHostTest, TextStaysTextOnlyInTextFormattedCells) {
    ObjectRef sheet = freshSheet();
    auto write = [&](std::int32_t row, std::int32_t col, const char* text) {
        sheet->get("Cells", {row, col}).toObject()->put("Value", text);
    };
    write(1, 1, "12.50");
    write(1, 2, "Pos_01");

    // Formatting the selection of all cells as text keeps numbers-as-text from then on.
    sheet->get("Cells").toObject()->call("Select");
    app()->get("Selection").toObject()->put("NumberFormat", "@");
    write(2, 1, "12.50");
    write(2, 2, "0012");
    write(3, 3, "");

    host::Worksheet& model = modelSheet();
    EXPECT_EQ(model.cell(1, 1)->kind, host::Cell::Kind::Number);
    EXPECT_EQ(model.cell(1, 1)->number, 12.5);
    EXPECT_EQ(model.cell(1, 2)->text, "Pos_01");
    EXPECT_EQ(model.cell(2, 1)->kind, host::Cell::Kind::Text);
    EXPECT_EQ(model.cell(2, 1)->text, "12.50");
    EXPECT_EQ(model.cell(2, 2)->text, "0012");
    EXPECT_EQ(model.cell(3, 3), nullptr);
    EXPECT_EQ(sheet->get("Cells", {2, 1}).toObject()->get("Value"), Variant("12.50"));

    EXPECT_THROW(sheet->get("Cells", {0, 1}), automation::Error);
    EXPECT_THROW(sheet->get("Cells", {1, host::kMaxColumns + 1}), automation::Error);
}

TEST_F(WorkbookHostTest, SheetNamesFollowTheApplicationsRules) {
    ObjectRef sheet = freshSheet();
    sheet->put("Name", "ACAD BLOCKS");
    EXPECT_EQ(sheet->get("Name").toText(), "ACAD BLOCKS");
    for (const char* bad : {"", "a/b", "a:b", "what?", "[x]", "12345678901234567890123456789012"}) {
        EXPECT_THROW(sheet->put("Name", bad), automation::Error) << bad;
        EXPECT_EQ(sheet->get("Name").toText(), "ACAD BLOCKS");
    }
}

TEST_F(WorkbookHostTest, RangeSelectAndColumnAutoFit) {
    ObjectRef sheet = freshSheet();
    sheet->get("Cells", {1, 2}).toObject()->put("Value", "a rather long caption");
    sheet->get("Cells", {2, 2}).toObject()->put("Value", "short");
    sheet->get("Range", {"B2"}).toObject()->call("Select");
    EXPECT_EQ(modelSheet().selection(), host::Region::cell(2, 2));
    sheet->get("Range", {"A1"}).toObject()->call("Select");
    EXPECT_EQ(modelSheet().selection(), host::Region::cell(1, 1));

    for (const char* column : {"A:A", "B:B"})
        sheet->get("Columns", {column}).toObject()->get("EntireColumn").toObject()->call("AutoFit");
    EXPECT_EQ(modelSheet().columnWidth(1), host::kDefaultColumnWidth);  // empty column
    EXPECT_GT(modelSheet().columnWidth(2), 21.0);

    // Only whole columns are fitted; a bad address fails.
    EXPECT_THROW(sheet->get("Range", {"B2"}).toObject()->call("AutoFit"), automation::Error);
    for (const char* bad : {"", "A", "1A", "A0", "ZZZZ1", "A1:B"})
        EXPECT_THROW(sheet->get("Range", {bad}), automation::Error) << bad;
}

TEST_F(WorkbookHostTest, SelectFailsOnASheetThatIsNotInFront) {
    ObjectRef sheet = freshSheet();
    ObjectRef app = runtime.getActive("Excel.Application");
    app->get("Workbooks").toObject()->call("Add");
    EXPECT_THROW(sheet->get("Range", {"A1"}).toObject()->call("Select"), automation::Error);
}

// A block of cells is read as a table counted from 1, rows by columns, and written from one
// as the spreadsheet writes it: a single row or column repeats, cells beyond the array show
// #N/A, and what lies beyond the block is left out.
TEST_F(WorkbookHostTest, ABlockOfCellsIsReadAndWrittenAsATable) {
    ObjectRef sheet = freshSheet();
    auto range = [&](const char* address) { return sheet->get("Range", {address}).toObject(); };
    auto shown = [&](const char* address) {
        const host::Region r = host::parseAddress(address, "test");
        std::string out;
        for (std::int32_t row = r.firstRow; row <= r.lastRow; ++row) {
            for (std::int32_t c = r.firstColumn; c <= r.lastColumn; ++c)
                out += (c > r.firstColumn ? "," : "") + modelSheet().text(row, c);
            out += row < r.lastRow ? "|" : "";
        }
        return out;
    };
    const Variant block = Variant::table(automation::VarType::Variant, 2, 3,
                                         {"Pos_01", 12.5, true, std::int32_t(7), Variant(), "x"});
    range("B2:D3")->put("Value", block);
    EXPECT_EQ(shown("B2:D3"), "Pos_01,12.5,TRUE|7,,x");
    // Read back: the same table, 1-based, texts that read as numbers now numbers.
    EXPECT_EQ(range("B2:D3")->get("Value"),
              Variant::table(automation::VarType::Variant, 2, 3,
                             {"Pos_01", 12.5, true, 7.0, Variant(), "x"}));
    EXPECT_EQ(range("B2")->get("Value"), Variant("Pos_01"));  // one cell: its value alone

    struct Case {
        const char* address;
        Variant value;
        const char* shown;
    };
    const Case cases[] = {
        {"A1:C2", Variant(5.0), "5,5,5|5,5,5"},
        {"A1:C2", Variant::table(automation::VarType::Variant, 1, 3, {1, 2, 3}), "1,2,3|1,2,3"},
        {"A1:C2", Variant::table(automation::VarType::Variant, 2, 1, {1, 2}), "1,1,1|2,2,2"},
        {"A1:C2", Variant::array(automation::VarType::Variant, {1, 2}), "1,2,#N/A|1,2,#N/A"},
        {"A1:A3", Variant::array(automation::VarType::Variant, {1, 2, 3}), "1|1|1"},
        {"A1:C3", Variant::table(automation::VarType::Variant, 2, 2, {1, 2, 3, 4}),
         "1,2,#N/A|3,4,#N/A|#N/A,#N/A,#N/A"},
        {"A1:B1", Variant::table(automation::VarType::Variant, 2, 3, {1, 2, 3, 4, 5, 6}), "1,2"},
        {"A1:B1", Variant::array(automation::VarType::Double, {}), "#N/A,#N/A"},
    };
    for (const Case& c : cases) {
        range("A1:C3")->put("Value", Variant());
        range(c.address)->put("Value", c.value);
        EXPECT_EQ(shown(c.address), c.shown) << c.address << " " << c.value.toArray().items.size();
        // Nothing beyond the block.
        EXPECT_EQ(shown("A4:D4"), ",,,");
    }
    EXPECT_EQ(range("A1")->get("Value"), Variant(automation::ErrorValue{host::kErrorNotAvailable}));
    EXPECT_EQ(range("A1")->get("Text"), Variant("#N/A"));

    // A value no cell takes leaves the whole block as it was.
    range("A1:B1")->put("Value", Variant::array(automation::VarType::Variant, {"kept", "too"}));
    EXPECT_THROW(range("A1:B1")->put("Value", Variant::array(automation::VarType::Variant,
                                                             {"lost?", Variant(ObjectRef(sheet))})),
                 automation::Error);
    EXPECT_EQ(shown("A1:B1"), "kept,too");
}

// The used range runs from the first to the last cell that holds something; Address, Rows,
// Columns and Count describe it, and any range, as the spreadsheet does.
TEST_F(WorkbookHostTest, UsedRangeAndTheAddressesAndCountsOfRanges) {
    ObjectRef sheet = freshSheet();
    auto used = [&] { return sheet->get("UsedRange").toObject(); };
    auto count = [](const ObjectRef& range, const char* what) {
        return range->get(what).toObject()->get("Count").toInt32();
    };
    EXPECT_EQ(used()->get("Address").toText(), "$A$1");
    EXPECT_TRUE(used()->get("Value").isEmpty());

    sheet->put("Cells", {5, 4}, "last");
    sheet->put("Cells", {2, 2}, 1.5);
    ObjectRef u = used();
    EXPECT_EQ(u->get("Address").toText(), "$B$2:$D$5");
    EXPECT_EQ(count(u, "Rows"), 4);
    EXPECT_EQ(count(u, "Columns"), 3);
    EXPECT_EQ(u->get("Count").toInt32(), 12);
    const Variant values = u->get("Value");
    ASSERT_TRUE(values.isArray());
    EXPECT_EQ(values.toArray().rows, 4u);
    EXPECT_EQ(values.toArray().at(0, 0), Variant(1.5));
    EXPECT_EQ(values.toArray().at(3, 2), Variant("last"));
    // A cell emptied again keeps no place in it.
    sheet->put("Cells", {5, 4}, Variant());
    EXPECT_EQ(used()->get("Address").toText(), "$B$2");

    struct Case {
        const char* address;
        const char* shown;
        std::int32_t rows, columns;
    };
    const Case cases[] = {
        {"c3", "$C$3", 1, 1},
        {"B2:A1", "$A$1:$B$2", 2, 2},
        {"A:C", "$A:$C", 1048576, 3},
        {"2:4", "$2:$4", 3, 16384},
    };
    for (const Case& c : cases) {
        ObjectRef range = sheet->get("Range", {c.address}).toObject();
        EXPECT_EQ(range->get("Address").toText(), c.shown) << c.address;
        EXPECT_EQ(count(range, "Rows"), c.rows) << c.address;
        EXPECT_EQ(count(range, "Columns"), c.columns) << c.address;
    }
    ObjectRef block = sheet->get("Range", {"B2:D5"}).toObject();
    EXPECT_EQ(block->get("Rows", {2}).toObject()->get("Address").toText(), "$B$3:$D$3");
    EXPECT_EQ(block->get("Columns", {3}).toObject()->get("Address").toText(), "$D$2:$D$5");
    EXPECT_EQ(sheet->get("Columns").toObject()->get("Count").toInt32(), host::kMaxColumns);
    EXPECT_THROW(sheet->get("Cells").toObject()->get("Count"), automation::Error);  // overflow
}

// A new sheet goes before the active one, or before or after the sheet given, takes the next
// name the application gives ("Sheet2", ...) and becomes the active one.
TEST_F(WorkbookHostTest, WorksheetsAddNamesPlacesAndActivatesTheNewSheet) {
    freshSheet();
    ObjectRef book = app()->get("ActiveWorkbook").toObject();
    ObjectRef sheets = book->get("Worksheets").toObject();
    auto names = [&] {
        std::string out;
        for (const Variant& s : sheets->items())
            out += (out.empty() ? "" : ",") + s.toObject()->get("Name").toText();
        return out + " active " + book->get("ActiveSheet").toObject()->get("Name").toText();
    };
    ObjectRef added = sheets->call("Add").toObject();
    EXPECT_EQ(added->get("Name").toText(), "Sheet2");
    EXPECT_EQ(names(), "Sheet2,Sheet1 active Sheet2");
    sheets->get("Item", {"Sheet1"}).toObject()->call("Activate");
    app()->get("Worksheets").toObject()->call("Add");  // the active workbook's
    EXPECT_EQ(names(), "Sheet2,Sheet3,Sheet1 active Sheet3");

    // After a given sheet; a name already taken is passed over.
    sheets->get("Item", {1}).toObject()->put("Name", "sheet4");
    sheets->call("Add", {Variant(), sheets->get("Item", {"Sheet1"})});
    EXPECT_EQ(names(), "sheet4,Sheet3,Sheet1,Sheet5 active Sheet5");
    sheets->call("Add", {sheets->get("Item", {"sheet4"}), Variant(), std::int32_t(2)});
    EXPECT_EQ(names(), "Sheet7,Sheet6,sheet4,Sheet3,Sheet1,Sheet5 active Sheet7");

    // Before and after at once, a sheet of another workbook, or no count: refused, nothing added.
    ObjectRef other =
        app()->get("Workbooks").toObject()->call("Add").toObject()->get("ActiveSheet").toObject();
    book->call("Activate");
    const std::string before = names();
    EXPECT_THROW(sheets->call("Add", {sheets->get("Item", {1}), sheets->get("Item", {2})}),
                 automation::Error);
    EXPECT_THROW(sheets->call("Add", {Variant(other)}), automation::Error);
    EXPECT_THROW(sheets->call("Add", {Variant(), Variant(), std::int32_t(0)}), automation::Error);
    EXPECT_EQ(names(), before);
}

// A date is kept as the spreadsheet keeps it: its serial number, in a date format that a cell
// in the standard format takes with it. Value gives it back as a date, Value2 as the number.
TEST_F(WorkbookHostTest, DatesAreSerialNumbersInADateFormat) {
    ObjectRef sheet = freshSheet();
    auto cell = [&](std::int32_t r, std::int32_t c) {
        return sheet->get("Cells", {r, c}).toObject();
    };
    struct Case {
        Variant value;
        const char* format;
        const char* text;
    };
    const Case cases[] = {
        {automation::makeDate(2026, 12, 25), "m/d/yyyy", "12/25/2026"},
        {automation::makeDate(2026, 12, 25, 17, 44, 5), "m/d/yyyy h:mm", "12/25/2026 17:44"},
        {automation::Date{0.75}, "h:mm:ss AM/PM", "6:00:00 PM"},
    };
    for (std::int32_t r = 1; r <= 3; ++r) {
        const Case& c = cases[r - 1];
        cell(r, 1)->put("Value", c.value);
        EXPECT_EQ(cell(r, 1)->get("Value"), c.value) << c.format;
        EXPECT_EQ(cell(r, 1)->get("Value2"), Variant(c.value.toDouble())) << c.format;
        EXPECT_EQ(cell(r, 1)->get("NumberFormat").toText(), c.format);
        EXPECT_EQ(cell(r, 1)->get("Text").toText(), c.text);
    }
    // A cell's own format stays; a number in a date format is a date.
    cell(4, 1)->put("NumberFormat", "dddd d mmmm yy");
    cell(4, 1)->put("Value", 46381.0);
    EXPECT_EQ(cell(4, 1)->get("Value"), Variant(automation::makeDate(2026, 12, 25)));
    EXPECT_EQ(cell(4, 1)->get("Text").toText(), "Friday 25 December 26");
    // Dates in a block of cells come back as dates.
    const Variant block = sheet->get("Range", {"A1:A2"}).toObject()->get("Value");
    EXPECT_EQ(block.toArray().at(1, 0), cases[1].value);

    struct FormatCase {
        const char* format;
        const char* text;
    };
    const double serial = automation::makeDate(2026, 3, 5, 7, 4, 9).serial;
    const FormatCase formats[] = {
        {"yyyy-mm-dd hh:mm:ss", "2026-03-05 07:04:09"},
        {"d-mmm-yy", "5-Mar-26"},
        {"dd/mm/yyyy", "05/03/2026"},
        {"h:mm AM/PM", "7:04 AM"},
        {"mm:ss", "04:09"},
        {"ddd, mmmmm \\d \"at\" h", "Thu, M d at 7"},
        {"[$-409]m/d/yy;@", "3/5/26"},
    };
    for (const auto& f : formats) {
        EXPECT_TRUE(host::isDateFormat(f.format)) << f.format;
        EXPECT_EQ(host::formatDate(serial, f.format), f.text) << f.format;
    }
    for (const char* notDate : {"General", "@", "0.00", "#,##0", "0.0E+00", "\"days\" 0", "[Red]0"})
        EXPECT_FALSE(host::isDateFormat(notDate)) << notDate;
}

#ifdef PINMARK_HAVE_XLSX
TEST_F(WorkbookHostTest, SaveAsWritesAWorkbookThatReadsBackTheSame) {
    ObjectRef sheet = freshSheet();
    sheet->get("Cells").toObject()->call("Select");
    app()->get("Selection").toObject()->put("NumberFormat", "@");
    sheet->put("Name", "ACAD BLOCKS");
    const char* texts[] = {"Object ID", "12.50", "Niveau ±0,00", "tab\there"};
    for (std::int32_t c = 1; c <= 4; ++c)
        sheet->get("Cells", {1, c}).toObject()->put("Value", texts[c - 1]);
    sheet->get("Cells", {3, 1}).toObject()->put("Value", 7.25);  // a number stays a number
    sheet->get("Columns", {"C:C"}).toObject()->get("EntireColumn").toObject()->call("AutoFit");

    auto dir = readback::scratchDir("pinmark-workbook-test");
    auto path = dir / "saved";  // the extension is added
    ObjectRef book = runtime.getActive("Excel.Application")->get("ActiveWorkbook").toObject();
    book->call("SaveAs", {path.string()});
    ASSERT_TRUE(std::filesystem::exists(dir / "saved.xlsx"));
    EXPECT_TRUE(book->get("Saved").toBool());
    EXPECT_EQ(book->get("Name").toText(), "saved.xlsx");

    if (readback::kAvailable) {
        readback::Book back = readback::read((dir / "saved.xlsx").string(), 10, true);
        ASSERT_EQ(back.sheets.size(), 1u);
        const readback::Sheet& s = back.sheets[0];
        EXPECT_EQ(s.name, "ACAD BLOCKS");
        for (long c = 1; c <= 4; ++c) {
            ASSERT_NE(s.at(1, c), nullptr) << c;
            EXPECT_EQ(s.at(1, c)->type, "s");
            EXPECT_EQ(s.at(1, c)->value, texts[c - 1]);
        }
        ASSERT_NE(s.at(3, 1), nullptr);
        EXPECT_EQ(s.at(3, 1)->type, "n");
        ASSERT_TRUE(s.widths.count("C"));
        EXPECT_GT(s.widths.at("C"), host::kDefaultColumnWidth);
    }

    // A folder that does not exist: the call fails and nothing is left behind.
    EXPECT_THROW(book->call("SaveAs", {(dir / "missing" / "x.xlsx").string()}), automation::Error);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    std::filesystem::remove_all(dir);
}

// Every kind of cell the export and scripts write, saved at the same place of each build's
// folder: the Windows test run compares the file its build writes with the native build's,
// part by part (scripts/wine-tests), and here the native one reads back as written.
TEST_F(WorkbookHostTest, EveryKindOfCellIsSavedToTheSameFileInEveryBuild) {
    ObjectRef sheet = freshSheet();
    sheet->put("Name", "ACAD BLOCKS");
    sheet->get("Range", {"A1:A5"}).toObject()->put("NumberFormat", "@");
    sheet->get("Range", {"C1:C5"}).toObject()->put("NumberFormat", "0.00");
    const char* texts[] = {"Niveau \xC2\xB1" "0,00 \xC3\xA9", "\xF0\x9F\x98\x80 <&>\"'",
                           "=1+1", "line 1\nline 2\ttab", "0042"};
    const double numbers[] = {1e20, 0.1, 1.0 / 3, -2.5e-7, 123456789012345678.0};
    for (std::int32_t r = 1; r <= 5; ++r) {
        sheet->get("Cells", {r, 1}).toObject()->put("Value", texts[r - 1]);
        sheet->get("Cells", {r, 2}).toObject()->put("Value", numbers[r - 1]);
        sheet->get("Cells", {r, 3}).toObject()->put("Value", numbers[r - 1]);
    }
    sheet->get("Cells", {6, 1}).toObject()->put("Value", std::string(40000, 'x'));
    sheet->get("Columns", {"A:A"}).toObject()->get("EntireColumn").toObject()->call("AutoFit");

    const std::filesystem::path dir = PINMARK_BINARY_DIR "/workbooks";
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / "every-kind-of-cell.xlsx";
    std::filesystem::remove(path);
    app()->get("ActiveWorkbook").toObject()->call("SaveAs", {path.string()});
    ASSERT_TRUE(std::filesystem::exists(path));
    if (!readback::kAvailable) return;

    const readback::Book back = readback::read(path.string(), 10, true);
    ASSERT_EQ(back.sheets.size(), 1u);
    const readback::Sheet* s = back.sheet("ACAD BLOCKS");
    ASSERT_NE(s, nullptr);
    for (long r = 1; r <= 5; ++r) {
        ASSERT_NE(s->at(r, 1), nullptr) << r;
        EXPECT_EQ(s->at(r, 1)->type, "s") << r;
        EXPECT_EQ(s->at(r, 1)->value, texts[r - 1]) << r;
        for (long c : {2L, 3L}) {
            ASSERT_NE(s->at(r, c), nullptr) << r;
            EXPECT_EQ(s->at(r, c)->type, "n") << r;
            // Saved with the 16 digits the file format keeps.
            EXPECT_DOUBLE_EQ(std::stod(s->at(r, c)->value), numbers[r - 1]) << r;
        }
    }
    ASSERT_NE(s->at(6, 1), nullptr);
    EXPECT_EQ(s->at(6, 1)->value, std::string(32767, 'x'));
    ASSERT_TRUE(s->widths.count("A"));
    EXPECT_GT(s->widths.at("A"), host::kDefaultColumnWidth);
}

// A cell holds at most 32,767 characters, as the spreadsheet counts them (a character beyond
// the basic plane counts twice): the rest is cut, and the workbook is saved with the others,
// without a line of the file writer's own on the terminal.
TEST_F(WorkbookHostTest, ACellHoldsAtMost32767CharactersAndTheWorkbookIsStillSaved) {
    auto repeat = [](const std::string& unit, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i)
            out += unit;
        return out;
    };
    struct Case {
        std::string text;
        std::string kept;
    };
    const Case cases[] = {
        {repeat("a", 40000), repeat("a", 32767)},
        {repeat("a", 32767), repeat("a", 32767)},
        {repeat("\xC3\xA9", 40000), repeat("\xC3\xA9", 32767)},                  // é, two bytes
        {repeat("\xF0\x9F\x98\x80", 20000), repeat("\xF0\x9F\x98\x80", 16383)},  // 😀
        {"short", "short"},
    };
    ObjectRef sheet = freshSheet();
    sheet->get("Cells").toObject()->call("Select");
    app()->get("Selection").toObject()->put("NumberFormat", "@");
    for (std::int32_t r = 1; r <= static_cast<std::int32_t>(std::size(cases)); ++r) {
        sheet->get("Cells", {r, 1}).toObject()->put("Value", cases[r - 1].text);
        EXPECT_EQ(sheet->get("Cells", {r, 1}).toObject()->get("Value").toText(), cases[r - 1].kept)
            << r;
    }

    auto dir = readback::scratchDir("pinmark-workbook-long");
    ObjectRef book = app()->get("ActiveWorkbook").toObject();
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(book->call("SaveAs", {(dir / "long.xlsx").string()}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    if (readback::kAvailable) {
        readback::Book back = readback::read((dir / "long.xlsx").string(), 10, false);
        ASSERT_EQ(back.sheets.size(), 1u);
        for (long r = 1; r <= static_cast<long>(std::size(cases)); ++r) {
            ASSERT_NE(back.sheets[0].at(r, 1), nullptr) << r;
            EXPECT_EQ(back.sheets[0].at(r, 1)->value, cases[r - 1].kept) << r;
        }
    }

    // A save that fails says why in its error, and only there.
    testing::internal::CaptureStderr();
    EXPECT_THROW(book->call("SaveAs", {(dir / "missing" / "x.xlsx").string()}), automation::Error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::filesystem::remove_all(dir);
}

// Texts that look like the file format's character escapes: the sheet holds them escaped,
// and a spreadsheet program (LibreOffice, which decodes the escapes as Excel does) reads each
// back exactly as it was written.
TEST_F(WorkbookHostTest, TextsThatLookLikeCharacterEscapesReadBackAsWritten) {
    struct Case {
        const char* text;
        const char* inSheet;  // as the sheet's XML holds it
    };
    const Case cases[] = {
        {"_x0041_", "_x005F_x0041_"}, {"a_x0041_x0042_b", "a_x005F_x0041_x005F_x0042_b"},
        {"_x00e9_", "_x005F_x00e9_"}, {"_xZZZZ_", "_xZZZZ_"},
        {"_x005F_", "_x005F_x005F_"}, {"__x004_1_", "__x005F_x004_1_"},
        {"_x4_", "_x005F_x4_"},       {"_x00041_", "_x00041_"},
        {"_X0041_", "_X0041_"},       {"_x0041", "_x0041"},
    };
    ObjectRef sheet = freshSheet();
    sheet->get("Cells").toObject()->call("Select");
    app()->get("Selection").toObject()->put("NumberFormat", "@");
    for (std::int32_t r = 1; r <= static_cast<std::int32_t>(std::size(cases)); ++r)
        sheet->get("Cells", {r, 1}).toObject()->put("Value", cases[r - 1].text);
    auto dir = readback::scratchDir("pinmark-workbook-escapes");
    const std::string book = (dir / "escapes.xlsx").string();
    app()->get("ActiveWorkbook").toObject()->call("SaveAs", {book});
    EXPECT_TRUE(std::filesystem::exists(book));

    if (readback::kAvailable) {
        const std::string xml = readback::sheetXml(book, 1);
        for (const Case& c : cases)
            EXPECT_NE(xml.find(std::string("<t>") + c.inSheet + "</t>"), std::string::npos)
                << c.text << "\n"
                << xml;

        const std::vector<std::string> shown = readback::spreadsheetProgramRows(book, dir);
        ASSERT_EQ(shown.size(), std::size(cases));
        for (std::size_t r = 0; r < std::size(cases); ++r)
            EXPECT_EQ(shown[r], cases[r].text);
    }
    std::filesystem::remove_all(dir);
}

// With alerts on, SaveAs replaces a file only when someone asked agrees; with nobody to ask
// the file stays. With DisplayAlerts off, it is replaced without a question.
TEST_F(WorkbookHostTest, SaveAsReplacesAFileOnlyAsDisplayAlertsSays) {
    ObjectRef sheet = freshSheet();
    sheet->put("Cells", {1, 1}, "new");
    auto dir = readback::scratchDir("pinmark-workbook-alerts");
    const std::filesystem::path there = dir / "there.xlsx";
    { std::ofstream(there) << "kept"; }
    auto content = [&] {
        std::ifstream in(there);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ObjectRef book = app()->get("ActiveWorkbook").toObject();
    EXPECT_EQ(app()->get("DisplayAlerts"), Variant(true));
    try {
        book->call("SaveAs", {(dir / "there").string()});  // the same file, once named
        FAIL() << "replaced without asking";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.number(), host::kSheetError);
        EXPECT_NE(e.text().find("already exists"), std::string::npos) << e.text();
    }
    EXPECT_EQ(content(), "kept");

    std::vector<std::string> asked;
    bool answer = false;
    host->application()->askReplace = [&](const std::string& path) {
        asked.push_back(path);
        return answer;
    };
    EXPECT_THROW(book->call("SaveAs", {there.string()}), automation::Error);
    EXPECT_EQ(content(), "kept");
    answer = true;
    book->call("SaveAs", {there.string()});
    EXPECT_EQ(asked, (std::vector<std::string>{there.string(), there.string()}));
    EXPECT_NE(content(), "kept");

    { std::ofstream(there) << "kept"; }
    app()->put("DisplayAlerts", false);
    EXPECT_EQ(app()->get("DisplayAlerts"), Variant(false));
    book->call("SaveAs", {there.string()});
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(readback::read(there.string(), 1, false).sheets.at(0).at(1, 1)->value, "new");
    // A new file is written without a question either way.
    app()->put("DisplayAlerts", true);
    book->call("SaveAs", {(dir / "new.xlsx").string()});
    EXPECT_EQ(asked.size(), 2u);
    std::filesystem::remove_all(dir);
}

// Dates are saved as numbers in a date format and errors as errors: an independent reader and
// a spreadsheet program read them back as dates and #N/A.
TEST_F(WorkbookHostTest, DatesAndErrorValuesAreSavedAsTheSpreadsheetReadsThem) {
    ObjectRef sheet = freshSheet();
    sheet->get("Range", {"A1:A4"})
        .toObject()
        ->put("Value", Variant::table(automation::VarType::Variant, 3, 1,
                                      {automation::makeDate(2026, 12, 25),
                                       automation::makeDate(2026, 12, 25, 17, 44, 5), "text"}));
    auto dir = readback::scratchDir("pinmark-workbook-dates");
    const std::string path = (dir / "dates.xlsx").string();
    app()->get("ActiveWorkbook").toObject()->call("SaveAs", {path});

    const readback::Sheet back = readback::read(path, 4, false).sheets.at(0);
    ASSERT_NE(back.at(1, 1), nullptr);
    EXPECT_EQ(back.at(1, 1)->type, "d");
    EXPECT_EQ(back.at(1, 1)->value, "2026-12-25 00:00:00");
    EXPECT_EQ(back.at(2, 1)->value, "2026-12-25 17:44:05");
    EXPECT_EQ(back.at(3, 1)->value, "text");
    ASSERT_NE(back.at(4, 1), nullptr);
    EXPECT_EQ(back.at(4, 1)->value, "=#N/A");
    EXPECT_EQ(readback::spreadsheetProgramRows(path, dir),
              (std::vector<std::string>{"12/25/2026", "12/25/2026 17:44", "text", "#N/A"}));
    std::filesystem::remove_all(dir);
}
#endif

// A workbook an export showed goes to the user's spreadsheet program: saved into a file of
// its own that replaces none, then opened; without a program the user is told where it is.
TEST_F(WorkbookHostTest, AShownWorkbookIsSavedIntoAFileOfItsOwnAndOpened) {
    const std::tm when = [] {
        std::tm t{};
        t.tm_year = 2026 - 1900;
        t.tm_mon = 11;
        t.tm_mday = 5;
        t.tm_hour = 9;
        t.tm_min = 3;
        t.tm_sec = 7;
        return t;
    }();
    const std::filesystem::path folder("exports");
    std::set<std::string> present;
    const auto taken = [&](const std::filesystem::path& p) {
        return present.count(p.string()) > 0;
    };
    EXPECT_EQ(host::spreadsheetFilePath(folder, "Book1", when, taken),
              folder / "Book1-20261205-090307.xlsx");
    present = {(folder / "Book1-20261205-090307.xlsx").string(),
               (folder / "Book1-20261205-090307-2.xlsx").string()};
    EXPECT_EQ(host::spreadsheetFilePath(folder, "Book1", when, taken),
              folder / "Book1-20261205-090307-3.xlsx");
    EXPECT_EQ(host::spreadsheetFilePath(folder, "list.xlsx", when, {}),
              folder / "list-20261205-090307.xlsx");

    ObjectRef sheet = freshSheet();
    sheet->get("Cells", {1, 1}).toObject()->put("Value", "Object ID");
    auto shownApp = host->application();
    const auto dir = std::filesystem::temp_directory_path() /
                     ("pinmark-handover-" + std::to_string(std::time(nullptr)) + "-" +
                      std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::remove_all(dir);
    std::vector<std::filesystem::path> opened;
    std::vector<std::string> told;
    host::SpreadsheetHandOver to;
    to.folder = std::filesystem::absolute(dir / "Documents").make_preferred();
    to.now = [&] { return when; };
    to.open = [&](const std::filesystem::path& p) {
        opened.push_back(p);
        return false;
    };
    to.tell = [&](const std::string& text) { told.push_back(text); };
    // Not shown yet: nothing is saved.
    EXPECT_TRUE(host::handOverShownWorkbooks(*shownApp, to).empty());
    app()->put("Visible", true);
    const auto first = to.folder / "Book1-20261205-090307.xlsx";
    EXPECT_EQ(host::handOverShownWorkbooks(*shownApp, to),
              std::vector<std::filesystem::path>{first});
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_EQ(opened, std::vector<std::filesystem::path>{first});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], host::noSpreadsheetProgramText("Book1", first.string()));
    EXPECT_EQ(told[0],
              "No spreadsheet program could be started for .xlsx files.\n\nThe workbook "
              "Book1 was saved as " +
                  first.string() + ".");
    // Saved now, and not offered again as the program ends; the next export's workbook gets
    // a file of its own beside it.
    EXPECT_TRUE(shownApp->workbooks()[0]->saved());
    EXPECT_TRUE(host::handOverShownWorkbooks(*shownApp, to).empty());
    ObjectRef book = app()->get("Workbooks").toObject()->call("Add").toObject();
    book->get("ActiveSheet").toObject()->get("Cells", {1, 1}).toObject()->put("Value", "x");
    to.open = [&](const std::filesystem::path& p) {
        opened.push_back(p);
        return true;
    };
    const auto second = to.folder / "Book2-20261205-090307.xlsx";
    EXPECT_EQ(host::handOverShownWorkbooks(*shownApp, to),
              std::vector<std::filesystem::path>{second});
    EXPECT_EQ(told.size(), 1u);
    // A folder that cannot be made: the workbook stays unsaved, and the user is told.
    std::ofstream(dir / "file") << "x";
    ObjectRef third = app()->get("Workbooks").toObject()->call("Add").toObject();
    third->get("ActiveSheet").toObject()->get("Cells", {1, 1}).toObject()->put("Value", "y");
    to.folder = dir / "file" / "below";
    told.clear();
    EXPECT_TRUE(host::handOverShownWorkbooks(*shownApp, to).empty());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("The workbook Book3 could not be saved.\n\n", 0), 0u) << told[0];
    EXPECT_FALSE(shownApp->workbooks().back()->saved());
    std::filesystem::remove_all(dir);
}

// File names are UTF-8 in every build: a folder named in letters of no single code page (as a
// Windows user's own folders may be) is saved into, found again and told of by that name.
TEST_F(WorkbookHostTest, WorkbooksAreSavedIntoAFolderNamedInAnyScript) {
    ObjectRef sheet = freshSheet();
    sheet->get("Cells", {1, 1}).toObject()->put("Value", "Niveau \xC2\xB1 0,00");
    const auto dir = readback::scratchDir("pinmark-workbook-names");
    const std::string folderName = "J\xC3\xBCrgen \xC3\x94tsu \xE6\xB8\xAC\xE9\x87\x8F";
    const std::filesystem::path folder = dir / host::pathOf(folderName);
    std::filesystem::create_directories(folder);
    ObjectRef book = app()->get("ActiveWorkbook").toObject();
    book->call("SaveAs", {host::textOf(dir / "plain.xlsx")});

    const std::string stem = "Niveaus \xE6\xB8\xAC\xE9\x87\x8F";
    const std::filesystem::path saved = folder / host::pathOf(stem + ".xlsx");
    book->call("SaveAs", {host::textOf(folder / host::pathOf(stem))});
    ASSERT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(std::filesystem::file_size(saved), std::filesystem::file_size(dir / "plain.xlsx"));
    EXPECT_FALSE(std::filesystem::exists(folder / host::pathOf(stem + ".xlsx.partial")));
    EXPECT_TRUE(book->get("Saved").toBool());
    EXPECT_EQ(book->get("Name").toText(), stem + ".xlsx");
    EXPECT_EQ(book->get("FullName").toText(), host::textOf(std::filesystem::absolute(saved)));
    if (readback::kAvailable) {
        EXPECT_EQ(readback::read(host::textOf(saved), 1, false).sheets.at(0).at(1, 1)->value,
                  "Niveau \xC2\xB1 0,00");
    }
    // The file is seen by that name before it would be replaced.
    try {
        book->call("SaveAs", {host::textOf(saved)});
        FAIL() << "replaced without asking";
    } catch (const automation::Error& e) {
        EXPECT_NE(e.text().find("already exists"), std::string::npos) << e.text();
    }

    // Shown workbooks handed over into such a folder.
    sheet->get("Cells", {2, 1}).toObject()->put("Value", "x");
    app()->put("Visible", true);
    host::SpreadsheetHandOver to;
    to.folder = folder / "Documents";
    std::vector<std::string> told;
    to.tell = [&](const std::string& text) { told.push_back(text); };
    const std::vector<std::filesystem::path> handed =
        host::handOverShownWorkbooks(*host->application(), to);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(handed[0]));
    EXPECT_GT(std::filesystem::file_size(handed[0]), 0u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], host::noSpreadsheetProgramText(stem + ".xlsx", host::textOf(handed[0])));
    EXPECT_NE(told[0].find(folderName), std::string::npos) << told[0];
    std::filesystem::remove_all(dir);
}

}  // namespace
