#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "drawing/geometry.h"
#include "drawing/shared_name.h"
#include "drawing/xdata.h"

namespace drawing {

// The entity types the host models; every other DXF type is `Other` and carries only the
// common part (its data stays with the file layer, in `source`).
enum class EntityKind : std::uint8_t {
    Other,
    Line,
    Circle,
    Arc,
    Text,
    AttributeDefinition,
    Attribute,
    BlockReference,
    Hatch,
};

// The DXF type name of a modelled kind ("LINE", "INSERT", ...); empty for Other.
std::string_view dxfTypeOf(EntityKind kind);

// The XData records of an object, in file order, one per application. Most objects have
// none, so the list lives behind a pointer and costs one word where it is empty.
class XDataList {
  public:
    using Records = std::vector<XDataRecord>;

    XDataList() = default;
    XDataList(Records records) { *this = std::move(records); }
    XDataList(const XDataList& other) { *this = other.records(); }
    XDataList(XDataList&&) noexcept = default;
    XDataList& operator=(const XDataList& other) { return *this = other.records(); }
    XDataList& operator=(XDataList&&) noexcept = default;
    XDataList& operator=(Records records) {
        if (records.empty())
            list_.reset();
        else
            list_ = std::make_unique<Records>(std::move(records));
        return *this;
    }

    const Records& records() const { return list_ ? *list_ : none(); }
    operator const Records&() const { return records(); }

    std::size_t size() const { return list_ ? list_->size() : 0; }
    bool empty() const { return size() == 0; }
    Records::const_iterator begin() const { return records().begin(); }
    Records::const_iterator end() const { return records().end(); }
    Records::iterator begin() { return list_ ? list_->begin() : Records::iterator(); }
    Records::iterator end() { return list_ ? list_->end() : Records::iterator(); }
    XDataRecord& operator[](std::size_t i) { return (*list_)[i]; }
    const XDataRecord& operator[](std::size_t i) const { return (*list_)[i]; }
    XDataRecord& back() { return list_->back(); }
    void push_back(XDataRecord record) { own().push_back(std::move(record)); }
    void clear() { list_.reset(); }

    friend bool operator==(const XDataList& a, const XDataList& b) {
        return a.records() == b.records();
    }

  private:
    static const Records& none() {
        static const Records empty;
        return empty;
    }
    Records& own() {
        if (!list_) list_ = std::make_unique<Records>();
        return *list_;
    }

    std::unique_ptr<Records> list_;
};

// The layer a new entity is on until it is given one.
const SharedName& layerZero();

// The common part of every entity. Type-specific parts are the derived structs below; a
// drawing holds millions of these, so the common part is kept to a few words.
//
// `source` belongs to the file layer: it keeps whatever it needs to write the entity back as
// it was read, and nobody else reads or sets it. `modified` is set by every change made
// through the host (a new entity starts modified and `added`); the file layer clears both
// after a save if it wants to.
struct Entity {
    virtual ~Entity() = default;
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    Handle handle = 0;
    Handle owner = 0;  // the block record (or, for attributes, the block reference)
    SharedName layer = layerZero();
    XDataList xdata;
    const void* source = nullptr;
    EntityKind kind;
    bool visible = true;  // DXF group 60 = 0
    bool erased = false;  // deleted through the host; kept so that the file layer sees it
    bool modified = false;
    bool added = false;  // created since the drawing was read

    // As the file names it: "LINE", "LWPOLYLINE", "MTEXT", ... A name the database does not
    // model refers to the file layer's data, which the document keeps (Document::source).
    std::string_view dxfType() const;

    // The record of the application, letter case ignored; nullptr when there is none.
    const XDataRecord* findXData(std::string_view application) const;

    // Deleting an entity that its document made (Document::make) only destroys it: its memory
    // is the document's, and goes with it.
    static void operator delete(Entity* entity, std::destroying_delete_t);

  protected:
    explicit Entity(EntityKind k) : kind(k) {}

  private:
    friend class Document;
    bool inArena_ = false;
};

// An entity of a type the database does not model: only the common part and its type.
struct OtherEntity : Entity {
    explicit OtherEntity(std::string_view typeName) : Entity(EntityKind::Other), type(typeName) {}
    std::string_view type;
};

struct Line : Entity {
    Line() : Entity(EntityKind::Line) {}
    Point3 start;
    Point3 end;
};

struct Circle : Entity {
    Circle() : Entity(EntityKind::Circle) {}
    Point3 center;
    double radius = 1.0;
};

// Angles in radians, counter-clockwise from the x axis (the file stores degrees).
struct Arc : Entity {
    Arc() : Entity(EntityKind::Arc) {}
    Point3 center;
    double radius = 1.0;
    double startAngle = 0.0;
    double endAngle = 0.0;

    Point3 startPoint() const;
    Point3 endPoint() const;
};

// Text justification as the automation interface numbers it (0 left ... 14 bottom right);
// the file layer maps it to DXF groups 72/73 (TEXT) and 72/74 (ATTRIB, ATTDEF).
enum class TextAlignment : std::uint8_t {
    Left = 0,
    Center = 1,
    Right = 2,
    Aligned = 3,
    Middle = 4,
    Fit = 5,
    TopLeft = 6,
    TopCenter = 7,
    TopRight = 8,
    MiddleLeft = 9,
    MiddleCenter = 10,
    MiddleRight = 11,
    BottomLeft = 12,
    BottomCenter = 13,
    BottomRight = 14,
};

// The text style of new texts.
const SharedName& standardStyle();

// What TEXT, ATTDEF and ATTRIB share. `insertion` is DXF group 10, `alignmentPoint` group 11
// (used when the alignment is not Left). Rotation in radians.
struct TextBase : Entity {
    explicit TextBase(EntityKind k) : Entity(k) {}
    std::string text;
    Point3 insertion;
    Point3 alignmentPoint;
    double height = 2.5;
    double rotation = 0.0;
    TextAlignment alignment = TextAlignment::Left;
    SharedName style = standardStyle();
};

struct Text : TextBase {
    Text() : TextBase(EntityKind::Text) {}
};

// Attribute flags (DXF group 70) as the automation interface calls them "mode".
namespace attribute_mode {
inline constexpr std::int16_t Invisible = 1;
inline constexpr std::int16_t Constant = 2;
inline constexpr std::int16_t Verify = 4;
inline constexpr std::int16_t Preset = 8;
}  // namespace attribute_mode

// `text` is the default value.
struct AttributeDefinition : TextBase {
    AttributeDefinition() : TextBase(EntityKind::AttributeDefinition) {}
    std::string tag;
    std::string prompt;
    std::int16_t flags = 0;
};

// An attribute reference: owned by its block reference, not by a block.
struct Attribute : TextBase {
    Attribute() : TextBase(EntityKind::Attribute) {}
    std::string tag;
    std::int16_t flags = 0;
};

// An INSERT. Its attributes live here, in order; in the file they follow the INSERT and end
// with a SEQEND whose handle is `endMarker`. Rotation in radians.
struct BlockReference : Entity {
    BlockReference() : Entity(EntityKind::BlockReference) {}
    SharedName name;  // the block definition's name
    Point3 insertion;
    double xScale = 1.0;
    double yScale = 1.0;
    double zScale = 1.0;
    double rotation = 0.0;
    std::vector<std::unique_ptr<Attribute>> attributes;
    Handle endMarker = 0;
};

// Hatch boundary edges, copied into the hatch (the hatch does not depend on the entities
// it was made from). An arc edge runs from startAngle to endAngle (radians), counter-clockwise
// or clockwise as flagged.
struct LineEdge {
    Point3 start;
    Point3 end;
};
struct ArcEdge {
    Point3 center;
    double radius = 1.0;
    double startAngle = 0.0;
    double endAngle = 0.0;
    bool counterClockwise = true;

    Point3 startPoint() const;
    Point3 endPoint() const;
};
using HatchEdge = std::variant<LineEdge, ArcEdge>;

namespace hatch_loop {
inline constexpr std::int32_t External = 1;  // DXF group 92 flags
inline constexpr std::int32_t Outermost = 16;
}  // namespace hatch_loop

// One closed loop, its edges in order, head to tail.
struct HatchLoop {
    std::int32_t flags = hatch_loop::External | hatch_loop::Outermost;
    std::vector<HatchEdge> edges;
};

struct Hatch : Entity {
    Hatch() : Entity(EntityKind::Hatch) {}
    std::string patternName = "SOLID";
    std::int16_t patternType = 1;  // 0 user-defined, 1 predefined, 2 custom
    bool associative = false;
    double elevation = 0.0;
    std::vector<HatchLoop> loops;
    // False for a hatch read from a file: its boundary stays in the file's own tags (written
    // back as read), so the database cannot move it.
    bool boundaryHeld = true;

    bool solid() const;
};

// Moves the entity's geometry by `delta` (a block reference takes its attributes along).
// Returns false for an `Other` entity or a hatch read from a file, whose geometry the database
// does not hold.
bool translate(Entity& entity, const Point3& delta);

}  // namespace drawing
