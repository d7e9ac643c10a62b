#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "drawing/document.h"
#include "view/geometry2d.h"

namespace view {

// A colour as it is shown. ACI 7 (white on a dark screen, black on a light one) is white here;
// a painter on a light background draws it black.
struct Rgb {
    std::uint8_t r = 255, g = 255, b = 255;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The colour of an AutoCAD Color Index (1 ... 255); 0 and 256 (by block, by layer) give white.
Rgb aciColor(int index);

enum class ItemKind : std::uint8_t {
    Polyline,  // points joined in order; `closed` joins the last to the first
    Polygon,   // filled: its rings (even-odd), each a run of points
    Point,     // one point
    Text,      // DisplayList::texts[text]
    // Lines of the space itself, one after another in drawing order and of one colour: the
    // space's entities [first, first + count), read from the drawing as they are drawn
    // (DisplayList::lineOf) rather than copied, which large drawings of lines would pay for.
    // Each quarter of them (kLinesPerQuarter lines) has a box of its own
    // (DisplayList::partsOf), so that a view reads only the parts it meets (a half, two
    // quarters, else a quarter), and a part below a pixel is a dot.
    Lines,
};

inline constexpr std::uint32_t kLinesPerHalf = 32;
inline constexpr std::uint32_t kLinesPerQuarter = kLinesPerHalf / 2;

// A box within a Lines item's box, in 255ths of its width and height each way, rounded
// outwards: it holds all that the exact one holds.
struct PartBox {
    std::uint8_t minX = 0, minY = 0, maxX = 255, maxY = 255;

    // A 255th of a side from `lo` to `hi`, a little over, so that 255 of them reach `hi`.
    static double step(double lo, double hi) { return (hi - lo) * (1.0 / 255 * (1 + 1e-12)); }
    // Where the q-th 255th from `lo` is.
    static double at(double lo, double step, std::uint8_t q) { return lo + step * q; }
    // The box it stands for within `whole`.
    Box within(const Box& whole) const {
        const double sx = step(whole.minX, whole.maxX), sy = step(whole.minY, whole.maxY);
        Box b;
        b.minX = at(whole.minX, sx, minX);
        b.minY = at(whole.minY, sy, minY);
        b.maxX = at(whole.minX, sx, maxX);
        b.maxY = at(whole.minY, sy, maxY);
        return b;
    }
};

// A text to draw: plain text (paragraphs separated by '\n') with its placement. `position` is
// the point the alignment refers to; the baseline runs from it at `rotation` (radians) from
// the x axis, the text's up a quarter turn counter-clockwise from that, or, when `mirrored`,
// clockwise (the glyphs flipped across the baseline: a mirrored reference, a text written
// upside down; one written backwards is turned half a turn and flipped so).
struct TextItem {
    std::string text;
    drawing::Point3 position;
    double height = 2.5;
    double rotation = 0.0;
    double widthFactor = 1.0;
    // A text fitted between two points: this long along the baseline, its height kept (Fit)
    // or scaled with its width (Aligned); 0 for the others.
    double fitWidth = 0.0;
    bool fitScalesHeight = false;
    // Paragraphs wrapped at this width (multiline text's reference width); 0: not wrapped.
    double wrapWidth = 0.0;
    std::uint8_t horizontal = 0;  // 0 left, 1 centre, 2 right
    std::uint8_t vertical = 0;    // 0 baseline, 1 bottom, 2 middle, 3 top
    bool mirrored = false;
};

// A text's box, in its heights: a capital letter reaches one height above its baseline and a
// descender this far below it, and the baselines of its lines are this far apart.
inline constexpr double kTextDescent = 0.2;
inline constexpr double kTextLinePitch = 1.68;

// The entity of an item that comes from none: a paper layout's sheet.
constexpr std::uint32_t kNoEntity = 0xFFFFFFFF;

// One thing to draw, in world coordinates. `entity` is the index, in its space's block, of
// the entity it comes from (for a reference's contents, the reference's; for Lines, the
// first line's).
struct Item {
    Box bounds;
    // Polyline, Polygon, Point: into DisplayList::points; Lines: into the space's entities.
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    // Polygon: into DisplayList::rings; Lines: its parts, into DisplayList::parts.
    std::uint32_t ringsFirst = 0;
    std::uint32_t ringCount = 0;
    std::uint32_t text = 0;  // Text
    std::uint32_t entity = 0;
    Rgb color;
    ItemKind kind = ItemKind::Polyline;
    bool closed = false;
    // A line's item: its two points are its ends, and the point between them its middle, to
    // snap to (kept here rather than as three snap points each, which large drawings of
    // lines would pay for in memory).
    bool lineSnaps = false;
};

enum class SnapKind : std::uint8_t { End, Middle, Center, Insertion, Node, Vertex };

// A point the cursor snaps to, with its Z.
struct SnapPoint {
    drawing::Point3 point;
    SnapKind kind = SnapKind::End;
    std::uint32_t entity = 0;
};

// A line as it is drawn, and the index of its entity in the space's block.
struct Segment {
    drawing::Point3 start, end;
    std::uint32_t entity = 0;
};

struct DisplayList;
// The snap points an item carries itself (a line's ends and middle), appended to `out`.
void itemSnaps(const DisplayList& list, std::uint32_t item, std::vector<SnapPoint>& out);

// What to draw of one space (a layout's block), in drawing order, and where to snap in it.
struct DisplayList {
    std::vector<Item> items;
    std::vector<drawing::Point3> points;
    std::vector<std::uint32_t> rings;  // point counts of the polygons' rings
    std::vector<TextItem> texts;
    std::vector<SnapPoint> snaps;  // besides those of the items (itemSnaps)
    std::vector<PartBox> parts;    // of the Lines items' parts
    Box extents;                   // of every item
    // Whether a curve was drawn as chords within the tolerance (a list without any looks the
    // same at every scale).
    bool curved = false;
    // Points, texts, rings and parts no item refers to any more (an update leaves those of the
    // items it replaced): a list with many is better built anew.
    std::size_t unused = 0;
    // The space it was built of, which Lines items read their lines from: it must outlive
    // the list, and the list be built again once it changed.
    const drawing::BlockDefinition* space = nullptr;

    // A Lines item has none here: its lines come from lineOf.
    std::span<const drawing::Point3> pointsOf(const Item& item) const {
        if (item.kind == ItemKind::Lines) return {};
        return {points.data() + item.first, item.count};
    }
    // The k-th line (k < count) of a Lines item; nullptr where the space no longer holds it
    // as it was (changed since the list was built).
    const drawing::Line* lineAt(const Item& item, std::uint32_t k) const {
        if (item.kind != ItemKind::Lines || k >= item.count || !space) return nullptr;
        const std::size_t i = std::size_t{item.first} + k;
        if (i >= space->entities.size()) return nullptr;
        const drawing::Entity* e = space->entities[i].get();
        if (e->kind != drawing::EntityKind::Line || e->erased) return nullptr;
        return static_cast<const drawing::Line*>(e);
    }
    // The entities of a Lines item, to be read as lineAt reads them (empty where the space
    // no longer holds as many).
    std::span<const std::unique_ptr<drawing::Entity>> entitiesOf(const Item& item) const {
        if (item.kind != ItemKind::Lines || !space ||
            std::size_t{item.first} + item.count > space->entities.size())
            return {};
        return {space->entities.data() + item.first, item.count};
    }
    // The boxes of a Lines item's quarters: the k-th holds its lines
    // [k, k + 1) * kLinesPerQuarter.
    std::span<const PartBox> partsOf(const Item& item) const {
        if (item.kind != ItemKind::Lines) return {};
        return {parts.data() + item.ringsFirst, item.ringCount};
    }
    // The same as a segment, with its entity's index; false where there is none.
    bool lineOf(const Item& item, std::uint32_t k, Segment& out) const {
        const drawing::Line* l = lineAt(item, k);
        if (!l) return false;
        out = {l->start, l->end, item.first + k};
        return true;
    }
    std::span<const std::uint32_t> ringsOf(const Item& item) const {
        return {rings.data() + item.ringsFirst, item.ringCount};
    }
};

struct BuildOptions {
    // How far (in drawing units) a curve's chords may stray from it: about a pixel at the
    // scale it is viewed at.
    double tolerance = 0.01;
};

// The display list of a space of the document: a paper layout's sheet first (its paper's edge
// and its margins, from the layout's plot settings), then every live, visible entity on a
// layer that is on and not frozen, references with their nested contents and attributes, dimensions
// through their blocks. Types the database keeps as their common part are read from the
// records the file layer keeps (Document::records); entities of other types are left out.
DisplayList buildDisplayList(const drawing::Document& document,
                             const drawing::BlockDefinition& space,
                             const BuildOptions& options = {});

// The list, built of its space with these options, updated for the space's entities of
// these indexes changed since (added at its end, erased, changed): each built again in its
// place, with the runs of lines it is in or next to, so that the list draws and snaps as one
// built anew would. False, the list to be built anew, where that is too much to do so.
// `from`, where given, is set to the first item and snap point that are not as they were
// (those before them are).
struct UpdatedFrom {
    std::size_t item = 0, snap = 0;
};
bool updateDisplayList(DisplayList& list, const drawing::Document& document,
                       std::vector<std::uint32_t> changed, const BuildOptions& options = {},
                       UpdatedFrom* from = nullptr);

// The indexes in the space of the entities changed (an attribute's reference for an
// attribute), leaving out those of other spaces; false where one is of a block definition (its
// references change with it) or not found.
bool entitiesOfSpace(const drawing::Document& document, const drawing::BlockDefinition& space,
                     std::span<const drawing::Entity* const> changed,
                     std::vector<std::uint32_t>& out);

// Curves as chords: the number of segments that keeps an arc of `sweep` radians and radius
// `radius` within `tolerance` (at least 1, at most 1024 for a whole turn).
int arcSegments(double radius, double sweep, double tolerance);

}  // namespace view
