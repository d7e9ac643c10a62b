#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "scan_support.h"

namespace tools {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Reads a workbook with openpyxl and writes what it holds as the scan's text would be: per
// sheet a line "sheet<TAB>name<TAB>active<TAB>state", then for the sheet "ACAD BLOCKS" its rows
// with the same escapes, and last the data types of all its cells that hold something.
const char* ReadBack = R"PY(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
def esc(v):
    v = "" if v is None else str(v)
    return v.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")
out = []
for ws in book.worksheets:
    out.append("sheet\t%s\t%d\t%s\n" % (ws.title, ws.title == book.active.title, ws.sheet_state))
ws = book["ACAD BLOCKS"]
types = set()
for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=ws.max_column):
    out.append("\t".join(esc(c.value) for c in row) + "\n")
    types.update(c.data_type for c in row if c.value is not None)
out.append("types\t%s\n" % ",".join(sorted(types)))
sys.stdout.write("".join(out))
)PY";

// The reader is a Linux program: a Windows build's scan checks all but the cells, and the
// Windows test run checks that the build writes the same workbooks as the native one.
#ifdef _WIN32
constexpr bool kCanReadBack = false;
#else
constexpr bool kCanReadBack = true;
#endif

class ScanWorkbookTest : public ::testing::Test {
  protected:
    fs::path root = scan_test::scratchDir("workbook");

    void SetUp() override {
#ifndef PINMARK_HAVE_XLSX
        GTEST_SKIP() << "this build writes no workbooks";
#endif
    }

    // The workbook holds what the readback gives `expected`; where it cannot be read back,
    // at least a workbook (a zip archive) was written.
    void expectReadsBack(const fs::path& workbook, const std::string& expected) {
        if (kCanReadBack)
            EXPECT_EQ(readBack(workbook), expected);
        else
            EXPECT_EQ(scan_test::readFile(workbook).substr(0, 4), std::string("PK\x03\x04", 4));
    }

    std::string readBack(const fs::path& workbook) {
        const fs::path script = root / "read_back.py";
        scan_test::writeFile(script, ReadBack);
        const fs::path out = root / "read_back.txt";
        const std::string command = "/usr/bin/python3 \"" + script.string() + "\" \"" +
                                    workbook.string() + "\" >\"" + out.string() + "\" 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << scan_test::readFile(out);
        return scan_test::readFile(out);
    }

    static std::string quoted(const fs::path& path) {
        return "\"" + path.string() + "\"";
    }
};

TEST_F(ScanWorkbookTest, TheWorkbookHoldsTheSameCellsAsTheTextAllOfThemText) {
    scan_test::writeDrawing(root / "plans" / "a.dxf",
                            {{"Point_Elevation", "+0.50", "Model", "0", true,
                              acad::RecordValues{"+0.50", "line 1\nline 2\ttab", 0.5, 7}},
                             {"Pos_Information", "0042", "Layout1", "Marks", false}});
    scan_test::writeDrawing(root / "plans" / "b.dxf", {{"Custom_Information_01", "=1+1"}});
    const fs::path workbook = root / "out" / "Blocks.xlsx";
    fs::create_directories(workbook.parent_path());
    // Whatever was there before is replaced by the complete new workbook.
    scan_test::writeFile(workbook, "an older file");

    // With --handles, the workbook has the Handle column last, as the text has.
    for (const std::string options : {"", "--handles "}) {
        SCOPED_TRACE(options);
        const scan_test::Scan text = scan_test::runProcess(options + quoted(root / "plans"), root);
        ASSERT_EQ(text.status, 0) << text.err;
        const scan_test::Scan book = scan_test::runProcess(
            options + "--xlsx " + quoted(workbook) + " " + quoted(root / "plans"), root);
        ASSERT_EQ(book.status, 0) << book.err;
        EXPECT_EQ(book.out, "");
        EXPECT_EQ(book.err, "");

        // The program's empty workbook of its start stays in the application; only the
        // exported one is saved, with its one sheet, and with the handles the hidden sheet of
        // the values kept for an apply.
        const std::string kept =
            options.empty() ? "" : "sheet\tPinmark kept values\t0\thidden\n";
        expectReadsBack(workbook,
                        "sheet\tACAD BLOCKS\t1\tvisible\n" + kept + text.out + "types\ts\n");
        EXPECT_THAT(text.out, HasSubstr("line 1\\nline 2\\ttab"));
        EXPECT_THAT(text.out, HasSubstr("\t0042\t"));
        EXPECT_EQ(text.out.find("\tHandle\n") != std::string::npos, !options.empty());
        for (const auto& entry : fs::directory_iterator(workbook.parent_path()))
            EXPECT_EQ(entry.path().filename(), "Blocks.xlsx");
    }
}

TEST_F(ScanWorkbookTest, ANothingFoundScanStillWritesTheHeaderRow) {
    const fs::path workbook = root / "none.xlsx";
    scan_test::Scan result = scan_test::scan({"--xlsx", workbook.string(), PINMARK_SAMPLES_DIR});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string header = scan_test::scan({PINMARK_SAMPLES_DIR}).out;
    expectReadsBack(workbook, "sheet\tACAD BLOCKS\t1\tvisible\n" + header + "types\ts\n");
    result = scan_test::scan({"--handles", "--xlsx", workbook.string(), PINMARK_SAMPLES_DIR});
    ASSERT_EQ(result.status, 0) << result.err;
    expectReadsBack(workbook, "sheet\tACAD BLOCKS\t1\tvisible\n" +
                                  scan_test::scan({"--handles", PINMARK_SAMPLES_DIR}).out +
                                  "types\ts\n");
}

TEST_F(ScanWorkbookTest, AWorkbookThatCannotBeWrittenIsReportedAndFailsTheScan) {
    scan_test::writeDrawing(root / "a.dxf", {{"Pos_Information", "P1"}});
    const fs::path workbook = root / "missing folder" / "out.xlsx";
    scan_test::Scan result = scan_test::scan({"--xlsx", workbook.string(), root.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, HasSubstr(workbook.string() + ": the workbook could not be written"));
    EXPECT_FALSE(fs::exists(workbook.parent_path()));
}

// The program itself on the terminal: a text longer than a cell holds is cut, the workbook is
// saved, and the scan says so once; a workbook that cannot be written is said once, in the
// program's own words.
TEST_F(ScanWorkbookTest, CutCellsAndUnwritableWorkbooksAreSaidOnceOnTheTerminal) {
    const std::string longValue(40000, 'x');
    scan_test::writeDrawing(root / "plans" / "long.dxf",
                            {{"Pos_Information", longValue}, {"Pos_Information", "P2"}});
    const fs::path workbook = root / "long.xlsx";
    scan_test::Scan cut =
        scan_test::runProcess("--xlsx " + quoted(workbook) + " " + quoted(root / "plans"), root);
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err, "pinmark-scan: " + workbook.string() +
                           ": 1 cell was longer than the 32,767 characters a cell holds and cut "
                           "to that length\n");
    if (kCanReadBack) {
        const std::string back = readBack(workbook);
        EXPECT_THAT(back, HasSubstr("\t" + std::string(32767, 'x') + "\t"));
        EXPECT_THAT(back, testing::Not(HasSubstr(std::string(32768, 'x'))));
        EXPECT_THAT(back, HasSubstr("\tP2\t"));
    }

    const fs::path nowhere = root / "missing folder" / "out.xlsx";
    scan_test::Scan failed =
        scan_test::runProcess("--xlsx " + quoted(nowhere) + " " + quoted(root / "plans"), root);
    EXPECT_EQ(failed.status, 1);
    EXPECT_THAT(failed.err, testing::StartsWith("pinmark-scan: " + nowhere.string() +
                                                ": the workbook could not be written ("));
    EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
}

TEST(ScanWithoutWorkbooks, ABuildThatCannotWriteWorkbooksSaysSoBeforeScanning) {
#ifdef PINMARK_HAVE_XLSX
    GTEST_SKIP() << "this build writes workbooks";
#else
    scan_test::Scan result = scan_test::scan({"--xlsx", "out.xlsx", PINMARK_SAMPLES_DIR});
    EXPECT_EQ(result.status, 2);
    EXPECT_THAT(result.err, HasSubstr("this build cannot write workbooks"));
    EXPECT_EQ(result.out, "");
#endif
}

}  // namespace
}  // namespace tools
