#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "drawing/document.h"
#include "scan_support.h"

namespace tools {
namespace {

namespace fs = std::filesystem;
using scan_test::Mark;
using testing::HasSubstr;
using Lines = std::vector<std::vector<std::string>>;

const std::vector<std::string> Captions = {
    "ID",         "Block Name", "Attr. Value", "Initial value", "xData String",     "xData Double",
    "xData Long", "Layout",     "Layer",       "Visible",       "Drawing File Name"};

// A folder of drawings written by the program: two drawings at two depths, marks of every
// kind in model and paper space, on other layers, hidden, with texts that need escaping and
// one without its record; beside them a block of another program and plain geometry.
class ProgramDrawingsTest : public ::testing::Test {
  protected:
    fs::path root = scan_test::scratchDir("drawings");
    fs::path site = root / "plans" / "site.dxf";
    fs::path detail = root / "plans" / "details" / "Detail 2.DXF";

    void SetUp() override {
        scan_test::writeDrawing(
            site,
            {
                {"Point_Elevation", "+1.25", "Model", "0", true,
                 acad::RecordValues{"+1.25", "kerb", 2.5, 42}},
                {"Pos_Information", "P-7", "Layout1", "Marks", true,
                 acad::RecordValues{"P-7", "tab\there, back\\slash", -0.125, -3}},
                {"Linye_Information", "L1", "Model", "0", false,
                 acad::RecordValues{"L0", "", 1e20, 2147483647}},
            },
            [](drawing::Document& doc) {
                // Another program's block with an attribute, and a line: neither is listed.
                drawing::BlockDefinition& title = doc.createBlock("TITLE", {});
                auto definition = std::make_unique<drawing::AttributeDefinition>();
                definition->tag = "SHEET";
                doc.append(title, std::move(definition));
                auto reference = std::make_unique<drawing::BlockReference>();
                reference->name = "TITLE";
                auto attribute = std::make_unique<drawing::Attribute>();
                attribute->tag = "SHEET";
                attribute->text = "A1";
                reference->attributes.push_back(std::move(attribute));
                doc.append(*doc.modelSpace(), std::move(reference));
                auto line = std::make_unique<drawing::Line>();
                line->end = {5, 5, 0};
                doc.append(*doc.modelSpace(), std::move(line));
            });
        scan_test::writeDrawing(
            detail, {
                        {"Custom_Information_01", "C1", "Layout2"},
                        {"Custom_Information_02", "C2", "Model", "Hidden", false, std::nullopt},
                    });
    }

    // The rows without their IDs, which the session hands out.
    static Lines withoutIds(Lines lines) {
        for (auto& line : lines)
            if (!line.empty()) line.erase(line.begin());
        return lines;
    }
};

TEST_F(ProgramDrawingsTest, ListsExactlyThePlacedReferencesWithTheirCellsInSearchOrder) {
    scan_test::Scan result = scan_test::scan({(root / "plans").string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    const Lines lines = scan_test::parseText(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], Captions);
    const std::string d = fs::absolute(detail).string();
    const std::string s = fs::absolute(site).string();
    // The folder's sub-folder sorts before its own drawings; in a drawing, model space
    // comes before the paper layouts.
    const Lines expected = {
        {"Block Name", "Attr. Value", "Initial value", "xData String", "xData Double", "xData Long",
         "Layout", "Layer", "Visible", "Drawing File Name"},
        {"Custom_Information_02", "C2", "", "", "", "", "Model", "Hidden", "False", d},
        {"Custom_Information_01", "C1", "", "", "0", "0", "Layout2", "0", "True", d},
        {"Point_Elevation", "+1.25", "+1.25", "kerb", "2.5", "42", "Model", "0", "True", s},
        {"Linye_Information", "L1", "L0", "", "1E+20", "2147483647", "Model", "0", "False", s},
        {"Pos_Information", "P-7", "P-7", "tab\there, back\\slash", "-0.125", "-3", "Layout1",
         "Marks", "True", s},
    };
    EXPECT_EQ(withoutIds(lines), expected);

    // Every row carries an object ID, a whole number, none twice.
    std::set<std::string> ids;
    for (std::size_t r = 1; r < lines.size(); ++r) {
        EXPECT_THAT(lines[r][0], testing::MatchesRegex("[0-9]+"));
        ids.insert(lines[r][0]);
    }
    EXPECT_EQ(ids.size(), lines.size() - 1);
    // No cell broke a line: every line has the eleven cells.
    for (const auto& line : lines)
        EXPECT_EQ(line.size(), Captions.size());
}

TEST_F(ProgramDrawingsTest, TheSameScanTwiceGivesTheSameTextAndFilesMayBeNamedDirectly) {
    // As its own process each time, so that the object IDs start afresh too.
    const std::string folder = "\"" + (root / "plans").string() + "\"";
    const scan_test::Scan first = scan_test::runProcess(folder, root);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(scan_test::runProcess(folder, root).out, first.out);
    EXPECT_EQ(first.err, "");  // no progress where standard error is no terminal
    // Named one by one, in the other order, the drawings come in the order given.
    scan_test::Scan files = scan_test::scan({site.string(), detail.string()});
    ASSERT_EQ(files.status, 0);
    const Lines lines = withoutIds(scan_test::parseText(files.out));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1][0], "Point_Elevation");
    EXPECT_EQ(lines[4][0], "Custom_Information_02");
}

TEST_F(ProgramDrawingsTest, ProgressGoesToStandardErrorOnlyAndLeavesTheTextAsItIs) {
    std::ostringstream out;
    std::ostringstream err;
    const std::vector<std::string> args{(root / "plans").string()};
    ASSERT_EQ(runScan(args, ScanConsole{out, err, true}), 0);
    EXPECT_EQ(err.str(),
              "drawing 1 of 2: " + detail.string() + "\ndrawing 2 of 2: " + site.string() + "\n");
    EXPECT_EQ(withoutIds(scan_test::parseText(out.str())),
              withoutIds(scan_test::parseText(scan_test::scan(args).out)));
}

TEST_F(ProgramDrawingsTest, AnUnreadableDrawingIsNamedWithItsReasonAndTheOthersAreStillListed) {
    const std::string good = scan_test::readFile(site);
    struct Case {
        std::string name;
        std::string bytes;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"empty.dxf", "", "could not be opened"},
        {"garbage.dxf", "this is no drawing\n", "could not be opened"},
        {"cut.dxf", good.substr(0, good.size() / 2), "could not be opened"},
    };
    for (const Case& c : cases)
        scan_test::writeFile(root / "plans" / "broken" / c.name, c.bytes);

    scan_test::Scan result = scan_test::scan({(root / "plans").string()});
    EXPECT_EQ(result.status, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(result.err, HasSubstr((root / "plans" / "broken" / c.name).string() + ": "));
    }
    EXPECT_THAT(result.err, HasSubstr("could not be opened"));
    EXPECT_THAT(result.err, testing::Not(HasSubstr("site.dxf")));
    EXPECT_EQ(scan_test::parseText(result.out).size(), 6u);  // the header and the five marks

    // A path that is not there counts as a failure too; the scan still lists the rest.
    result = scan_test::scan({(root / "nowhere").string(), site.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, HasSubstr("nowhere: no such file or folder"));
    EXPECT_EQ(scan_test::parseText(result.out).size(), 4u);
}

TEST(SampleDrawings, EverySampleIsReadAndNoneHoldsTheProgramsBlocks) {
    scan_test::Scan result = scan_test::scan({PINMARK_SAMPLES_DIR});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(scan_test::parseText(result.out), Lines{Captions});
}

}  // namespace
}  // namespace tools

namespace tools {
namespace {

// A record of another shape, as another program may leave it: the scan lists its values as
// text, and the rows after it.
TEST(ScanRecordShapes, ARecordWithAPointAndABinaryChunkIsListedAsText) {
    const fs::path drawingPath = scan_test::scratchDir("record-shapes") / "shapes.dxf";
    scan_test::writeDrawing(drawingPath,
                            {{"Pos_Information", "odd"}, {"Linye_Information", "after"}},
                            [](drawing::Document& doc) {
                                for (const auto& e : doc.modelSpace()->entities) {
                                    if (e->erased || e->kind != drawing::EntityKind::BlockReference)
                                        continue;
                                    auto* r = static_cast<drawing::BlockReference*>(e.get());
                                    if (r->name != "Pos_Information") continue;
                                    r->xdata[0].items = {{1000, std::string("odd")},
                                                         {1010, drawing::Point3{1, 2, 3}},
                                                         {1004, std::string("0A1B")},
                                                         {1070, std::int16_t{5}}};
                                }
                            });
    scan_test::Scan result = scan_test::scan({drawingPath.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const Lines lines = scan_test::parseText(result.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines[1].begin() + 1, lines[1].begin() + 7),
              (std::vector<std::string>{"Pos_Information", "odd", "odd", "(1.00;2.00;3.00)", "0A1B",
                                        "5"}));
    EXPECT_EQ(lines[1].size(), Captions.size());
    EXPECT_EQ(lines[2][2], "after");
}

}  // namespace
}  // namespace tools
