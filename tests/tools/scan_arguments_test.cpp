/*
 * Checks the steps that come before a drawing is opened, and the text form of the result: reading
 * the command line, finding the drawings under the given paths, and escaping cells for
 * tab-separated lines. The first two tests run tables of cases, the escaping one as a round trip
 * through the support parser. The folder tests build small trees in a scratch folder and compare
 * the paths and problems that findDrawings returns. Their files hold a few bytes at most, so a
 * file is chosen by its name and place and not by its content.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "scan_support.h"
#include "tools/drawing_files.h"
#include "tools/scan_arguments.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

TEST(ScanArguments, ReadsOptionsAndPathsAndRefusesWhatItCannotUse) {
    struct Case {
        std::vector<std::string> args;
        std::string error;  // a part of the usage error, empty when the line is good
        // No value means the option was not given; an empty name is a usage error instead.
        std::optional<std::string> xlsx;
        std::vector<std::string> paths;
    };
    // After "--" each word is a path, even "--xlsx" and "-h", and a lone "-" is a path too. The
    // ending is accepted in capitals and the name keeps its case, but ".xlsx" with nothing before
    // it is refused.
    const Case cases[] = {
        {{"a.dxf", "plans"}, "", std::nullopt, {"a.dxf", "plans"}},
        {{"--xlsx", "out.xlsx", "plans"}, "", "out.xlsx", {"plans"}},
        {{"plans", "--xlsx=Out.XLSX"}, "", "Out.XLSX", {"plans"}},
        {{"--", "--xlsx", "-h"}, "", std::nullopt, {"--xlsx", "-h"}},
        {{"-"}, "", std::nullopt, {"-"}},
        {{}, "no drawing or folder", std::nullopt, {}},
        {{"--xlsx", "out.xlsx"}, "no drawing or folder", std::nullopt, {}},
        {{"plans", "--xlsx"}, "needs the name", std::nullopt, {}},
        {{"--xlsx=", "plans"}, "needs the name", std::nullopt, {}},
        // The output forgotten: the first drawing must not be taken for the workbook.
        {{"--xlsx", "site.dxf", "other.dxf"}, "must end in .xlsx", std::nullopt, {}},
        {{"--xlsx", ".xlsx", "plans"}, "must end in .xlsx", std::nullopt, {}},
        {{"--xlsx", "a.xlsx", "--xlsx", "b.xlsx", "plans"}, "more than once", std::nullopt, {}},
        {{"--recursive", "plans"}, "unknown option '--recursive'", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ParsedArguments parsed = parseScanArguments(c.args);
        // Only a good line has its options and paths compared; for a refused one the message alone
        // counts.
        if (c.error.empty()) {
            EXPECT_EQ(parsed.usageError, "");
            EXPECT_EQ(parsed.arguments.xlsx, c.xlsx);
            EXPECT_EQ(parsed.arguments.paths, c.paths);
            EXPECT_FALSE(parsed.arguments.help);
        } else {
            EXPECT_NE(parsed.usageError.find(c.error), std::string::npos) << parsed.usageError;
        }
    }
    // Help needs no path: "-h" alone gives no usage error, while an empty line does.
    EXPECT_TRUE(parseScanArguments(std::vector<std::string>{"--help"}).arguments.help);
    EXPECT_EQ(parseScanArguments(std::vector<std::string>{"-h"}).usageError, "");
}

TEST(ScanText, EscapesOnlyWhatWouldBreakTheLinesAndTheParserUndoesIt) {
    struct Case {
        std::string cell;
        std::string written;
    };
    // The backslash itself is doubled, or the "\t" inside C:\plans\t1 would come back as a tab. In
    // the first long cell the tab is byte 8 and the backslash byte 16, each opening a stretch of
    // eight, and the line feed is byte 25, in the tail. The UTF-8 literals are split because the
    // "a" after \x87 would otherwise be read as another hex digit.
    const Case cases[] = {
        {"plain text", "plain text"},
        {"a\tb", "a\\tb"},
        {"line 1\nline 2\r\n", "line 1\\nline 2\\r\\n"},
        {"C:\\plans\\t1", "C:\\\\plans\\\\t1"},
        // Longer cells, read eight bytes at a time: the characters at the ends of a stretch,
        // in the stretch after it, and in a short tail.
        {"01234567\tabcdefg\\ABCDEFGH\n", "01234567\\tabcdefg\\\\ABCDEFGH\\n"},
        {"\r1234567890123456789\rxyz", "\\r1234567890123456789\\rxyz"},
        {"a long plain cell of many words", "a long plain cell of many words"},
        {"\xC3\x87"
         "al\xC4\xB1\xC5\x9F",
         "\xC3\x87"
         "al\xC4\xB1\xC5\x9F"},  // UTF-8 stays
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(escapeCell(c.cell), c.written);
        // Two copies on one line show both kinds of damage: a raw tab would give more than two
        // cells, a raw line feed more than one line.
        auto lines = scan_test::parseText(escapeCell(c.cell) + "\t" + escapeCell(c.cell) + "\n");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], (std::vector<std::string>{c.cell, c.cell}));
    }
}

class DrawingFilesTest : public ::testing::Test {
  protected:
    fs::path root = scan_test::scratchDir("files");
    std::string at(const std::string& relative) { return (root / relative).string(); }
};

TEST_F(DrawingFilesTest, WalksFoldersInSortedOrderTakingDxfInAnyCaseAndNoLinkedFolder) {
    for (const char* name : {"b.dxf", "A.DXF", "notes.txt", "c.dxf.bak", "sub/z.Dxf",
                             "sub/deeper/a.dxf", "sub.dxf/inside.dxf", "other/x.dxf"})
        scan_test::writeFile(root / "plans" / name, "0\nEOF\n");
    // A link back up the tree and a link to another folder: neither is followed. A link to
    // a drawing is a drawing.
    fs::create_directory_symlink(root / "plans", root / "plans" / "sub" / "loop");
    // If followed, this link would list other/x.dxf a second time.
    fs::create_directory_symlink(root / "plans" / "other", root / "plans" / "link-to-other");
    fs::create_symlink(root / "plans" / "b.dxf", root / "plans" / "sub" / "linked.dxf");

    // The order goes by path element, so "sub" comes before "sub.dxf"; as plain strings "sub.dxf/"
    // would come first, since "." sorts before "/". The folder sub.dxf is walked, not taken for a
    // drawing.
    DrawingFiles found = findDrawings({at("plans")});
    std::vector<std::string> names;
    // lexically_relative works on the text alone, so linked.dxf keeps its own name; fs::relative
    // would resolve the link to b.dxf.
    for (const fs::path& p : found.drawings)
        names.push_back(p.lexically_relative(root / "plans").generic_string());
    // Sorted folder by folder: a folder's drawings stay together.
    EXPECT_EQ(names,
              (std::vector<std::string>{"A.DXF", "b.dxf", "other/x.dxf", "sub/deeper/a.dxf",
                                        "sub/linked.dxf", "sub/z.Dxf", "sub.dxf/inside.dxf"}));
    // Files of other kinds and links not followed are passed over without a message.
    EXPECT_TRUE(found.problems.empty());
}

TEST_F(DrawingFilesTest, TakesGivenFilesAsTheyAreInTheGivenOrderAndNamesMissingPaths) {
    scan_test::writeFile(root / "one.txt", "x");
    scan_test::writeFile(root / "two" / "b.dxf", "x");
    scan_test::writeFile(root / "two" / "a.dxf", "x");
    // one.txt is taken despite its ending because it is named directly, and it stays last although
    // it sorts before "two".
    DrawingFiles found = findDrawings({at("two"), at("missing.dxf"), at("one.txt")});
    EXPECT_EQ(found.drawings, (std::vector<fs::path>{root / "two" / "a.dxf", root / "two" / "b.dxf",
                                                     root / "one.txt"}));
    ASSERT_EQ(found.problems.size(), 1u);
    EXPECT_EQ(found.problems[0], at("missing.dxf") + ": no such file or folder");
}

TEST_F(DrawingFilesTest, AFolderThatCannotBeReadIsNamedAndTheWalkGoesOn) {
#ifdef _WIN32
    GTEST_SKIP() << "folder permissions are POSIX ones here";
#else
    // The superuser can list a folder whatever its mode, so the walk would meet no failure.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
#endif
    scan_test::writeFile(root / "plans" / "closed" / "hidden.dxf", "x");
    scan_test::writeFile(root / "plans" / "open" / "seen.dxf", "x");
    fs::permissions(root / "plans" / "closed", fs::perms::none);
    DrawingFiles found = findDrawings({at("plans")});
    // Restored before the checks, since a failed ASSERT leaves the test at once and the closed
    // folder could not be emptied later.
    fs::permissions(root / "plans" / "closed", fs::perms::owner_all);
    EXPECT_EQ(found.drawings, (std::vector<fs::path>{root / "plans" / "open" / "seen.dxf"}));
    ASSERT_EQ(found.problems.size(), 1u);
    EXPECT_NE(found.problems[0].find("closed: cannot read the folder"), std::string::npos);
}

}  // namespace
}  // namespace tools
