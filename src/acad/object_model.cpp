/*
 * Turns typed C++ calls into calls by name on AutoCAD's objects, and turns the answers back into
 * C++ values or further wrappers. The wrappers' methods reach the object through Dispatch::self(),
 * directly or by way of objectProperty and textProperty, so an empty reference is caught in one
 * place. The wrappers hold nothing but the reference and keep no property values, so each read
 * asks AutoCAD again, and a chain such as documents().count() makes one call per link.
 */
#include "acad/object_model.h"

#include "automation/error.h"

namespace acad {

using automation::Array;
using automation::Member;
using automation::ObjectRef;
using automation::Variant;
using automation::VarType;

namespace {

// AutoCAD takes a point as one argument holding three doubles, so each Point3 that goes out is
// packed here.
Variant pointVariant(const Point3& p) {
    return Variant::point(p[0], p[1], p[2]);
}

// The member name serves only to mark the error, so that a bad answer can be traced to the
// property or call that gave it.
Point3 toPoint(const Variant& value, std::string_view member) {
    const Array& array = value.toArray();
    // An array of two items is refused before items[2] is read; items after the third are ignored.
    if (array.items.size() < 3) {
        throw automation::Error(automation::errors::TypeMismatch, std::string(member),
                                "A point of three coordinates was expected");
    }
    return {array.items[0].toDouble(), array.items[1].toDouble(), array.items[2].toDouble()};
}

// Wraps the items of a collection as T, in the order in which forEach gives them.
template <class T>
std::vector<T> listOf(const automation::SourcedCalls& collection) {
    std::vector<T> out;
    collection.forEach([&](const Variant& item) {
        // The wrappers' constructors from a reference are explicit, so push_back would not compile
        // with the bare object.
        out.emplace_back(item.toObject());
        // True asks for the next item; false would end the walk early.
        return true;
    });
    return out;
}

}  // namespace

automation::SourcedCalls Dispatch::self() const {
    // Checked at each access and not at construction, because an empty wrapper is a legal value: a
    // default one, one after release(), or what firstAttribute gives for a block without
    // attributes.
    if (!object_) {
        throw automation::Error(automation::errors::ObjectRequired, "", "Object required");
    }
    return automation::SourcedCalls(*object_, "AutoCAD");
}

// The caller picks the wrapper type for the reference and nothing verifies it, so a wrong pairing
// shows only when a later call names a member the object lacks.
ObjectRef Dispatch::objectProperty(Member member) const {
    return self().get(member).toObject();
}

std::string Dispatch::textProperty(Member member) const {
    return self().get(member).toText();
}

// Entity

std::string Entity::objectName() const {
    return textProperty("ObjectName");
}

std::int64_t Entity::objectId() const {
    return self().get("ObjectID").toInt64();
}

std::string Entity::handle() const {
    return textProperty("Handle");
}

std::string Entity::layer() const {
    return textProperty("Layer");
}

void Entity::setLayer(const std::string& layer) const {
    self().put("Layer", Variant(layer));
}

bool Entity::visible() const {
    return self().get("Visible").toBool();
}

void Entity::setVisible(bool visible) const {
    self().put("Visible", Variant(visible));
}

void Entity::update() const {
    self().call("Update");
}

// The C++ name differs from AutoCAD's because delete is a keyword. The wrapper still holds its
// reference afterwards, so isNothing() stays false although the entity is gone from the drawing.
void Entity::erase() const {
    self().call("Delete");
}

// The two points give a displacement, not a target: from {0, 0, 0} to {5, 0, 0} shifts the entity
// by 5 along x wherever it stands.
void Entity::move(const Point3& from, const Point3& to) const {
    self().call("Move", {pointVariant(from), pointVariant(to)});
}

XData Entity::getXData(const std::string& application) const {
    // GetXData answers through its second and third arguments, not through a return value. They
    // start empty and hold the codes and the values after the call.
    Variant args[3] = {Variant(application), Variant(), Variant()};
    self().callInOut("GetXData", args);
    XData data;
    // No data for this application is a normal result, not an error: the caller gets an XData
    // whose empty() is true.
    if (args[1].isEmpty() || args[2].isEmpty()) return data;
    const Array& codes = args[1].toArray();
    Array& values = args[2].toArray();
    // Codes and values pair by index, so unequal lengths would leave some without a partner. Codes
    // {1001, 1000} with two values pass; with three values they are refused.
    if (codes.items.size() != values.items.size()) {
        throw automation::Error(automation::errors::TypeMismatch, "GetXData",
                                "The group codes and the values of the extended data differ in "
                                "number");
    }
    data.codes.reserve(codes.items.size());
    for (const Variant& code : codes.items)
        data.codes.push_back(code.toInt16());
    // The answer is the caller's own: its values are taken, not copied.
    data.values = std::move(values.items);
    return data;
}

// The caller keeps codes and values equal in length, since AutoCAD pairs them by index.
void Entity::setXData(const XData& data) const {
    // SetXData expects 16-bit integers for the codes and variants for the values, so the element
    // type of each array is stated explicitly below.
    std::vector<Variant> codes(data.codes.begin(), data.codes.end());
    self().call("SetXData", {Variant::array(VarType::Int16, std::move(codes)),
                             Variant::array(VarType::Variant, data.values)});
}

// Attribute reference, block reference

std::string AttributeReference::textString() const {
    return textProperty("TextString");
}

void AttributeReference::setTextString(const std::string& text) const {
    self().put("TextString", Variant(text));
}

std::string AttributeReference::tagString() const {
    return textProperty("TagString");
}

Point3 BlockReference::insertionPoint() const {
    return toPoint(self().get("InsertionPoint"), "InsertionPoint");
}

std::string BlockReference::name() const {
    return textProperty("Name");
}

bool BlockReference::hasAttributes() const {
    return self().get("HasAttributes").toBool();
}

std::vector<AttributeReference> BlockReference::getAttributes() const {
    Variant result = self().call("GetAttributes");
    std::vector<AttributeReference> out;
    // An empty answer and an array without items both give an empty list.
    if (result.isEmpty()) return out;
    for (const Variant& item : result.toArray().items)
        out.emplace_back(item.toObject());
    return out;
}

// Builds a wrapper for the first item alone, yet looks at each item, so a bad one further back is
// treated as in getAttributes.
AttributeReference BlockReference::firstAttribute() const {
    Variant result = self().call("GetAttributes");
    if (result.isEmpty()) return {};
    const std::vector<Variant>& items = result.toArray().items;
    // Every item must be an object, as getAttributes requires.
    for (const Variant& item : items) {
        // Looks at the item in place; toObject is called only for one that is not a filled
        // reference, to deal with it as getAttributes would.
        const ObjectRef* object = item.getIf<ObjectRef>();
        if (!object || !*object) (void)item.toObject();
    }
    if (items.empty()) return {};
    // Must stay behind the loop and the empty test, because the result of getIf is dereferenced
    // here without a check of its own.
    return AttributeReference(*items.front().getIf<ObjectRef>());
}

double BlockReference::xScaleFactor() const {
    return self().get("XScaleFactor").toDouble();
}
double BlockReference::yScaleFactor() const {
    return self().get("YScaleFactor").toDouble();
}
double BlockReference::zScaleFactor() const {
    return self().get("ZScaleFactor").toDouble();
}
// The three factors are independent, so scaling a block evenly takes all three setters.
void BlockReference::setXScaleFactor(double scale) const {
    self().put("XScaleFactor", Variant(scale));
}
void BlockReference::setYScaleFactor(double scale) const {
    self().put("YScaleFactor", Variant(scale));
}
void BlockReference::setZScaleFactor(double scale) const {
    self().put("ZScaleFactor", Variant(scale));
}

// Texts, arcs, hatches

std::int32_t TextEntity::alignment() const {
    return self().get("Alignment").toInt32();
}

void TextEntity::setAlignment(std::int32_t alignment) const {
    self().put("Alignment", Variant(alignment));
}

Point3 TextEntity::textAlignmentPoint() const {
    return toPoint(self().get("TextAlignmentPoint"), "TextAlignmentPoint");
}

std::string TextEntity::tagString() const {
    return textProperty("TagString");
}

// Call it after setAlignment: AutoCAD refuses the point while the text is left-aligned.
void TextEntity::setTextAlignmentPoint(const Point3& point) const {
    self().put("TextAlignmentPoint", pointVariant(point));
}

Point3 Arc::startPoint() const {
    return toPoint(self().get("StartPoint"), "StartPoint");
}

Point3 Arc::endPoint() const {
    return toPoint(self().get("EndPoint"), "EndPoint");
}

// Arcs and lines arrive as plain Entity handles. Nothing is lost by that, because the derived
// wrappers add no data to the reference. Together the entities must form a closed boundary, as the
// two arcs and two lines in AddQuadrantHatch do.
void Hatch::appendOuterLoop(const std::vector<Entity>& boundary) const {
    std::vector<Variant> items;
    items.reserve(boundary.size());
    for (const Entity& entity : boundary)
        items.emplace_back(entity.object());
    self().call("AppendOuterLoop", {Variant::array(VarType::Object, std::move(items))});
}

// Containers

std::string EntityContainer::name() const {
    return textProperty("Name");
}

std::int32_t EntityContainer::count() const {
    return self().get("Count").toInt32();
}

BlockReference EntityContainer::insertBlock(const Point3& point, const std::string& blockName,
                                            double xScale, double yScale, double zScale,
                                            double rotation) const {
    // Arguments are matched by position, and the three scales and the rotation are all doubles, so
    // the compiler would not notice a swap. The rotation is in radians.
    return BlockReference(
        self()
            .call("InsertBlock", {pointVariant(point), Variant(blockName), Variant(xScale),
                                  Variant(yScale), Variant(zScale), Variant(rotation)})
            .toObject());
}

Entity EntityContainer::addLine(const Point3& start, const Point3& end) const {
    return Entity(self().call("AddLine", {pointVariant(start), pointVariant(end)}).toObject());
}

Entity EntityContainer::addCircle(const Point3& center, double radius) const {
    return Entity(self().call("AddCircle", {pointVariant(center), Variant(radius)}).toObject());
}

// Angles are in radians and the arc runs counterclockwise from start to end: 0 to 1.5708 is the
// quarter between the positive x and y axes.
Arc EntityContainer::addArc(const Point3& center, double radius, double startAngle,
                            double endAngle) const {
    return Arc(self()
                   .call("AddArc", {pointVariant(center), Variant(radius), Variant(startAngle),
                                    Variant(endAngle)})
                   .toObject());
}

TextEntity EntityContainer::addText(const std::string& text, const Point3& point,
                                    double height) const {
    return TextEntity(
        self().call("AddText", {Variant(text), pointVariant(point), Variant(height)}).toObject());
}

// The prompt, the tag and the value are all texts; their order here is the one AutoCAD expects,
// with the point between the prompt and the tag.
AttributeDefinition EntityContainer::addAttribute(double height, std::int32_t mode,
                                                  const std::string& prompt, const Point3& point,
                                                  const std::string& tag,
                                                  const std::string& value) const {
    return AttributeDefinition(
        self()
            .call("AddAttribute", {Variant(height), Variant(mode), Variant(prompt),
                                   pointVariant(point), Variant(tag), Variant(value)})
            .toObject());
}

// The new hatch has no boundary yet; appendOuterLoop has to follow before it can show anything.
Hatch EntityContainer::addHatch(std::int32_t patternType, const std::string& patternName,
                                bool associative) const {
    return Hatch(
        self()
            .call("AddHatch", {Variant(patternType), Variant(patternName), Variant(associative)})
            .toObject());
}

void EntityContainer::forEachEntity(const std::function<bool(const Entity&)>& visit) const {
    // The visitor's answer is passed straight on, so its false ends the walk in AutoCAD's
    // collection too.
    self().forEach([&](const Variant& item) { return visit(Entity(item.toObject())); });
}

// The container is read into a vector first, so a caller may erase or add entities while looping
// without changing the list it loops over.
std::vector<Entity> EntityContainer::entities() const {
    return listOf<Entity>(self());
}

void BlockDefinition::erase() const {
    self().call("Delete");
}

std::int32_t Blocks::count() const {
    return self().get("Count").toInt32();
}

// The point is the base point of the new definition, the one that lands on the insertion point
// when the block is inserted.
BlockDefinition Blocks::add(const Point3& insertionPoint, const std::string& name) const {
    return BlockDefinition(
        self().call("Add", {pointVariant(insertionPoint), Variant(name)}).toObject());
}

// Item accepts an index or a name in AutoCAD. The text variant selects by name, so "2" asks for a
// block called 2. The same holds for the other item methods here.
BlockDefinition Blocks::item(const std::string& name) const {
    return BlockDefinition(self().call("Item", {Variant(name)}).toObject());
}

std::vector<BlockDefinition> Blocks::list() const {
    return listOf<BlockDefinition>(self());
}

// Layouts and layers

std::string Layout::name() const {
    return textProperty("Name");
}

// A layout keeps its entities in a block, so the same add methods that fill a definition also draw
// on the layout.
EntityContainer Layout::block() const {
    return EntityContainer(objectProperty("Block"));
}

std::string Layer::name() const {
    return textProperty("Name");
}

std::int32_t Layouts::count() const {
    return self().get("Count").toInt32();
}

Layout Layouts::item(const std::string& name) const {
    return Layout(self().call("Item", {Variant(name)}).toObject());
}

std::vector<Layout> Layouts::list() const {
    return listOf<Layout>(self());
}

std::int32_t Layers::count() const {
    return self().get("Count").toInt32();
}

Layer Layers::item(const std::string& name) const {
    return Layer(self().call("Item", {Variant(name)}).toObject());
}

Layer Layers::add(const std::string& name) const {
    return Layer(self().call("Add", {Variant(name)}).toObject());
}

std::vector<Layer> Layers::list() const {
    return listOf<Layer>(self());
}

// Selection sets

void SelectionSet::select(std::int32_t mode, const std::vector<std::int16_t>& codes,
                          const std::vector<std::string>& values) const {
    // Codes and values pair by index: codes {0, 8} with values {"INSERT", "0"} select the block
    // references on layer 0.
    std::vector<Variant> types(codes.begin(), codes.end());
    std::vector<Variant> data(values.begin(), values.end());
    // No points for a selection of everything.
    self().call("Select", {Variant(mode), Variant(), Variant(),
                           Variant::array(VarType::Int16, std::move(types)),
                           Variant::array(VarType::Variant, std::move(data))});
}

void SelectionSet::forEachEntity(const std::function<bool(const Entity&)>& visit) const {
    self().forEach([&](const Variant& item) { return visit(Entity(item.toObject())); });
}

void SelectionSet::erase() const {
    self().call("Delete");
}

SelectionSet SelectionSets::add(const std::string& name) const {
    return SelectionSet(self().call("Add", {Variant(name)}).toObject());
}

SelectionSet SelectionSets::item(const std::string& name) const {
    return SelectionSet(self().call("Item", {Variant(name)}).toObject());
}

Point3 Utility::getPoint(const std::string& prompt) const {
    // No base point: an empty first argument.
    return toPoint(self().call("GetPoint", {Variant(), Variant(prompt)}), "GetPoint");
}

// Documents

std::string Document::name() const {
    return textProperty("Name");
}

std::string Document::fullName() const {
    return textProperty("FullName");
}

void Document::close() const {
    self().call("Close");
}

void Document::activate() const {
    self().call("Activate");
}

// The handle stays with the layout that is active now and does not follow a later switch, which is
// why somethingChanged compares its name with that of a newly fetched one.
Layout Document::activeLayout() const {
    return Layout(objectProperty("ActiveLayout"));
}

// self() checks only the document's own reference; that of the layout is handed on as it is.
void Document::setActiveLayout(const Layout& layout) const {
    self().put("ActiveLayout", Variant(layout.object()));
}

Layer Document::activeLayer() const {
    return Layer(objectProperty("ActiveLayer"));
}

void Document::setActiveLayer(const Layer& layer) const {
    self().put("ActiveLayer", Variant(layer.object()));
}

Layouts Document::layouts() const {
    return Layouts(objectProperty("Layouts"));
}

Layers Document::layers() const {
    return Layers(objectProperty("Layers"));
}

Blocks Document::blocks() const {
    return Blocks(objectProperty("Blocks"));
}

EntityContainer Document::modelSpace() const {
    return EntityContainer(objectProperty("ModelSpace"));
}

Utility Document::utility() const {
    return Utility(objectProperty("Utility"));
}

SelectionSets Document::selectionSets() const {
    return SelectionSets(objectProperty("SelectionSets"));
}

// The type depends on the variable, which may hold an integer, a real, a text or a point, so the
// raw variant is returned for the caller to convert.
Variant Document::getVariable(const std::string& name) const {
    return self().call("GetVariable", {Variant(name)});
}

// An object ID holds only for the current session; use a handle and handleToObject for a reference
// that must outlive it.
Entity Document::objectIdToObject(std::int64_t id) const {
    return Entity(self().call("ObjectIDToObject", {Variant(id)}).toObject());
}

Entity Document::handleToObject(const std::string& handle) const {
    return Entity(self().call("HandleToObject", {Variant(handle)}).toObject());
}

void Document::save() const {
    self().call("Save");
}

std::int32_t Documents::count() const {
    return self().get("Count").toInt32();
}

Document Documents::add() const {
    return Document(self().call("Add").toObject());
}

Document Documents::open(const std::string& path) const {
    return Document(self().call("Open", {path}).toObject());
}

std::vector<Document> Documents::list() const {
    return listOf<Document>(self());
}

Documents Application::documents() const {
    return Documents(objectProperty("Documents"));
}

// Needs an open drawing, so ConnectAcad asks for it only when the recorded count is at least 1 and
// adds a drawing otherwise.
Document Application::activeDocument() const {
    return Document(objectProperty("ActiveDocument"));
}

void Application::setVisible(bool visible) const {
    self().put("Visible", Variant(visible));
}

void Application::setWindowState(std::int32_t state) const {
    self().put("WindowState", Variant(state));
}

}  // namespace acad
