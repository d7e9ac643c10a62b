/*
 * Adds a first block once undisturbed while recording the automation calls, then repeats the same
 * command in a fresh World for call 1, call 2 and so on, making that one call fail. Phases turns
 * the recorded trace into call numbers and sorts a failing call into a Region, which decides the
 * message and the drawing contents to expect. This rests on the command making the same calls in
 * the same order each time, up to the failure. After each failure the command is run again without
 * faults and must succeed.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "acad/host_fixture.h"
#include "app/form1.h"
#include "automation/interceptor.h"

namespace app {
namespace {

// Its text turns up in the expected messages after "AutoCAD: ", so the two must be changed
// together.
const automation::Error Injected(automation::errors::HostError, "", "Injected failure");

// A drawing with one earlier annotation block and its record, and the window connected to
// it, ready to add the first block of `kind`. Every call of the program passes through the
// fault injector and the recorder.
struct World : testing_support::HostScenario {
    std::shared_ptr<automation::FaultInjector> faults =
        std::make_shared<automation::FaultInjector>();
    std::shared_ptr<automation::Recorder> recorder = std::make_shared<automation::Recorder>();
    // The recorder stands before the injector so that a call made to fail is still in the trace;
    // the test reads trace()[n - 1] to name it. Both are declared above because this initializer
    // copies their pointers.
    automation::InterceptingRuntime runtime{
        inProcess, std::make_shared<automation::InterceptorChain>(
                       std::vector<std::shared_ptr<automation::Interceptor>>{recorder, faults})};
    Form1 form{{runtime, messages, numbers::NumberFormat::point(), {}}};
    std::string kind;

    // Leaves the form filled in and a point waiting, so the next click on CommandAddBlock is the
    // command under test.
    explicit World(std::string kindName) : kind(std::move(kindName)) {
        host->start();
        form.Command5.click();
        choose("Linye_Information");
        form.TextAttributeValue.type("L1");
        form.TextxDataString.type("earlier");
        picker->pushPoint(50, 50, 0);
        form.CommandAddBlock.click();

        choose(kind);
        // Point_Elevation gets no typed value; its text comes from the height of the picked point,
        // so z = 3 gives "+3.00".
        if (kind != "Point_Elevation") form.TextAttributeValue.type("P1");
        form.TextxDataString.type("s");
        form.TextxDataDouble.type("2.5");
        form.TextxDataLong.type("7");
        picker->pushPoint(1, 2, 3);
        messages.clear();
        // Restarts the trace and the fault count, so that call 1 is the first call of the next
        // click and not one made while setting up.
        recorder->clear();
        faults->reset();
    }

    // Selects the entry by its text, as a user would. A name that isn't in the list leaves the
    // selection as it was.
    void choose(const std::string& name) {
        for (int i = 0; i < form.ComboBlkNames.listCount(); ++i)
            if (form.ComboBlkNames.list(i) == name) form.ComboBlkNames.choose(i);
    }

    // The kind is tested before the cast, which is what makes the static_cast valid. The pointers
    // belong to the drawing and are for reading at once, not for keeping across another command.
    std::vector<const drawing::BlockReference*> references() {
        std::vector<const drawing::BlockReference*> out;
        for (const drawing::Entity* e : live(*drawingOf().modelSpace()))
            if (e->kind == drawing::EntityKind::BlockReference)
                out.push_back(static_cast<const drawing::BlockReference*>(e));
        return out;
    }
    std::vector<const drawing::BlockReference*> referencesOf(std::string_view name) {
        std::vector<const drawing::BlockReference*> out;
        for (const auto* r : references())
            if (r->name == name) out.push_back(r);
        return out;
    }
    // Returns 0 for an absent definition as well as for an empty one; the test asks findBlock
    // first where the difference matters.
    std::size_t definitionSize() {
        const drawing::BlockDefinition* block = drawingOf().findBlock(kind);
        return block ? live(*block).size() : 0;
    }
};

// Where in the command a failing call lies, and what the user must see for it.
enum class Region {
    // A failure here is recovered from: the block is placed and no message is shown.
    Connection,
    Labels,
    CoordinateCheck,
    DuplicateScan,
    // A failure here ends the command quietly, with no block and no message.
    Pick,
    TextSize,
    // The outcome depends on the call: either no block is placed and the user is told, or the
    // failure is handled and the block stands.
    Insertion,
    Redraw,
    Record,
    // Neither mustPlace nor mayPlace includes this region, so the walk passes only if SetXData is
    // the command's last call.
    After
};

// Call numbers counted from 1, as failCall counts them; 0 means the call was not in the trace. For
// a call made several times the last one wins.
struct Phases {
    std::size_t worldUcs = 0, utility = 0, textSize = 0, update = 0, setXData = 0;

    explicit Phases(const std::vector<std::string>& trace) {
        std::size_t variables = 0;
        for (std::size_t i = 0; i < trace.size(); ++i) {
            const std::size_t n = i + 1;
            // The first GetVariable is the coordinate system check. A later one is taken as the
            // text size, and the assignment goes to whichever member the conditional selects.
            if (trace[i] == "Call GetVariable") (++variables == 1 ? worldUcs : textSize) = n;
            if (trace[i] == "Get Utility") utility = n;
            if (trace[i] == "Call Update") update = n;
            if (trace[i] == "Call SetXData") setXData = n;
        }
    }

    // The tests run in call order, so each needs just an upper bound. With worldUcs 10 and utility
    // 15, calls 1 to 6 are Connection, 7 to 9 Labels, 10 CoordinateCheck, 11 to 14 DuplicateScan,
    // and 15 and 16 Pick. The text size is matched before the Insertion range because it lies
    // inside it. The numbers are unsigned, so worldUcs must be above 3 for the subtraction to
    // hold.
    Region of(std::size_t n) const {
        if (n < worldUcs - 3) return Region::Connection;
        if (n < worldUcs) return Region::Labels;
        if (n == worldUcs) return Region::CoordinateCheck;
        if (n < utility) return Region::DuplicateScan;
        if (n <= utility + 1) return Region::Pick;
        if (n == textSize) return Region::TextSize;
        if (n < update) return Region::Insertion;
        if (n < setXData - 1) return Region::Redraw;
        if (n <= setXData) return Region::Record;
        return Region::After;
    }
};

// A null result means the region alone calls for no message. Insertion falls under that as well,
// because its message depends on whether a block was placed, which the test looks up itself.
const char* expectedMessage(Region region) {
    switch (region) {
        case Region::Labels:
            return "Could not read the active drawing, layout and layer from AutoCAD.";
        case Region::CoordinateCheck:
            return "Could not check the coordinate system of the active drawing.";
        case Region::DuplicateScan:
            return "Could not look for blocks with the same attribute value in the active "
                   "layout.";
        case Region::TextSize:
            return "Could not read the text size of the active drawing.";
        case Region::Record:
            return "The block was inserted, but its xData record could not be written.";
        default:
            return nullptr;
    }
}

class Form1FaultWalkTest : public ::testing::TestWithParam<const char*> {};

TEST_P(Form1FaultWalkTest, EveryFailingCallOfAFirstAddIsSurvivedAndLeavesNothingWrong) {
    const std::string kind = GetParam();
    // The number of entities in a finished definition, used to tell a complete one from one
    // abandoned halfway.
    const std::size_t fullDefinition = kind == "Point_Elevation" ? 7 : 2;
    const std::string initialValue = kind == "Point_Elevation" ? "+3.00" : "P1";

    // Only the trace outlives this block; the World that produced it is gone before the walk
    // starts.
    std::vector<std::string> clean;
    {
        World world(kind);
        world.form.CommandAddBlock.click();
        ASSERT_EQ(world.referencesOf(kind).size(), 1u);
        ASSERT_TRUE(world.messages.shown().empty());
        clean = world.recorder->trace();
    }
    const Phases phases(clean);
    // Keeps the subtraction in Phases::of from wrapping around.
    ASSERT_GT(phases.worldUcs, 3u);
    ASSERT_GT(phases.setXData, phases.update);
    if (kind != "Point_Elevation") {
        ASSERT_GT(phases.utility, phases.worldUcs + 1);
    }

    // Has no upper bound of its own. If the undisturbed run makes 40 calls, the pass with n = 41
    // finds nothing to fail, and the walk ends there; ending at another number means the two runs
    // differ.
    for (std::size_t n = 1;; ++n) {
        World world(kind);
        // Copied by value before the click, so it can be compared with what the drawing holds
        // afterwards.
        const drawing::XDataRecord earlier =
            *world.referencesOf("Linye_Information").at(0)->findXData("xDataOfLinye_Information");
        world.faults->failCall(n, Injected);
        ASSERT_NO_THROW(world.form.CommandAddBlock.click());
        if (world.faults->failures() == 0) {
            EXPECT_EQ(n, clean.size() + 1);
            break;
        }
        const Region region = phases.of(n);
        SCOPED_TRACE("call " + std::to_string(n) + " " + world.recorder->trace()[n - 1] +
                     " region " + std::to_string(static_cast<int>(region)));
        EXPECT_FALSE(world.form.ended());

        // The placed reference is at the picked point; one at the origin is the temporary
        // reference of a new definition, left only where its one Delete was refused.
        std::vector<const drawing::BlockReference*> placed;
        // The picked point is (1, 2, 3), so a reference at the origin can't be the placed one.
        std::size_t temporary = 0;
        for (const auto* r : world.referencesOf(kind)) {
            if (r->insertion == drawing::Point3{0, 0, 0})
                ++temporary;
            else
                placed.push_back(r);
        }
        // A message exactly where the failure is not handled on the way; a failed insertion
        // says so.
        const char* message = expectedMessage(region);
        if (region == Region::Insertion && placed.empty()) message = "The block was not inserted.";
        if (message) {
            ASSERT_EQ(world.messages.shown().size(), 1u);
            EXPECT_EQ(world.messages.shown()[0].text,
                      std::string(message) + "\n\nAutoCAD: Injected failure");
        } else {
            EXPECT_TRUE(world.messages.shown().empty());
        }

        // The earlier block keeps its record; the new one, if any, carries only its own.
        const auto* linye = world.referencesOf("Linye_Information").at(0);
        ASSERT_NE(linye->findXData("xDataOfLinye_Information"), nullptr);
        EXPECT_EQ(linye->findXData("xDataOfLinye_Information")->items, earlier.items);
        // Catches a record of the new block attached to the earlier one by mistake.
        EXPECT_EQ(linye->xdata.size(), 1u);
        const std::string failed = world.recorder->trace()[n - 1];
        if (failed != "Call Delete") {
            EXPECT_EQ(temporary, 0u);
        }
        ASSERT_LE(placed.size() + temporary, 1u);
        // In these regions the block survives the failure. In the regions before Insertion, apart
        // from Connection, it must not appear at all.
        const bool mustPlace =
            region == Region::Connection || region == Region::Redraw || region == Region::Record;
        const bool mayPlace = mustPlace || region == Region::Insertion;
        if (mustPlace) {
            EXPECT_EQ(placed.size(), 1u);
        }
        if (!mayPlace) {
            EXPECT_TRUE(placed.empty());
        }
        if (!placed.empty()) {
            EXPECT_EQ(placed[0]->attributes.at(0)->text, initialValue);
            const drawing::XDataRecord* record = placed[0]->findXData("xDataOf" + kind);
            // When writing the record fails, the block must carry none rather than an incomplete
            // one.
            if (region == Region::Record) {
                EXPECT_EQ(record, nullptr);
            } else {
                ASSERT_NE(record, nullptr);
                ASSERT_EQ(record->items.size(), 4u);
                EXPECT_EQ(std::get<std::string>(record->items[0].value), initialValue);
            }
        }

        // No temporary entity anywhere; the definition is complete, or there is none at all.
        // An empty one stays only where the call that failed was its own deletion, or the
        // look at a definition of that name that may be somebody else's.
        EXPECT_EQ(world.references().size(), 1 + placed.size() + temporary);
        // Counts live entities of any kind, so loose geometry left in model space shows up even
        // though it isn't a reference. The 1 is the earlier Linye block.
        EXPECT_EQ(World::live(*world.drawingOf().modelSpace()).size(),
                  1 + placed.size() + temporary);
        if (world.drawingOf().findBlock(kind)) {
            const std::size_t size = world.definitionSize();
            if (failed == "Call Delete" || failed == "Get Count") {
                EXPECT_TRUE(size == 0 || size == fullDefinition) << size;
            } else {
                EXPECT_EQ(size, fullDefinition);
            }
        }

        // A later "Add" tries afresh and succeeds.
        world.faults->reset();
        // A failure before the pick may leave the first point still waiting, so the checks below
        // count references and don't look at where they are.
        world.messages.clear();
        world.picker->pushPoint(7, 7, 3);
        // The failed attempt may already have placed a block with "P1", and the duplicate check
        // would then get in the way of the second one.
        if (kind != "Point_Elevation") world.form.CheckIfExists.setValue(0);
        world.form.CommandAddBlock.click();
        EXPECT_TRUE(world.messages.shown().empty());
        EXPECT_EQ(world.referencesOf(kind).size(), placed.size() + temporary + 1);
        // An empty definition left by the failed attempt must have been completed by now, not
        // reused as it was.
        EXPECT_EQ(world.definitionSize(), fullDefinition);
        if (HasFailure()) break;  // one broken call is enough to read
    }
}

// One kind takes its text from the picked height and the other from the text box, so both ways to
// the initial value are walked.
INSTANTIATE_TEST_SUITE_P(Kinds, Form1FaultWalkTest,
                         ::testing::Values("Point_Elevation", "Pos_Information"));

}  // namespace
}  // namespace app
