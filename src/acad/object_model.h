#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/object.h"

// Typed wrappers of AutoCAD's automation object model. These classes are the only place
// where AutoCAD's member names are spelled; everything above calls them. Each wrapper is a
// light handle around one automation reference, which may be empty ("Nothing"): a call on
// an empty handle fails with the "object required" error, like any other failing call.
namespace acad {

using Point3 = std::array<double, 3>;

// The extended data of one application on an entity, as GetXData gives it and SetXData
// takes it: parallel arrays of group codes and values. Both empty for no data.
struct XData {
    std::vector<std::int16_t> codes;
    std::vector<automation::Variant> values;
    bool empty() const { return codes.empty(); }
};

class Dispatch {
  public:
    Dispatch() = default;
    explicit Dispatch(automation::ObjectRef object) : object_(std::move(object)) {}

    bool isNothing() const { return !object_; }
    explicit operator bool() const { return static_cast<bool>(object_); }
    const automation::ObjectRef& object() const { return object_; }
    // Whether both handles reach the same AutoCAD object (both empty counts as the same).
    bool sameAs(const Dispatch& other) const {
        return automation::sameObject(object_, other.object_);
    }
    void release() { object_.reset(); }
    // This object is of the same type as `model` (the caller knows it from the object model):
    // what the runtime learnt of the model's members serves it too.
    void adoptTypeOf(const Dispatch& model) const {
        if (object_ && model.object_) object_->adoptTypeOf(*model.object_);
    }

  protected:
    // The calls on the object; AutoCAD's failures come out marked as AutoCAD's.
    automation::SourcedCalls self() const;
    automation::ObjectRef objectProperty(automation::Member member) const;
    std::string textProperty(automation::Member member) const;

  private:
    automation::ObjectRef object_;
};

class Entity : public Dispatch {
  public:
    using Dispatch::Dispatch;

    std::string objectName() const;
    // 64 bits wide: AutoCAD's 64-bit builds hand out IDs beyond 32 bits.
    std::int64_t objectId() const;
    // The DXF handle in hexadecimal digits: the same each time the drawing is opened.
    std::string handle() const;
    std::string layer() const;
    void setLayer(const std::string& layer) const;
    bool visible() const;
    void setVisible(bool visible) const;
    void update() const;
    void erase() const;  // Delete
    void move(const Point3& from, const Point3& to) const;
    XData getXData(const std::string& application) const;
    void setXData(const XData& data) const;
};

class AttributeReference : public Entity {
  public:
    using Entity::Entity;
    std::string textString() const;
    void setTextString(const std::string& text) const;
    std::string tagString() const;
};

class BlockReference : public Entity {
  public:
    using Entity::Entity;
    explicit BlockReference(const Entity& entity) : Entity(entity.object()) {}

    std::string name() const;
    bool hasAttributes() const;
    std::vector<AttributeReference> getAttributes() const;
    // The first of the attributes that getAttributes gives, through the same call, for a
    // caller that reads no other; an empty handle when there is none.
    AttributeReference firstAttribute() const;
    double xScaleFactor() const;
    double yScaleFactor() const;
    double zScaleFactor() const;
    void setXScaleFactor(double scale) const;
    void setYScaleFactor(double scale) const;
    void setZScaleFactor(double scale) const;
    Point3 insertionPoint() const;
};

// Texts and attribute definitions.
class TextEntity : public Entity {
  public:
    using Entity::Entity;
    static constexpr std::int32_t MiddleLeft = 9;
    static constexpr std::int32_t MiddleCenter = 10;

    std::int32_t alignment() const;
    void setAlignment(std::int32_t alignment) const;
    Point3 textAlignmentPoint() const;
    void setTextAlignmentPoint(const Point3& point) const;
    // The tag of an attribute definition.
    std::string tagString() const;
};

using AttributeDefinition = TextEntity;

class Arc : public Entity {
  public:
    using Entity::Entity;
    Point3 startPoint() const;
    Point3 endPoint() const;
};

class Hatch : public Entity {
  public:
    using Entity::Entity;
    void appendOuterLoop(const std::vector<Entity>& boundary) const;
};

// Model space, a paper space, or a block definition: a container of entities.
class EntityContainer : public Dispatch {
  public:
    using Dispatch::Dispatch;

    std::string name() const;
    std::int32_t count() const;
    BlockReference insertBlock(const Point3& point, const std::string& blockName, double xScale,
                               double yScale, double zScale, double rotation) const;
    Entity addLine(const Point3& start, const Point3& end) const;
    Entity addCircle(const Point3& center, double radius) const;
    Arc addArc(const Point3& center, double radius, double startAngle, double endAngle) const;
    TextEntity addText(const std::string& text, const Point3& point, double height) const;
    AttributeDefinition addAttribute(double height, std::int32_t mode, const std::string& prompt,
                                     const Point3& point, const std::string& tag,
                                     const std::string& value) const;
    Hatch addHatch(std::int32_t patternType, const std::string& patternName,
                   bool associative) const;

    // The entities in the container's own order; the visitor returns false to stop.
    void forEachEntity(const std::function<bool(const Entity&)>& visit) const;
    std::vector<Entity> entities() const;
};

class BlockDefinition : public EntityContainer {
  public:
    using EntityContainer::EntityContainer;
    void erase() const;  // Delete
};

class Blocks : public Dispatch {
  public:
    using Dispatch::Dispatch;
    std::int32_t count() const;
    BlockDefinition add(const Point3& insertionPoint, const std::string& name) const;
    BlockDefinition item(const std::string& name) const;
    std::vector<BlockDefinition> list() const;
};

class Layout : public Dispatch {
  public:
    using Dispatch::Dispatch;
    std::string name() const;
    EntityContainer block() const;
};

class Layer : public Dispatch {
  public:
    using Dispatch::Dispatch;
    std::string name() const;
};

class Layouts : public Dispatch {
  public:
    using Dispatch::Dispatch;
    std::int32_t count() const;
    Layout item(const std::string& name) const;
    std::vector<Layout> list() const;
};

class Layers : public Dispatch {
  public:
    using Dispatch::Dispatch;
    std::int32_t count() const;
    Layer item(const std::string& name) const;
    Layer add(const std::string& name) const;
    std::vector<Layer> list() const;
};

// A named selection set of a drawing.
class SelectionSet : public Dispatch {
  public:
    using Dispatch::Dispatch;
    static constexpr std::int32_t All = 5;  // acSelectionSetAll
    // Adds the entities that pass the filter: pairs of a group code and a value (a text,
    // which may hold wildcards and comma lists), all of which an entity must match.
    void select(std::int32_t mode, const std::vector<std::int16_t>& codes,
                const std::vector<std::string>& values) const;
    // The entities in the set's order; the visitor returns false to stop.
    void forEachEntity(const std::function<bool(const Entity&)>& visit) const;
    void erase() const;  // Delete: the set goes, its entities stay
};

class SelectionSets : public Dispatch {
  public:
    using Dispatch::Dispatch;
    // A new set; fails when the drawing has one of that name.
    SelectionSet add(const std::string& name) const;
    SelectionSet item(const std::string& name) const;
};

class Utility : public Dispatch {
  public:
    using Dispatch::Dispatch;
    // Asks the user for a point, with no base point; fails when the user cancels.
    Point3 getPoint(const std::string& prompt) const;
};

class Document : public Dispatch {
  public:
    using Dispatch::Dispatch;

    std::string name() const;
    // Path and name of the drawing's file; empty for a drawing never saved.
    std::string fullName() const;
    void activate() const;
    Layout activeLayout() const;
    void setActiveLayout(const Layout& layout) const;
    Layer activeLayer() const;
    void setActiveLayer(const Layer& layer) const;
    Layouts layouts() const;
    Layers layers() const;
    Blocks blocks() const;
    EntityContainer modelSpace() const;
    Utility utility() const;
    SelectionSets selectionSets() const;
    automation::Variant getVariable(const std::string& name) const;
    Entity objectIdToObject(std::int64_t id) const;
    // The object of a DXF handle, as handle() gives it; fails for a handle the drawing lacks.
    Entity handleToObject(const std::string& handle) const;
    // Saves the drawing to its file.
    void save() const;
    // Closes the drawing without saving it; its objects fail from then on.
    void close() const;
};

class Documents : public Dispatch {
  public:
    using Dispatch::Dispatch;
    std::int32_t count() const;
    // A new drawing.
    Document add() const;
    // Opens the drawing file at `path`; it becomes the active drawing.
    Document open(const std::string& path) const;
    // The open drawings in opening order.
    std::vector<Document> list() const;
};

class Application : public Dispatch {
  public:
    using Dispatch::Dispatch;
    Documents documents() const;
    // Fails when no drawing is open.
    Document activeDocument() const;
    void setVisible(bool visible) const;
    static constexpr std::int32_t Maximized = 3;
    void setWindowState(std::int32_t state) const;
};

// The programmatic identifier AutoCAD registers its application object under.
inline constexpr std::string_view ProgId = "AutoCAD.Application";

}  // namespace acad
