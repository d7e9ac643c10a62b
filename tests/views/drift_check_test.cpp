#include "views/drift_check.h"

#include <gtest/gtest.h>

#include "acad/xdata_record.h"
#include "automation/interceptor.h"
#include "views/drawing_fixture.h"
#include "views/search.h"

namespace views {
namespace {

using automation::Variant;

const std::vector<numbers::NumberFormat> Formats = elevationFormats(numbers::NumberFormat::point());

// A mark as the program places it: the kind's one attribute, the record's initial value the
// attribute's text.
MarkFacts placed(const std::string& kind, const std::string& value, acad::Point3 at = {1, 2, 3}) {
    MarkFacts mark;
    mark.blockName = kind;
    mark.insertion = at;
    mark.attributes = {{definedTags(kind).front(), value}};
    acad::RecordValues values;
    values.initialValue = value;
    values.text = "pump";
    values.real = 2.5;
    values.whole = 7;
    mark.record = acad::makeRecord(kind, values);
    return mark;
}

DefinitionFacts programDefinition(const std::string& kind) {
    return {definedTags(kind)};
}

std::vector<DriftKind> kindsOf(const std::vector<Drift>& drifts) {
    std::vector<DriftKind> out;
    for (const Drift& drift : drifts)
        out.push_back(drift.kind);
    return out;
}

TEST(DriftDecisions, MarksAsTheProgramPlacesThemHaveNoDrift) {
    struct Case {
        std::string kind;
        std::string value;
        double z;
    };
    for (const Case& c :
         {Case{"Point_Elevation", "+12.50", 12.5}, Case{"Point_Elevation", "-3.50", -3.5},
          Case{"Point_Elevation", "+0.00", 0.0}, Case{"Point_Elevation", "-0.00", -0.001},
          // placed by a user whose decimal separator is ","
          Case{"Point_Elevation", "+12,50", 12.5}, Case{"Pos_Information", "P-7", 99},
          Case{"Linye_Information", "L1", 0}, Case{"Custom_Information_01", "", 0},
          Case{"Custom_Information_02", "x", 0}}) {
        SCOPED_TRACE(c.kind + " " + c.value);
        const MarkFacts mark = placed(c.kind, c.value, {5, 6, c.z});
        EXPECT_EQ(markDrift(mark, programDefinition(c.kind), Formats), std::vector<Drift>{});
    }
}

TEST(DriftDecisions, EachKindOfDriftIsFoundAloneWithItsText) {
    struct Case {
        const char* what;
        MarkFacts mark;
        DefinitionFacts definition;
        Drift drift;
    };
    MarkFacts moved = placed("Point_Elevation", "+12.50", {1, 2, 12.5});
    moved.insertion[2] = 15.004;
    MarkFacts edited = placed("Pos_Information", "P-7");
    edited.attributes[0].text = "P-8";
    MarkFacts noRecord = placed("Linye_Information", "L1");
    noRecord.record = {};
    MarkFacts fourItems = placed("Custom_Information_01", "C");
    fourItems.record.codes.pop_back();
    fourItems.record.values.pop_back();
    MarkFacts otherCode = placed("Custom_Information_01", "C");
    otherCode.record.codes[4] = 1070;
    otherCode.record.values[4] = Variant(std::int16_t{7});
    MarkFacts textForReal = placed("Custom_Information_01", "C");
    textForReal.record.values[3] = Variant(std::string("2.5"));
    MarkFacts otherApplication = placed("Custom_Information_02", "C");
    otherApplication.record.values[0] = Variant(std::string("xDataOfPos_Information"));
    MarkFacts otherTag = placed("Pos_Information", "P-7");
    otherTag.attributes[0].tag = "POS";
    MarkFacts noAttribute = placed("Point_Elevation", "+3.00");
    noAttribute.attributes.clear();
    MarkFacts staleAttribute = placed("Pos_Information", "P-7");

    const Case cases[] = {
        {"moved",
         moved,
         programDefinition("Point_Elevation"),
         {DriftKind::MovedElevation,
          "the attribute reads \"+12.50\", but the insertion point's Z is +15.00"}},
        {"edited",
         edited,
         programDefinition("Pos_Information"),
         {DriftKind::EditedAttribute,
          "the attribute reads \"P-8\", but the record's initial value is \"P-7\""}},
        {"no record",
         noRecord,
         programDefinition("Linye_Information"),
         {DriftKind::MissingRecord, "no xData record under xDataOfLinye_Information"}},
        {"four items",
         fourItems,
         programDefinition("Custom_Information_01"),
         {DriftKind::RecordShape,
          "the xData record under xDataOfCustom_Information_01 is not "
          "the program's: it has 4 items, not 5"}},
        {"1070",
         otherCode,
         programDefinition("Custom_Information_01"),
         {DriftKind::RecordShape,
          "the xData record under xDataOfCustom_Information_01 is not "
          "the program's: item 4 has group code 1070, not 1071"}},
        {"text for a real",
         textForReal,
         programDefinition("Custom_Information_01"),
         {DriftKind::RecordShape,
          "the xData record under xDataOfCustom_Information_01 is not "
          "the program's: item 3 is not a real number"}},
        {"other application",
         otherApplication,
         programDefinition("Custom_Information_02"),
         {DriftKind::RecordShape,
          "the xData record under xDataOfCustom_Information_02 is not the program's: item 0 "
          "names xDataOfPos_Information, not xDataOfCustom_Information_02"}},
        // Inserted from somebody's own definition: the reference agrees with it.
        {"definition tag",
         otherTag,
         {{"POS"}},
         {DriftKind::Definition,
          "the block definition's attribute is POS; the program defines POSID"}},
        {"definition without attribute",
         noAttribute,
         {{}},
         {DriftKind::Definition,
          "the block definition has no attribute; the program defines one, ELEV"}},
        {"definition with two",
         staleAttribute,
         {{"POSID", "NOTE"}},
         {DriftKind::Definition,
          "the block definition has 2 attributes (POSID, NOTE); the program defines one, "
          "POSID"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Drift> found = markDrift(c.mark, c.definition, Formats);
        ASSERT_EQ(found.size(), c.what == std::string("definition with two") ? 2u : 1u);
        EXPECT_EQ(found.front(), c.drift);
    }
}

TEST(DriftDecisions, AReferenceOutOfStepWithItsDefinitionIsFoundBesideIt) {
    // The definition lost its attribute after the reference was inserted from it.
    const MarkFacts stale = placed("Pos_Information", "P-7");
    EXPECT_EQ(markDrift(stale, {{}}, Formats),
              (std::vector<Drift>{
                  {DriftKind::Definition,
                   "the block definition has no attribute; the program defines one, POSID"},
                  {DriftKind::ReferenceAttributes,
                   "the reference has the attributes POSID; its block definition has none"}}));

    // The definition is the program's, the reference lost its attribute: nothing else of it
    // can be compared.
    MarkFacts bare = placed("Point_Elevation", "+3.00");
    bare.attributes.clear();
    EXPECT_EQ(markDrift(bare, programDefinition("Point_Elevation"), Formats),
              (std::vector<Drift>{{DriftKind::ReferenceAttributes,
                                   "the reference has no attribute; its block definition has "
                                   "ELEV"}}));

    // Tags are compared as the CAD program keeps them, in capitals.
    MarkFacts lower = placed("Pos_Information", "P-7");
    lower.attributes[0].tag = "posid";
    EXPECT_EQ(markDrift(lower, {{"PosId"}}, Formats), std::vector<Drift>{});
}

TEST(DriftDecisions, SeveralDriftsOfOneMarkComeInTheirOrder) {
    // A level mark edited by hand: the attribute matches neither its record nor its Z.
    MarkFacts mark = placed("Point_Elevation", "+12.50", {0, 0, 12.5});
    mark.attributes[0].text = "+13.00";
    EXPECT_EQ(kindsOf(markDrift(mark, programDefinition("Point_Elevation"), Formats)),
              (std::vector<DriftKind>{DriftKind::EditedAttribute, DriftKind::MovedElevation}));

    // Without a record of the program's, nothing is compared with it, but the Z still is.
    mark.record.codes[1] = 1002;
    EXPECT_EQ(kindsOf(markDrift(mark, {{"ELEV"}}, Formats)),
              (std::vector<DriftKind>{DriftKind::RecordShape, DriftKind::MovedElevation}));
}

TEST(DriftDecisions, TheLevelIsReadInTheUsersFormatFirst) {
    MarkFacts moved = placed("Point_Elevation", "+1,00", {0, 0, 2.5});
    const std::vector<numbers::NumberFormat> comma =
        elevationFormats(numbers::NumberFormat::comma());
    ASSERT_EQ(comma.size(), 2u);
    const std::vector<Drift> found = markDrift(moved, programDefinition("Point_Elevation"), comma);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text, "the attribute reads \"+1,00\", but the insertion point's Z is +2,50");
}

TEST(DriftRows, DriftedRowsAreMarkedByObjectIdAndDrawingAndOthersCleared) {
    controls::ListView list;
    for (const ResultColumn& column : ResultColumns)
        list.columnHeaders().add(std::string(column.caption), column.width);
    auto addRow = [&](const std::string& id, const std::string& drawing) {
        std::vector<std::string> cells(ResultColumnCount);
        cells[0] = id;
        cells[DrawingColumn] = drawing;
        return &list.listItems().addRow(cells);
    };
    controls::ListItem* a = addRow("11", "a.dxf");
    controls::ListItem* sameIdOtherDrawing = addRow("11", "b.dxf");
    controls::ListItem* clean = addRow("12", "a.dxf");
    clean->setForeColor(DriftColor);  // marked by an earlier check
    clean->setToolTipText("old");

    const std::vector<DriftFinding> findings{
        {"a.dxf", "Model", "1F", "Point_Elevation", 11, {DriftKind::MissingRecord, "first"}},
        {"a.dxf", "Model", "1F", "Point_Elevation", 11, {DriftKind::MovedElevation, "second"}},
        {"c.dxf", "Model", "20", "Pos_Information", 12, {DriftKind::MissingRecord, "elsewhere"}},
    };
    EXPECT_EQ(markDriftedRows(list, findings), 1);
    EXPECT_EQ(a->foreColor(), DriftColor);
    EXPECT_EQ(a->toolTipText(), "first\nsecond");
    EXPECT_EQ(sameIdOtherDrawing->foreColor(), controls::ListItem::ListForeColor);
    EXPECT_EQ(sameIdOtherDrawing->toolTipText(), "");
    EXPECT_EQ(clean->foreColor(), controls::ListItem::ListForeColor);
    EXPECT_EQ(clean->toolTipText(), "");
}

// A drawing of the built-in host with the program's definitions and marks put straight into
// its database, some drifted, beside references the check must pass over.
class DriftWalkTest : public ::testing::Test, public fixture::DrawingScenario {
  protected:
    void SetUp() override {
        drawing::Document& d = drawing(0);
        for (const acad::BlockKind& kind : acad::BlockKinds) {
            drawing::BlockDefinition& definition = d.createBlock(std::string(kind.blockName), {});
            auto attribute = std::make_unique<drawing::AttributeDefinition>();
            attribute->tag = std::string(kind.tag);
            d.append(definition, std::move(attribute));
        }
        drawing::BlockDefinition& model = fixture::layoutSpace(d, "Model");
        drawing::BlockDefinition& paper = fixture::layoutSpace(d, "Layout1");
        auto mark = [&](drawing::BlockDefinition& space, const std::string& kind,
                        const std::string& value, std::optional<acad::RecordValues> record) {
            drawing::BlockReference& reference = fixture::place(d, space, {kind, value, record});
            reference.attributes[0]->tag = definedTags(kind).front();
            return &reference;
        };
        mark(model, "Pos_Information", "P-1", {{"P-1", "", 0, 0}});
        mark(model, "Point_Elevation", "+0.00", {{"+0.00", "", 0, 0}})->insertion.z = 2;
        fixture::addLine(d, model);
        mark(paper, "Linye_Information", "L-1", std::nullopt);
        // Passed over: another name, the name in other letters, an erased mark, and a mark
        // inside another block's definition.
        mark(model, "Pos_Information", "P-9", std::nullopt)->name = "Title";
        mark(model, "Pos_Information", "P-9", std::nullopt)->name = "pos_information";
        d.erase(*mark(paper, "Pos_Information", "P-9", std::nullopt));
        mark(d.createBlock("Sheet", {}), "Pos_Information", "P-9", std::nullopt);
        // Checked though the search does not list it: a mark without its attribute.
        fixture::place(d, model, {"Custom_Information_02", "", {{"", "", 0, 0}}, "0", true, false});
        refresh();
    }

    struct Watched {
        std::shared_ptr<automation::FaultInjector> faults =
            std::make_shared<automation::FaultInjector>();
        automation::InterceptingRuntime runtime;
        acad::AcadEnvironment environment;
        acad::ModuleAutoCAD acad;
        Watched(automation::Runtime& inner, controls::MessageBoxes& messages)
            : runtime(inner, faults), environment{runtime, messages, {}} {
            acad::ConnectAcad(acad, environment, true);
            faults->reset();
        }
    };

    static std::vector<std::string> lines(const DriftOutcome& outcome) {
        std::vector<std::string> out;
        for (const DriftFinding& f : outcome.findings) {
            std::string line;
            for (const std::string& cell : findingCells(f))
                line += cell + "|";
            out.push_back(line);
        }
        return out;
    }

    int setsLeft() { return document(0).selectionSets().object()->get("Count").toInt32(); }
};

TEST_F(DriftWalkTest, OnlyTheMarksOfTheLayoutsSpacesAreCheckedWithOrWithoutSelectionSets) {
    const DriftOutcome clean = CheckDrift(acad.AcadDoc, Formats);
    EXPECT_EQ(clean.unreadable, std::vector<std::string>{});
    const std::vector<std::string> found = lines(clean);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_NE(found[0].find("|Model|"), std::string::npos);
    EXPECT_NE(found[0].find("|Point_Elevation|the attribute reads \"+0.00\", but the insertion "
                            "point's Z is +2.00|"),
              std::string::npos);
    EXPECT_NE(found[1].find("|Model|"), std::string::npos);
    EXPECT_NE(found[1].find("|Custom_Information_02|the reference has no attribute; its block "
                            "definition has CUSTOM02|"),
              std::string::npos);
    EXPECT_NE(found[2].find("|Layout1|"), std::string::npos);
    EXPECT_NE(found[2].find("|Linye_Information|no xData record under xDataOfLinye_Information|"),
              std::string::npos);
    EXPECT_EQ(setsLeft(), 0);

    for (const char* member : {"SelectionSets", "Select"}) {
        SCOPED_TRACE(member);
        Watched watch(runtime, messages);
        watch.faults->failMember(member,
                                 automation::Error(automation::errors::HostError, member, "no"));
        const DriftOutcome walked = CheckDrift(watch.acad.AcadDoc, Formats);
        EXPECT_EQ(lines(walked), found);
        EXPECT_EQ(walked.unreadable, std::vector<std::string>{});
        EXPECT_EQ(setsLeft(), 0);
    }
}

// Every call of the check failing in turn: nothing escapes, and what could not be checked is
// said, never a finding dropped silently.
TEST_F(DriftWalkTest, EveryFailingCallIsPassedOverAndNamed) {
    const std::vector<std::string> clean = lines(CheckDrift(acad.AcadDoc, Formats));
    Watched watch(runtime, messages);
    CheckDrift(watch.acad.AcadDoc, Formats);
    const std::size_t calls = watch.faults->callCount();
    ASSERT_GT(calls, 20u);
    for (std::size_t n = 1; n <= calls; ++n) {
        SCOPED_TRACE(n);
        watch.faults->reset();
        watch.faults->failCall(n, automation::Error(automation::errors::HostError, "", "busy"));
        DriftOutcome outcome;
        ASSERT_NO_THROW(outcome = CheckDrift(watch.acad.AcadDoc, Formats));
        const std::vector<std::string> found = lines(outcome);
        if (found != clean) {
            ASSERT_EQ(outcome.unreadable.size(), 1u);
            EXPECT_NE(outcome.unreadable[0].find("(busy)"), std::string::npos);
            // What was found is a part of what is there.
            for (const std::string& line : found)
                EXPECT_NE(std::find(clean.begin(), clean.end(), line), clean.end()) << line;
        }
    }
}

}  // namespace
}  // namespace views
