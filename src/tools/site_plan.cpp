/*
 * Builds a sample site plan as the text of a DXF file, by copying a blank template drawing tag by
 * tag and putting layers, entities and changed header values in on the way. readBlank first takes
 * from the template the handle seed, the owners of the two spaces and the record of layer 0. The
 * new layers and then the entities draw their handles from one running count. Both are written out
 * in full before the copy starts, because the header, which comes ahead of them in the file, has
 * to hold the next free handle and the extents.
 */
#include "tools/site_plan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "dxf/tag_writer.h"
#include "dxf/tags.h"
#include "dxf/template_drawing.h"

namespace tools {

namespace {

using XY = std::pair<double, double>;

// The entities of the plan, written as the CAD program writes them, with handles counted on
// from the blank drawing's $HANDSEED.
class EntityWriter {
  public:
    // firstHandle must be past every handle in use; the two spaces are given as the handles of
    // their block records, which become the entities' owners.
    EntityWriter(std::uint64_t firstHandle, std::uint64_t modelSpace, std::uint64_t paperSpace)
        : next_(firstHandle), modelSpace_(modelSpace), paperSpace_(paperSpace) {}

    // Where the next entities go.
    void inPaperSpace(bool paper) { paper_ = paper; }

    void line(std::string_view layer, XY from, XY to) {
        begin("LINE", layer, "AcDbLine");
        w_.point(10, from.first, from.second, 0);
        w_.point(11, to.first, to.second, 0);
        extend(from.first, from.second, 0);
        extend(to.first, to.second, 0);
    }

    void polygon(std::string_view layer, const std::vector<XY>& corners) {
        begin("LWPOLYLINE", layer, "AcDbPolyline");
        // The number of corners has to match the pairs written below. As the outline is closed,
        // the first corner is not repeated at the end.
        w_.integer(90, static_cast<std::int64_t>(corners.size()));
        w_.integer(70, 1);  // closed
        w_.real(43, 0.0);
        for (const auto& [x, y] : corners) {
            w_.real(10, x);
            w_.real(20, y);
            extend(x, y, 0);
        }
    }

    void rectangle(std::string_view layer, XY low, XY high) {
        // Goes round the corners in order, so that the sides do not cross: low (10, 10) and high
        // (410, 287) give (10, 10), (410, 10), (410, 287), (10, 287).
        polygon(layer, {low, {high.first, low.second}, high, {low.first, high.second}});
    }

    void point(std::string_view layer, double x, double y, double z) {
        begin("POINT", layer, "AcDbPoint");
        w_.point(10, x, y, z);
        extend(x, y, z);
    }

    void text(std::string_view layer, XY at, double height, std::string_view value) {
        begin("TEXT", layer, "AcDbText");
        w_.point(10, at.first, at.second, 0);
        w_.real(40, height);
        w_.text(1, value);
        // A TEXT entity carries this subclass marker twice, the second time after its string.
        w_.text(100, "AcDbText");
        // Only the insertion point counts towards the extents, not the height or length of the
        // text.
        extend(at.first, at.second, 0);
    }

    const std::string& text() const { return out_; }
    std::uint64_t nextHandle() const { return next_; }
    // The model space's extents (low corner, high corner).
    std::array<double, 6> extents() const { return extents_; }

  private:
    // Writes the tags that the entities have in common, in the order DXF expects. The caller must
    // add the tags of the subclass right after it, before the next begin.
    void begin(std::string_view type, std::string_view layer, std::string_view subclass) {
        w_.text(0, type);
        w_.handle(5, next_++);
        w_.handle(330, paper_ ? paperSpace_ : modelSpace_);
        w_.text(100, "AcDbEntity");
        // Group 67 marks an entity of paper space; without it the entity counts as model space.
        if (paper_) w_.integer(67, 1);
        w_.text(8, layer);
        w_.text(100, subclass);
    }

    void extend(double x, double y, double z) {
        // The sheet is in millimetres and the plan in metres, so the sheet's corners must not
        // widen the model's extents: the largest x would be 410 instead of 70.
        if (paper_) return;
        const double values[] = {x, y, z};
        for (int i = 0; i < 3; ++i) {
            extents_[i] = std::min(extents_[i], values[i]);
            extents_[3 + i] = std::max(extents_[3 + i], values[i]);
        }
    }

    // Declared before w_, which is constructed on it and writes into it.
    std::string out_;
    dxf::TagWriter w_{out_, "\n"};
    std::uint64_t next_;
    std::uint64_t modelSpace_;
    std::uint64_t paperSpace_;
    bool paper_ = false;
    // Low corner first, then high, each beyond reach on the wrong side, so that the first point
    // replaces all six values.
    std::array<double, 6> extents_{1e20, 1e20, 1e20, -1e20, -1e20, -1e20};
};

// The survey: where the levels were taken, and the level found there (metres above datum).
struct SurveyPoint {
    double x, y, z;
    // The level z as drawn beside the point. It is not derived from z, so the two have to be
    // changed together.
    const char* label;
};
constexpr SurveyPoint kSurvey[] = {
    {4.0, 4.0, 100.85, "+100.85"},   {30.0, 3.0, 100.72, "+100.72"},
    {56.0, 4.0, 100.60, "+100.60"},  {56.0, 36.0, 101.40, "+101.40"},
    {30.0, 37.0, 101.78, "+101.78"}, {4.0, 36.0, 101.95, "+101.95"},
    {8.0, 20.0, 101.42, "+101.42"},  {48.0, 24.0, 101.10, "+101.10"},
    {36.0, 8.0, 100.94, "+100.94"},
};

// In metres, y pointing north. Together the entities reach from (-10, -10, 0) to (70, 41, 101.95),
// which becomes the header's extents.
void drawPlan(EntityWriter& e) {
    // The plot and the road along its south side, with the drive to the house.
    e.rectangle("0", {0, 0}, {60, 40});
    e.line("0", {-10, -2}, {70, -2});
    e.line("0", {-10, -10}, {70, -10});
    // The drive's two sides run from the front wall at y = 12 to the road's near edge at y = -2
    // and lie within the width of the garage, x 33 to 40.
    e.line("0", {34, 12}, {34, -2});
    e.line("0", {39, 12}, {39, -2});
    e.text("0", {-8, -6.6}, 1.5, "STATION ROAD");
    // The area is that of the 60 by 40 rectangle above.
    e.text("0", {1, 41}, 1.0, "PLOT 14 - 2400 m2");

    // The house: an L-shaped outline with its garage.
    e.polygon("BUILDING", {{15, 12}, {42, 12}, {42, 22}, {31, 22}, {31, 30}, {15, 30}});
    e.rectangle("BUILDING", {33, 12}, {40, 18});
    e.text("BUILDING", {18, 24}, 1.2, "HOUSE");
    e.text("BUILDING", {18, 22}, 0.8, "FFL +101.50");
    e.text("BUILDING", {33.5, 14.5}, 0.8, "GARAGE");

    // The survey points, each with its level beside it.
    for (const SurveyPoint& p : kSurvey) {
        // The point carries the real level as its z, while its label lies at z 0, slightly to the
        // upper right.
        e.point("SURVEY", p.x, p.y, p.z);
        e.text("SURVEY", {p.x + 0.6, p.y + 0.4}, 0.6, p.label);
    }
}

void drawSheet(EntityWriter& e) {
    // An A3 sheet in millimetres: the border and the title block in its lower right corner.
    e.inPaperSpace(true);
    e.rectangle("0", {10, 10}, {410, 287});
    e.rectangle("0", {250, 10}, {410, 62});
    e.line("0", {250, 44}, {410, 44});
    e.line("0", {250, 27}, {410, 27});
    e.line("0", {340, 10}, {340, 27});
    e.text("0", {254, 50}, 7.0, "SITE PLAN");
    e.text("0", {254, 33}, 3.5, "PLOT 14, STATION ROAD");
    e.text("0", {254, 20}, 2.5, "SCALE 1:200");
    e.text("0", {254, 14}, 2.5, "LEVELS IN METRES ABOVE DATUM");
    e.text("0", {344, 20}, 2.5, "DRAWING SP-01");
    e.text("0", {344, 14}, 2.5, "PINMARK SAMPLE");
    // Back to model space, so that anything drawn after the sheet lands in the plan.
    e.inPaperSpace(false);
}

// The layers beside 0: name and colour number.
constexpr std::pair<std::string_view, int> kLayers[] = {{"BUILDING", 4}, {"SURVEY", 1}};

struct Blank {
    // A handle of 0 means not found; readBlank refuses to return a Blank that still has one.
    std::uint64_t handSeed = 0;
    std::uint64_t modelSpace = 0;
    std::uint64_t paperSpace = 0;
    std::vector<dxf::Tag> layerZero;  // the record of layer 0, the model of the new layers
};

// What the plan needs to know of the blank drawing.
Blank readBlank(std::string_view text) {
    Blank blank;
    dxf::TagScanner scanner(text);
    dxf::Tag tag;
    std::string_view variable, record, table;
    std::vector<dxf::Tag> current;
    std::uint64_t handle = 0;
    // Ends the record gathered so far. It has to run before `record` is changed, as it judges the
    // gathered tags by the old type.
    auto finish = [&] {
        if (record == "LAYER" && current.size() > 1) {
            for (const dxf::Tag& t : current)
                if (t.code == 2 && t.value == "0") blank.layerZero = current;
        }
        current.clear();
    };
    while (scanner.next(tag)) {
        if (tag.code == 0) {
            finish();
            record = tag.value;
        }
        // The tag with code 0 is kept too, so a copy of layer 0's record begins with its own "0
        // LAYER".
        current.push_back(tag);
        if (tag.code == 9) variable = tag.value;
        // `variable` keeps its last value after the header has ended. The test of `record` stops
        // handles of later records from being taken for the seed.
        if (tag.code == 5 && variable == "$HANDSEED" && record == "SECTION")
            dxf::parseHandle(tag.value, blank.handSeed);
        if (record == "TABLE" && tag.code == 2) table = tag.value;
        // The handle comes before the name in a block record, so it is held until the name tells
        // which space it belongs to.
        if (record == "BLOCK_RECORD" && tag.code == 5) dxf::parseHandle(tag.value, handle);
        if (record == "BLOCK_RECORD" && tag.code == 2) {
            if (tag.value == "*Model_Space") blank.modelSpace = handle;
            if (tag.value == "*Paper_Space") blank.paperSpace = handle;
        }
    }
    // No tag with code 0 follows the last record, so it is ended here.
    finish();
    if (blank.handSeed == 0 || blank.modelSpace == 0 || blank.paperSpace == 0 ||
        blank.layerZero.empty()) {
        throw std::logic_error("the blank drawing lacks what the site plan needs");
    }
    return blank;
}

}  // namespace

std::string sitePlanDrawing() {
    const std::string blankText = dxf::templateDrawing(0);
    const Blank blank = readBlank(blankText);

    // Layers first, then the entities; the seed goes past every handle given out.
    std::uint64_t next = blank.handSeed;
    std::string layers;
    dxf::TagWriter layerWriter(layers, "\n");
    for (const auto& [name, colour] : kLayers) {
        // Each new layer is layer 0's record with its handle, name and colour replaced; all its
        // other tags are taken over unchanged.
        for (const dxf::Tag& t : blank.layerZero) {
            if (t.code == 5)
                layerWriter.handle(5, next++);
            else if (t.code == 2)
                layerWriter.text(2, name);
            else if (t.code == 62)
                layerWriter.integer(62, colour);
            else
                layerWriter.text(t.code, t.value);
        }
    }
    // Goes on where the layers stopped: with a seed of 100 (hexadecimal) they take 100 and 101,
    // and the first entity gets 102.
    EntityWriter entities(next, blank.modelSpace, blank.paperSpace);
    drawPlan(entities);
    drawSheet(entities);
    const std::array<double, 6> extents = entities.extents();

    std::string out;
    out.reserve(blankText.size() + layers.size() + entities.text().size());
    dxf::TagWriter w(out, "\n");
    dxf::TagScanner scanner(blankText);
    dxf::Tag tag;
    std::string_view variable, record, section, table;
    bool sectionName = false;
    while (scanner.next(tag)) {
        if (tag.code == 0) {
            // Written before the ENDTAB itself is copied, which puts the new layers at the end of
            // the layer table.
            if (tag.value == "ENDTAB" && table == "LAYER") w.raw(layers);
            record = tag.value;
            sectionName = tag.value == "SECTION";
            w.text(0, tag.value);
            if (section == "ENTITIES" && tag.value == "ENDSEC") section = {};
            continue;
        }
        // Code 2 names a section only directly after its SECTION tag; elsewhere it holds other
        // names.
        if (sectionName && tag.code == 2) {
            sectionName = false;
            section = tag.value;
            w.text(2, tag.value);
            // The new entities come right after the section's name, ahead of any that the template
            // has there.
            if (section == "ENTITIES") w.raw(entities.text());
            continue;
        }
        if (record == "TABLE" && tag.code == 2) table = tag.value;
        if (section == "HEADER" && tag.code == 9) {
            variable = tag.value;
            w.text(9, tag.value);
            continue;
        }
        if (section == "HEADER" && variable == "$HANDSEED" && tag.code == 5) {
            w.handle(5, entities.nextHandle());
        } else if (section == "HEADER" && (variable == "$EXTMIN" || variable == "$EXTMAX") &&
                   (tag.code == 10 || tag.code == 20 || tag.code == 30)) {
            // Codes 10, 20 and 30 give axis 0, 1 and 2, and the high corner lies 3 further on:
            // code 20 of $EXTMAX reads extents[4], which is 41.
            const std::size_t axis = static_cast<std::size_t>(tag.code / 10 - 1);
            w.real(tag.code, extents[(variable == "$EXTMAX" ? 3 : 0) + axis]);
        } else if (record == "TABLE" && table == "LAYER" && tag.code == 70) {
            // Code 70 in the table's head counts its layers, so a count of 1 becomes 3. In the
            // layer records the same code means flags, which is why `record` must still be TABLE.
            std::int64_t count = 0;
            dxf::parseInt(tag.value, count);
            w.integer(70, count + static_cast<std::int64_t>(std::size(kLayers)));
        } else {
            w.text(tag.code, tag.value);
        }
    }
    return out;
}

}  // namespace tools
