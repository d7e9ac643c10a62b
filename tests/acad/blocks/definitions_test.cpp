#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "acad/block_kinds.h"
#include "acad/blocks/definitions.h"
#include "acad/host_fixture.h"
#include "acad/placement.h"

namespace acad::blocks {
namespace {

std::string pointText(const drawing::Point3& p) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%g,%g,%g)", p.x, p.y, p.z);
    return buf;
}

// One line per entity: its type and the properties the definition sets.
std::string describe(const drawing::Entity& e) {
    char buf[64];
    switch (e.kind) {
        case drawing::EntityKind::Line: {
            const auto& l = static_cast<const drawing::Line&>(e);
            return "LINE " + pointText(l.start) + "-" + pointText(l.end);
        }
        case drawing::EntityKind::Circle: {
            const auto& c = static_cast<const drawing::Circle&>(e);
            std::snprintf(buf, sizeof buf, " r%g", c.radius);
            return "CIRCLE " + pointText(c.center) + buf;
        }
        case drawing::EntityKind::Text: {
            const auto& t = static_cast<const drawing::Text&>(e);
            std::snprintf(buf, sizeof buf, " h%g align%d at", t.height,
                          static_cast<int>(t.alignment));
            return "TEXT '" + t.text + "'" + buf + pointText(t.alignmentPoint);
        }
        case drawing::EntityKind::AttributeDefinition: {
            const auto& a = static_cast<const drawing::AttributeDefinition&>(e);
            std::snprintf(buf, sizeof buf, " h%g mode%d align%d at", a.height, a.flags,
                          static_cast<int>(a.alignment));
            return "ATTDEF " + a.tag + " '" + a.prompt + "' '" + a.text + "'" + buf +
                   pointText(a.alignmentPoint);
        }
        case drawing::EntityKind::Hatch: {
            const auto& h = static_cast<const drawing::Hatch&>(e);
            std::snprintf(buf, sizeof buf, " type%d assoc%d loops%zu", h.patternType,
                          h.associative ? 1 : 0, h.loops.size());
            return "HATCH " + h.patternName + buf;
        }
        default:
            return "OTHER " + std::string(e.dxfType());
    }
}

class DefinitionsTest : public ::testing::Test, public testing_support::HostScenario {
  protected:
    ModuleAutoCAD state;
    AcadEnvironment environment{inProcess, messages, {}};

    void SetUp() override {
        host->start();
        ConnectAcad(state, environment, true);
        state.BlockScale = 1.0;
    }

    bool place(std::string_view kind, const Point3& at = {0, 0, 0}) {
        PlacementContext context;
        context.selectedKind = [kind] { return std::string(kind); };
        context.defineKindBlock = DefineKindBlock;
        return PlaceBlock(state, at, std::string(kind), "V", context).inserted;
    }

    std::vector<std::string> contents(std::string_view name) {
        std::vector<std::string> out;
        const drawing::BlockDefinition* block = drawingOf().findBlock(name);
        if (!block) return out;
        for (const drawing::Entity* e : live(*block))
            out.push_back(describe(*e));
        return out;
    }
};

TEST_F(DefinitionsTest, EachKindGetsExactlyItsEntitiesInOrderAndNothingIsLeftAround) {
    struct Case {
        std::string_view kind;
        std::vector<std::string> entities;
    };
    const Case cases[] = {
        {"Point_Elevation",
         {"ATTDEF ELEV 'Elev:' '-' h2.5 mode8 align9 at(5,-3.75,0)", "LINE (3.75,0,0)-(13.75,0,0)",
          "TEXT 'Elev.' h2.5 align10 at(8.75,2.5,0)", "CIRCLE (0,0,0) r2.5",
          "LINE (-2.5,0,0)-(2.5,0,0)", "LINE (0,-2.5,0)-(0,2.5,0)",
          "HATCH SOLID type0 assoc1 loops1"}},
        {"Pos_Information",
         {"ATTDEF POSID 'PosID:' '-' h2.5 mode8 align10 at(0,0,0)", "CIRCLE (0,0,0) r2.5"}},
        {"Linye_Information",
         {"ATTDEF LINYEID 'Linye:' '-' h2.5 mode8 align10 at(0,0,0)",
          "LINE (-7.5,3.75,0)-(7.5,3.75,0)", "LINE (7.5,3.75,0)-(7.5,-3.75,0)",
          "LINE (7.5,-3.75,0)-(-7.5,-3.75,0)", "LINE (-7.5,-3.75,0)-(-7.5,3.75,0)"}},
        {"Custom_Information_01",
         {"ATTDEF CUSTOM01 'Custom Info:' '-' h2.5 mode8 align10 at(0,-3.75,0)",
          "TEXT 'Custom' h2.5 align10 at(0,3.75,0)", "LINE (-10,0,0)-(10,0,0)"}},
        {"Custom_Information_02",
         {"ATTDEF CUSTOM02 'Custom Info:' '-' h2.5 mode8 align9 at(0,0,0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(place(c.kind, {3, 4, 0}));
        EXPECT_EQ(contents(c.kind), c.entities);
        EXPECT_EQ(drawingOf().findBlock(c.kind)->base, (drawing::Point3{0, 0, 0}));
    }
    // Model space, the active layout, holds the five references and nothing else.
    std::vector<std::string> names;
    for (const drawing::Entity* e : live(*drawingOf().modelSpace())) {
        ASSERT_EQ(e->kind, drawing::EntityKind::BlockReference);
        names.push_back(static_cast<const drawing::BlockReference*>(e)->name);
        EXPECT_EQ(static_cast<const drawing::BlockReference*>(e)->insertion,
                  (drawing::Point3{3, 4, 0}));
    }
    EXPECT_EQ(names.size(), 5u);
}

TEST_F(DefinitionsTest, AttributeStartsWithItsDefaultValueUntilTheInsertionSetsIt) {
    // A reference made by the definition itself, before the insertion sets its value.
    BlockReference temporary = DefineElevationBlock(state, "Point_Elevation");
    ASSERT_EQ(temporary.getAttributes().size(), 1u);
    EXPECT_EQ(temporary.getAttributes()[0].textString(), "-");
    temporary.erase();
}

TEST_F(DefinitionsTest, WithAPaperSpaceLayoutActiveTheTemporaryBoundaryIsMadeAndRemovedThere) {
    auto recorder = std::make_shared<automation::Recorder>();
    automation::InterceptingRuntime watched(inProcess, recorder);
    AcadEnvironment watchedEnvironment{watched, messages, {}};
    userDocument().setActiveLayout(userDocument().layouts().item("Layout2"));
    ConnectAcad(state, watchedEnvironment, true);
    ASSERT_EQ(state.AcadLayout.name(), "Layout2");
    ASSERT_TRUE(place("Point_Elevation"));
    EXPECT_EQ(recorder->count("AddArc"), 2u);
    const drawing::BlockDefinition& paper = *drawingOf().findLayout("Layout2")->block;
    // The boundary was made in the paper space: its arcs and lines are there, erased.
    std::size_t erasedArcs = 0;
    for (const auto& e : paper.entities)
        if (e->kind == drawing::EntityKind::Arc && e->erased) ++erasedArcs;
    EXPECT_EQ(erasedArcs, 2u);
    ASSERT_EQ(live(paper).size(), 1u);
    EXPECT_EQ(live(paper)[0]->kind, drawing::EntityKind::BlockReference);
    EXPECT_TRUE(live(*drawingOf().modelSpace()).empty());
    EXPECT_EQ(contents("Point_Elevation").size(), 7u);
}

// Whether the point lies inside the loop (even-odd rule), arcs followed in small steps.
bool inside(const drawing::HatchLoop& loop, double x, double y) {
    std::vector<drawing::Point3> polygon;
    for (const drawing::HatchEdge& edge : loop.edges) {
        if (const auto* line = std::get_if<drawing::LineEdge>(&edge)) {
            polygon.push_back(line->start);
            continue;
        }
        const auto& arc = std::get<drawing::ArcEdge>(edge);
        double from = arc.startAngle, to = arc.endAngle;
        if (arc.counterClockwise && to < from) to += 2 * std::numbers::pi;
        if (!arc.counterClockwise && to > from) to -= 2 * std::numbers::pi;
        for (int i = 0; i < 32; ++i) {
            double a = from + (to - from) * i / 32.0;
            polygon.push_back({arc.center.x + arc.radius * std::cos(a),
                               arc.center.y + arc.radius * std::sin(a), 0});
        }
    }
    bool in = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const auto& a = polygon[i];
        const auto& b = polygon[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

TEST_F(DefinitionsTest, ElevationHatchCoversTheUpperRightAndLowerLeftQuadrantsOnly) {
    ASSERT_TRUE(place("Point_Elevation"));
    const drawing::BlockDefinition& block = *drawingOf().findBlock("Point_Elevation");
    const auto* hatch = static_cast<const drawing::Hatch*>(live(block).back());
    ASSERT_EQ(hatch->kind, drawing::EntityKind::Hatch);
    EXPECT_TRUE(hatch->solid());
    ASSERT_EQ(hatch->loops.size(), 1u);
    const drawing::HatchLoop& loop = hatch->loops[0];
    ASSERT_EQ(loop.edges.size(), 4u);
    // Closed, head to tail.
    for (std::size_t i = 0; i < loop.edges.size(); ++i) {
        auto endOf = [](const drawing::HatchEdge& e) {
            if (auto* l = std::get_if<drawing::LineEdge>(&e)) return l->end;
            return std::get<drawing::ArcEdge>(e).endPoint();
        };
        auto startOf = [](const drawing::HatchEdge& e) {
            if (auto* l = std::get_if<drawing::LineEdge>(&e)) return l->start;
            return std::get<drawing::ArcEdge>(e).startPoint();
        };
        EXPECT_LT(drawing::distance(endOf(loop.edges[i]),
                                    startOf(loop.edges[(i + 1) % loop.edges.size()])),
                  1e-9);
    }
    struct Probe {
        double x, y;
        bool filled;
    };
    const Probe probes[] = {{1, 1, true},       {0.2, 2.3, true},   {-1, -1, true},
                            {-2.3, -0.2, true}, {-1, 1, false},     {1, -1, false},
                            {-0.2, 2.3, false}, {2.3, -0.2, false}, {2.4, 2.4, false}};
    for (const Probe& p : probes) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(inside(loop, p.x, p.y), p.filled);
    }
}

TEST_F(DefinitionsTest, FirstElevationMarkFollowsTheStepsInOrderAndDeletesItsModelSpaceReference) {
    auto recorder = std::make_shared<automation::Recorder>();
    automation::InterceptingRuntime watched(inProcess, recorder);
    AcadEnvironment watchedEnvironment{watched, messages, {}};
    state = ModuleAutoCAD{};
    state.BlockScale = 2.0;
    ConnectAcad(state, watchedEnvironment, true);
    recorder->clear();
    ASSERT_TRUE(place("Point_Elevation", {1, 2, 3}));
    // clang-format off
    const std::vector<std::string> steps = {
        "Call GetVariable",
        "Get Block", "Call InsertBlock",  // fails: no definition yet
        "Get Blocks", "Call Add", "Get Count",
        "Call AddAttribute", "Put Alignment", "Call Move",
        "Call AddLine",
        "Call AddText", "Put Alignment", "Put TextAlignmentPoint",
        "Call AddCircle", "Call AddLine", "Call AddLine",
        // the hatch, its boundary drawn in the active layout for the moment
        "Get Block", "Call AddArc", "Call AddArc",
        "Get StartPoint", "Get StartPoint", "Call AddLine",
        "Get EndPoint", "Get EndPoint", "Call AddLine",
        "Call AddHatch", "Call AppendOuterLoop",
        "Call Delete", "Call Delete", "Call Delete", "Call Delete",
        "Get ModelSpace", "Call InsertBlock", "Call Delete",
        // the insertion once more, now with the definition
        "Get Block", "Call InsertBlock", "Call GetAttributes", "Put TextString",
        "Put XScaleFactor", "Put YScaleFactor", "Put ZScaleFactor", "Call Update"};
    // clang-format on
    EXPECT_EQ(recorder->trace(), steps);

    // The definition's own reference went to model space at the base point, unscaled, and is
    // gone; the mark itself is the only live entity.
    std::vector<const drawing::BlockReference*> erased;
    for (const auto& e : drawingOf().modelSpace()->entities)
        if (e->kind == drawing::EntityKind::BlockReference && e->erased)
            erased.push_back(static_cast<const drawing::BlockReference*>(e.get()));
    ASSERT_EQ(erased.size(), 1u);
    EXPECT_EQ(erased[0]->name, "Point_Elevation");
    EXPECT_EQ(erased[0]->insertion, (drawing::Point3{0, 0, 0}));
    EXPECT_EQ(erased[0]->xScale, 1.0);
    EXPECT_EQ(erased[0]->yScale, 1.0);
    EXPECT_EQ(erased[0]->zScale, 1.0);
    EXPECT_EQ(erased[0]->rotation, 0.0);
    ASSERT_EQ(live(*drawingOf().modelSpace()).size(), 1u);
    const auto* mark =
        static_cast<const drawing::BlockReference*>(live(*drawingOf().modelSpace())[0]);
    EXPECT_EQ(mark->insertion, (drawing::Point3{1, 2, 3}));
    EXPECT_EQ(mark->xScale, 2.0);
    EXPECT_EQ(mark->attributes.at(0)->text, "V");
}

}  // namespace
}  // namespace acad::blocks
