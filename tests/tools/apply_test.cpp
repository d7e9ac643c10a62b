// pinmark-apply: its decisions on rows without files, and the whole round trip on real
// drawings: marks placed by the program, the list exported, the workbook edited in openpyxl
// and saved again by LibreOffice, applied, and the drawings read back with ezdxf.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "excel/kept_values.h"
#include "host/xlsx_reader.h"
#include "scan_support.h"
#include "tools/apply.h"
#include "tools/apply_plan.h"

namespace tools {
namespace {

namespace fs = std::filesystem;
using automation::Variant;
using testing::HasSubstr;
using testing::Not;

// --- the decisions, without files ---

MarkTexts keptMark() {
    return {"/d/plan.dxf", "2A", "Pos_Information", "P1", "P1",  "note",
            "1.5",         "7",  "Model",           "0",  "True"};
}

SheetRow rowWith(std::size_t column, Variant value) {
    SheetRow row;
    row.row = 5;
    const MarkTexts kept = keptMark();
    for (std::size_t c = 0; c < kept.size(); ++c)
        row.cells[c] = Variant(kept[c]);
    row.cells[column] = std::move(value);
    return row;
}

TEST(ApplyPlan, EachCellIsReadByItsColumnsType) {
    struct Case {
        std::size_t column;
        Variant cell;
        RowPlan::Kind kind;
        std::string line;  // the plan's first line; empty for none
        numbers::NumberFormat format = numbers::NumberFormat::point();
    };
    using K = RowPlan::Kind;
    const Case cases[] = {
        {3, Variant("P1"), K::Unchanged, ""},
        {3, Variant("P2"), K::Edit, "Attr. Value \"P1\" -> \"P2\""},
        // A number typed into a text column is the text of that number.
        {3, Variant(12.0), K::Edit, "Attr. Value \"P1\" -> \"12\""},
        {5, Variant(""), K::Edit, "xData String \"note\" -> \"\""},
        {6, Variant(1.5), K::Unchanged, ""},
        {6, Variant("1.50"), K::Unchanged, ""},
        {6, Variant(2.25), K::Edit, "xData Double 1.5 -> 2.25"},
        {6, Variant("abc"), K::Refused, "xData Double \"abc\" is no number"},
        {6, Variant(), K::Refused, "xData Double \"\" is no number"},
        {6, Variant("2,5"), K::Edit, "xData Double 1.5 -> 2.5", numbers::NumberFormat::comma()},
        {7, Variant(8.0), K::Edit, "xData Long 7 -> 8"},
        {7, Variant("12.5"), K::Refused,
         "xData Long \"12.5\" is no whole number from -2147483647 to 2147483647"},
        {7, Variant(3e9), K::Refused,
         "xData Long \"3000000000\" is no whole number from -2147483647 to 2147483647"},
        {10, Variant(false), K::Edit, "Visible True -> False"},
        {10, Variant("FALSE"), K::Edit, "Visible True -> False"},
        {10, Variant("TRUE"), K::Unchanged, ""},
        {10, Variant("maybe"), K::Refused, "Visible \"maybe\" is neither True nor False"},
        {9, Variant("Marks"), K::Refused,
         "Layer is not written back to the drawing, yet it was changed from \"0\" to \"Marks\""},
        {4, Variant("P9"), K::Refused,
         "Initial value is not written back to the drawing, yet it was changed from \"P1\" to "
         "\"P9\""},
        {3, Variant(automation::ErrorValue{2042}), K::Refused,
         "Attr. Value holds the error value #N/A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + " " + c.cell.toText());
        const RowPlan plan = planRow(rowWith(c.column, c.cell), keptMark(), c.format);
        EXPECT_EQ(plan.kind, c.kind);
        EXPECT_EQ(plan.lines.empty() ? "" : plan.lines.front(), c.line);
    }
    // A refused row asks for nothing, whatever else it changes.
    SheetRow mixed = rowWith(3, Variant("P2"));
    mixed.cells[7] = Variant("x");
    const RowPlan plan = planRow(mixed, keptMark(), numbers::NumberFormat::point());
    EXPECT_EQ(plan.kind, RowPlan::Kind::Refused);
    EXPECT_FALSE(plan.edit.any());
}

TEST(ApplyPlan, AnEditAppliesOnlyWhereTheDrawingHoldsTheKeptValues) {
    Edit edit;
    edit.text = "new";
    MarkTexts current = keptMark();
    std::vector<std::string> lines{"xData String \"note\" -> \"new\""};
    EXPECT_EQ(judgeEdit(edit, keptMark(), current, lines), Outcome::Applied);

    // Listed in another region: the same real.
    current[6] = "1,5";
    EXPECT_EQ(judgeEdit(edit, keptMark(), current, lines), Outcome::Applied);

    current = keptMark();
    current[3] = "P1 moved";
    EXPECT_EQ(judgeEdit(edit, keptMark(), current, lines), Outcome::Conflict);
    EXPECT_THAT(lines, testing::ElementsAre(
                           "Attr. Value: the workbook was written with \"P1\", the drawing now "
                           "holds \"P1 moved\"",
                           "not applied: xData String \"note\" -> \"new\""));

    // What the row asks for is there already (applied once before, or by someone else).
    current = keptMark();
    current[5] = "new";
    lines = {"x"};
    EXPECT_EQ(judgeEdit(edit, keptMark(), current, lines), Outcome::Unchanged);
}

// --- the apply itself, where no Linux program is at hand to edit or read back ---

// The record of the one mark of `kind` in the drawing, as the drawing host reads it.
acad::RecordValues recordOf(const fs::path& drawing, const std::string& kind) {
    automation::InProcessRuntime runtime;
    auto host = host::DrawingHost::registerWith(runtime);
    host->setDocumentStore(std::make_shared<dxf::DxfStore>());
    acad::Application app(host->start(false));
    acad::Document doc = app.documents().open(drawing.string());
    std::optional<acad::RecordValues> record;
    doc.modelSpace().forEachEntity([&](const acad::Entity& e) {
        if (e.objectName() == "AcDbBlockReference" && acad::BlockReference(e).name() == kind)
            record = acad::readRecord(acad::BlockReference(e));
        return true;
    });
    doc.close();
    if (!record) throw std::runtime_error("no record of " + kind);
    return *record;
}

// A list without a Handle column (the main window's) is paired with its kept rows by the
// object IDs kept beside them in the workbook, never by what the IDs name in the drawings now:
// a later session gives the same marks other IDs, and the same IDs to other marks.
TEST(ApplyRows, AListWithoutHandlesIsPairedWithItsKeptRowsByTheirIds) {
    auto sheetOf = [](std::string name, std::vector<std::vector<std::string>> rows) {
        host::XlsxSheet sheet;
        sheet.name = std::move(name);
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                if (!rows[r][c].empty())
                    sheet.rows[static_cast<std::int32_t>(r + 1)][static_cast<std::int32_t>(c + 1)] =
                        Variant(rows[r][c]);
        return sheet;
    };
    std::vector<std::string> keptHeader(excel::KeptCaptions.begin(), excel::KeptCaptions.end());
    keptHeader.emplace_back(excel::kKeptIdCaption);
    auto keptRow = [](std::string handle, std::string value, std::string id) {
        MarkTexts t = keptMark();
        t[excel::KeptHandle] = std::move(handle);
        t[3] = t[4] = std::move(value);
        std::vector<std::string> row(t.begin(), t.end());
        row.push_back(std::move(id));
        return row;
    };
    host::XlsxBook book;
    book.sheets.push_back(
        sheetOf("ACAD BLOCKS", {{"ID", "Block Name", "Attr. Value", "Drawing File Name"},
                                {"101", "Pos_Information", "P1 edited", "/d/plan.dxf"},
                                {"102", "Pos_Information", "P2", "/d/plan.dxf"},
                                {"999", "Pos_Information", "P9", "/d/plan.dxf"}}));
    book.sheets.push_back(
        sheetOf(std::string(excel::kKeptSheetName),
                {keptHeader, keptRow("2A", "P1", "101"), keptRow("2B", "P2", "102")}));
    // What the IDs would name in the open drawings today: other marks.
    const app::IdToHandle today = [](const std::string&, const std::string& id) {
        return id == "101" ? std::string("2B") : std::string("2A");
    };
    for (const app::IdToHandle& lookup : {app::IdToHandle(), today}) {
        const WorkbookRows rows = readWorkbookRows(book, lookup);
        ASSERT_EQ(rows.rows.size(), 3u);
        EXPECT_EQ(rows.rows[0].key(), (MarkKey{"/d/plan.dxf", "2A"}));
        EXPECT_EQ(rows.rows[1].key(), (MarkKey{"/d/plan.dxf", "2B"}));
        EXPECT_EQ(rows.rows[2].key(), (MarkKey{"/d/plan.dxf", ""}));
        EXPECT_THAT(rows.rows[2].unmatched,
                    HasSubstr("the row's ID \"999\" is not among the rows the workbook was "
                              "written with"));
        EXPECT_EQ(rows.kept.size(), 2u);
    }
}

TEST(ApplyRows, TheExportedWorkbookIsReadBackAndItsEditsSavedWithTheBak) {
#ifndef PINMARK_HAVE_XLSX
    GTEST_SKIP() << "this build writes no workbooks";
#endif
    const fs::path root = scan_test::scratchDir("apply-rows");
    const fs::path drawing = root / "plan.dxf";
    scan_test::writeDrawing(drawing, {{"Pos_Information", "P1", "Model", "0", true,
                                       acad::RecordValues{"P1", "note", 1.5, 7}},
                                      {"Custom_Information_02", "C2", "Model", "0", true,
                                       acad::RecordValues{"C2", "c", 2.0, 2}}});
    const std::string before = scan_test::readFile(drawing);
    const fs::path workbook = root / "plan.xlsx";
    ASSERT_EQ(scan_test::scan({"--handles", "--xlsx", workbook.string(), drawing.string()}).status,
              0);
    WorkbookRows rows = readWorkbookRows(host::readXlsx(workbook.string()));
    EXPECT_EQ(rows.listSheet, "ACAD BLOCKS");
    ASSERT_EQ(rows.rows.size(), 2u);
    ASSERT_EQ(rows.kept.size(), 2u);
    EXPECT_TRUE(rows.missingColumns.empty());
    for (SheetRow& row : rows.rows)
        if (row.cells[2]->toText() == "Pos_Information") {
            row.cells[5] = Variant("edited");
            row.cells[6] = Variant(4.5);
        }

    // Read-only, the drawing is refused and left alone.
    fs::permissions(drawing, fs::perms::owner_write, fs::perm_options::remove);
    std::vector<ReportLine> report = applyRows(rows, {});
    fs::permissions(drawing, fs::perms::owner_write, fs::perm_options::add);
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report.back().outcome, Outcome::Refused);
    EXPECT_EQ(report.back().what, "the drawing is read-only");
    EXPECT_EQ(scan_test::readFile(drawing), before);

    report = applyRows(rows, {});
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report.front().outcome, Outcome::Unchanged);
    EXPECT_EQ(report.back().outcome, Outcome::Applied);
    EXPECT_EQ(report.back().layout, "Model");
    EXPECT_EQ(report.back().what, "xData String \"note\" -> \"edited\"; xData Double 1.5 -> 4.5");
    EXPECT_EQ(recordOf(drawing, "Pos_Information"), (acad::RecordValues{"P1", "edited", 4.5, 7}));
    EXPECT_EQ(recordOf(drawing, "Custom_Information_02"), (acad::RecordValues{"C2", "c", 2.0, 2}));
    EXPECT_EQ(scan_test::readFile(drawing.string() + ".bak"), before);
}

// --- the round trip on real drawings ---

const char* const Samples[] = {"acadsharp_R2018_sample_AC1032_ascii.dxf",
                               "acadsharp_R2000_sample_AC1015_ascii.dxf"};

class ApplyTest : public ::testing::Test {
  protected:
    fs::path root = scan_test::scratchDir("apply");
    fs::path first = root / "drawings" / "first.dxf";
    fs::path second = root / "drawings" / "second.dxf";
    fs::path workbook = root / "marks.xlsx";

    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "the workbook is edited and the drawings read back with Linux programs";
#endif
#ifndef PINMARK_HAVE_XLSX
        GTEST_SKIP() << "this build writes no workbooks";
#endif
        // Marks put into two real drawings by the program, in two layouts.
        scan_test::writeDrawing(first,
                                {{"Pos_Information", "P1", "Model", "0", true,
                                  acad::RecordValues{"P1", "note", 1.5, 7}},
                                 {"Linye_Information", "L1", "Layout1", "0", true,
                                  acad::RecordValues{"L1", "", 0.25, -3}},
                                 {"Point_Elevation", "+3.00", "Model", "0", true,
                                  acad::RecordValues{"+3.00", "level", 3.0, 0}}},
                                {}, fs::path(PINMARK_SAMPLES_DIR) / Samples[0]);
        scan_test::writeDrawing(second,
                                {{"Custom_Information_01", "C1", "Model", "0", true,
                                  acad::RecordValues{"C1", "c", 10.0, 100}}},
                                {}, fs::path(PINMARK_SAMPLES_DIR) / Samples[1]);
        const scan_test::Scan exported = scan_test::scan(
            {"--handles", "--xlsx", workbook.string(), (root / "drawings").string()});
        ASSERT_EQ(exported.status, 0) << exported.err;
    }

    // Runs a Python script with the arguments; fails the test when it fails.
    std::string python(const std::string& script, const std::string& args = "") {
        const fs::path file = root / "step.py";
        scan_test::writeFile(file, script);
        const fs::path out = root / "python.txt";
        const int status = std::system(("/usr/bin/python3 \"" + file.string() + "\" " + args +
                                        " >\"" + out.string() + "\" 2>&1")
                                           .c_str());
        EXPECT_EQ(status, 0) << scan_test::readFile(out);
        return scan_test::readFile(out);
    }

    // Edits the list's sheet with openpyxl: `edits` is Python run with `ws` the sheet and
    // `row(drawing_end, attribute)` the row of a mark.
    void editWorkbook(const std::string& edits, const fs::path& book) {
        python(std::string(R"PY(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
ws = book["ACAD BLOCKS"]
head = {c.value: c.column for c in ws[1]}
def row(drawing_end, attribute):
    for r in range(2, ws.max_row + 1):
        if str(ws.cell(r, head["Drawing File Name"]).value).endswith(drawing_end) and \
           ws.cell(r, head["Attr. Value"]).value == attribute:
            return r
    raise SystemExit("no row for " + attribute)
def put(r, caption, value):
    ws.cell(r, head[caption]).value = value
)PY") + edits + "\nbook.save(sys.argv[1])\n",
               "\"" + book.string() + "\"");
    }

    // What ezdxf reads of every mark of a drawing: handle, layout, block, attribute, the
    // record's values and the visibility, one line each, in handle order.
    std::string marksOf(const fs::path& drawing) {
        return python(R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
lines = []
for layout in doc.layouts:
    for e in layout.query("INSERT"):
        if not e.dxf.name.endswith("_Information") and e.dxf.name != "Point_Elevation" and \
           not e.dxf.name.startswith("Custom_Information"):
            continue
        x = [v for code, v in e.get_xdata("xDataOf" + e.dxf.name)]
        lines.append("%s %s %s %r %r %r" % (e.dxf.handle, layout.name, e.dxf.name,
                     e.attribs[0].dxf.text, x, bool(e.dxf.invisible)))
print("\n".join(sorted(lines)))
)PY",
                      "\"" + drawing.string() + "\"");
    }

    // The tag listing of the independent reader, for a diff of two drawings.
    std::string dump(const fs::path& drawing) {
        const fs::path out = root / "dump.txt";
        const int status =
            std::system(("/usr/bin/python3 \"" PINMARK_SHARED_TOOLS_DIR "/dxf-dump.py\" \"" +
                         drawing.string() + "\" >\"" + out.string() + "\" 2>&1")
                            .c_str());
        EXPECT_EQ(status, 0) << scan_test::readFile(out);
        return scan_test::readFile(out);
    }

    // Sets the cell of `caption` in the row whose attribute is `attribute` to the number, in
    // LibreOffice Calc (headless, a profile of the test's own), by a Basic macro that saves the
    // workbook in its place. (Basic takes "Attribute" for a keyword: a macro whose argument is
    // named so waits at an error that headless nobody sees.)
    void editInCalc(const fs::path& book, const std::string& attribute, const std::string& caption,
                    int number) {
        const fs::path profile = root / "calc-profile";
        const std::string office =
            "timeout 60 soffice -env:UserInstallation=file://" + profile.string() + " --headless ";
        const fs::path log = root / "soffice.txt";
        // The first start makes the profile, and the macro goes into its library after it.
        ASSERT_EQ(
            std::system((office + "--terminate_after_init >\"" + log.string() + "\" 2>&1").c_str()),
            0)
            << scan_test::readFile(log);
        scan_test::writeFile(profile / "user" / "basic" / "Standard" / "Module1.xba",
                             R"XML(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE script:module PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "module.dtd">
<script:module xmlns:script="http://openoffice.org/2000/script" script:name="Module1" script:language="StarBasic">
Sub EditMark(path As String, mark As String, heading As String, amount As String)
  Dim opening(0) As New com.sun.star.beans.PropertyValue
  opening(0).Name = &quot;Hidden&quot;
  opening(0).Value = True
  doc = StarDesktop.loadComponentFromURL(ConvertToURL(path), &quot;_blank&quot;, 0, opening())
  sheet = doc.Sheets.getByName(&quot;ACAD BLOCKS&quot;)
  valueColumn = 0
  attributeColumn = 0
  For c = 0 To 30
    If sheet.getCellByPosition(c, 0).getString() = heading Then valueColumn = c
    If sheet.getCellByPosition(c, 0).getString() = &quot;Attr. Value&quot; Then attributeColumn = c
  Next c
  For r = 1 To 100
    If sheet.getCellByPosition(attributeColumn, r).getString() = mark Then
      sheet.getCellByPosition(valueColumn, r).setValue(CLng(amount))
    End If
  Next r
  Dim store(0) As New com.sun.star.beans.PropertyValue
  store(0).Name = &quot;FilterName&quot;
  store(0).Value = &quot;Calc MS Excel 2007 XML&quot;
  doc.storeToURL(ConvertToURL(path), store())
  doc.close(True)
  StarDesktop.terminate()
End Sub
</script:module>
)XML");
        const std::string macro = "\"macro:///Standard.Module1.EditMark(\\\"" + book.string() +
                                  "\\\",\\\"" + attribute + "\\\",\\\"" + caption + "\\\",\\\"" +
                                  std::to_string(number) + "\\\")\"";
        const std::string before = scan_test::readFile(book);
        ASSERT_EQ(std::system((office + macro + " >\"" + log.string() + "\" 2>&1").c_str()), 0)
            << scan_test::readFile(log);
        ASSERT_NE(scan_test::readFile(book), before)
            << "Calc saved nothing: " << scan_test::readFile(log);
    }

    scan_test::Scan apply(const std::vector<std::string>& args) {
        std::ostringstream out;
        std::ostringstream err;
        scan_test::Scan result;
        result.status = runApply(args, ApplyConsole{out, err, false});
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    // The lines of `after` that are not in `before`, one per line. The creation and update
    // times that the reader makes up for a drawing without them differ from one reading to
    // the next and are left out.
    static std::string added(const std::string& before, const std::string& after) {
        std::multiset<std::string> old;
        std::istringstream in(before);
        for (std::string line; std::getline(in, line);)
            old.insert(line);
        std::string out;
        std::istringstream now(after);
        for (std::string line; std::getline(now, line);) {
            if (line.starts_with("header $TD")) continue;
            auto it = old.find(line);
            if (it != old.end())
                old.erase(it);
            else
                out += line + "\n";
        }
        return out;
    }
};

TEST_F(ApplyTest, EditsInOpenpyxlAndLibreOfficeReachTheDrawingsAndNothingElseChanges) {
    const std::string firstBefore = scan_test::readFile(first);
    const std::string dumpBefore = dump(first);
    const std::string secondBefore = scan_test::readFile(second);
    // Edited in openpyxl, the rows sorted by another column; then edited in LibreOffice Calc
    // by a macro, which saves the workbook as Calc writes one (its own shared texts and sheet
    // parts, the kept sheet still hidden), a number typed as a number.
    editWorkbook(R"PY(
p, e = row("first.dxf", "P1"), row("first.dxf", "+3.00")
put(p, "Attr. Value", "P1 new")
put(p, "xData Double", 2.75)
put(row("first.dxf", "L1"), "xData String", "written in the sheet")
put(e, "Visible", "False")
rows = [[c.value for c in r] for r in ws.iter_rows(min_row=2)]
rows.sort(key=lambda r: str(r[head["Block Name"] - 1]), reverse=True)
for i, values in enumerate(rows):
    for j, v in enumerate(values):
        ws.cell(i + 2, j + 1).value = v
)PY",
                 workbook);
    const fs::path saved = root / "calc" / "marks.xlsx";
    fs::create_directories(saved.parent_path());
    fs::copy_file(workbook, saved);
    editInCalc(saved, "L1", "xData Long", 42);
    const scan_test::Scan result = apply({saved.string()});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_THAT(result.out, HasSubstr("3 applied, 1 unchanged, 0 conflicts, 0 refused\n"));
    EXPECT_THAT(result.out,
                HasSubstr("Attr. Value \"P1\" -> \"P1 new\"; xData Double 1.5 -> 2.75"));
    EXPECT_THAT(result.out, HasSubstr(", layout Layout1, handle "));

    // ezdxf reads exactly the edits, the types of the record kept.
    const std::string marks = marksOf(first);
    EXPECT_THAT(marks, HasSubstr("Model Pos_Information 'P1 new' ["
                                 "'P1', 'note', 2.75, 7] False"));
    EXPECT_THAT(marks, HasSubstr("Layout1 Linye_Information 'L1' ["
                                 "'L1', 'written in the sheet', 0.25, 42] False"));
    EXPECT_THAT(marks, HasSubstr("Model Point_Elevation '+3.00' ["
                                 "'+3.00', 'level', 3.0, 0] True"));
    // The drawing without changes is not written; the changed one keeps its old file.
    EXPECT_EQ(scan_test::readFile(second), secondBefore);
    EXPECT_FALSE(fs::exists(second.string() + ".bak"));
    EXPECT_EQ(scan_test::readFile(first.string() + ".bak"), firstBefore);

    // Tag for tag, only the edited values changed.
    const std::string changed = added(dumpBefore, dump(first));
    EXPECT_THAT(changed, HasSubstr("P1 new"));
    EXPECT_THAT(changed, HasSubstr("2.75"));
    EXPECT_THAT(changed, HasSubstr("written in the sheet"));
    std::size_t lines = 0;
    for (char c : changed)
        lines += c == '\n';
    // The attribute, the two records and the visibility, each one line of the listing.
    EXPECT_EQ(lines, 4u) << changed;
    EXPECT_THAT(changed, HasSubstr("invisible=1 layer='0' name='Point_Elevation'"));
    EXPECT_THAT(changed, Not(HasSubstr("$HANDSEED")));

    // Applied again, everything is already there: nothing changes, not even the .bak.
    const std::string firstAfter = scan_test::readFile(first);
    const scan_test::Scan again = apply({saved.string()});
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_THAT(again.out, HasSubstr("0 applied, 4 unchanged, 0 conflicts, 0 refused\n"));
    EXPECT_THAT(again.out, HasSubstr("the drawing already holds the workbook's values"));
    EXPECT_EQ(scan_test::readFile(first), firstAfter);
    EXPECT_EQ(scan_test::readFile(first.string() + ".bak"), firstBefore);
}

TEST_F(ApplyTest, AChangeMadeInTheDrawingAfterTheExportIsAConflictAndStaysAsItWas) {
    // Someone edits the Pos mark's record in the drawing after the export.
    {
        automation::InProcessRuntime runtime;
        auto host = host::DrawingHost::registerWith(runtime);
        host->setDocumentStore(std::make_shared<dxf::DxfStore>());
        acad::Application app(host->start(false));
        acad::Document doc = app.documents().open(first.string());
        controls::ScriptedMessageBoxes messages;
        bool changed = false;
        doc.modelSpace().forEachEntity([&](const acad::Entity& e) {
            if (e.objectName() != "AcDbBlockReference") return true;
            acad::BlockReference ref(e);
            if (ref.name() != "Pos_Information") return true;
            acad::writeRecord(ref, acad::RecordValues{"P1", "changed in CAD", 1.5, 7});
            changed = true;
            return true;
        });
        ASSERT_TRUE(changed);
        doc.save();
    }
    const std::string before = scan_test::readFile(first);
    editWorkbook(R"PY(
put(row("first.dxf", "P1"), "xData String", "changed in the sheet")
put(row("first.dxf", "L1"), "Attr. Value", "L2")
)PY",
                 workbook);

    // The dry run says what would happen and writes nothing, no byte, not even a .bak.
    const std::string bakBefore = scan_test::readFile(first.string() + ".bak");
    const std::string secondBefore = scan_test::readFile(second);
    const scan_test::Scan dry = apply({workbook.string(), "--dry-run"});
    EXPECT_EQ(dry.status, 1);
    EXPECT_THAT(dry.out, HasSubstr("To be applied (1):\n"));
    EXPECT_THAT(dry.out, HasSubstr("1 to apply, 2 unchanged, 1 conflict, 0 refused\n"));
    EXPECT_EQ(scan_test::readFile(first), before);
    EXPECT_EQ(scan_test::readFile(first.string() + ".bak"), bakBefore);
    EXPECT_EQ(scan_test::readFile(second), secondBefore);
    EXPECT_FALSE(fs::exists(second.string() + ".bak"));

    const scan_test::Scan result = apply({workbook.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.out, HasSubstr("Conflicts (left as they are in the drawing) (1):\n  " +
                                      first.string() + ", layout Model, handle "));
    EXPECT_THAT(result.out,
                HasSubstr("xData String: the workbook was written with \"note\", the drawing now "
                          "holds \"changed in CAD\"; not applied: xData String \"note\" -> "
                          "\"changed in the sheet\"\n"));
    EXPECT_THAT(result.out, HasSubstr("1 applied, 2 unchanged, 1 conflict, 0 refused\n"));
    const std::string marks = marksOf(first);
    EXPECT_THAT(marks, HasSubstr("'P1' ['P1', 'changed in CAD', 1.5, 7]"));
    EXPECT_THAT(marks, HasSubstr("Linye_Information 'L2'"));
}

TEST_F(ApplyTest, AReworkedWorkbookIsHandledRowByRowWithClearMessages) {
    // A read-only drawing, rows deleted, added and doubled, a bad number, the sheet renamed.
    editWorkbook(R"PY(
ws.title = "My marks"
put(row("first.dxf", "P1"), "xData Long", "seven")
put(row("second.dxf", "C1"), "xData String", "edited")
ws.delete_rows(row("first.dxf", "+3.00"))
last = ws.max_row
for c in range(1, ws.max_column + 1):
    ws.cell(last + 1, c).value = ws.cell(row("first.dxf", "L1"), c).value
ws.cell(last + 2, head["Drawing File Name"]).value = "/nowhere/else.dxf"
ws.cell(last + 2, head["Handle"]).value = "FFFF"
ws.cell(last + 2, head["Attr. Value"]).value = "new row"
)PY",
                 workbook);
    fs::permissions(second,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const std::string firstBefore = scan_test::readFile(first);
    const scan_test::Scan result = apply({workbook.string()});
    fs::permissions(second, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(
        result.out,
        HasSubstr("xData Long \"seven\" is no whole number from -2147483647 to 2147483647"));
    EXPECT_THAT(result.out, HasSubstr("the sheet holds this mark more than once (rows "));
    EXPECT_THAT(result.out, HasSubstr("/nowhere/else.dxf, layout ?, handle FFFF, row "));
    EXPECT_THAT(result.out, HasSubstr("the workbook was not written with this mark"));
    EXPECT_THAT(result.out, HasSubstr("no longer in the sheet: left as it is"));
    EXPECT_THAT(result.out, HasSubstr(second.string() + ", layout Model, handle "));
    EXPECT_THAT(result.out, HasSubstr("the drawing is read-only"));
    EXPECT_THAT(result.out, HasSubstr("0 applied, 1 unchanged, 0 conflicts, 5 refused\n"));
    EXPECT_EQ(scan_test::readFile(first), firstBefore);
}

TEST_F(ApplyTest, AMissingDrawingOrHandleAndAWorkbookWithoutKeptValuesAreSaid) {
    editWorkbook(R"PY(
put(row("first.dxf", "P1"), "xData String", "x")
put(row("second.dxf", "C1"), "xData String", "y")
)PY",
                 workbook);
    // The Pos mark erased from the first drawing, the second drawing gone.
    {
        automation::InProcessRuntime runtime;
        auto host = host::DrawingHost::registerWith(runtime);
        host->setDocumentStore(std::make_shared<dxf::DxfStore>());
        acad::Application app(host->start(false));
        acad::Document doc = app.documents().open(first.string());
        std::vector<acad::Entity> gone;
        doc.modelSpace().forEachEntity([&](const acad::Entity& e) {
            if (e.objectName() == "AcDbBlockReference" &&
                acad::BlockReference(e).name() == "Pos_Information")
                gone.push_back(e);
            return true;
        });
        ASSERT_EQ(gone.size(), 1u);
        gone[0].erase();
        doc.save();
    }
    fs::remove(second);
    const scan_test::Scan result = apply({workbook.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.out, HasSubstr("the handle is gone from the drawing (the mark was erased)"));
    EXPECT_THAT(result.out, HasSubstr("the drawing is missing"));

    // No kept sheet, no workbook, no arguments.
    python(R"PY(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
del book["Pinmark kept values"]
book.save(sys.argv[1])
)PY",
           "\"" + workbook.string() + "\"");
    scan_test::Scan refused = apply({workbook.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err, HasSubstr("the workbook has no sheet \"Pinmark kept values\""));
    scan_test::writeFile(root / "not.xlsx", "plain text");
    refused = apply({(root / "not.xlsx").string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err, HasSubstr("not.xlsx: the file is no zip archive"));
    // A list without rows (its export keeps nothing) asks for nothing.
    scan_test::writeDrawing(root / "empty" / "none.dxf", {});
    const fs::path none = root / "none.xlsx";
    ASSERT_EQ(
        scan_test::scan({"--handles", "--xlsx", none.string(), (root / "empty").string()}).status,
        0);
    const scan_test::Scan nothing = apply({none.string()});
    EXPECT_EQ(nothing.status, 0) << nothing.err;
    EXPECT_EQ(nothing.out, "0 applied, 0 unchanged, 0 conflicts, 0 refused\n");
    EXPECT_EQ(apply({}).status, 2);
    EXPECT_EQ(apply({"a.xlsx", "--force"}).status, 2);
}

TEST_F(ApplyTest, TheProgramIsBuiltBesideTheScanAndExplainsItself) {
    const fs::path program = fs::path(PINMARK_SCAN_EXE).parent_path() / "pinmark-apply";
    const fs::path out = root / "help.txt";
    EXPECT_EQ(
        std::system(("\"" + program.string() + "\" --help >\"" + out.string() + "\"").c_str()), 0);
    EXPECT_THAT(scan_test::readFile(out), HasSubstr(ApplyUsageLine));
}

}  // namespace
}  // namespace tools
