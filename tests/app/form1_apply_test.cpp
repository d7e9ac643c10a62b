// "Apply Workbook...": an exported list edited and saved, applied to the open drawings through
// the automation members; what applied, what did not and why, in one report; nothing saved.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/form1.h"
#include "host/workbook_host.h"
#include "host/workbook_model.h"
#include "numbers/numeric_text.h"
#include "views/drawing_fixture.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

// One call of the form's showReport hook. The tests count these to tell a report from a message
// box, which lands in `messages` instead.
struct Report {
    std::string title;
    std::string text;
};

// Flattens each progress call into a string such as "1/2 <drawing>", so that number, total, name
// and order of the calls are checked by one vector comparison.
class ApplyRecorder : public ApplyProgress {
  public:
    void applying(int drawing, int drawingCount, const std::string& path) override {
        steps.push_back(std::to_string(drawing) + "/" + std::to_string(drawingCount) + " " + path);
    }
    std::vector<std::string> steps;
};

// Two drawings, never saved, with two marks and one mark; the list searched in all windows
// and exported.
class Form1ApplyTest : public fixture::DrawingScenario, public ::testing::Test {
  protected:
    // The marks go in as P1 (Model) and L1 (Layout1) of the first drawing, then C1 in the second,
    // and the second test relies on this order for its row numbers. The pointers kept here refer
    // to references owned by the drawings.
    Form1ApplyTest() {
        drawing::Document& first = drawing(0);
        pos = &fixture::place(first, fixture::layoutSpace(first, "Model"),
                              {"Pos_Information", "P1", acad::RecordValues{"P1", "note", 1.5, 7}});
        linye = &fixture::place(first, fixture::layoutSpace(first, "Layout1"),
                                {"Linye_Information", "L1", acad::RecordValues{"L1", "", 0.25, 3}});
        drawing::Document& second = addDrawing();
        custom = &fixture::place(
            second, fixture::layoutSpace(second, "Model"),
            {"Custom_Information_01", "C1", acad::RecordValues{"C1", "c", 10, 100}});
        // `chosen` is read at the moment of the click, so a test can change the answer after
        // construction: another value picks another file, and an empty optional stands for a
        // cancelled choice.
        form.chooseWorkbook = [this]() -> std::optional<std::string> { return chosen; };
        form.showReport = [this](const std::string& title, const std::string& text) {
            reports.push_back({title, text});
            EXPECT_FALSE(busy) << "the report shows under the wait cursor";
        };
        // Mirrors the form's busy state into the fixture's own flag. The check in showReport above
        // has a meaning only through this hook.
        form.busy = [this](bool on) { busy = on; };
    }

    // The exported list's sheet, edited through `edit` (row of a mark's attribute, column by
    // caption), saved as the workbook the user chooses.
    void exportAndSave(
        const std::function<void(host::Worksheet&, std::function<int(const std::string&)>,
                                 std::function<int(const std::string&)>)>& edit) {
        // The clicks build on one another: connecting comes first, the search scope is set before
        // the search, and the search fills the list that the export writes out.
        form.Command5.click();
        form.OptionSearchWindow.click();
        form.Command3.click();
        form.Command2.click();
        host::Workbook& book = *excel->application()->activeWorkbook();
        host::Worksheet& sheet = *book.activeSheet();
        // Guards the edits below against landing on another sheet. A failed ASSERT returns from
        // this function alone, not from the calling test.
        ASSERT_EQ(sheet.name(), "ACAD BLOCKS");
        // Looks the caption up in row 1, so the tests don't depend on the order of the columns. It
        // returns a value, which rules out ASSERT here; it records a failure and returns 0
        // instead.
        auto column = [&](const std::string& caption) {
            for (std::int32_t c = 1; c <= 12; ++c)
                if (sheet.text(1, c) == caption) return c;
            ADD_FAILURE() << "no column " << caption;
            return 0;
        };
        // Data starts at row 2, under the captions. The search reads the sheet as it is now, so
        // once a test has changed an "Attr. Value" cell, the row is no longer found by its old
        // value; such an edit belongs last for its row.
        auto rowOf = [&](const std::string& attribute) {
            for (std::int32_t r = 2; r <= sheet.lastRow(); ++r)
                if (sheet.text(r, column("Attr. Value")) == attribute) return r;
            ADD_FAILURE() << "no row " << attribute;
            return 0;
        };
        // Both lambdas capture locals by reference, so `edit` must use them during this call and
        // not keep them.
        edit(sheet, rowOf, column);
        // `chosen` must hold a path here. Saving to it makes the later "Apply Workbook..." click
        // read exactly the file edited above.
        book.saveAs(chosen->c_str());
        // Drops whatever connecting, searching and exporting had to say, so that a message seen
        // later comes from applying.
        messages.clear();
    }

    // Writes the reference's first record as its application name and its values, each closed by a
    // semicolon: P1 starts as "xDataOfPos_Information;P1;note;1.5;7;". An empty string leaves two
    // semicolons in a row, as in L1's record. Both integer widths print alike, so the text doesn't
    // tell them apart. A reference without any record makes at(0) throw.
    static std::string recordText(const drawing::BlockReference& reference) {
        const drawing::XDataRecord& record = reference.xdata.records().at(0);
        std::string out = record.application + ";";
        for (const auto& item : record.items) {
            if (const auto* text = std::get_if<std::string>(&item.value)) out += *text;
            if (const auto* real = std::get_if<double>(&item.value))
                out += numbers::numberText(*real);
            if (const auto* whole = std::get_if<std::int32_t>(&item.value))
                out += std::to_string(*whole);
            if (const auto* whole = std::get_if<std::int16_t>(&item.value))
                out += std::to_string(*whole);
            out += ";";
        }
        return out;
    }

    // Uppercase hexadecimal with no prefix or leading zeros, the form the report prints: 31
    // becomes "1F". A 64-bit handle needs at most 16 digits, so the buffer has room.
    static std::string handleOf(const drawing::BlockReference& reference) {
        char text[24];
        std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(reference.handle));
        return text;
    }

    std::shared_ptr<host::WorkbookHost> excel = host::WorkbookHost::registerWith(runtime);
    // Emptied before use, so a workbook left by an earlier run can't be taken for the one this run
    // saves. It is declared ahead of `chosen`, whose initializer reads it.
    fs::path folder = [] {
        // A folder of each test's own: ctest runs them side by side.
        fs::path path = fs::path(PINMARK_BINARY_DIR) / "test-scratch" / "form1-apply" /
                        ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(path);
        fs::create_directories(path);
        return path;
    }();
    std::optional<std::string> chosen = (folder / "marks.xlsx").string();
    std::vector<Report> reports;
    bool busy = false;
    drawing::BlockReference* pos = nullptr;
    drawing::BlockReference* linye = nullptr;
    drawing::BlockReference* custom = nullptr;
    // Declared last, so it is built after the members its hooks touch and destroyed before them.
    Form1 form{{runtime, messages, numbers::NumberFormat::point(), {}}};
};

// Covers three outcomes in one run: P1 with two edited cells, C1 with a new attribute value, and
// L1, edited in the workbook and also changed in the drawing.
TEST_F(Form1ApplyTest, EditsReachTheOpenDrawingsAndAChangeMadeThereIsAConflict) {
#ifndef PINMARK_HAVE_XLSX
    GTEST_SKIP() << "this build writes no workbooks";
#endif
    exportAndSave([](host::Worksheet& sheet, auto rowOf, auto column) {
        sheet.setValue(rowOf("P1"), column("xData String"), automation::Variant("edited"));
        sheet.setValue(rowOf("P1"), column("Visible"), automation::Variant("False"));
        sheet.setValue(rowOf("C1"), column("Attr. Value"), automation::Variant("C1 new"));
        sheet.setValue(rowOf("L1"), column("xData Long"), automation::Variant("4"));
    });
    // Meanwhile, in AutoCAD, someone changes the Linye mark's attribute.
    linye->attributes.at(0)->text = "L1 moved";
    // Cleared so that the flags checked at the end can only have been set by applying, not by the
    // setup or by the change to L1 just made.
    for (std::size_t d = 0; d < 2; ++d)
        drawing(d).modified = false;

    // Lives on the stack while the form keeps a plain pointer to it, so the form must not be made
    // to apply after this test body ends.
    ApplyRecorder progress;
    form.applyProgress = &progress;
    form.applyPace().setDelay(0);
    form.MenuApplyWorkbook.click();

    // A run that gets as far as comparing rows answers through the report, even with conflicts.
    // Printing each message shows the cause when this fails.
    for (const auto& shown : messages.shown())
        ADD_FAILURE() << shown.text;
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].title, "Apply Workbook");
    const std::string& text = reports[0].text;
    const std::string first = document(0).name();
    const std::string second = document(1).name();
    // Counts marks, not cells: P1's two changes make one entry, and C1's makes the other.
    EXPECT_THAT(text, HasSubstr("Applied (2):\n"));
    EXPECT_THAT(text,
                HasSubstr("  " + first + ", layout Model, handle " + handleOf(*pos) + ", row "));
    EXPECT_THAT(text, HasSubstr(": xData String \"note\" -> \"edited\"; Visible True -> False\n"));
    EXPECT_THAT(text, HasSubstr("  " + second + ", layout Model, handle " + handleOf(*custom)));
    EXPECT_THAT(text, HasSubstr("Conflicts (left as they are in the drawing) (1):\n  " + first +
                                ", layout Layout1, handle " + handleOf(*linye)));
    // L1's attribute cell was never edited, yet the drawing no longer holds the exported value.
    // That holds back the whole row, so the unrelated edit from 3 to 4 is listed but not applied.
    EXPECT_THAT(text, HasSubstr("Attr. Value: the workbook was written with \"L1\", the drawing "
                                "now holds \"L1 moved\"; not applied: xData Long 3 -> 4"));
    EXPECT_THAT(text, HasSubstr("2 applied, 0 unchanged, 1 conflict, 0 refused\n"));
    EXPECT_THAT(text, HasSubstr(std::string(Form1::AppliedUnsavedText)));

    // Written through the automation members, and left unsaved.
    EXPECT_EQ(recordText(*pos), "xDataOfPos_Information;P1;edited;1.5;7;");
    EXPECT_FALSE(pos->visible);
    EXPECT_EQ(custom->attributes.at(0)->text, "C1 new");
    EXPECT_EQ(recordText(*linye), "xDataOfLinye_Information;L1;;0.25;3;");
    EXPECT_EQ(linye->attributes.at(0)->text, "L1 moved");
    EXPECT_TRUE(drawing(0).modified);
    EXPECT_TRUE(drawing(1).modified);
    EXPECT_TRUE(drawing(0).path.empty());
    // Compared before the second click below, because the recorder stays attached and would
    // collect further steps.
    EXPECT_EQ(progress.steps, (std::vector<std::string>{"1/2 " + first, "2/2 " + second}));

    // Applied again, the same workbook changes nothing more.
    reports.clear();
    // The file still carries the same edits, but P1 and C1 now hold the edited values, so they
    // count as unchanged and not as conflicts. L1 still differs from its exported value and
    // conflicts again. With nothing applied, the reminder about unsaved drawings is left out.
    form.MenuApplyWorkbook.click();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0].text, HasSubstr("0 applied, 2 unchanged, 1 conflict, 0 refused\n"));
    EXPECT_THAT(reports[0].text, Not(HasSubstr(std::string(Form1::AppliedUnsavedText))));
}

TEST_F(Form1ApplyTest, AClosedDrawingAndAnErasedMarkAreRefusedAndTheOthersApply) {
#ifndef PINMARK_HAVE_XLSX
    GTEST_SKIP() << "this build writes no workbooks";
#endif
    exportAndSave([](host::Worksheet& sheet, auto rowOf, auto column) {
        sheet.setValue(rowOf("P1"), column("xData Double"), automation::Variant("2.5"));
        sheet.setValue(rowOf("L1"), column("xData String"), automation::Variant("gone"));
        sheet.setValue(rowOf("C1"), column("xData String"), automation::Variant("closed"));
    });
    // Name and handle are copied before the drawing closes, because `document(1)` and `custom`
    // can't be relied on afterwards. L1 is merely flagged as erased, so its handle can still be
    // read below.
    const std::string second = document(1).name();
    const std::string customHandle = handleOf(*custom);
    document(1).close();
    linye->erased = true;
    form.MenuApplyWorkbook.click();
    ASSERT_EQ(reports.size(), 1u);
    const std::string& text = reports[0].text;
    // The rows are paired with their kept values by their IDs inside the workbook, and so
    // named by drawing and handle: the closed drawing's row and the erased mark's say so.
    EXPECT_THAT(text, HasSubstr("1 applied, 0 unchanged, 0 conflicts, 2 refused\n"));
    EXPECT_THAT(text, HasSubstr("  " + second + ", layout Model, handle " + customHandle +
                                ", row 4: the drawing is not open in AutoCAD: open it and apply "
                                "the workbook again\n"));
    EXPECT_THAT(text, HasSubstr(", handle " + handleOf(*linye) +
                                ", row 3: the handle is gone from the drawing (the mark was "
                                "erased)\n"));
    // The one edit that could be applied went through, 1.5 to 2.5, despite the two refusals.
    EXPECT_EQ(recordText(*pos), "xDataOfPos_Information;P1;note;2.5;7;");
}

TEST_F(Form1ApplyTest, AFileThatIsNoWorkbookIsSaidAndNothingIsAsked) {
    form.Command5.click();
    messages.clear();
    struct Case {
        std::string content;
        std::string says;
    };
    // Separated text under an .xlsx name, and a file of no bytes at all.
    const Case cases[] = {
        {"Drawing File Name;Handle\n", "marks.xlsx:\n"},
        {"", "marks.xlsx:\n"},
    };
    for (const Case& c : cases) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the click reads it. Opening it again truncates the previous case.
        std::ofstream(*chosen, std::ios::binary) << c.content;
        messages.clear();
        form.MenuApplyWorkbook.click();
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.shown()[0].title, "Apply Workbook");
        EXPECT_THAT(messages.shown()[0].text,
                    HasSubstr("The workbook could not be applied.\n\n" + *chosen + ":\n"));
        // The wait cursor must be gone after a failure too, not just after a report.
        EXPECT_FALSE(busy);
    }
    // A missing file says so too; a cancelled choice does nothing at all.
    fs::remove(*chosen);
    messages.clear();
    form.MenuApplyWorkbook.click();
    ASSERT_EQ(messages.shown().size(), 1u);
    // From here on `chosen` must not be dereferenced.
    chosen.reset();
    messages.clear();
    form.MenuApplyWorkbook.click();
    EXPECT_TRUE(messages.shown().empty());
    // Covers every click in this test, since `reports` is never cleared here.
    EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace app
