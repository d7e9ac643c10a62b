/*
 * Turns the entities of one drawing space into a flat list of items (runs of lines, polylines,
 * polygons, points, texts) and snap points, and can later replace just the stretches of that list
 * whose entities changed. A Builder walks the space in order: draw() settles layer and colour,
 * reads the entity's tags again from the file's records and passes it to a routine for its type,
 * which transforms the geometry and appends it through beginItem(), addPoint() and endItem().
 * References and dimensions go through contents(), which calls draw() again with a new Context.
 * The current entity number and colour are shared state that a new item copies, so both must be
 * set before it begins. updateDisplayList() finds its place by bisection, so items and snaps must
 * stay in entity order, with the sheet's items in front.
 */
#include "view/display_list.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <deque>
#include <numbers>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace view {

using drawing::Point3;
using drawing::SourceTag;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kMaxDepth = 32;  // nesting of references; deeper ones are a cycle or a fault
// A run of lines ends at this many. The bound gives runParts_ its fixed size, one box per
// kLinesPerQuarter lines.
constexpr std::uint32_t kLinesPerItem = 2 * kLinesPerHalf;
// A paper layout's sheet: its edge, and its margins within.
constexpr Rgb kPaperColor{192, 192, 192};
constexpr Rgb kMarginColor{96, 96, 96};

// --- numbers from the file's tags ---

std::string_view trimmed(std::string_view s) {
    // Spaces and tabs go from both ends; a carriage return is taken from the end only, where a
    // file with CR LF line ends leaves one.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Reads the number at the front and ignores what follows it, so "2.5x" gives 2.5. Empty,
// unreadable or out-of-range text gives the fallback. from_chars also accepts "inf" and "nan",
// which the finiteness check turns into the fallback, so the geometry gets finite values from
// here.
double number(std::string_view s, double fallback = 0.0) {
    s = trimmed(s);
    // from_chars does not accept a leading plus sign.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = fallback;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || !std::isfinite(v)) return fallback;
    (void)end;
    return v;
}

// As number(), for whole numbers: reading stops at the first character that is not a digit, so
// "3.0" gives 3, and a value too large for the type gives the fallback.
long long integer(std::string_view s, long long fallback = 0) {
    s = trimmed(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    long long v = fallback;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc()) return fallback;
    (void)end;
    return v;
}

// --- 3D transforms: world = m * p + t ---

struct Xform {
    // Starts as the identity. The columns are the images of the x, y and z unit vectors, which is
    // how ocs() fills them.
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Point3 t;

    Point3 apply(const Point3& p) const {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + t.x,
                m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + t.y,
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + t.z};
    }
    // For directions and lengths: the translation is left out, since moving a drawing does not
    // change them.
    Point3 vector(const Point3& v) const {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
    // This after `inner`: p -> this(inner(p)).
    Xform after(const Xform& inner) const {
        Xform r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[i][j] =
                    m[i][0] * inner.m[0][j] + m[i][1] * inner.m[1][j] + m[i][2] * inner.m[2][j];
        // The inner origin goes through this whole transform, translation included: this(inner(0))
        // = m * inner.t + t.
        r.t = apply(inner.t);
        return r;
    }
    // Whether the plan view is mirrored (x to the left of y).
    bool mirrored() const { return m[0][0] * m[1][1] - m[0][1] * m[1][0] < 0; }
    bool identity() const {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (m[i][j] != (i == j ? 1.0 : 0.0)) return false;
        return t == Point3{};
    }
};

Point3 cross(const Point3& a, const Point3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(const Point3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
// A zero vector gives the z axis, so a null extrusion means the plan plane and nothing is divided
// by zero.
Point3 unit(const Point3& v) {
    const double l = length(v);
    return l > 0 ? v * (1.0 / l) : Point3{0, 0, 1};
}

// The object coordinate system of an extrusion direction (the arbitrary axis algorithm).
Xform ocs(const Point3& extrusion) {
    Xform x;
    const Point3 n = unit(extrusion);
    // The usual case keeps the exact identity, with no rounding from the cross products.
    if (n == Point3{0, 0, 1}) return x;
    // Near the z axis (x and y both under 1/64) z is almost parallel to the normal and its cross
    // product would be ill defined, so y is used. For the normal (0, 0, -1) this gives the x axis
    // (-1, 0, 0) and below it the y axis (0, 1, 0): the plan is mirrored, which mirrored() then
    // reports.
    const Point3 ax =
        unit(std::abs(n.x) < 1.0 / 64 && std::abs(n.y) < 1.0 / 64 ? cross({0, 1, 0}, n)
                                                                  : cross({0, 0, 1}, n));
    const Point3 ay = unit(cross(n, ax));
    const Point3 cols[3] = {ax, ay, n};
    for (int j = 0; j < 3; ++j) {
        x.m[0][j] = cols[j].x;
        x.m[1][j] = cols[j].y;
        x.m[2][j] = cols[j].z;
    }
    return x;
}

// --- the file's view of an entity ---

// The tags of one record, with the lookups the builder needs.
struct Tags {
    // A view into a buffer that someone else holds; it is good only until that buffer is filled
    // again.
    std::span<const SourceTag> all;

    // The first tag with the code counts. Null means there is none, which get() and getInt() turn
    // into their fallback.
    const SourceTag* find(int code) const {
        for (const auto& t : all)
            if (t.code == code) return &t;
        return nullptr;
    }
    double get(int code, double fallback = 0.0) const {
        const SourceTag* t = find(code);
        return t ? number(t->value, fallback) : fallback;
    }
    long long getInt(int code, long long fallback = 0) const {
        const SourceTag* t = find(code);
        return t ? integer(t->value, fallback) : fallback;
    }
    // The coordinates of a point are three tags whose codes lie 10 apart, such as 10, 20 and 30.
    // The whole record is walked, so unlike find() the last tag of a code counts, and a coordinate
    // that is missing keeps the fallback's value.
    Point3 point(int code, Point3 fallback = {}) const {
        Point3 p = fallback;
        for (const auto& t : all) {
            if (t.code == code) p.x = number(t.value, p.x);
            if (t.code == code + 10) p.y = number(t.value, p.y);
            if (t.code == code + 20) p.z = number(t.value, p.z);
        }
        return p;
    }
    // Without the codes 210, 220 and 230 this is the z axis, for which ocs() returns the identity.
    Point3 extrusion() const { return point(210, {0, 0, 1}); }
};

// The tags before the XData (and before the first record that belongs to the entity).
std::span<const SourceTag> ownTags(std::span<const SourceTag> tags) {
    // Starts at 1 because tag 0 is the code 0 tag that opens the record itself. The cut keeps
    // XData and following records, such as the VERTEX records of a POLYLINE, from being taken for
    // the entity's own values.
    for (std::size_t i = 1; i < tags.size(); ++i)
        if (tags[i].code == 0 || tags[i].code >= 1000) return tags.subspan(0, i);
    return tags;
}

// "%%d" and the like, as TEXT and MTEXT give them.
void appendSpecial(std::string& out, char c) {
    // Symbols are appended as UTF-8 bytes, which textItem() counts as one character each. An
    // unknown letter adds nothing, so the caller drops all three characters of the code.
    switch (c) {
        case 'd':
        case 'D':
            out += "\xC2\xB0";
            break;
        case 'p':
        case 'P':
            out += "\xC2\xB1";
            break;
        case 'c':
        case 'C':
            out += "\xE2\x8C\x80";
            break;
        case '%':
            out += '%';
            break;
        default:
            break;  // %%u, %%o: underline and overline switches
    }
}

std::string plainText(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A code is three characters long, so two percent signs at the very end are kept as text.
        // "%%%" gives a single "%": the third character selects the percent case and i moves on
        // past it.
        if (s[i] == '%' && i + 2 < s.size() && s[i + 1] == '%') {
            appendSpecial(out, s[i + 2]);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// MTEXT's text without its formatting codes.
std::string mtextPlain(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // Braces only group formatting; a brace meant as text is written with a backslash and
        // handled below.
        if (c == '{' || c == '}') continue;
        if (c == '%' && i + 2 < s.size() && s[i + 1] == '%') {
            appendSpecial(out, s[i + 2]);
            i += 2;
            continue;
        }
        // A backslash at the very end has no code letter after it and is kept as text.
        if (c != '\\' || i + 1 >= s.size()) {
            out += c;
            continue;
        }
        // i now stands on the code letter. Each case leaves i on the last character it has used,
        // and the loop's ++i steps over that.
        const char code = s[++i];
        switch (code) {
            case 'P':
            case 'X':
                out += '\n';
                break;
            case '~':
                out += ' ';
                break;
            case '\\':
            case '{':
            case '}':
                out += code;
                break;
            // These switches have no argument and no closing semicolon. In the default case they
            // would swallow the text up to the next semicolon.
            case 'L':
            case 'l':
            case 'O':
            case 'o':
            case 'K':
            case 'k':
                break;
            case 'S': {  // a stack: "\S1^2;" or "1/2" or "1#2"
                // For "\S1^2;" i is 1 and the semicolon is at 5, so the stack is the 3 characters
                // from 2 on, "1^2", and the text becomes "1/2". Without a semicolon the rest of
                // the string is the stack.
                const std::size_t end = s.find(';', i);
                std::string_view stack = s.substr(
                    i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
                for (char x : stack)
                    out += (x == '^' || x == '#') ? '/' : x;
                i = end == std::string_view::npos ? s.size() : end;
                break;
            }
            case 'U':
                // With i on the U, the plus is at i + 1 and four hexadecimal digits are at i + 2
                // to i + 5, so i + 6 may equal the size but not pass it. Where the form does not
                // fit, the backslash and the U are dropped and the rest is read as text.
                if (i + 1 < s.size() && s[i + 1] == '+' && i + 6 <= s.size()) {
                    unsigned cp = 0;
                    std::from_chars(s.data() + i + 2, s.data() + i + 6, cp, 16);
                    // Four digits reach at most FFFF, so up to three UTF-8 bytes are enough. For
                    // 00B0 the second branch applies: C0 | 2 gives C2 and 80 | 30 gives B0.
                    if (cp < 0x80) {
                        out += static_cast<char>(cp);
                    } else if (cp < 0x800) {
                        out += static_cast<char>(0xC0 | (cp >> 6));
                        out += static_cast<char>(0x80 | (cp & 0x3F));
                    } else {
                        out += static_cast<char>(0xE0 | (cp >> 12));
                        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                        out += static_cast<char>(0x80 | (cp & 0x3F));
                    }
                    i += 5;
                }
                break;
            default: {  // \A1; \H2.5x; \W0.8; \Q15; \T1.2; \C1; \c255; \fArial|b0; \p...;
                // The argument runs to the semicolon and is dropped with it. Where the semicolon
                // is missing, nothing marks the argument's end and the rest of the text goes too.
                const std::size_t end = s.find(';', i);
                i = end == std::string_view::npos ? s.size() : end;
                break;
            }
        }
    }
    return out;
}

struct LayerState {
    // Kept for hidden layers as well: a reference on a layer that is off still hands its colour on
    // to its contents.
    Rgb color;
    bool shown = true;  // on and not frozen
    bool frozen = false;
};

// Where the entities of a reference's contents are drawn: its transform, and what "by
// block" and layer "0" mean in it.
struct Context {
    // From the coordinates of the contents to those of the space being built, through every
    // reference in between.
    Xform xform;
    // The resolved colour of the reference, taken by contents whose colour number is 0.
    Rgb blockColor;
    const std::string* blockLayer = nullptr;  // the reference's layer (nullptr at the top)
    // Counts the references around the contents; contents() stops at kMaxDepth.
    int depth = 0;
};

// The state of one pass over one space: caches, tag buffers, the run of lines in progress and the
// blocks being drawn. It holds references to the document and to the list it fills, so both must
// outlive it.
class Builder {
  public:
    // A tolerance of zero, a negative one or a NaN fails the comparison and becomes 0.01, so the
    // curve routines can count on a positive one.
    Builder(const drawing::Document& doc, const BuildOptions& options, DisplayList& out)
        : doc_(doc), tolerance_(options.tolerance > 0 ? options.tolerance : 0.01), out_(out) {}

    void space(const drawing::BlockDefinition& block) {
        out_.space = &block;
        const bool sheet = block.layout && !block.layout->isModel();
        // The sheet goes in before the entities, so that it lies beneath them and its items lead
        // the list. The sheet from the header's limits is added last instead, because whether it
        // is shown depends on the extents of what was drawn.
        const bool fromLayout = sheet && paper(*block.layout);
        Context top;
        // At the top no reference gives a colour, so "by block" means colour 7 here.
        top.blockColor = aciColor(7);
        for (std::size_t i = 0; i < block.entities.size(); ++i) {
            // Whatever comes of this entity, the contents of nested blocks included, carries its
            // index in the space. That keeps the list in entity order.
            entity_ = static_cast<std::uint32_t>(i);
            const drawing::Entity& e = *block.entities[i];
            draw(e, top, true);
        }
        // A run is otherwise closed by the item that follows it, and the last one has none.
        closeRun();
        if (sheet && !fromLayout) limitsPaper(block);
    }

    // The space's entities [first, last) only, into a list of their own.
    void range(const drawing::BlockDefinition& block, std::size_t first, std::size_t last) {
        out_.space = &block;
        Context top;
        top.blockColor = aciColor(7);
        // The items carry indices into the whole space, not into the range, so updateDisplayList()
        // can put them into its list without renumbering. A `last` beyond the end is cut to the
        // entities there are.
        for (std::size_t i = first; i < last && i < block.entities.size(); ++i) {
            entity_ = static_cast<std::uint32_t>(i);
            draw(*block.entities[i], top, true);
        }
        closeRun();
    }

  private:
    // --- a paper layout's sheet ---

    // The paper as the layout's plot settings give it, in the paper space's units: its edge,
    // and the printable area within its margins. The plot origin (the printable area's lower
    // left corner moved by the plot offset) is the paper space's origin. Without a paper size,
    // the layout's limits stand for the paper.
    // False where the layout has no plot settings (no LAYOUT object).
    bool paper(const drawing::Layout& layout) {
        if (!doc_.records || !doc_.records->layoutTags(layout, layoutTags_)) return false;
        // The plot settings come first, then the layout's own values (some codes are in both).
        std::span<const SourceTag> settings = layoutTags_, own;
        // Code 100 marks where the layout's own part begins. Without that marker the whole record
        // counts as plot settings and `own` stays empty, so the limits below come out as zero and
        // draw nothing.
        for (std::size_t i = 0; i < layoutTags_.size(); ++i) {
            if (layoutTags_[i].code == 100 && trimmed(layoutTags_[i].value) == "AcDbLayout") {
                settings = std::span<const SourceTag>(layoutTags_).subspan(0, i);
                own = std::span<const SourceTag>(layoutTags_).subspan(i);
                break;
            }
        }
        const Tags plot{settings}, lay{own};
        // Sizes are kept in millimetres; the paper space is in inches where the plot is.
        const double unit = plot.getInt(72, 1) == 0 ? 1 / 25.4 : 1.0;
        double width = plot.get(44), height = plot.get(45);
        double left = plot.get(40), bottom = plot.get(41), right = plot.get(42), top = plot.get(43);
        const double ox = plot.get(46), oy = plot.get(47);
        // The sheet turned as it is plotted, its margins with it: a quarter counter-clockwise
        // (1), half a turn (2), a quarter clockwise (3).
        switch (plot.getInt(73, 0)) {
            case 1:
                std::swap(width, height);
                // Turned counter-clockwise, the top edge comes to the left, the left to the
                // bottom, the bottom to the right and the right to the top. The tuple on the right
                // holds copies, so no margin is overwritten before it is read.
                std::tie(left, bottom, right, top) = std::tuple(top, left, bottom, right);
                break;
            case 2:
                std::tie(left, bottom, right, top) = std::tuple(right, top, left, bottom);
                break;
            case 3:
                std::swap(width, height);
                // The other way round: the bottom margin comes to the left and the top one to the
                // right.
                std::tie(left, bottom, right, top) = std::tuple(bottom, right, top, left);
                break;
            default:
                break;
        }
        color_ = kPaperColor;
        // Marks the sheet's items as belonging to no entity; updateDisplayList() skips the leading
        // items that carry this mark.
        entity_ = kNoEntity;
        if (width > 0 && height > 0 && std::isfinite(width) && std::isfinite(height)) {
            // The origin lies at the corner of the printable area, so the sheet begins at negative
            // coordinates. A sheet of 420 by 297 mm with margins of 10 left and 7 below and no
            // offset runs from (-10, -7) to (410, 290).
            const double x0 = -(left + ox) * unit, y0 = -(bottom + oy) * unit;
            rectangle(x0, y0, x0 + width * unit, y0 + height * unit);
            // The far corner of the printable area. With margins of 10 at the right and 7 at the
            // top as well, the sheet above gives (400, 283).
            const double px1 = (width - left - right - ox) * unit,
                         py1 = (height - bottom - top - oy) * unit;
            color_ = kMarginColor;
            // Drawn only where there is a margin to show and the margins leave some area between
            // them; otherwise the rectangle would repeat the sheet's edge or be turned inside out.
            if ((left > 0 || bottom > 0 || right > 0 || top > 0) && px1 > -ox * unit &&
                py1 > -oy * unit)
                rectangle(-ox * unit, -oy * unit, px1, py1);
            return true;
        }
        const Point3 lo = lay.point(10), hi = lay.point(11);
        if (hi.x > lo.x && hi.y > lo.y) rectangle(lo.x, lo.y, hi.x, hi.y);
        // True even if nothing was drawn: the layout has its record, so space() must not turn to
        // the header's limits.
        return true;
    }

    // A paper space without a layout (a drawing of a release before layouts) has its paper's
    // edge in the header's paper-space limits, as the CAD program shows it: the sheet, with no
    // margins, behind the space's entities. Limits left at the new drawing's 0,0 to 12,9 are
    // shown only where the space is empty or its entities are of that sheet's size, lying
    // within a sheet's width and height of it; elsewhere they were never set for this space.
    void limitsPaper(const drawing::BlockDefinition& block) {
        // The header has one pair of limits, so one paper space at most takes its sheet from them.
        if (!doc_.records || &block != paperSpaceOfLimits()) return;
        Point3 lo, hi;
        if (!headerPoint("$PLIMMIN", lo) || !headerPoint("$PLIMMAX", hi)) return;
        if (!(hi.x > lo.x && hi.y > lo.y)) return;
        const Box& used = out_.extents;
        // The box is the sheet grown by its own size on each side, from (-12, -9) to (24, 18).
        // Entities that reach to x = 30 lie outside it, and no sheet is shown.
        if (lo.x == 0 && lo.y == 0 && hi.x == 12 && hi.y == 9 && !used.empty()) {
            Box near;
            near.add(-12, -9);
            near.add(24, 18);
            if (!near.contains(used)) return;
        }
        // Before every other item: drawn first, under them.
        const Box extents = out_.extents;
        const std::size_t before = out_.items.size();
        color_ = kPaperColor;
        entity_ = kNoEntity;
        rectangle(lo.x, lo.y, hi.x, hi.y);
        // The rectangle was appended as the last item; the rotation brings it to the front and
        // keeps the order of the others. Its points stay at the end of the point list, which does
        // no harm as items refer to their points by index.
        if (out_.items.size() == before + 1)
            std::rotate(out_.items.begin(), out_.items.end() - 1, out_.items.end());
        out_.extents = extents;
        out_.extents.add(out_.items.front().bounds);
    }

    // The paper space the header's limits are of: the first one, the space of the drawing's
    // paper tab as the file gave it.
    const drawing::BlockDefinition* paperSpaceOfLimits() const {
        for (const auto& b : doc_.blocks())
            if (b->isLayout() && (drawing::sameName(b->name, "*Paper_Space") ||
                                  drawing::sameName(b->name, "$PAPER_SPACE")))
                return b.get();
        return nullptr;
    }

    // Fills layoutTags_ anew, so a span that paper() took from it must no longer be in use. `p` is
    // left alone unless both x and y are present.
    bool headerPoint(std::string_view variable, Point3& p) {
        if (!doc_.records->headerTags(variable, layoutTags_)) return false;
        const Tags t{layoutTags_};
        if (!t.find(10) || !t.find(20)) return false;
        p = t.point(10);
        return std::isfinite(p.x) && std::isfinite(p.y);
    }

    // The four corners run counter-clockwise. The last edge comes from the closed flag, not from a
    // repeated point.
    void rectangle(double x0, double y0, double x1, double y1) {
        beginItem(ItemKind::Polyline);
        addPoint({x0, y0, 0});
        addPoint({x1, y0, 0});
        addPoint({x1, y1, 0});
        addPoint({x0, y1, 0});
        endItem(true);
    }

    // --- layers and colours ---

    const LayerState& layer(const std::string& name) {
        // Keyed by the address of the name, which saves hashing its text for every entity. The
        // strings must therefore stay where they are while the Builder lives; equal names held in
        // two strings merely get an entry each.
        auto it = layers_.find(&name);
        if (it != layers_.end()) return it->second;
        LayerState state;
        // A layer that is not found or has no record counts as shown, in colour 7.
        state.color = aciColor(7);
        if (const drawing::Layer* l = doc_.findLayer(name);
            l && doc_.records && doc_.records->layerTags(*l, layerTags_)) {
            const Tags t{layerTags_};
            const long long aci = t.getInt(62, 7);
            const long long flags = t.getInt(70, 0);
            // Bit 1 of code 70 freezes the layer and a negative colour number turns it off. A
            // colour of -3 thus gives a layer that is off and whose colour is 3, green.
            state.frozen = (flags & 1) != 0;
            state.shown = aci >= 0 && !state.frozen;
            state.color = aciColor(static_cast<int>(aci < 0 ? -aci : aci));
            // A true colour replaces the numbered one, but whether the layer is on still comes
            // from the sign of code 62.
            if (const SourceTag* rgb = t.find(420)) state.color = trueColor(rgb->value);
        }
        return layers_.emplace(&name, state).first->second;
    }

    static Rgb trueColor(std::string_view value) {
        // One number holds the three channels, red in the highest of the lower 24 bits: 16711680
        // is FF0000 in hexadecimal and gives (255, 0, 0).
        const long long v = integer(value);
        return {static_cast<std::uint8_t>((v >> 16) & 255),
                static_cast<std::uint8_t>((v >> 8) & 255), static_cast<std::uint8_t>(v & 255)};
    }

    // The entity's own tags, read again from the file (none for an entity made here).
    Tags readTags(const drawing::Entity& e) {
        // Each level of nesting has its own buffer, because the tags of a reference are still in
        // use while its contents are drawn. A deque leaves the existing buffers in place as it
        // grows, so the outer spans stay valid. The level taken here is given back at the end of
        // draw(). Without records the buffer is emptied, as it may still hold the tags of an
        // earlier entity.
        tagDepth_++;
        if (tagDepth_ > tagBuffers_.size()) tagBuffers_.resize(tagDepth_);
        auto& buffer = tagBuffers_[tagDepth_ - 1];
        if (!doc_.records || !doc_.records->entityTags(e, buffer)) buffer.clear();
        return Tags{buffer};
    }

    // Draws the entity in the context; false when it is hidden.
    void draw(const drawing::Entity& e, const Context& ctx, bool top) {
        // Nothing is appended for these, but they still take up their index in the space.
        if (e.erased || !e.visible) return;
        const std::string* layerName = &e.layer.str();
        // Contents on layer "0" take the layer of the reference around them; at the top blockLayer
        // is null and "0" is a layer like the others.
        if (ctx.blockLayer && e.layer == "0") layerName = ctx.blockLayer;
        const LayerState& ls = layer(*layerName);
        // A reference on a frozen layer hides all of it; one on a layer that is off still
        // shows what is on other layers.
        const bool isReference =
            e.kind == drawing::EntityKind::BlockReference || e.dxfType() == "DIMENSION";
        if (ls.frozen || (!ls.shown && !isReference)) return;

        // From here on the function must run to its end: a return before tagDepth_-- would keep
        // this level's buffer taken for the rest of the build.
        const Tags all = readTags(e);
        // `own` is for looking up the entity's values; `all` goes along for the types whose data
        // runs on beyond that cut or is read in sequence.
        const Tags own{ownTags(all.all)};
        Rgb color = ls.color;
        // A true colour comes before a colour number, and that before the layer's colour. Number 0
        // takes the reference's colour; 256 and numbers out of range leave the layer's.
        if (const SourceTag* rgb = own.find(420)) {
            color = trueColor(rgb->value);
        } else if (const SourceTag* aci = own.find(62)) {
            const long long c = integer(aci->value, 256);
            if (c == 0)
                color = ctx.blockColor;
            else if (c > 0 && c < 256)
                color = aciColor(static_cast<int>(c));
        }
        color_ = color;
        const bool shown = ls.shown;
        switch (e.kind) {
            case drawing::EntityKind::Line:
                if (shown) line(static_cast<const drawing::Line&>(e), ctx, top);
                break;
            case drawing::EntityKind::Circle: {
                const auto& c = static_cast<const drawing::Circle&>(e);
                // A circle, arc or text is given in the plane of its extrusion, so ocs() comes
                // first and the context's transform after it. The ends of a line are taken without
                // ocs().
                if (shown)
                    arc(ctx.xform.after(ocs(own.extrusion())), c.center, c.radius, 0, 2 * kPi,
                        true);
                break;
            }
            case drawing::EntityKind::Arc: {
                const auto& a = static_cast<const drawing::Arc&>(e);
                if (shown)
                    arc(ctx.xform.after(ocs(own.extrusion())), a.center, a.radius, a.startAngle,
                        a.endAngle, false);
                break;
            }
            case drawing::EntityKind::Text:
            case drawing::EntityKind::Attribute:
                if (shown) text(static_cast<const drawing::TextBase&>(e), own, ctx);
                break;
            case drawing::EntityKind::AttributeDefinition:
                // Shown as its tag where it stands in a space; a reference shows its
                // attributes instead.
                if (shown && top) {
                    const auto& d = static_cast<const drawing::AttributeDefinition&>(e);
                    if (!(d.flags & drawing::attribute_mode::Invisible)) text(d, own, ctx, &d.tag);
                }
                break;
            case drawing::EntityKind::BlockReference:
                // Called even when the layer is off, with `shown` passed along: the contents on
                // other layers may still be visible, and just the insertion snap is left out.
                reference(static_cast<const drawing::BlockReference&>(e), own, ctx, color,
                          *layerName, shown);
                break;
            case drawing::EntityKind::Hatch:
                if (shown) hatch(static_cast<const drawing::Hatch&>(e), own, all, ctx);
                break;
            case drawing::EntityKind::Other:
                // Its geometry is in its record only: none, nothing to draw (not a default).
                if (!all.all.empty()) other(e.dxfType(), own, all, ctx, color, *layerName, shown);
                break;
        }
        color_ = color;
        // Gives back the level that readTags() took.
        tagDepth_--;
    }

    // --- items ---

    void beginItem(ItemKind kind) {
        // closeRun() works on the last item, so a run of lines must be closed before something is
        // put behind it.
        closeRun();
        Item item;
        item.kind = kind;
        // An item's points are one stretch of the point list that begins here. Nothing else may
        // add points until endItem(), or they would fall into this item's stretch.
        item.first = static_cast<std::uint32_t>(out_.points.size());
        item.entity = entity_;
        item.color = color_;
        out_.items.push_back(item);
    }
    void addPoint(const Point3& p) {
        out_.points.push_back(p);
        Item& item = out_.items.back();
        item.count++;
        // Boxes are those of the plan view; z is kept with the points but plays no part in them.
        item.bounds.add(p.x, p.y);
    }
    void endItem(bool closed = false) {
        Item& item = out_.items.back();
        item.closed = closed;
        // An item left without points, such as a polygon whose rings were all too small, is taken
        // out again. A text has no points by nature and brings its own bounds.
        if (item.count == 0 && item.kind != ItemKind::Text) {
            out_.items.pop_back();
            return;
        }
        out_.extents.add(item.bounds);
    }
    // Snaps are appended as the entities are drawn, so they too end up in entity order, which
    // updateDisplayList() needs for its search.
    void snap(const Point3& p, SnapKind kind) { out_.snaps.push_back({p, kind, entity_}); }

    void segment(const Point3& a, const Point3& b) {
        beginItem(ItemKind::Polyline);
        addPoint(a);
        addPoint(b);
        endItem();
    }

    void line(const drawing::Line& l, const Context& ctx, bool top) {
        // A line of the space itself can be named by its entity number and joins a run that holds
        // no points. A line inside a block has to be transformed, so it gets an item with two
        // points.
        if (top) {
            spaceLine(l);
            return;
        }
        const Point3 a = ctx.xform.apply(l.start), b = ctx.xform.apply(l.end);
        segment(a, b);
        // Lets itemSnaps() work out the ends and the middle from the two points when they are
        // asked for, instead of storing three snaps per line.
        out_.items.back().lineSnaps = true;
    }

    // A line of the space itself: added to the Lines item before it where it follows that
    // one's last line in the space, has its colour and lies near it, else a new one.
    void spaceLine(const drawing::Line& l) {
        Box b;
        b.add(l.start.x, l.start.y);
        b.add(l.end.x, l.end.y);
        // The diagonal of a line's box is the length of the line in plan.
        const double length = std::hypot(b.width(), b.height());
        if (!out_.items.empty()) {
            Item& run = out_.items.back();
            // Runs have no gaps: line k of a run is entity first + k. An entity of another kind,
            // or one that was hidden, therefore ends the run, as do another colour and a full run.
            if (run.kind == ItemKind::Lines && run.first + run.count == entity_ &&
                run.color == color_ && run.count < kLinesPerItem) {
                // Near: the run's box stays within a few times what its lines cover, so that
                // a small view does not walk the lines of one that spans the drawing.
                Box grown = run.bounds;
                grown.add(b);
                if (std::hypot(grown.width(), grown.height()) <=
                    4 * (runLength_ + length) + tolerance_) {
                    // The first line of a quarter sets its box rather than adding to it, as the
                    // slot may still hold the box of an earlier run.
                    if (run.count % kLinesPerQuarter == 0)
                        runParts_[run.count / kLinesPerQuarter] = b;
                    else
                        runParts_[run.count / kLinesPerQuarter].add(b);
                    run.count++;
                    run.bounds = grown;
                    runLength_ += length;
                    out_.extents.add(b);
                    return;
                }
            }
        }
        Item run;
        run.kind = ItemKind::Lines;
        run.first = entity_;
        run.count = 1;
        run.entity = entity_;
        run.color = color_;
        run.bounds = b;
        // Must come before the two lines below it: closeRun() reads runParts_ and looks at the
        // last item, and both are about to belong to the new run.
        closeRun();
        runParts_[0] = b;
        out_.items.push_back(run);
        out_.extents.add(b);
        runLength_ = length;
    }

    // The boxes of the parts of the last item, a Lines item whose lines are all in, kept
    // in its box.
    void closeRun() {
        if (out_.items.empty() || out_.items.back().kind != ItemKind::Lines) return;
        Item& run = out_.items.back();
        // A closed run has at least one part, so a nonzero count marks it. This lets beginItem()
        // and the end of a build both call here without adding the parts twice.
        if (run.ringCount != 0) return;  // closed already
        // For a run of lines, ringsFirst and ringCount refer to the list of parts, not to the
        // rings of polygons.
        run.ringsFirst = static_cast<std::uint32_t>(out_.parts.size());
        // Rounded up, so that a last quarter that is only partly filled has its box as well.
        const std::uint32_t quarters = (run.count + kLinesPerQuarter - 1) / kLinesPerQuarter;
        run.ringCount = quarters;
        for (std::uint32_t q = 0; q < quarters; ++q)
            out_.parts.push_back(partBox(runParts_[q], run.bounds));
    }
    static PartBox partBox(const Box& b, const Box& whole) {
        // A part's edges are kept as single bytes, in steps across the run's box. The lower edge
        // is rounded down and the upper one up, so the stored box still covers its lines; a box
        // rounded inward could hide a line at its edge.
        auto lower = [](double lo, double hi, double v) -> std::uint8_t {
            const double step = PartBox::step(lo, hi);
            // A box without width or height has no steps, and an edge at or below the lower side
            // needs none: both give 0.
            if (!(step > 0) || !(v > lo)) return 0;
            long q = std::clamp(static_cast<long>(std::floor((v - lo) / step)), 0L, 255L);
            // The division can land one step too high through rounding. The value is checked as it
            // will be read back, with at(), and lowered until it does not lie above the true edge.
            while (q > 0 && PartBox::at(lo, step, static_cast<std::uint8_t>(q)) > v)
                --q;
            return static_cast<std::uint8_t>(q);
        };
        auto upper = [](double lo, double hi, double v) -> std::uint8_t {
            const double step = PartBox::step(lo, hi);
            // The mirror of the case above: 255 is the far side.
            if (!(step > 0) || !(v < hi)) return 255;
            long q = std::clamp(static_cast<long>(std::ceil((v - lo) / step)), 0L, 255L);
            while (q < 255 && PartBox::at(lo, step, static_cast<std::uint8_t>(q)) < v)
                ++q;
            return static_cast<std::uint8_t>(q);
        };
        return {lower(whole.minX, whole.maxX, b.minX), lower(whole.minY, whole.maxY, b.minY),
                upper(whole.minX, whole.maxX, b.maxX), upper(whole.minY, whole.maxY, b.maxY)};
    }

    // An arc of the plane of `x` (a whole circle when `full`), counter-clockwise.
    void arc(const Xform& x, const Point3& center, double radius, double start, double end,
             bool full) {
        double sweep = full ? 2 * kPi : end - start;
        if (!full) {
            // The sweep is brought above 0 and up to one full turn. An arc from 350 to 10 degrees
            // has a difference of -340 and gets a sweep of 20 degrees; equal angles give a full
            // turn. The angles themselves are in radians.
            while (sweep <= 0)
                sweep += 2 * kPi;
            while (sweep > 2 * kPi)
                sweep -= 2 * kPi;
        }
        // The tolerance applies to the drawn curve, so the radius is first scaled by the greater
        // stretch of the transform.
        const int n = arcSegments(radius * scaleOf(x), sweep, tolerance_);
        // Set wherever points are worked out from the tolerance.
        out_.curved = true;
        beginItem(ItemKind::Polyline);
        auto at = [&](double a) {
            return x.apply(
                {center.x + radius * std::cos(a), center.y + radius * std::sin(a), center.z});
        };
        // A full circle has n points and is closed by its flag; an open arc needs n + 1 to include
        // both ends.
        for (int i = 0; i < (full ? n : n + 1); ++i)
            addPoint(at(start + sweep * i / n));
        endItem(full);
        snap(x.apply(center), SnapKind::Center);
        if (!full) {
            snap(at(start), SnapKind::End);
            snap(at(start + sweep), SnapKind::End);
            snap(at(start + sweep / 2), SnapKind::Middle);
        }
    }

    static double scaleOf(const Xform& x) {
        // The images of the two unit vectors of the plane. Under unequal scales the longer one
        // counts, so the curve is fine enough in both directions.
        const Point3 u = x.vector({1, 0, 0}), v = x.vector({0, 1, 0});
        return std::max(length(u), length(v));
    }

    // Points of a polyline with bulges, in the plane of `x`: vertices (x, y, z, bulge).
    struct Vertex {
        Point3 p;
        // The tangent of a quarter of the angle of the arc to the next vertex: 0 is a straight
        // segment, 1 a half circle, and a positive value turns counter-clockwise.
        double bulge = 0.0;
    };
    void polyline(const Xform& x, const std::vector<Vertex>& v, bool closed) {
        if (v.empty()) return;
        beginItem(ItemKind::Polyline);
        // A closed polyline has one segment more, from its last vertex back to the first. The
        // empty case has returned already, so the subtraction cannot wrap around.
        const std::size_t segments = closed ? v.size() : v.size() - 1;
        addPoint(x.apply(v[0].p));
        for (std::size_t i = 0; i < segments; ++i) {
            const Vertex& a = v[i];
            const Vertex& b = v[(i + 1) % v.size()];
            bulgePoints(
                x, a, b, [&](const Point3& p) { addPoint(p); }, false);
        }
        // The item's points are the last ones in the list, so taking one off the end removes this
        // item's own last point.
        if (closed && out_.items.back().count > 1) {
            // The last point repeats the first: drop it and close the item instead.
            out_.points.pop_back();
            out_.items.back().count--;
        }
        endItem(closed);
        // The first and last vertex of an open polyline snap as ends; the others, and those of a
        // closed one, as vertices.
        for (std::size_t i = 0; i < v.size(); ++i)
            snap(x.apply(v[i].p),
                 !closed && (i == 0 || i + 1 == v.size()) ? SnapKind::End : SnapKind::Vertex);
        // A second walk over the segments for their middles, which on an arc lie on the curve and
        // not on its chord.
        for (std::size_t i = 0; i < segments; ++i) {
            Point3 mid;
            bulgePoints(
                x, v[i], v[(i + 1) % v.size()], [&](const Point3& p) { mid = p; }, true);
            snap(mid, SnapKind::Middle);
        }
    }

    // The points after `a` up to `b` of the segment (an arc for a bulge); with `middleOnly`,
    // only its middle.
    template <class Emit>
    void bulgePoints(const Xform& x, const Vertex& a, const Vertex& b, Emit emit, bool middleOnly) {
        const double dx = b.p.x - a.p.x, dy = b.p.y - a.p.y;
        const double chord = std::hypot(dx, dy);
        // Without a bulge the segment is straight, and with both ends in the same place there is
        // no chord to build an arc on.
        if (std::abs(a.bulge) < 1e-12 || chord == 0) {
            emit(x.apply(middleOnly ? (a.p + b.p) * 0.5 : b.p));
            return;
        }
        // For a bulge of 1 from (0, 0) to (2, 0) theta is pi, the radius is 2 * 2 / 4 = 1 and k is
        // 0, so the centre is (1, 0). The start angle is pi and the middle lies at 3/2 pi, at (1,
        // -1): a positive bulge curves to the right of the chord.
        const double theta = 4 * std::atan(a.bulge);
        const double radius = chord * (1 + a.bulge * a.bulge) / (4 * std::abs(a.bulge));
        // How far the centre lies from the chord's middle, as a share of the chord; positive is to
        // the left. The sign changes once the arc is more than a half circle, which puts the
        // centre on the other side.
        const double k = (1 - a.bulge * a.bulge) / (4 * a.bulge);
        const Point3 c{(a.p.x + b.p.x) / 2 - dy * k, (a.p.y + b.p.y) / 2 + dx * k, a.p.z};
        const double start = std::atan2(a.p.y - c.y, a.p.x - c.x);
        auto at = [&](double f) {
            const double ang = start + theta * f;
            // The height runs evenly from one end to the other.
            return Point3{c.x + radius * std::cos(ang), c.y + radius * std::sin(ang),
                          a.p.z + (b.p.z - a.p.z) * f};
        };
        if (middleOnly) {
            emit(x.apply(at(0.5)));
            return;
        }
        const int n = arcSegments(radius * scaleOf(x), std::abs(theta), tolerance_);
        out_.curved = true;
        for (int i = 1; i < n; ++i)
            emit(x.apply(at(static_cast<double>(i) / n)));
        // The end is taken from the vertex itself and not from the angle, so neighbouring segments
        // meet exactly and rounding does not open a gap.
        emit(x.apply(b.p));
    }

    void polygon(const std::vector<std::vector<Point3>>& rings) {
        beginItem(ItemKind::Polygon);
        Item& item = out_.items.back();
        // The points of the rings lie one after another in the item; the list of rings holds their
        // sizes, by which they are told apart.
        item.ringsFirst = static_cast<std::uint32_t>(out_.rings.size());
        for (const auto& ring : rings) {
            // Fewer than three points enclose no area. If this leaves no ring at all, endItem()
            // removes the item.
            if (ring.size() < 3) continue;
            for (const Point3& p : ring)
                addPoint(p);
            out_.rings.push_back(static_cast<std::uint32_t>(ring.size()));
            out_.items.back().ringCount++;
        }
        endItem(true);
    }

    void text(const drawing::TextBase& t, const Tags& own, const Context& ctx,
              const std::string* instead = nullptr) {
        if (t.kind == drawing::EntityKind::Attribute &&
            (static_cast<const drawing::Attribute&>(t).flags & drawing::attribute_mode::Invisible))
            return;
        const int a = static_cast<int>(t.alignment);
        // Both tables are indexed by the number of the alignment, which must lie within 0 to 14.
        // Horizontal is 0 left, 1 centred, 2 right; vertical is 0 baseline, 1 bottom, 2 middle, 3
        // top. Number 4 is thus centred both ways.
        static constexpr std::uint8_t kH[15] = {0, 1, 2, 0, 1, 0, 0, 1, 2, 0, 1, 2, 0, 1, 2};
        static constexpr std::uint8_t kV[15] = {0, 0, 0, 0, 2, 0, 3, 3, 3, 2, 2, 2, 1, 1, 1};
        TextItem item;
        item.text = plainText(instead ? *instead : t.text);
        item.height = t.height;
        item.rotation = t.rotation;
        item.widthFactor = own.get(41, 1.0);
        item.horizontal = kH[a];
        item.vertical = kV[a];
        // The alignment point counts for every alignment but Left, which uses the insertion point.
        Point3 at = t.alignment == drawing::TextAlignment::Left ? t.insertion : t.alignmentPoint;
        if (t.alignment == drawing::TextAlignment::Aligned ||
            t.alignment == drawing::TextAlignment::Fit) {
            // Between its two points: from the first, along the line to the second.
            at = t.insertion;
            const double dx = t.alignmentPoint.x - t.insertion.x,
                         dy = t.alignmentPoint.y - t.insertion.y;
            // From (0, 0) to (3, 4) the text is turned by atan2(4, 3), about 53 degrees, and
            // fitted to a width of 5. Where the two points coincide there is no direction, and the
            // text keeps its own rotation and width.
            if (dx != 0 || dy != 0) {
                item.rotation = std::atan2(dy, dx);
                item.fitWidth = std::hypot(dx, dy);
                // Aligned text grows in height with its width; Fit keeps the height and changes
                // just the width.
                item.fitScalesHeight = t.alignment == drawing::TextAlignment::Aligned;
            }
        }
        // Written backwards (2) and upside down (4).
        const long long generation = own.getInt(71, 0);
        // Backwards text runs the other way with its up unchanged. Half a turn reverses both
        // directions, and the mirroring turns up back again.
        if (generation & 2) {
            item.rotation += kPi;
            item.mirrored = !item.mirrored;
        }
        // Upside down reverses up alone. With both flags the two mirrorings cancel and half a turn
        // remains.
        if (generation & 4) item.mirrored = !item.mirrored;
        textItem(std::move(item), ctx.xform.after(ocs(own.extrusion())), at);
    }

    // Places the text (given in the plane of `x`) and adds it as an item.
    void textItem(TextItem item, const Xform& x, const Point3& at) {
        // The text's own two directions are sent through the transform. Their lengths give its
        // scale along and across the line, and the first one's angle is its rotation in plan.
        const Point3 dir = x.vector({std::cos(item.rotation), std::sin(item.rotation), 0});
        const Point3 up = x.vector({-std::sin(item.rotation), std::cos(item.rotation), 0});
        item.position = x.apply(at);
        item.rotation = std::atan2(dir.y, dir.x);
        // A mirrored text in a mirrored plane reads normally again, hence the exclusive or.
        item.mirrored = item.mirrored != x.mirrored();
        // The height follows the stretch across the line. The width is height times factor, so the
        // factor takes the ratio: stretched by 2 along the line alone, the text keeps its height
        // and doubles its factor. The tiny lower bound avoids a division by zero for a flattened
        // text.
        item.height *= length(up);
        item.widthFactor *= length(dir) / std::max(length(up), 1e-300);
        item.fitWidth *= length(dir);
        item.wrapWidth *= length(dir);
        // Its box: about 0.6 of the height per character, from the first line's capitals to
        // the last line's descenders. Wrapped paragraphs break at their spaces only.
        const double charWidth = 0.6 * item.height * item.widthFactor;
        std::size_t lines = 0, longest = 0;
        double w = 0;
        std::string_view rest = item.text;
        while (true) {
            const std::size_t end = rest.find('\n');
            const std::string_view paragraph = rest.substr(0, end);
            std::size_t chars = 0, word = 0, longestWord = 0, words = 1;
            for (char c : paragraph) {
                // A UTF-8 continuation byte belongs to the character before it and is not counted.
                if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
                ++chars;
                if (c == ' ') {
                    ++words;
                    word = 0;
                } else {
                    longestWord = std::max(longestWord, ++word);
                }
            }
            longest = std::max(longest, chars);
            const double full = charWidth * static_cast<double>(chars);
            // With a character width of 1, a wrap width of 10 and a paragraph of 25 characters in
            // 4 words, the estimate is ceil(25 / 10) = 3 lines. There cannot be more lines than
            // words, and a word wider than the wrap width makes the box as wide as itself.
            if (item.wrapWidth > 0 && full > item.wrapWidth) {
                const double widest =
                    std::max(item.wrapWidth, charWidth * static_cast<double>(longestWord));
                lines += std::min(words, static_cast<std::size_t>(std::ceil(full / widest)));
                w = std::max(w, widest);
            } else {
                lines += 1;
                w = std::max(w, full);
            }
            // A text without line breaks, even an empty one, has gone through the loop once and
            // counts as a line, so lines - 1 below cannot wrap around.
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
        if (item.fitWidth > 0) w = item.fitWidth;
        double textHeight = item.height;
        // Aligned text takes the height at which its longest line fills the width: 10 characters
        // over 12 units give 12 / (0.6 * 10) = 2.
        if (item.fitScalesHeight && longest > 0)
            textHeight = item.fitWidth / (0.6 * static_cast<double>(longest));
        // The first line's capitals down to the last line's baseline, and its descenders.
        const double lettered = textHeight * (1 + kTextLinePitch * static_cast<double>(lines - 1));
        const double descent = kTextDescent * textHeight;
        const double h = lettered + descent;
        const double left = item.horizontal == 0 ? 0 : item.horizontal == 1 ? -w / 2 : -w;
        // Baseline: the last line's baseline at the position; bottom: its descenders; middle:
        // the lettered part's middle; top: the first line's capitals.
        const double bottom = item.vertical == 0   ? -descent
                              : item.vertical == 1 ? 0
                              : item.vertical == 2 ? -lettered / 2 - descent
                                                   : -h;
        beginItem(ItemKind::Text);
        Item& it = out_.items.back();
        const double c = std::cos(item.rotation), s = std::sin(item.rotation);
        const double sign = item.mirrored ? -1 : 1;  // the text's up
        // The four corners are turned about the position, with up reversed for a mirrored text,
        // and the bounds set directly, as the item has no points.
        for (double u : {left, left + w})
            for (double v : {bottom, bottom + h})
                it.bounds.add(item.position.x + u * c - sign * v * s,
                              item.position.y + u * s + sign * v * c);
        // The index is taken before the text is appended. After that `item` has been moved from,
        // so the snap reads the position from the list.
        it.text = static_cast<std::uint32_t>(out_.texts.size());
        out_.texts.push_back(std::move(item));
        endItem();
        snap(out_.texts.back().position, SnapKind::Insertion);
    }

    // --- references ---

    const drawing::BlockDefinition* block(const std::string& name) {
        // Found by the address of the name, as in layer(). A missing block is stored as null, so
        // it too is looked up just once.
        auto it = blocks_.find(&name);
        if (it != blocks_.end()) return it->second;
        const drawing::BlockDefinition* b = doc_.findBlock(name);
        blocks_.emplace(&name, b);
        return b;
    }

    void contents(const drawing::BlockDefinition& def, const Xform& x, const Context& ctx,
                  Rgb color, const std::string& layerName) {
        if (ctx.depth >= kMaxDepth) return;
        // open_ holds the blocks being drawn at this moment. The same block twice side by side is
        // drawn twice; inside itself, directly or through others, it stops here.
        for (const auto* open : open_)
            if (open == &def) return;  // a block that contains itself
        open_.push_back(&def);
        Context inner;
        inner.xform = x;
        // This is the colour the reference itself has ended up with, so "by block" in a nested
        // reference reaches outwards through each level.
        inner.blockColor = color;
        // A pointer to the caller's string, which must stay alive until the contents are drawn.
        inner.blockLayer = &layerName;
        inner.depth = ctx.depth + 1;
        for (const auto& e : def.entities)
            draw(*e, inner, false);
        // Must match the push above, or the block would count as open for the rest of the build.
        open_.pop_back();
    }

    void reference(const drawing::BlockReference& ref, const Tags& own, const Context& ctx,
                   Rgb color, const std::string& layerName, bool shown) {
        const Xform plane = ctx.xform.after(ocs(own.extrusion()));
        if (shown) snap(plane.apply(ref.insertion), SnapKind::Insertion);
        // A reference to a block that is not found has no contents to draw but keeps its snap and
        // its attributes.
        if (const drawing::BlockDefinition* def = block(ref.name)) {
            const double c = std::cos(ref.rotation), s = std::sin(ref.rotation);
            // A reference can repeat its block in columns and rows. At most 10000 copies are
            // drawn: 200 columns leave room for 50 rows, and even 10000 columns leave a limit of
            // 1, so the clamp's bounds stay in order.
            const long long columns = std::clamp<long long>(own.getInt(70, 1), 1, 10000);
            const long long rows = std::clamp<long long>(own.getInt(71, 1), 1, 10000 / columns);
            const double colSpacing = own.get(44), rowSpacing = own.get(45);
            for (long long row = 0; row < rows; ++row) {
                for (long long col = 0; col < columns; ++col) {
                    const double ox = static_cast<double>(col) * colSpacing;
                    const double oy = static_cast<double>(row) * rowSpacing;
                    Xform local;
                    // Scale first, then rotation about z, in the plane of the reference.
                    local.m[0][0] = c * ref.xScale;
                    local.m[0][1] = -s * ref.yScale;
                    local.m[1][0] = s * ref.xScale;
                    local.m[1][1] = c * ref.yScale;
                    local.m[2][2] = ref.zScale;
                    const Point3 base = local.vector(def->base);
                    // The base point of the block, scaled and turned, is taken off so that it
                    // lands on the insertion point. The offset of a copy is turned but not scaled:
                    // at 90 degrees a column spacing of 5 moves the next copy by (0, 5).
                    local.t = {ref.insertion.x + c * ox - s * oy - base.x,
                               ref.insertion.y + s * ox + c * oy - base.y,
                               ref.insertion.z - base.z};
                    contents(*def, plane.after(local), ctx, color, layerName);
                }
            }
        }
        // Attributes stand where they are, in the plane of the reference's own space.
        for (const auto& a : ref.attributes)
            draw(*a, ctx, false);
    }

    // --- hatches ---

    void hatch(const drawing::Hatch& h, const Tags& own, const Tags& all, const Context& ctx) {
        std::vector<std::vector<Point3>> rings;
        const Xform x = ctx.xform.after(ocs(own.extrusion()));
        bool solid = h.solid();
        // A boundary held by the database is used as it is; otherwise the paths are read from the
        // tags, where other kinds of edges can occur as well.
        if (h.boundaryHeld) {
            for (const auto& loop : h.loops) {
                std::vector<Point3> ring;
                for (const auto& edge : loop.edges) {
                    if (const auto* l = std::get_if<drawing::LineEdge>(&edge)) {
                        // Edges follow one another end to start, so after the first point just
                        // their ends are added.
                        if (ring.empty()) ring.push_back(l->start);
                        ring.push_back(l->end);
                    } else {
                        // The database holds a clockwise edge's own angles.
                        const auto& a = std::get<drawing::ArcEdge>(edge);
                        // arcEdge() expects the angles of a clockwise edge mirrored. One from 90
                        // to 0 degrees goes in as -90 to 0, has a sweep of 90, and its points come
                        // out at 90 down to 0.
                        const double sign = a.counterClockwise ? 1 : -1;
                        arcEdge(ring, a.center, a.radius, sign * a.startAngle, sign * a.endAngle,
                                a.counterClockwise);
                    }
                }
                for (auto& p : ring)
                    p.z = h.elevation;
                rings.push_back(std::move(ring));
            }
        } else {
            solid = solid || own.getInt(70, 0) == 1;
            rings = hatchRings(all.all, h.elevation);
            // A gradient fill: shown in the mean of its colours.
            if (own.getInt(450, 0) == 1) {
                int n = 0, r = 0, g = 0, b = 0;
                for (const auto& t : own.all) {
                    // Each colour of the gradient has a 421 tag of its own. The mean is a whole
                    // number per channel: 255 and 0 give 127.
                    if (t.code != 421) continue;
                    const Rgb c = trueColor(t.value);
                    r += c.r;
                    g += c.g;
                    b += c.b;
                    ++n;
                }
                if (n > 0) {
                    color_ = {static_cast<std::uint8_t>(r / n), static_cast<std::uint8_t>(g / n),
                              static_cast<std::uint8_t>(b / n)};
                    solid = true;
                }
            }
        }
        // The rings are complete in the hatch's plane by now, whichever way they were made, and go
        // through the transform once.
        for (auto& ring : rings)
            for (auto& p : ring)
                p = x.apply(p);
        if (solid) {
            polygon(rings);
        } else {
            // A hatch that is not solid shows the outline of its boundary; its pattern is not
            // drawn.
            for (const auto& ring : rings) {
                if (ring.size() < 2) continue;
                beginItem(ItemKind::Polyline);
                for (const auto& p : ring)
                    addPoint(p);
                endItem(true);
            }
        }
    }

    // An arc edge as the file gives it: a clockwise one has its angles mirrored (the arc
    // runs counter-clockwise from start to end in the mirrored plane).
    void arcEdge(std::vector<Point3>& ring, const Point3& c, double r, double start, double end,
                 bool ccw) {
        double sweep = end - start;
        // Brought above 0 and up to a full turn, as in arc(). The small allowance keeps a full
        // circle, whose sweep can come out a little above 2 pi after the conversion from degrees,
        // from shrinking to almost nothing.
        while (sweep <= 0)
            sweep += 2 * kPi;
        while (sweep > 2 * kPi + 1e-12)
            sweep -= 2 * kPi;
        const int n = arcSegments(r, sweep, tolerance_);
        out_.curved = true;
        // In a ring that has points already, the edge's start is the end of the one before and is
        // left out.
        for (int i = ring.empty() ? 0 : 1; i <= n; ++i) {
            // For a clockwise edge the angles are mirrored back here, so the points run clockwise.
            const double a = (start + sweep * i / n) * (ccw ? 1 : -1);
            ring.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a), c.z});
        }
    }

    // The boundary paths of a HATCH record, in its plane.
    std::vector<std::vector<Point3>> hatchRings(std::span<const SourceTag> tags, double z) {
        std::vector<std::vector<Point3>> rings;
        std::size_t i = 0;
        const std::size_t n = tags.size();
        // The record is read in the order of its tags from here on, since the same codes come
        // again for each path and edge. Code 91, the number of paths, also lies past the elevation
        // point, whose 10 and 20 would otherwise be taken for a vertex.
        while (i < n && tags[i].code != 91)
            ++i;
        if (i >= n) return rings;
        const long long loops = integer(tags[i++].value);
        auto next = [&](int code) -> const SourceTag* {
            // The next tag if it has that code.
            if (i < n && tags[i].code == code) return &tags[i++];
            return nullptr;
        };
        auto value = [&](int code, double fallback = 0.0) {
            const SourceTag* t = next(code);
            return t ? number(t->value, fallback) : fallback;
        };
        auto skipTo = [&](int code) {
            // Stops at a code 0 too, so a search does not run on into the next record.
            while (i < n && tags[i].code != code && tags[i].code != 0)
                ++i;
        };
        for (long long l = 0; l < loops && i < n; ++l) {
            skipTo(92);
            if (i >= n || tags[i].code != 92) break;
            const long long flags = integer(tags[i++].value);
            std::vector<Point3> ring;
            if (flags & 2) {  // a polyline path
                const bool bulges = value(72) != 0;
                // Steps over the closed flag; the path is treated as closed whatever it says.
                value(73);
                const long long count = static_cast<long long>(value(93));
                std::vector<Vertex> v;
                for (long long k = 0; k < count && i < n; ++k) {
                    Vertex vx;
                    vx.p.x = value(10);
                    vx.p.y = value(20);
                    vx.p.z = z;
                    if (bulges) vx.bulge = value(42);
                    v.push_back(vx);
                }
                if (!v.empty()) {
                    // Each segment adds its points up to its end, the one from the last vertex
                    // back to the first included, so the ring ends where it began. The identity is
                    // used because hatch() applies the plane afterwards.
                    ring.push_back(v[0].p);
                    for (std::size_t k = 0; k < v.size(); ++k)
                        bulgePoints(
                            Xform{}, v[k], v[(k + 1) % v.size()],
                            [&](const Point3& p) { ring.push_back(p); }, false);
                }
            } else {
                const long long edges = static_cast<long long>(value(93));
                for (long long k = 0; k < edges && i < n; ++k) {
                    skipTo(72);
                    if (i >= n) break;
                    const long long type = integer(tags[i++].value);
                    if (type == 1) {
                        // The order matters, as each value() moves on to the next tag; within
                        // braces the language guarantees evaluation from left to right. As
                        // arguments in parentheses x and y could be read in the wrong order.
                        const Point3 a{value(10), value(20), z};
                        const Point3 b{value(11), value(21), z};
                        if (ring.empty()) ring.push_back(a);
                        ring.push_back(b);
                    } else if (type == 2) {
                        const Point3 c{value(10), value(20), z};
                        const double r = value(40);
                        // The file has these angles in degrees.
                        const double a0 = value(50) * kPi / 180, a1 = value(51) * kPi / 180;
                        const bool ccw = value(73, 1) != 0;
                        arcEdge(ring, c, r, a0, a1, ccw);
                    } else if (type == 3) {
                        const Point3 c{value(10), value(20), z};
                        // The end of the long axis as seen from the centre, so it has no elevation
                        // of its own.
                        const Point3 major{value(11), value(21), 0};
                        const double ratio = value(40, 1);
                        const double a0 = value(50) * kPi / 180, a1 = value(51) * kPi / 180;
                        const bool ccw = value(73, 1) != 0;
                        double sweep = a1 - a0;
                        while (sweep <= 0)
                            sweep += 2 * kPi;
                        // The short axis is the long one turned by 90 degrees and scaled: (4, 0)
                        // with a ratio of 0.5 gives (0, 2).
                        const Point3 minor{-major.y * ratio, major.x * ratio, 0};
                        const int segs = arcSegments(length(major), sweep, tolerance_);
                        out_.curved = true;
                        for (int s = ring.empty() ? 0 : 1; s <= segs; ++s) {
                            // Angles are parameters along the axes. A clockwise edge has them
                            // mirrored, as in arcEdge().
                            const double t = (a0 + sweep * s / segs) * (ccw ? 1 : -1);
                            ring.push_back(c + major * std::cos(t) + minor * std::sin(t));
                        }
                    } else if (type == 4) {
                        // A spline edge: its control points, as a polygon.
                        skipTo(96);
                        const long long controls = static_cast<long long>(value(96));
                        for (long long s = 0; s < controls && i < n; ++s) {
                            // Passes over what stands before the next control point, such as knots
                            // and weights.
                            skipTo(10);
                            ring.push_back({value(10), value(20), z});
                        }
                    }
                }
            }
            // Source boundary objects that follow the path.
            if (const SourceTag* t = next(97)) {
                const long long sources = integer(t->value);
                for (long long s = 0; s < sources && i < n && tags[i].code == 330; ++s)
                    ++i;
            }
            if (!ring.empty()) rings.push_back(std::move(ring));
        }
        return rings;
    }

    // --- the types kept as their common part ---

    void other(std::string_view type, const Tags& own, const Tags& all, const Context& ctx,
               Rgb color, const std::string& layerName, bool shown) {
        if (type == "DIMENSION") {
            // The picture of a dimension is a block whose contents are already in place, so it is
            // drawn with the context's transform unchanged. This comes before the test of `shown`,
            // since parts of it may be on other layers. block() is not used, as it caches by the
            // address of a lasting string and this name comes from a tag. The records exist,
            // because draw() gets here only with tags read from them.
            if (const SourceTag* name = own.find(2))
                if (const drawing::BlockDefinition* def =
                        doc_.findBlock(doc_.records->text(name->value)))
                    contents(*def, ctx.xform, ctx, color, layerName);
            return;
        }
        if (!shown) return;
        if (type == "POINT") {
            const Point3 p = ctx.xform.apply(own.point(10));
            beginItem(ItemKind::Point);
            addPoint(p);
            endItem();
            snap(p, SnapKind::Node);
        } else if (type == "LWPOLYLINE") {
            const double elevation = own.get(38);
            std::vector<Vertex> v;
            // Vertices are repeated codes in sequence: a 10 begins a new one, and the 20 and 42
            // that follow complete it. A 20 or 42 before the first 10 is ignored. The elevation is
            // shared by all of them.
            for (const auto& t : own.all) {
                if (t.code == 10) v.push_back({{number(t.value), 0, elevation}, 0});
                if (t.code == 20 && !v.empty()) v.back().p.y = number(t.value);
                if (t.code == 42 && !v.empty()) v.back().bulge = number(t.value);
            }
            polyline(ctx.xform.after(ocs(own.extrusion())), v, (own.getInt(70) & 1) != 0);
        } else if (type == "POLYLINE") {
            heavyPolyline(own, all, ctx);
        } else if (type == "ELLIPSE") {
            ellipse(own, ctx);
        } else if (type == "SPLINE") {
            spline(own, ctx);
        } else if (type == "SOLID" || type == "TRACE") {
            const Xform x = ctx.xform.after(ocs(own.extrusion()));
            const Point3 p[4] = {own.point(10), own.point(11), own.point(12),
                                 own.point(13, own.point(12))};
            // The file gives the corners in a zigzag, so the last two are swapped to go round the
            // outline: (0,0), (1,0), (0,1), (1,1) becomes (0,0), (1,0), (1,1), (0,1). A missing
            // fourth corner repeats the third, and the ring becomes a triangle.
            std::vector<Point3> ring{x.apply(p[0]), x.apply(p[1]), x.apply(p[3]), x.apply(p[2])};
            if (ring[2] == ring[3]) ring.pop_back();
            polygon({ring});
        } else if (type == "3DFACE") {
            const Point3 p[4] = {ctx.xform.apply(own.point(10)), ctx.xform.apply(own.point(11)),
                                 ctx.xform.apply(own.point(12)),
                                 ctx.xform.apply(own.point(13, own.point(12)))};
            const long long hidden = own.getInt(70);
            const int corners = p[3] == p[2] ? 3 : 4;
            for (int k = 0; k < corners; ++k) {
                // Bit k hides the edge that starts at corner k: for a face of four corners, 5
                // hides the first and the third edge.
                if (hidden & (1 << k)) continue;
                segment(p[k], p[(k + 1) % corners]);
            }
            for (int k = 0; k < corners; ++k)
                snap(p[k], SnapKind::End);
        } else if (type == "MTEXT") {
            mtext(own, ctx);
        } else if (type == "LEADER") {
            std::vector<Vertex> v;
            for (const auto& t : own.all) {
                if (t.code == 10) v.push_back({{number(t.value), 0, 0}, 0});
                if (t.code == 20 && !v.empty()) v.back().p.y = number(t.value);
                if (t.code == 30 && !v.empty()) v.back().p.z = number(t.value);
            }
            polyline(ctx.xform, v, false);
        } else if (type == "VIEWPORT") {
            if (own.getInt(69) == 1) return;  // the paper space's own viewport
            const Point3 c = own.point(10);
            // The width and height are halved, as the viewport is given by its centre.
            const double w = own.get(40) / 2, h = own.get(41) / 2;
            beginItem(ItemKind::Polyline);
            addPoint(ctx.xform.apply({c.x - w, c.y - h, c.z}));
            addPoint(ctx.xform.apply({c.x + w, c.y - h, c.z}));
            addPoint(ctx.xform.apply({c.x + w, c.y + h, c.z}));
            addPoint(ctx.xform.apply({c.x - w, c.y + h, c.z}));
            endItem(true);
        }
    }

    void heavyPolyline(const Tags& own, const Tags& all, const Context& ctx) {
        const long long flags = own.getInt(70);
        // 3D polylines (8), polygon meshes (16) and polyface meshes (64) have their vertices in
        // world coordinates. The others lie in the plane of the extrusion, at the height given by
        // the z of the head's point.
        const bool is3d = (flags & (8 | 16 | 64)) != 0;
        const Xform x = is3d ? ctx.xform : ctx.xform.after(ocs(own.extrusion()));
        const double elevation = own.point(10).z;
        // The VERTEX records after the head.
        std::vector<Vertex> v;
        std::vector<std::array<long long, 4>> faces;
        const auto tags = all.all;
        std::size_t i = 1;
        while (i < tags.size() && tags[i].code != 0)
            ++i;  // past the head's tags and XData
        while (i < tags.size()) {
            // The vertices end at the first record of another type.
            if (tags[i].code != 0 || trimmed(tags[i].value) != "VERTEX") break;
            std::size_t j = i + 1;
            while (j < tags.size() && tags[j].code != 0)
                ++j;
            const Tags vt{tags.subspan(i, j - i)};
            const long long vflags = vt.getInt(70);
            // In a polyface mesh a vertex record with 128 but not 64 is a face: its codes 71 to 74
            // are the numbers of its corners. One with both bits is a position and goes to the
            // vertices.
            if ((flags & 64) && (vflags & 128) && !(vflags & 64)) {
                faces.push_back({vt.getInt(71), vt.getInt(72), vt.getInt(73), vt.getInt(74)});
            } else if (!(vflags & 16)) {  // not a spline frame's control point
                Point3 p = vt.point(10);
                // Flat polylines take the height of the head for each vertex, whatever the
                // vertex's own z says.
                if (!is3d) p.z = elevation;
                v.push_back({p, is3d ? 0.0 : vt.get(42)});
            }
            i = j;
        }
        if (flags & 64) {
            // A polyface mesh: its faces' visible edges (a negative index hides an edge).
            for (const auto& f : faces) {
                int k = 0;
                // A zero ends the list of corners, so faces of fewer than four are possible.
                while (k < 4 && f[k] != 0)
                    ++k;
                for (int e = 0; e < k; ++e) {
                    // The face 1, 2, -3, 0 has three corners. The edges 1-2 and 2-3 are drawn; the
                    // one from 3 back to 1 is hidden, because the number it starts with is
                    // negative.
                    const long long a = f[e], b = f[(e + 1) % k];
                    if (a < 0) continue;
                    // Numbers count from 1. An edge that names a vertex beyond those read is
                    // skipped.
                    const long long ia = std::llabs(a) - 1, ib = std::llabs(b) - 1;
                    if (ia < static_cast<long long>(v.size()) &&
                        ib < static_cast<long long>(v.size()))
                        segment(x.apply(v[ia].p), x.apply(v[ib].p));
                }
            }
            return;
        }
        if (flags & 16) {
            // A polygon mesh of m by n vertices: its rows and columns.
            const long long m = own.getInt(71), nn = own.getInt(72);
            // The vertices are taken row by row, so their number has to be exactly m * n;
            // otherwise the indices below would not fit and nothing is drawn.
            if (m * nn != static_cast<long long>(v.size()) || m <= 0 || nn <= 0) return;
            for (long long r = 0; r < m; ++r) {
                std::vector<Vertex> row(v.begin() + r * nn, v.begin() + (r + 1) * nn);
                // Bit 32 closes the rows and bit 1, below, the columns.
                polyline(x, row, (flags & 32) != 0);
            }
            for (long long c = 0; c < nn; ++c) {
                std::vector<Vertex> col;
                // In a mesh of 3 by 4 the second column is made of the vertices 1, 5 and 9.
                for (long long r = 0; r < m; ++r)
                    col.push_back(v[r * nn + c]);
                polyline(x, col, (flags & 1) != 0);
            }
            return;
        }
        polyline(x, v, (flags & 1) != 0);
    }

    void ellipse(const Tags& own, const Context& ctx) {
        const Point3 c = own.point(10);
        const Point3 major = own.point(11);
        const Point3 n = unit(own.extrusion());
        const double ratio = own.get(40, 1);
        // The centre and the long axis are world values, so ocs() is not used: the extrusion gives
        // just the normal. For the normal (0, 0, 1), a long axis of (4, 0, 0) and a ratio of 0.5
        // the short axis is (0, 2, 0).
        const Point3 minor = cross(n, major) * ratio;
        // These are parameters in radians, unlike the degrees of a hatch edge. Without them the
        // ellipse is a full one.
        const double t0 = own.get(41, 0), t1 = own.get(42, 2 * kPi);
        double sweep = t1 - t0;
        while (sweep <= 0)
            sweep += 2 * kPi;
        while (sweep > 2 * kPi + 1e-9)
            sweep -= 2 * kPi;
        // Compared with an allowance, since 2 pi written as text in a file does not come back
        // exactly.
        const bool full = std::abs(sweep - 2 * kPi) < 1e-9;
        const int segs = arcSegments(length(major) * scaleOf(ctx.xform), sweep, tolerance_);
        out_.curved = true;
        auto at = [&](double t) {
            return ctx.xform.apply(c + major * std::cos(t) + minor * std::sin(t));
        };
        beginItem(ItemKind::Polyline);
        for (int k = 0; k < (full ? segs : segs + 1); ++k)
            addPoint(at(t0 + sweep * k / segs));
        endItem(full);
        snap(ctx.xform.apply(c), SnapKind::Center);
        if (!full) {
            snap(at(t0), SnapKind::End);
            snap(at(t0 + sweep), SnapKind::End);
        }
    }

    void spline(const Tags& own, const Context& ctx) {
        const int degree = static_cast<int>(own.getInt(71, 3));
        std::vector<double> knots, weights;
        std::vector<Point3> controls, fits;
        // Knots, weights, control points and fit points are each a repeated code, gathered in the
        // order they come. A y or z completes the point begun last.
        for (const auto& t : own.all) {
            if (t.code == 40) knots.push_back(number(t.value));
            if (t.code == 41) weights.push_back(number(t.value, 1));
            if (t.code == 10) controls.push_back({number(t.value), 0, 0});
            if (t.code == 20 && !controls.empty()) controls.back().y = number(t.value);
            if (t.code == 30 && !controls.empty()) controls.back().z = number(t.value);
            if (t.code == 11) fits.push_back({number(t.value), 0, 0});
            if (t.code == 21 && !fits.empty()) fits.back().y = number(t.value);
            if (t.code == 31 && !fits.empty()) fits.back().z = number(t.value);
        }
        const std::size_t nc = controls.size();
        // A curve of degree d with n control points needs n + d + 1 knots: a cubic one with 4
        // points has 8. The evaluation below indexes both lists on the strength of this check.
        const bool valid =
            degree >= 1 && nc > static_cast<std::size_t>(degree) && knots.size() == nc + degree + 1;
        if (!valid) {
            // No curve to evaluate: through its fit points, else along its control points.
            std::vector<Vertex> v;
            for (const Point3& p : fits.empty() ? controls : fits)
                v.push_back({p, 0});
            polyline(ctx.xform, v, false);
            return;
        }
        // Without a weight for each control point they all count the same, and the curve is not
        // rational.
        if (weights.size() != nc) weights.assign(nc, 1.0);
        auto at = [&](double u) {
            std::size_t k = static_cast<std::size_t>(degree);
            // Finds the knot span that holds u. It goes no further than the last control point, so
            // the end of the curve is evaluated in the last span and not beyond it.
            while (k + 1 < nc && knots[k + 1] <= u)
                ++k;
            // de Boor on the weighted points.
            std::vector<std::array<double, 4>> d(degree + 1);
            for (int j = 0; j <= degree; ++j) {
                const std::size_t idx = k - degree + j;
                const double w = weights[idx];
                // Points are multiplied by their weights, with the weight as a fourth coordinate.
                // This lets a rational curve be interpolated like a plain one, and the division at
                // the end undoes it.
                d[j] = {controls[idx].x * w, controls[idx].y * w, controls[idx].z * w, w};
            }
            for (int r = 1; r <= degree; ++r) {
                // Goes downwards because d[j - 1] must still hold the value of the previous round.
                for (int j = degree; j >= r; --j) {
                    const std::size_t idx = k - degree + j;
                    const double denom = knots[idx + degree + 1 - r] - knots[idx];
                    // Repeated knots make the distance zero; the share is then 0 in place of a
                    // division by zero.
                    const double alpha = denom == 0 ? 0 : (u - knots[idx]) / denom;
                    for (int c = 0; c < 4; ++c)
                        d[j][c] = (1 - alpha) * d[j - 1][c] + alpha * d[j][c];
                }
            }
            const double w = d[degree][3] == 0 ? 1 : d[degree][3];
            return ctx.xform.apply({d[degree][0] / w, d[degree][1] / w, d[degree][2] / w});
        };
        // The curve exists between these two knots only; those outside serve the evaluation near
        // its ends.
        const double u0 = knots[degree], u1 = knots[nc];
        out_.curved = true;
        beginItem(ItemKind::Polyline);
        addPoint(at(u0));
        // Each knot span in four, then halved until the chords are within the tolerance.
        for (std::size_t k = degree; k < nc; ++k) {
            const double a = knots[k], b = knots[k + 1];
            // A repeated knot makes an empty span, with no curve in it.
            if (b <= a) continue;
            // Starting with four pieces keeps an S-shaped span, whose middle can lie exactly on
            // its chord, from being taken for straight.
            for (int q = 0; q < 4; ++q)
                refine(at, a + (b - a) * q / 4, a + (b - a) * (q + 1) / 4, at(a + (b - a) * q / 4),
                       at(a + (b - a) * (q + 1) / 4), 0);
        }
        // Closed only if the file says so and the curve really ends where it began; otherwise the
        // item would show an edge the curve does not have.
        endItem((own.getInt(70) & 1) != 0 && at(u0) == at(u1));
        snap(at(u0), SnapKind::End);
        snap(at(u1), SnapKind::End);
    }

    template <class At>
    void refine(const At& at, double a, double b, const Point3& pa, const Point3& pb, int depth) {
        const double m = (a + b) / 2;
        const Point3 pm = at(m);
        const Point3 chordMid = (pa + pb) * 0.5;
        // The middle of the piece is compared with the middle of its chord. The depth limit bounds
        // the points even where the curve does not settle: at most 2^12 = 4096 for each starting
        // piece.
        if (depth < 12 && distance(pm, chordMid) > tolerance_) {
            refine(at, a, m, pa, pm, depth + 1);
            refine(at, m, b, pm, pb, depth + 1);
            return;
        }
        // Only the end is added, since the start is the end of the piece before. With the left
        // half refined before the right, the points come in order and without repeats.
        addPoint(pb);
    }

    void mtext(const Tags& own, const Context& ctx) {
        std::string raw;
        // A long text is split: the pieces with code 3 come first, in order, and the one with code
        // 1 is its end. They are joined before the formatting codes are read, as a code may lie
        // across a split.
        for (const auto& t : own.all)
            if (t.code == 3) raw += doc_.records->text(t.value);
        if (const SourceTag* last = own.find(1)) raw += doc_.records->text(last->value);
        const long long attach = std::clamp<long long>(own.getInt(71, 1), 1, 9);
        TextItem item;
        item.text = mtextPlain(raw);
        item.height = own.get(40, 2.5);
        // A width of 0 means the text is not wrapped.
        item.wrapWidth = std::max(0.0, own.get(41, 0.0));
        // The attachment runs from 1 to 9 in rows from the top left. For 5, (5 - 1) % 3 = 1 is
        // centred and 3 - (5 - 1) / 3 = 2 is the middle.
        item.horizontal = static_cast<std::uint8_t>((attach - 1) % 3);
        item.vertical = static_cast<std::uint8_t>(3 - (attach - 1) / 3);
        const Xform plane = ocs(own.extrusion());
        if (own.find(11)) {
            // The direction is given in the world: as an angle in the entity's plane.
            const Point3 d = own.point(11);
            const Point3 ax = plane.vector({1, 0, 0}), ay = plane.vector({0, 1, 0});
            // The direction's shares along the plane's two axes give the angle in the plane. A
            // direction, where present, takes the place of the rotation in code 50.
            item.rotation = std::atan2(d.x * ay.x + d.y * ay.y + d.z * ay.z,
                                       d.x * ax.x + d.y * ax.y + d.z * ax.z);
        } else {
            item.rotation = own.get(50) * kPi / 180;
        }
        // The insertion point is a world point: drawn in the plane through it.
        Xform x = ctx.xform.after(plane);
        const Point3 at = own.point(10);
        Xform origin = x;
        // `x` would send the point through the plane's axes as well, which is wrong for a world
        // point. The translation is therefore set to its place in the context, and the text is put
        // at the origin of that transform.
        origin.t = ctx.xform.apply(at);
        textItem(std::move(item), origin, {});
    }

    const drawing::Document& doc_;
    double tolerance_;
    DisplayList& out_;
    // Index in the space of the entity being drawn, or kNoEntity for the sheet. It does not change
    // while nested contents are drawn.
    std::uint32_t entity_ = 0;
    // The colour that the next item takes.
    Rgb color_;
    std::unordered_map<const std::string*, LayerState> layers_;
    std::unordered_map<const std::string*, const drawing::BlockDefinition*> blocks_;
    std::vector<drawing::SourceTag> layerTags_;
    // Shared by paper() and headerPoint(); each call fills it anew.
    std::vector<drawing::SourceTag> layoutTags_;
    std::deque<std::vector<drawing::SourceTag>> tagBuffers_;  // one per nesting level
    // How many buffers are in use; higher ones stay allocated for the next entity at that level.
    std::size_t tagDepth_ = 0;
    // The blocks being drawn, outermost first; contents() looks here for a block that contains
    // itself.
    std::vector<const drawing::BlockDefinition*> open_;
    double runLength_ = 0;  // of the lines of the last Lines item
    std::array<Box, kLinesPerItem / kLinesPerQuarter> runParts_;  // its quarters' boxes
};

}  // namespace

Rgb aciColor(int index) {
    static constexpr Rgb kFirst[10] = {
        {255, 255, 255}, {255, 0, 0},   {255, 255, 0},   {0, 255, 0},     {0, 255, 255},
        {0, 0, 255},     {255, 0, 255}, {255, 255, 255}, {128, 128, 128}, {192, 192, 192}};
    static constexpr std::uint8_t kGrey[6] = {51, 91, 132, 173, 214, 255};
    // Numbers without a colour of their own, such as 0 and 256, get that of 7.
    if (index <= 0 || index >= 256) return kFirst[7];
    if (index < 10) return kFirst[index];
    if (index >= 250) return {kGrey[index - 250], kGrey[index - 250], kGrey[index - 250]};
    // Hues every 15 degrees; in each group of ten, five shades, each full and half saturated.
    static constexpr double kValue[5] = {1.0, 0.8, 0.6, 0.5, 0.3};
    // The tens give the hue and the units the shade. Number 30 has the hue (3 - 1) * 15 = 30 at
    // full value and gives (255, 127, 0). The odd number 31 is its half-saturated form, with no
    // channel below 127: (255, 191, 127).
    const double hue = (index / 10 - 1) * 15.0;
    const double v = 255.0 * kValue[(index % 10) / 2];
    const double low = index % 2 ? v / 2 : 0.0;
    auto channel = [&](double h) {
        // The curve for red, full within 60 degrees of 0 and zero from 120 to 240. Green and blue
        // use the same curve, shifted by 120 and 240 degrees; adding 360 keeps the remainder from
        // being negative.
        h = std::fmod(h + 360.0, 360.0);
        double f;
        if (h < 60)
            f = 1;
        else if (h < 120)
            f = (120 - h) / 60;
        else if (h < 240)
            f = 0;
        else if (h < 300)
            f = (h - 240) / 60;
        else
            f = 1;
        return static_cast<std::uint8_t>(low + (v - low) * f);
    };
    return {channel(hue), channel(hue - 120), channel(hue - 240)};
}

int arcSegments(double radius, double sweep, double tolerance) {
    constexpr int kMaxPerTurn = 1024;
    const double turns = std::abs(sweep) / (2 * kPi);
    // The upper limit falls with the sweep, so a quarter circle has at most 256 segments.
    const int most = std::max(1, static_cast<int>(std::ceil(kMaxPerTurn * turns)));
    // Written so that NaN ends up here as well; without a usable radius or tolerance the count is
    // the limit.
    if (!(radius > 0) || !(tolerance > 0)) return most;
    // The whole circle is within the tolerance of its centre, so one segment per quarter turn is
    // enough to keep a shape.
    if (tolerance >= radius) return std::clamp(static_cast<int>(std::ceil(turns * 4)), 1, most);
    // A chord of angle a strays radius * (1 - cos(a / 2)) from its arc.
    // (For a tolerance far below the radius, acos loses it: its series instead.)
    const double ratio = tolerance / radius;
    // For a radius of 1 and a tolerance of 0.01 the step is 2 * acos(0.99), about 0.283, and a
    // full circle needs 6.283 / 0.283, rounded up to 23. The series comes from 1 - cos(x) being
    // close to x * x / 2 for small x.
    const double step = ratio < 1e-6 ? 2 * std::sqrt(2 * ratio) : 2 * std::acos(1 - ratio);
    const double n = std::ceil(std::abs(sweep) / step);
    // At least eight segments per full turn, so that a coarse tolerance still leaves a round
    // shape.
    const int least = std::max(1, static_cast<int>(std::ceil(turns * 8)));
    // Compared before the conversion to int, which a huge count would overflow.
    if (!(n < most)) return most;
    return std::max(static_cast<int>(n), least);
}

DisplayList buildDisplayList(const drawing::Document& document,
                             const drawing::BlockDefinition& space, const BuildOptions& options) {
    DisplayList out;
    Builder builder(document, options, out);
    builder.space(space);
    return out;
}

// Returns true when the list is up to date and false when it has to be built anew. After false the
// list may already be replaced in part, so it should not be used further.
bool updateDisplayList(DisplayList& list, const drawing::Document& document,
                       std::vector<std::uint32_t> changed, const BuildOptions& options,
                       UpdatedFrom* from) {
    if (!list.space) return false;
    // Starts behind the last item and snap and is lowered to the first place that is replaced;
    // what lies before it has kept its position.
    UpdatedFrom first{list.items.size(), list.snaps.size()};
    const drawing::BlockDefinition& space = *list.space;
    // Items outside the rebuilt ranges keep their entity numbers. Entities may therefore be
    // changed in place or added at the end, but not moved to other indices, between the build and
    // this call.
    const std::size_t n = space.entities.size();
    // The loop below goes through the numbers once, upwards, and joins neighbours, which needs
    // them sorted and without repeats.
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    if (changed.empty()) return true;
    if (changed.back() >= n) return false;
    // The items of the sheet come first, then those of the entities in their order.
    std::size_t sheet = 0;
    while (sheet < list.items.size() && list.items[sheet].entity == kNoEntity)
        ++sheet;
    // A sheet of the header's limits depends on where the entities are: built anew.
    std::vector<drawing::SourceTag> tags;
    if (sheet > 0 && space.layout &&
        !(document.records && document.records->layoutTags(*space.layout, tags)))
        return false;
    auto itemsFrom = [&](std::size_t entity) {  // the first item of an entity >= it
        // The bisection holds because the items after the sheet are in entity order. A run of
        // lines is filed under its first entity, so one that begins before `entity` and reaches
        // past it is not found here; the growing of the range below looks for it separately.
        return static_cast<std::size_t>(
            std::partition_point(list.items.begin() + static_cast<std::ptrdiff_t>(sheet),
                                 list.items.end(),
                                 [&](const Item& it) { return it.entity < entity; }) -
            list.items.begin());
    };
    // Each changed entity, with the runs of lines it is in or next to (a line of them may
    // join or leave the run as a new build makes them), is built again in its place.
    constexpr std::size_t kMostEntities = 4096;  // beyond, built anew
    std::size_t rebuilt = 0;
    for (std::size_t c = 0; c < changed.size();) {
        // The range [a, b) grows until nothing more touches it. Say entity 15 changed within a run
        // of the entities 10 to 19: the run before it reaches past 15, so a becomes 10; that run
        // then ends past b = 16, so b becomes 20. The whole run is built again.
        std::size_t a = changed[c], b = a + 1;
        // Further changed entities within the range join it.
        bool grown = true;
        while (grown) {
            grown = false;
            while (c < changed.size() && changed[c] < b) {
                ++c;
            }
            // The next changed entity follows directly, so the numbers 5, 6 and 7 make the one
            // range [5, 8).
            if (c < changed.size() && changed[c] == b) {
                b = changed[c] + 1;
                grown = true;
                continue;
            }
            const std::size_t p = itemsFrom(a);
            if (p > sheet) {
                const Item& before = list.items[p - 1];
                // The run in front counts even if it just ends at a: a changed line may now
                // continue it, and a fresh build would put both into one item.
                if (before.kind == ItemKind::Lines && before.first + before.count >= a &&
                    before.first < a) {
                    a = before.first;
                    grown = true;
                }
            }
            const std::size_t q = itemsFrom(b);
            if (q < list.items.size()) {
                const Item& after = list.items[q];
                // The same on the other side: a run that begins right at b may join what is built
                // before it.
                if (after.kind == ItemKind::Lines && after.first <= b) {
                    b = std::max<std::size_t>(
                        b, after.first + std::max<std::uint32_t>(1, after.count));
                    grown = true;
                }
            }
            if (q > p) {
                // A run that reaches past the range's end.
                const Item& last = list.items[q - 1];
                if (last.kind == ItemKind::Lines && last.first + last.count > b) {
                    b = last.first + last.count;
                    grown = true;
                }
            }
            // Checked inside the loop, so that a long chain of runs is given up while it grows.
            if (b - a > kMostEntities) return false;
        }
        // Numbers that the last growth took in are done with this range.
        while (c < changed.size() && changed[c] < b)
            ++c;
        rebuilt += b - a;
        if (rebuilt > kMostEntities) return false;

        DisplayList part;
        Builder builder(document, options, part);
        builder.range(space, a, b);
        // Its items, points, texts, rings and parts after the list's own.
        const auto points = static_cast<std::uint32_t>(list.points.size());
        const auto texts = static_cast<std::uint32_t>(list.texts.size());
        const auto rings = static_cast<std::uint32_t>(list.rings.size());
        const auto parts = static_cast<std::uint32_t>(list.parts.size());
        for (Item& it : part.items) {
            // The `first` of a run is an entity number and must not be shifted; only its boxes
            // have moved, to the end of the list's parts. For the other kinds `first` is an index
            // of points.
            if (it.kind == ItemKind::Lines) {
                it.ringsFirst += parts;
                continue;
            }
            it.first += points;
            if (it.kind == ItemKind::Polygon) it.ringsFirst += rings;
            if (it.kind == ItemKind::Text) it.text += texts;
        }
        // What is new goes to the end, so the indices of the items that stay remain right. The
        // data of the replaced items is left where it is and counted as unused.
        list.points.insert(list.points.end(), part.points.begin(), part.points.end());
        list.rings.insert(list.rings.end(), part.rings.begin(), part.rings.end());
        list.parts.insert(list.parts.end(), part.parts.begin(), part.parts.end());
        for (auto& t : part.texts)
            list.texts.push_back(std::move(t));
        // Searched again, since the loop's values were for a range that may have grown after them.
        const std::size_t p = itemsFrom(a), q = itemsFrom(b);
        for (std::size_t k = p; k < q; ++k) {
            const Item& gone = list.items[k];
            // The count of a run is its number of lines, which take up no points; only its part
            // boxes become unused.
            list.unused += gone.kind == ItemKind::Lines ? gone.ringCount
                                                        : gone.count + gone.ringCount +
                                                              (gone.kind == ItemKind::Text ? 1 : 0);
        }
        list.items.erase(list.items.begin() + static_cast<std::ptrdiff_t>(p),
                         list.items.begin() + static_cast<std::ptrdiff_t>(q));
        // Put where the old items were, which keeps the entity order that the next search relies
        // on.
        list.items.insert(list.items.begin() + static_cast<std::ptrdiff_t>(p), part.items.begin(),
                          part.items.end());
        auto snapsFrom = [&](std::size_t entity) {
            return std::partition_point(list.snaps.begin(), list.snaps.end(),
                                        [&](const SnapPoint& sp) { return sp.entity < entity; });
        };
        const auto s0 = snapsFrom(a) - list.snaps.begin();
        first.item = std::min(first.item, p);
        first.snap = std::min(first.snap, static_cast<std::size_t>(s0));
        // Snaps are replaced by entity in the same way. They hold their points themselves, so
        // nothing in them needs shifting.
        list.snaps.erase(list.snaps.begin() + s0, snapsFrom(b));
        list.snaps.insert(list.snaps.begin() + s0, part.snaps.begin(), part.snaps.end());
        // Only ever switched on here: a list whose last curve has gone keeps the flag until it is
        // built anew.
        list.curved = list.curved || part.curved;
    }
    // A box can grow by adding but not shrink by taking away, so the extents are gathered again
    // from the items left.
    list.extents = {};
    for (const Item& it : list.items)
        list.extents.add(it.bounds);
    if (from) *from = first;
    // Past half of what it holds, the list is built anew (which leaves none unused).
    const std::size_t held =
        list.points.size() + list.texts.size() + list.rings.size() + list.parts.size();
    // The fixed part keeps small lists from being built anew after a few changes: with 10000
    // elements held, up to 5000 + 4096 = 9096 may be unused.
    return list.unused <= held / 2 + 4096;
}

// Finds the index in the space of each changed entity, as updateDisplayList() takes them; the
// result can be unsorted and hold repeats, which that function removes. False means the change
// cannot be put down to entities of this space, and `out` may then be filled in part.
bool entitiesOfSpace(const drawing::Document& document, const drawing::BlockDefinition& space,
                     std::span<const drawing::Entity* const> changed,
                     std::vector<std::uint32_t>& out) {
    out.clear();
    const auto& all = space.entities;
    auto find = [&](auto&& is) -> std::optional<std::uint32_t> {
        // From the end, where what was just added is.
        for (std::size_t i = all.size(); i-- > 0;)
            if (is(*all[i])) return static_cast<std::uint32_t>(i);
        return std::nullopt;
    };
    for (const drawing::Entity* e : changed) {
        if (!e) return false;
        std::optional<std::uint32_t> at;
        if (e->kind == drawing::EntityKind::Attribute) {
            // An attribute is drawn with its reference.
            at = find([&](const drawing::Entity& x) {
                if (x.kind != drawing::EntityKind::BlockReference) return false;
                // Compared by address, as the attributes belong to their reference and are not
                // entries of the space.
                for (const auto& a : static_cast<const drawing::BlockReference&>(x).attributes)
                    if (a.get() == e) return true;
                return false;
            });
        } else if (e->owner == space.handle) {
            at = find([&](const drawing::Entity& x) { return &x == e; });
        } else {
            // Of another space: nothing drawn here; of a definition: its references change.
            const drawing::BlockDefinition* owner = nullptr;
            for (const auto& b : document.blocks())
                if (b->handle == e->owner) owner = b.get();
            // Another layout's entity does not show in this space and is passed over. One in a
            // block definition can show through any number of references, which are not searched
            // for here, so the result is false.
            if (owner && owner->isLayout()) continue;
            return false;
        }
        // The entity is said to be in this space but is not in its list, or no reference here has
        // the attribute.
        if (!at) return false;
        out.push_back(*at);
    }
    return true;
}

// Gives the snaps of lines, which are worked out when asked for and not kept in the list. `item`
// must be a valid index, and the results are added to what `out` already holds.
void itemSnaps(const DisplayList& list, std::uint32_t item, std::vector<SnapPoint>& out) {
    const Item& it = list.items[item];
    if (it.kind == ItemKind::Lines) {
        Segment l;
        for (std::uint32_t k = 0; k < it.count; ++k) {
            // A line that lineOf() does not give is skipped. The snaps carry the number of the
            // line's own entity, since the item stands for many.
            if (!list.lineOf(it, k, l)) continue;
            out.push_back({l.start, SnapKind::End, l.entity});
            out.push_back({l.end, SnapKind::End, l.entity});
            out.push_back({(l.start + l.end) * 0.5, SnapKind::Middle, l.entity});
        }
        return;
    }
    // The other items have their snaps, if there are any, in the list itself, so adding them here
    // would double them.
    if (!it.lineSnaps || it.count != 2) return;
    const Point3& a = list.points[it.first];
    const Point3& b = list.points[it.first + 1];
    out.push_back({a, SnapKind::End, it.entity});
    out.push_back({b, SnapKind::End, it.entity});
    out.push_back({(a + b) * 0.5, SnapKind::Middle, it.entity});
}

}  // namespace view
