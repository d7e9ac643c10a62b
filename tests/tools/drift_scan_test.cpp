// pinmark-scan --check: drawings made for the test, each with one kind of drift beside a mark
// that did not drift, and the shared samples with marks the main window has just placed.

#include <gtest/gtest.h>

#include <algorithm>

#include "acad/block_kinds.h"
#include "app/form1.h"
#include "scan_support.h"

namespace {

namespace fs = std::filesystem;
using scan_test::scan;

// A new drawing of the built-in host, connected as the main window connects, in which a test
// places marks with the program's own placement and then changes them as a user of the CAD
// program would.
class Session {
  public:
    // The host has to be running before ConnectAcad looks for it. The connection fills `state`,
    // and place(), useLayout() and the cases that insert for themselves all work through it.
    Session() {
        host_->start(true);
        acad::AcadEnvironment environment{runtime_, messages_, {}};
        acad::ConnectAcad(state, environment, true);
        state.BlockScale = 1.0;
    }

    // A mark of `kind` with the record the main window writes: the attribute's value as its
    // initial value.
    acad::BlockReference place(const std::string& kind, const std::string& value,
                               const acad::Point3& at, bool record = true) {
        // The kind reaches PlaceBlock twice, as an argument and through this callback, and both
        // must name the same one. The lambda holds its own copy of the string.
        acad::PlacementContext context;
        context.selectedKind = [kind] { return kind; };
        context.makeInvisible = [] { return false; };
        context.defineKindBlock = acad::blocks::DefineKindBlock;
        // A placement that fails throws here, so a test stops at its cause instead of comparing
        // the scan of a drawing that lacks the mark.
        if (!acad::PlaceBlock(state, at, kind, value, context).inserted)
            throw std::runtime_error("placing " + kind + " failed");
        // PlaceBlock leaves the new reference in state.LastBlockRef. The record repeats `value`,
        // so attribute and record agree until a case changes one of them; with `record` false the
        // mark stays without xData.
        if (record) acad::writeRecord(state.LastBlockRef, {value, "note", 1.5, 3});
        return state.LastBlockRef;
    }

    // Sets the layout in `state` and in the drawing together, so that the program's placement and
    // the document agree on where the next mark goes.
    void useLayout(const std::string& name) {
        state.AcadLayout = state.AcadDoc.layouts().item(name);
        state.AcadDoc.setActiveLayout(state.AcadLayout);
    }

    void save(const fs::path& path) { dxf::DxfStore().save(host_->document(0), path); }

    acad::ModuleAutoCAD state;

  private:
    // Must stay above host_, whose initialiser registers with it: members are initialised in the
    // order they are declared.
    automation::InProcessRuntime runtime_;
    std::shared_ptr<host::DrawingHost> host_ = host::DrawingHost::registerWith(runtime_);
    controls::ScriptedMessageBoxes messages_;
};

// One drawing with one drifted mark: how it is made, and the finding's layout, block name
// and text.
struct DriftCase {
    // Also the stem of the drawing's file name, so it has to be unique among the cases and valid
    // in a path.
    const char* name;
    std::function<acad::BlockReference(Session&)> make;
    std::string layout;
    std::string blockName;
    std::string text;
};

// Each case is arranged to give a single finding: whatever it does not mean to drift is kept in
// agreement, because the test compares the whole output. A case that picks no layout relies on the
// caller having chosen Model.
std::vector<DriftCase> driftCases() {
    return {
        {"moved",
         [](Session& s) {
             acad::BlockReference mark = s.place("Point_Elevation", "+3.00", {1, 2, 3});
             // The two points give a displacement, here (10, 0, 4), so the insertion point goes
             // from (1, 2, 3) to (11, 2, 7) while the text stays "+3.00". Only the change in Z
             // shows in the finding.
             mark.move({0, 0, 0}, {10, 0, 4});
             return mark;
         },
         "Model", "Point_Elevation",
         "the attribute reads \"+3.00\", but the insertion point's Z is +7.00"},
        {"edited",
         [](Session& s) {
             s.useLayout("Layout1");
             acad::BlockReference mark = s.place("Pos_Information", "P-1", {1, 2, 0});
             // Only the attribute changes; the record place() wrote still holds "P-1".
             mark.firstAttribute().setTextString("P-2");
             return mark;
         },
         "Layout1", "Pos_Information",
         "the attribute reads \"P-2\", but the record's initial value is \"P-1\""},
        {"no record",
         [](Session& s) {
             return s.place("Linye_Information", "L-1", {1, 2, 0}, false);
         },
         "Model", "Linye_Information", "no xData record under xDataOfLinye_Information"},
        {"record of another shape",
         [](Session& s) {
             acad::BlockReference mark = s.place("Custom_Information_01", "C-1", {1, 2, 0});
             acad::XData data = acad::makeRecord("Custom_Information_01", {"C-1", "", 0, 0});
             // Codes and values are parallel lists, so one item is taken from the end of both. The
             // five items become four, and setXData puts them in place of the full record that
             // place() wrote.
             data.codes.pop_back();
             data.values.pop_back();
             mark.setXData(data);
             return mark;
         },
         "Model", "Custom_Information_01",
         "the xData record under xDataOfCustom_Information_01 is not the program's: it has 4 "
         "items, not 5"},
        {"definition with another tag",
         [](Session& s) {
             // Somebody's own definition under the kind's name, which the insertion takes as
             // it is.
             acad::BlockDefinition own =
                 s.state.AcadDoc.blocks().add({0, 0, 0}, "Custom_Information_02");
             // The definition has to exist before place() is called. Its tag is NOTE where the
             // program's own has CUSTOM02; the record is written as usual, so the tag is the only
             // difference.
             acad::blocks::AddAttributeDefinition(own, 2.5, 8, "Note:", "NOTE", "-", 9, 0, 0, 0);
             return s.place("Custom_Information_02", "N-1", {1, 2, 0});
         },
         "Model", "Custom_Information_02",
         "the block definition's attribute is NOTE; the program defines CUSTOM02"},
        {"definition without its attribute",
         [](Session& s) {
             acad::BlockDefinition own = s.state.AcadDoc.blocks().add({0, 0, 0}, "Point_Elevation");
             own.addCircle({0, 0, 0}, 2.5);
             // Inserted directly, not through place(), from a definition that holds just a circle.
             // The record's "+5.00" matches the Z of 5, which leaves the absent attribute as the
             // only thing to report.
             acad::BlockReference mark =
                 s.state.AcadLayout.block().insertBlock({1, 2, 5}, "Point_Elevation", 1, 1, 1, 0);
             acad::writeRecord(mark, {"+5.00", "", 0, 0});
             return mark;
         },
         "Model", "Point_Elevation",
         "the block definition has no attribute; the program defines one, ELEV"},
    };
}

class DriftScanTest : public ::testing::Test {
  protected:
    // Set anew for each test, since gtest builds a fixture object for each. The folder scans
    // compare or count the whole output, so a drawing left here by anything else would break them.
    fs::path dir = scan_test::scratchDir("drift");
};

TEST_F(DriftScanTest, EachKindOfDriftIsFoundExactlyWithItsLine) {
    for (const DriftCase& c : driftCases()) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / (std::string(c.name) + ".dxf");
        // Declared outside the block because the expected line needs it after the session is gone.
        std::string handle;
        {
            Session session;
            // A mark that did not drift, of a kind the case leaves alone, in every drawing.
            session.place(
                c.blockName == "Pos_Information" ? "Linye_Information" : "Pos_Information", "ok",
                {0, 0, 0});
            // Brings the session to Model before the case runs; the "edited" case then moves on to
            // Layout1 by itself.
            session.useLayout("Model");
            handle = c.make(session).handle();
            session.save(path);
        }
        const scan_test::Scan result = scan({"--check", path.string()});
        // Status 1 goes with a finding; a check that finds nothing ends with 0, as the later tests
        // show.
        EXPECT_EQ(result.status, 1);
        // Every cell escaped as in the list's lines: a Windows path's backslashes doubled.
        EXPECT_EQ(result.out, tools::escapeCell(path.string()) + "\t" + c.layout + "\t" + handle +
                                  "\t" + c.blockName + "\t" + c.text + "\n");
        EXPECT_EQ(result.err, "");
    }

    // A folder of them: every drawing's finding in the drawings' order, whatever the jobs.
    std::string expected;
    // The expected text is the single scans' output joined in the order of the sorted names. A
    // space sorts before "o", so "definition with another tag.dxf" comes before "definition
    // without its attribute.dxf".
    std::vector<std::string> names;
    for (const DriftCase& c : driftCases())
        names.push_back(std::string(c.name) + ".dxf");
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        expected += scan({"--check", (dir / name).string()}).out;
    // One job and three must give identical text, so the order in which parallel jobs finish may
    // not show in the output.
    for (const char* jobs : {"1", "3"}) {
        const scan_test::Scan all = scan({"--check", "--jobs", jobs, dir.string()});
        EXPECT_EQ(all.status, 1);
        EXPECT_EQ(all.out, expected);
    }
}

TEST_F(DriftScanTest, ACellWithATabOrLineBreakIsWrittenEscaped) {
    const fs::path path = dir / "escaped.dxf";
    {
        Session session;
        acad::BlockReference mark = session.place("Pos_Information", "a\tb", {0, 0, 0});
        // The record keeps the tab and the attribute now has a line break, so one finding carries
        // both characters. The expected text has each as a backslash and a letter.
        mark.firstAttribute().setTextString("c\nd");
        session.save(path);
    }
    const scan_test::Scan result = scan({"--check", path.string()});
    EXPECT_NE(result.out.find("\tPos_Information\tthe attribute reads \"c\\nd\", but the "
                              "record's initial value is \"a\\tb\"\n"),
              std::string::npos)
        << result.out;
    // A single line break, the one ending the finding, shows that the break inside the cell did
    // not split the line.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
}

// The main window over the built-in host with a sample drawing open, its marks placed with a
// scripted pick.
class PlacingWindow {
  public:
    // The store is set before the drawing is opened, since that drawing is a DXF file, and the
    // form is built last, over a host that already has the document open.
    PlacingWindow(const fs::path& drawing, numbers::NumberFormat format) {
        host_->setDocumentStore(std::make_shared<dxf::DxfStore>());
        host_->setPointPicker(picker_);
        host_->start(false);
        host_->openDocument(drawing);
        form_ = std::make_unique<app::Form1>(
            app::Form1Environment{runtime_, messages_, std::move(format), [] {}});
    }

    // One mark of every kind in the layout, with the values a user types.
    void placeEveryKind(const std::string& layout, double z) {
        acad::Document document(
            acad::Application(runtime_.getActive("AutoCAD.Application")).activeDocument());
        document.setActiveLayout(document.layouts().item(layout));
        form_->Command5.click();
        // Counts typed kinds only. If Pos_Information is the first of them it gets "Pos-1" and a
        // pick at X = 10; a kind with another source leaves n alone and is picked at the X of the
        // typed kind before it, or at 0.
        int n = 0;
        for (const acad::BlockKind& kind : acad::BlockKinds) {
            // Chosen by its text, so the order of the entries in the list does not matter.
            for (int i = 0; i < form_->ComboBlkNames.listCount(); ++i)
                if (form_->ComboBlkNames.list(i) == kind.blockName) form_->ComboBlkNames.choose(i);
            if (kind.source == acad::AttributeSource::Typed)
                form_->TextAttributeValue.type(std::string(kind.blockName.substr(0, 3)) + "-" +
                                               std::to_string(++n));
            form_->TextxDataString.type("typed");
            form_->TextxDataDouble.type("2.5");
            // The point is queued before the click, because the placement asks for its pick while
            // the click is being handled. Its Z is the level under test.
            picker_->pushPoint(10.0 * n, 5, z);
            form_->CommandAddBlock.click();
        }
        // The scripted boxes keep what was shown, so a message from any earlier step also ends the
        // test here, with the text of the first one.
        if (!messages_.shown().empty())
            throw std::runtime_error("placing said: " + messages_.shown().front().text);
    }

    std::vector<std::string> layouts() {
        acad::Document document(
            acad::Application(runtime_.getActive("AutoCAD.Application")).activeDocument());
        std::vector<std::string> names;
        for (const acad::Layout& layout : document.layouts().list())
            names.push_back(layout.name());
        return names;
    }

    void saveAs(const fs::path& path) { dxf::DxfStore().save(host_->document(0), path); }

  private:
    automation::InProcessRuntime runtime_;
    std::shared_ptr<host::DrawingHost> host_ = host::DrawingHost::registerWith(runtime_);
    std::shared_ptr<host::ScriptedPicker> picker_ = std::make_shared<host::ScriptedPicker>();
    controls::ScriptedMessageBoxes messages_;
    // Declared last and so destroyed first, while the runtime, the host and the message boxes it
    // was built over still exist.
    std::unique_ptr<app::Form1> form_;
};

TEST_F(DriftScanTest, NothingIsFoundInSamplesWithMarksTheMainWindowHasJustPlaced) {
    // Levels the pick gives, halves of a cent among them, which the attribute rounds.
    const double levels[] = {12.5, -3.5, 0.0, 0.125, -1234.565, 0.005};
    std::vector<fs::path> samples;
    for (const auto& entry : fs::directory_iterator(PINMARK_SAMPLES_DIR))
        if (entry.path().extension() == ".dxf") samples.push_back(entry.path());
    std::sort(samples.begin(), samples.end());
    // Without samples the loops below would run zero times and the checks would prove nothing.
    ASSERT_FALSE(samples.empty());
    int placed = 0;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        SCOPED_TRACE(samples[k].filename().string());
        // Every other drawing from a user whose decimal separator is ",".
        PlacingWindow window(samples[k], k % 2 == 0 ? numbers::NumberFormat::point()
                                                    : numbers::NumberFormat::comma());
        // The smaller of the two sizes is used because resize would otherwise lengthen a
        // one-layout list with an empty name.
        std::vector<std::string> layouts = window.layouts();
        // The model and one paper layout, where the drawing has one.
        layouts.resize(std::min<std::size_t>(layouts.size(), 2));
        // The level moves on with both the drawing and the layout: the first sample gets 12.5 and
        // then -3.5, the second starts at -3.5. Two layouts of one drawing therefore never share a
        // level.
        for (std::size_t l = 0; l < layouts.size(); ++l)
            window.placeEveryKind(layouts[l], levels[(k + l) % std::size(levels)]);
        // Five marks a layout, one for each kind placeEveryKind goes through; a change in the
        // number of kinds has to be made here and in the assertion below.
        placed += static_cast<int>(layouts.size()) * 5;
        window.saveAs(dir / samples[k].filename());
    }
    ASSERT_GE(placed, 5 * static_cast<int>(samples.size()));

    const scan_test::Scan listed = scan({dir.string()});
    // The plain listing has one line more than there are marks. It shows that the scan does see
    // every placed mark, so the empty check that follows cannot come from marks being missed.
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), placed + 1);
    const scan_test::Scan checked = scan({"--check", dir.string()});
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(checked.out, "");
    EXPECT_EQ(checked.err, "");
}

TEST_F(DriftScanTest, TheProgramsExitStatusAndLinesAsAProcess) {
    const fs::path clean = dir / "clean" / "clean.dxf";
    const fs::path drifted = dir / "drifted" / "drifted.dxf";
    fs::create_directories(clean.parent_path());
    fs::create_directories(drifted.parent_path());
    std::string handle;
    {
        Session session;
        session.place("Pos_Information", "P-1", {0, 0, 0});
        // Both drawings come from one session. The clean one is saved before the mark without a
        // record is added, so the drifted one holds both marks.
        session.save(clean);
        handle = session.place("Linye_Information", "L-1", {0, 0, 0}, false).handle();
        session.save(drifted);
    }
    scan_test::writeFile(dir / "bad" / "bad.dxf", "not a drawing");
    // Opens a quotation that each use closes after adding a name, which keeps a path with spaces
    // together as one argument.
    const std::string quoted = "\"" + dir.string() + "/";
    struct Case {
        std::string arguments;
        int status;
        std::string out;
        std::string err;  // a part of it
    };
    // The statuses covered are 0 for no findings, 1 for a finding or a drawing that cannot be
    // opened, and 2 for options that exclude each other.
    const Case cases[] = {
        {"--check " + quoted + "clean\"", 0, "", ""},
        {"--check --handles \"" + drifted.string() + "\"", 1,
         tools::escapeCell(drifted.string()) + "\tModel\t" + handle +
             "\tLinye_Information\tno xData record under xDataOfLinye_Information\n",
         ""},
        {"--check " + quoted + "bad\" " + quoted + "clean\"", 1, "",
         "bad.dxf: The drawing could not be opened"},
        {"--check --xlsx " + quoted + "out.xlsx\" " + quoted + "clean\"", 2, "",
         "--check writes its findings as text: it cannot be given with --xlsx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const scan_test::Scan result = scan_test::runProcess(c.arguments, dir);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        // An empty `err` demands an empty error stream; any other is looked for as a part, since
        // the full message may hold more, such as the path.
        if (c.err.empty())
            EXPECT_EQ(result.err, "");
        else
            EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    }
    // The refused --xlsx run must not have left a workbook behind.
    EXPECT_FALSE(fs::exists(dir / "out.xlsx"));
}

}  // namespace
