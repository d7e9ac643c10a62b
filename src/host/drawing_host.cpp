#include "host/drawing_host.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace host {

using automation::Array;
using automation::CallKind;
using automation::Error;
using automation::Member;
using automation::ObjectRef;
using automation::Variant;
using automation::VarType;
using automation::operator""_member;
namespace errors = automation::errors;

// ---------------------------------------------------------------------------------------
// Session state

struct DrawingHostSettings {
    bool installed = true;
    std::shared_ptr<PointPicker> picker;
    std::shared_ptr<drawing::DocumentStore> store;
    std::vector<std::string> lastRepairs;
};

namespace {

// The failure of a call into an application that is gone, as the automation runtime reports
// a server that no longer answers.
constexpr std::int32_t ServerUnavailable = -2147023174;

// Object IDs are unique for the life of the process, across drawings and sessions. They start
// above the 32-bit range, as they do in a 64-bit CAD program.
std::atomic<std::int64_t> nextObjectId{(std::int64_t{1} << 32) + 0x2A0};

}  // namespace

struct DocumentSlot {
    std::unique_ptr<drawing::Document> doc;
    std::string newName;  // "DrawingN.dxf" until the drawing has a file
    bool open = true;
    std::int32_t closedNumber = errors::HostError;
    std::string closedText;
    std::unordered_map<const drawing::Entity*, std::int64_t> ids;
    std::unordered_map<std::int64_t, drawing::Entity*> byId;

    std::string name() const {
        if (doc && !doc->path.empty()) return doc->path.filename().string();
        return newName;
    }
    std::int64_t idOf(const drawing::Entity* e) {
        auto [it, added] = ids.try_emplace(e, 0);
        if (added) {
            it->second = nextObjectId++;
            byId.emplace(it->second, const_cast<drawing::Entity*>(e));
        }
        return it->second;
    }
    void close(std::int32_t number, std::string text) {
        open = false;
        closedNumber = number;
        closedText = std::move(text);
        ids.clear();
        byId.clear();
        doc.reset();
    }
};

struct DrawingSession {
    std::shared_ptr<DrawingHostSettings> settings;
    bool visible = false;
    int windowState = 1;                                   // normal
    std::vector<std::shared_ptr<DocumentSlot>> documents;  // in opening order
    std::shared_ptr<DocumentSlot> activeDocument;
    int drawingCounter = 0;
    bool alive = true;

    std::shared_ptr<DocumentSlot> addDocument(std::unique_ptr<drawing::Document> doc) {
        auto slot = std::make_shared<DocumentSlot>();
        slot->doc = std::move(doc);
        if (slot->doc->path.empty())
            slot->newName = "Drawing" + std::to_string(++drawingCounter) + ".dxf";
        documents.push_back(slot);
        activeDocument = slot;
        return slot;
    }
    void removeDocument(const std::shared_ptr<DocumentSlot>& slot) {
        std::erase(documents, slot);
        if (activeDocument == slot) activeDocument = documents.empty() ? nullptr : documents.back();
    }
};

namespace {

// ---------------------------------------------------------------------------------------
// Helpers for arguments and results

[[noreturn]] void fail(Member member, std::string text) {
    throw Error(errors::HostError, std::string(member.name()), std::move(text));
}

[[noreturn]] void readOnly(Member member) {
    throw Error(errors::NoSuchMember, std::string(member.name()),
                "The property '" + std::string(member.name()) + "' is read-only");
}

void need(std::span<Variant> args, std::size_t n, Member member) {
    if (args.size() < n)
        automation::throwBadArguments(member, "expected " + std::to_string(n) + " argument" +
                                                  (n == 1 ? "" : "s") + ", got " +
                                                  std::to_string(args.size()));
}

// The new value of a Put.
const Variant& value(std::span<Variant> args, Member member) {
    need(args, 1, member);
    return args.back();
}

drawing::Point3 toPoint(const Variant& v, Member member, std::string_view what = "point") {
    if (!v.isArray())
        automation::throwBadArguments(member,
                                      std::string(what) + " must be an array of three numbers");
    const Array& a = v.toArray();
    // As the CAD program takes points: an array of doubles, not of variants or whole numbers.
    if (a.elementType != VarType::Double)
        automation::throwBadArguments(member, std::string(what) +
                                                  " must be an array of Double, not of " +
                                                  std::string(automation::typeName(a.elementType)));
    if (a.items.size() != 3)
        automation::throwBadArguments(member, std::string(what) +
                                                  " must have three coordinates, not " +
                                                  std::to_string(a.items.size()));
    drawing::Point3 p{a.items[0].toDouble(), a.items[1].toDouble(), a.items[2].toDouble()};
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        automation::throwBadArguments(
            member, std::string(what) + " has a coordinate that is no finite number");
    return p;
}

Variant pointValue(const drawing::Point3& p) {
    return Variant::point(p.x, p.y, p.z);
}

double finite(const Variant& v, Member member, std::string_view what) {
    double d = v.toDouble();
    if (!std::isfinite(d))
        automation::throwBadArguments(member, std::string(what) + " is no finite number");
    return d;
}

double positive(const Variant& v, Member member, std::string_view what) {
    double d = finite(v, member, what);
    if (d <= 0.0)
        automation::throwBadArguments(member, std::string(what) + " must be greater than 0");
    return d;
}

template <class T>
Variant object(std::shared_ptr<T> o) {
    return Variant(ObjectRef(std::move(o)));
}

// An item index: 0-based number, or a name.
struct ItemKey {
    bool byName = false;
    std::int64_t index = 0;
    std::string name;
};
ItemKey itemKey(std::span<Variant> args, Member member) {
    need(args, 1, member);
    ItemKey key;
    if (const auto* s = args[0].getIf<std::string>()) {
        key.byName = true;
        key.name = *s;
    } else {
        key.index = args[0].toInt64();
    }
    return key;
}

[[noreturn]] void noItem(Member member, const ItemKey& key, std::string_view what,
                         std::size_t count) {
    if (key.byName) fail(member, "No " + std::string(what) + " named '" + key.name + "'");
    fail(member, "No " + std::string(what) + " at index " + std::to_string(key.index) +
                     " (there are " + std::to_string(count) + ")");
}

// ---------------------------------------------------------------------------------------
// Objects handed out: small wrappers over the session, a drawing and one database object.

class SlotObject : public automation::Object {
  public:
    explicit SlotObject(std::shared_ptr<DocumentSlot> slot) : slot_(std::move(slot)) {}

  protected:
    drawing::Document& doc(Member member) const {
        if (!slot_->open)
            throw Error(slot_->closedNumber, std::string(member.name()), slot_->closedText);
        return *slot_->doc;
    }
    std::shared_ptr<DocumentSlot> slot_;
};

ObjectRef entityObject(const std::shared_ptr<DocumentSlot>& slot, drawing::Entity* e);
ObjectRef blockObject(const std::shared_ptr<DocumentSlot>& slot, drawing::BlockDefinition* b);

std::string_view className(const drawing::Entity& e) {
    using K = drawing::EntityKind;
    switch (e.kind) {
        case K::Line:
            return "AcDbLine";
        case K::Circle:
            return "AcDbCircle";
        case K::Arc:
            return "AcDbArc";
        case K::Text:
            return "AcDbText";
        case K::AttributeDefinition:
            return "AcDbAttributeDefinition";
        case K::Attribute:
            return "AcDbAttribute";
        case K::BlockReference:
            return "AcDbBlockReference";
        case K::Hatch:
            return "AcDbHatch";
        case K::Other:
            break;
    }
    // The class names of the types the file may hold; dispatched on the type's hash, as the
    // members are, and confirmed by comparing the name.
    const std::string_view type = e.dxfType();
    std::string_view known, name;
    switch (Member::hashOf(type)) {
        case "LWPOLYLINE"_member:
            known = "LWPOLYLINE";
            name = "AcDbPolyline";
            break;
        case "POLYLINE"_member:
            known = "POLYLINE";
            name = "AcDb2dPolyline";
            break;
        case "MTEXT"_member:
            known = "MTEXT";
            name = "AcDbMText";
            break;
        case "POINT"_member:
            known = "POINT";
            name = "AcDbPoint";
            break;
        case "ELLIPSE"_member:
            known = "ELLIPSE";
            name = "AcDbEllipse";
            break;
        case "SPLINE"_member:
            known = "SPLINE";
            name = "AcDbSpline";
            break;
        case "SOLID"_member:
            known = "SOLID";
            name = "AcDbSolid";
            break;
        case "TRACE"_member:
            known = "TRACE";
            name = "AcDbTrace";
            break;
        case "3DFACE"_member:
            known = "3DFACE";
            name = "AcDbFace";
            break;
        case "3DSOLID"_member:
            known = "3DSOLID";
            name = "AcDb3dSolid";
            break;
        case "REGION"_member:
            known = "REGION";
            name = "AcDbRegion";
            break;
        case "BODY"_member:
            known = "BODY";
            name = "AcDbBody";
            break;
        case "DIMENSION"_member:
            known = "DIMENSION";
            name = "AcDbRotatedDimension";
            break;
        case "LEADER"_member:
            known = "LEADER";
            name = "AcDbLeader";
            break;
        case "MLEADER"_member:
            known = "MLEADER";
            name = "AcDbMLeader";
            break;
        case "MULTILEADER"_member:
            known = "MULTILEADER";
            name = "AcDbMLeader";
            break;
        case "TOLERANCE"_member:
            known = "TOLERANCE";
            name = "AcDbFcf";
            break;
        case "VIEWPORT"_member:
            known = "VIEWPORT";
            name = "AcDbViewport";
            break;
        case "RAY"_member:
            known = "RAY";
            name = "AcDbRay";
            break;
        case "XLINE"_member:
            known = "XLINE";
            name = "AcDbXline";
            break;
        case "MLINE"_member:
            known = "MLINE";
            name = "AcDbMline";
            break;
        case "IMAGE"_member:
            known = "IMAGE";
            name = "AcDbRasterImage";
            break;
        case "WIPEOUT"_member:
            known = "WIPEOUT";
            name = "AcDbWipeout";
            break;
        case "OLE2FRAME"_member:
            known = "OLE2FRAME";
            name = "AcDbOle2Frame";
            break;
        case "SHAPE"_member:
            known = "SHAPE";
            name = "AcDbShape";
            break;
        case "TABLE"_member:
            known = "TABLE";
            name = "AcDbTable";
            break;
        case "MESH"_member:
            known = "MESH";
            name = "AcDbSubDMesh";
            break;
        case "SURFACE"_member:
            known = "SURFACE";
            name = "AcDbSurface";
            break;
        case "HELIX"_member:
            known = "HELIX";
            name = "AcDbHelix";
            break;
        case "UNDERLAY"_member:
            known = "UNDERLAY";
            name = "AcDbUnderlayReference";
            break;
        case "PDFUNDERLAY"_member:
            known = "PDFUNDERLAY";
            name = "AcDbPdfReference";
            break;
        case "DWFUNDERLAY"_member:
            known = "DWFUNDERLAY";
            name = "AcDbDwfReference";
            break;
        case "DGNUNDERLAY"_member:
            known = "DGNUNDERLAY";
            name = "AcDbDgnReference";
            break;
        case "ACAD_PROXY_ENTITY"_member:
            known = "ACAD_PROXY_ENTITY";
            name = "AcDbProxyEntity";
            break;
        case "LINE"_member:
            known = "LINE";
            name = "AcDbLine";
            break;
        case "CIRCLE"_member:
            known = "CIRCLE";
            name = "AcDbCircle";
            break;
        case "ARC"_member:
            known = "ARC";
            name = "AcDbArc";
            break;
        case "TEXT"_member:
            known = "TEXT";
            name = "AcDbText";
            break;
        case "INSERT"_member:
            known = "INSERT";
            name = "AcDbBlockReference";
            break;
        case "HATCH"_member:
            known = "HATCH";
            name = "AcDbHatch";
            break;
        case "ATTDEF"_member:
            known = "ATTDEF";
            name = "AcDbAttributeDefinition";
            break;
        case "ATTRIB"_member:
            known = "ATTRIB";
            name = "AcDbAttribute";
            break;
        default:
            break;
    }
    return !name.empty() && type == known ? name : std::string_view("AcDbEntity");
}

// Finds the database object behind an object reference (also through decorators, whose
// identity is the object's own).
template <class T>
T* resolve(const std::vector<std::unique_ptr<T>>& items, const Variant& v, Member member,
           std::string_view what) {
    ObjectRef o = v.toObject();
    const void* id = o->identity();
    for (const auto& item : items) {
        if (item.get() == id) return item.get();
    }
    fail(member, "The object given is no " + std::string(what) + " of this drawing");
}

drawing::Entity* findEntity(const drawing::Document& d, const void* id) {
    for (const auto& b : d.blocks()) {
        for (const auto& e : b->entities) {
            if (e.get() == id) return e.get();
            if (e->kind == drawing::EntityKind::BlockReference) {
                for (const auto& a : static_cast<drawing::BlockReference&>(*e).attributes) {
                    if (a.get() == id) return a.get();
                }
            }
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// XData

Variant xdataValue(const drawing::XDataItem& item) {
    return std::visit(
        [](const auto& v) -> Variant {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, drawing::Point3>) {
                return pointValue(v);
            } else {
                return Variant(v);
            }
        },
        item.value);
}

drawing::XDataItem xdataItem(std::int16_t code, const Variant& v, Member member,
                             std::size_t index) {
    auto at = [&] {
        return "item " + std::to_string(index) + " (group code " + std::to_string(code) + ")";
    };
    drawing::XDataItem item;
    item.code = code;
    try {
        switch (drawing::xdataValueKind(code)) {
            case drawing::XDataValueKind::Text: {
                const auto* s = v.getIf<std::string>();
                if (!s) fail(member, "Invalid extended data: " + at() + " needs a text");
                item.value = *s;
                break;
            }
            case drawing::XDataValueKind::Point:
                item.value = toPoint(v, member, at());
                break;
            case drawing::XDataValueKind::Real:
                item.value = finite(v, member, at());
                break;
            case drawing::XDataValueKind::Int16:
                item.value = v.toInt16();
                break;
            case drawing::XDataValueKind::Int32:
                item.value = v.toInt32();
                break;
            case drawing::XDataValueKind::Invalid:
                fail(member, "Invalid extended data: " + at() + " is no extended-data group code");
        }
    } catch (const Error& e) {
        if (e.member() == member.name() && e.number() == errors::HostError) throw;
        fail(member, "Invalid extended data: " + at() + ": " + e.text());
    }
    return item;
}

void setXData(drawing::Document& d, drawing::Entity& e, std::span<Variant> args, Member member) {
    need(args, 2, member);
    const Array& codes = args[0].toArray();
    const Array& values = args[1].toArray();
    // The CAD program takes the codes only as 16-bit integers and the values only as variants.
    if (codes.elementType != VarType::Int16)
        fail(
            member,
            "Invalid extended data: the group codes must be an array of Integer (16-bit), not of " +
                std::string(automation::typeName(codes.elementType)));
    if (values.elementType != VarType::Variant)
        fail(member, "Invalid extended data: the values must be an array of Variant, not of " +
                         std::string(automation::typeName(values.elementType)));
    if (codes.items.size() != values.items.size())
        fail(member, "Invalid extended data: " + std::to_string(codes.items.size()) +
                         " group codes but " + std::to_string(values.items.size()) + " values");
    if (codes.items.empty()) fail(member, "Invalid extended data: the arrays are empty");

    std::vector<drawing::XDataRecord> records;
    for (std::size_t i = 0; i < codes.items.size(); ++i) {
        std::int16_t code = codes.items[i].toInt16();
        if (code == 1001) {
            const auto* app = values.items[i].getIf<std::string>();
            if (!app)
                fail(member, "Invalid extended data: the application name (1001) must be a text");
            records.push_back({*app, {}});
            continue;
        }
        if (records.empty())
            fail(member,
                 "Invalid extended data: the first group code must be 1001 (the application name), "
                 "not " +
                     std::to_string(code));
        records.back().items.push_back(xdataItem(code, values.items[i], member, i));
    }
    for (const auto& r : records) {
        if (auto why = drawing::checkXDataRecord(r); !why.empty())
            fail(member, "Invalid extended data: " + why);
    }

    // Replace each application's record; a record with no items removes it.
    std::vector<drawing::XDataRecord> result = e.xdata;
    for (auto& r : records) {
        auto it = std::find_if(result.begin(), result.end(), [&](const drawing::XDataRecord& old) {
            return drawing::sameName(old.application, r.application);
        });
        if (r.items.empty()) {
            if (it != result.end()) result.erase(it);
        } else if (it != result.end()) {
            it->items = std::move(r.items);
        } else {
            result.push_back(std::move(r));
        }
    }
    std::size_t size = drawing::xdataSize(result);
    if (size > drawing::MaxXDataBytesPerObject)
        fail(member, "Invalid extended data: the object's extended data would take " +
                         std::to_string(size) + " bytes; the limit is " +
                         std::to_string(drawing::MaxXDataBytesPerObject));
    for (const auto& r : result)
        d.registerAppId(r.application);
    e.xdata = std::move(result);
    d.touch(e);
}

void getXData(const drawing::Entity& e, std::span<Variant> args, Member member) {
    need(args, 3, member);
    std::string app = args[0].toText();
    std::vector<Variant> codes;
    std::vector<Variant> values;
    for (const auto& r : e.xdata) {
        if (!app.empty() && !drawing::sameName(r.application, app)) continue;
        codes.emplace_back(std::int16_t{1001});
        values.emplace_back(r.application);
        for (const auto& item : r.items) {
            codes.emplace_back(item.code);
            values.push_back(xdataValue(item));
        }
    }
    if (codes.empty()) {
        args[1] = Variant();
        args[2] = Variant();
        return;
    }
    args[1] = Variant::array(VarType::Int16, std::move(codes));
    args[2] = Variant::array(VarType::Variant, std::move(values));
}

// ---------------------------------------------------------------------------------------
// Entities

// Places `p` (in the block's coordinates) as a reference with this insertion, scale and
// rotation places it.
drawing::Point3 placed(const drawing::BlockReference& ref, const drawing::Point3& base,
                       const drawing::Point3& p) {
    double x = (p.x - base.x) * ref.xScale;
    double y = (p.y - base.y) * ref.yScale;
    double z = (p.z - base.z) * ref.zScale;
    double c = std::cos(ref.rotation), s = std::sin(ref.rotation);
    return {ref.insertion.x + x * c - y * s, ref.insertion.y + x * s + y * c, ref.insertion.z + z};
}

// Rescales the reference's attributes when one of its scale factors changes.
void rescaleAttributes(drawing::BlockReference& ref, double fx, double fy, double fz) {
    double c = std::cos(ref.rotation), s = std::sin(ref.rotation);
    auto rescale = [&](drawing::Point3& p) {
        drawing::Point3 d = p - ref.insertion;
        double u = d.x * c + d.y * s, v = -d.x * s + d.y * c;  // in the block's axes
        u *= fx;
        v *= fy;
        p = {ref.insertion.x + u * c - v * s, ref.insertion.y + u * s + v * c,
             ref.insertion.z + d.z * fz};
    };
    for (auto& a : ref.attributes) {
        rescale(a->insertion);
        rescale(a->alignmentPoint);
        a->height *= std::fabs(fy);
        a->modified = true;
    }
}

class EntityObject final : public SlotObject {
  public:
    EntityObject(std::shared_ptr<DocumentSlot> slot, drawing::Entity* e)
        : SlotObject(std::move(slot)), e_(e) {}

    const void* identity() const override { return e_; }

    Variant invoke(CallKind kind, Member member, std::span<Variant> args) override {
        drawing::Document& d = doc(member);
        if (e_->erased) fail(member, "The object was erased");
        using K = drawing::EntityKind;
        const bool put = kind == CallKind::Put;
        switch (member.hash()) {
            case "ObjectName"_member:
                if (put) readOnly(member);
                return Variant(className(*e_));
            case "ObjectID"_member:
            case "ObjectID32"_member:
                if (put) readOnly(member);
                return Variant(slot_->idOf(e_));
            case "Handle"_member: {
                if (put) readOnly(member);
                char buf[20];
                std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(e_->handle));
                return Variant(std::string(buf));
            }
            case "EntityName"_member:
                if (put) readOnly(member);
                return Variant(className(*e_));
            case "Layer"_member:
                if (put) {
                    std::string name = value(args, member).toText();
                    drawing::Layer* layer = d.findLayer(name);
                    if (!layer) fail(member, "No layer named '" + name + "' in this drawing");
                    e_->layer = layer->name;
                    d.touch(*e_);
                    return {};
                }
                return Variant(e_->layer.str());
            case "Visible"_member:
                if (put) {
                    e_->visible = value(args, member).toBool();
                    d.touch(*e_);
                    return {};
                }
                return Variant(e_->visible);
            case "Update"_member:
                return {};
            case "Delete"_member:
                if (e_->kind == K::Attribute)
                    fail(member,
                         "An attribute reference cannot be deleted on its own; delete its block "
                         "reference");
                d.erase(*e_);
                return {};
            case "Move"_member: {
                need(args, 2, member);
                drawing::Point3 from = toPoint(args[0], member, "the base point");
                drawing::Point3 to = toPoint(args[1], member, "the second point");
                if (!drawing::translate(*e_, to - from))
                    fail(member, "The built-in host cannot move an entity of type " +
                                     std::string(e_->dxfType()));
                d.touch(*e_);
                if (e_->kind == K::BlockReference) {
                    for (auto& a : static_cast<drawing::BlockReference*>(e_)->attributes)
                        a->modified = true;
                }
                return {};
            }
            case "GetXData"_member:
                getXData(*e_, args, member);
                return {};
            case "SetXData"_member:
                setXData(d, *e_, args, member);
                return {};
            default:
                break;
        }
        switch (e_->kind) {
            case K::BlockReference:
                return blockReference(d, kind, member, args);
            case K::Text:
            case K::AttributeDefinition:
            case K::Attribute:
                return text(d, kind, member, args);
            case K::Line:
                return line(d, kind, member, args);
            case K::Circle:
            case K::Arc:
                return curve(d, kind, member, args);
            case K::Hatch:
                return hatch(d, kind, member, args);
            case K::Other:
                break;
        }
        automation::throwNoSuchMember(member);
    }

  private:
    Variant blockReference(drawing::Document& d, CallKind kind, Member member,
                           std::span<Variant> args) {
        auto& ref = static_cast<drawing::BlockReference&>(*e_);
        const bool put = kind == CallKind::Put;
        double drawing::BlockReference::*scale = nullptr;
        switch (member.hash()) {
            case "Name"_member:
            case "EffectiveName"_member:
                if (put) readOnly(member);
                return Variant(ref.name.str());
            case "HasAttributes"_member:
                if (put) readOnly(member);
                for (const auto& a : ref.attributes) {
                    if (!a->erased) return Variant(true);
                }
                return Variant(false);
            case "GetAttributes"_member: {
                std::vector<Variant> items;
                for (const auto& a : ref.attributes) {
                    if (!a->erased) items.push_back(entityObject(slot_, a.get()));
                }
                return Variant::array(VarType::Variant, std::move(items));
            }
            case "InsertionPoint"_member:
                if (put) {
                    drawing::Point3 p = toPoint(value(args, member), member);
                    drawing::translate(ref, p - ref.insertion);
                    d.touch(ref);
                    return {};
                }
                return pointValue(ref.insertion);
            case "Rotation"_member:
                if (put) {
                    double r = finite(value(args, member), member, "the rotation");
                    double delta = r - ref.rotation;
                    double c = std::cos(delta), s = std::sin(delta);
                    for (auto& a : ref.attributes) {
                        for (drawing::Point3* p : {&a->insertion, &a->alignmentPoint}) {
                            drawing::Point3 v = *p - ref.insertion;
                            *p = {ref.insertion.x + v.x * c - v.y * s,
                                  ref.insertion.y + v.x * s + v.y * c, p->z};
                        }
                        a->rotation += delta;
                        a->modified = true;
                    }
                    ref.rotation = r;
                    d.touch(ref);
                    return {};
                }
                return Variant(ref.rotation);
            case "XScaleFactor"_member:
                scale = &drawing::BlockReference::xScale;
                break;
            case "YScaleFactor"_member:
                scale = &drawing::BlockReference::yScale;
                break;
            case "ZScaleFactor"_member:
                scale = &drawing::BlockReference::zScale;
                break;
            default:
                automation::throwNoSuchMember(member);
        }
        if (!put) return Variant(ref.*scale);
        double s = finite(value(args, member), member, "the scale factor");
        if (s == 0.0) fail(member, "A scale factor of 0 is not allowed");
        double f = s / (ref.*scale);
        rescaleAttributes(ref, scale == &drawing::BlockReference::xScale ? f : 1.0,
                          scale == &drawing::BlockReference::yScale ? f : 1.0,
                          scale == &drawing::BlockReference::zScale ? f : 1.0);
        ref.*scale = s;
        d.touch(ref);
        return {};
    }

    Variant text(drawing::Document& d, CallKind kind, Member member, std::span<Variant> args) {
        auto& t = static_cast<drawing::TextBase&>(*e_);
        const bool put = kind == CallKind::Put;
        switch (member.hash()) {
            case "TextString"_member:
                if (put) {
                    t.text = value(args, member).toText();
                    d.touch(t);
                    return {};
                }
                return Variant(t.text);
            case "Alignment"_member:
                if (put) {
                    std::int32_t a = value(args, member).toInt32();
                    if (a < 0 || a > 14)
                        automation::throwBadArguments(member,
                                                      "the alignment must lie between 0 and 14");
                    auto next = static_cast<drawing::TextAlignment>(a);
                    // Leaving the left alignment keeps the text where it is: the alignment point
                    // starts at the insertion point.
                    if (t.alignment == drawing::TextAlignment::Left &&
                        next != drawing::TextAlignment::Left)
                        t.alignmentPoint = t.insertion;
                    t.alignment = next;
                    d.touch(t);
                    return {};
                }
                return Variant(static_cast<std::int32_t>(t.alignment));
            case "TextAlignmentPoint"_member:
                if (put) {
                    drawing::Point3 p = toPoint(value(args, member), member);
                    if (t.alignment == drawing::TextAlignment::Left)
                        fail(member,
                             "The text is left aligned: it has no alignment point to set (set "
                             "Alignment first)");
                    t.alignmentPoint = p;
                    d.touch(t);
                    return {};
                }
                return pointValue(t.alignmentPoint);
            case "InsertionPoint"_member:
                if (put) {
                    drawing::Point3 p = toPoint(value(args, member), member);
                    drawing::translate(t, p - t.insertion);
                    d.touch(t);
                    return {};
                }
                return pointValue(t.insertion);
            case "Height"_member:
                if (put) {
                    t.height = positive(value(args, member), member, "the height");
                    d.touch(t);
                    return {};
                }
                return Variant(t.height);
            case "Rotation"_member:
                if (put) {
                    t.rotation = finite(value(args, member), member, "the rotation");
                    d.touch(t);
                    return {};
                }
                return Variant(t.rotation);
            case "StyleName"_member:
                if (put) readOnly(member);
                return Variant(t.style.str());
            default:
                break;
        }
        if (t.kind == drawing::EntityKind::AttributeDefinition) {
            auto& def = static_cast<drawing::AttributeDefinition&>(t);
            switch (member.hash()) {
                case "TagString"_member:
                    if (put) readOnly(member);
                    return Variant(def.tag);
                case "PromptString"_member:
                    if (put) {
                        def.prompt = value(args, member).toText();
                        d.touch(def);
                        return {};
                    }
                    return Variant(def.prompt);
                case "Mode"_member:
                    if (put) readOnly(member);
                    return Variant(static_cast<std::int32_t>(def.flags));
                case "Preset"_member:
                    if (put) readOnly(member);
                    return Variant((def.flags & drawing::attribute_mode::Preset) != 0);
                case "Constant"_member:
                    if (put) readOnly(member);
                    return Variant((def.flags & drawing::attribute_mode::Constant) != 0);
                default:
                    break;
            }
        }
        if (t.kind == drawing::EntityKind::Attribute && member.hash() == "TagString"_member) {
            if (put) readOnly(member);
            return Variant(static_cast<drawing::Attribute&>(t).tag);
        }
        automation::throwNoSuchMember(member);
    }

    Variant line(drawing::Document& d, CallKind kind, Member member, std::span<Variant> args) {
        auto& l = static_cast<drawing::Line&>(*e_);
        const bool put = kind == CallKind::Put;
        drawing::Point3* p = nullptr;
        switch (member.hash()) {
            case "StartPoint"_member:
                p = &l.start;
                break;
            case "EndPoint"_member:
                p = &l.end;
                break;
            case "Length"_member:
                if (put) readOnly(member);
                return Variant(drawing::distance(l.start, l.end));
            default:
                automation::throwNoSuchMember(member);
        }
        if (!put) return pointValue(*p);
        *p = toPoint(value(args, member), member);
        d.touch(l);
        return {};
    }

    // Circles and arcs.
    Variant curve(drawing::Document& d, CallKind kind, Member member, std::span<Variant> args) {
        const bool put = kind == CallKind::Put;
        const bool isArc = e_->kind == drawing::EntityKind::Arc;
        drawing::Point3& center = isArc ? static_cast<drawing::Arc&>(*e_).center
                                        : static_cast<drawing::Circle&>(*e_).center;
        double& radius = isArc ? static_cast<drawing::Arc&>(*e_).radius
                               : static_cast<drawing::Circle&>(*e_).radius;
        switch (member.hash()) {
            case "Center"_member:
                if (!put) return pointValue(center);
                center = toPoint(value(args, member), member);
                d.touch(*e_);
                return {};
            case "Radius"_member:
                if (!put) return Variant(radius);
                radius = positive(value(args, member), member, "the radius");
                d.touch(*e_);
                return {};
            default:
                break;
        }
        if (!isArc) automation::throwNoSuchMember(member);
        auto& arc = static_cast<drawing::Arc&>(*e_);
        double* angle = nullptr;
        switch (member.hash()) {
            case "StartPoint"_member:
                if (put) readOnly(member);
                return pointValue(arc.startPoint());
            case "EndPoint"_member:
                if (put) readOnly(member);
                return pointValue(arc.endPoint());
            case "StartAngle"_member:
                angle = &arc.startAngle;
                break;
            case "EndAngle"_member:
                angle = &arc.endAngle;
                break;
            default:
                automation::throwNoSuchMember(member);
        }
        if (!put) return Variant(*angle);
        *angle = finite(value(args, member), member, "the angle");
        d.touch(arc);
        return {};
    }

    Variant hatch(drawing::Document& d, CallKind kind, Member member, std::span<Variant> args) {
        auto& h = static_cast<drawing::Hatch&>(*e_);
        const bool put = kind == CallKind::Put;
        switch (member.hash()) {
            case "PatternName"_member:
                if (put) readOnly(member);
                return Variant(h.patternName);
            case "PatternType"_member:
                if (put) readOnly(member);
                return Variant(static_cast<std::int32_t>(h.patternType));
            case "AssociativeHatch"_member:
                if (put) {
                    h.associative = value(args, member).toBool();
                    d.touch(h);
                    return {};
                }
                return Variant(h.associative);
            case "NumberOfLoops"_member:
                if (put) readOnly(member);
                return Variant(static_cast<std::int32_t>(h.loops.size()));
            case "Evaluate"_member:
                return {};
            case "AppendOuterLoop"_member:
            case "AppendInnerLoop"_member:
                need(args, 1, member);
                appendLoop(d, h, args[0], member, member.hash() == "AppendOuterLoop"_member);
                return {};
            default:
                automation::throwNoSuchMember(member);
        }
    }

    void appendLoop(drawing::Document& d, drawing::Hatch& h, const Variant& arg, Member member,
                    bool outer) {
        if (!arg.isArray())
            automation::throwBadArguments(member, "the boundary must be an array of entities");
        std::vector<drawing::HatchEdge> edges;
        for (const Variant& item : arg.toArray().items) {
            ObjectRef o = item.toObject();
            drawing::Entity* e = nullptr;
            if (auto* own = dynamic_cast<EntityObject*>(o.get()); own && own->slot_ == slot_) {
                e = own->e_;
            } else {
                e = findEntity(d, o->identity());
            }
            if (!e) fail(member, "A boundary object is no entity of this drawing");
            if (e->erased) fail(member, "A boundary object was erased");
            switch (e->kind) {
                case drawing::EntityKind::Line: {
                    auto& l = static_cast<drawing::Line&>(*e);
                    edges.push_back(drawing::LineEdge{l.start, l.end});
                    break;
                }
                case drawing::EntityKind::Arc: {
                    auto& a = static_cast<drawing::Arc&>(*e);
                    edges.push_back(
                        drawing::ArcEdge{a.center, a.radius, a.startAngle, a.endAngle, true});
                    break;
                }
                case drawing::EntityKind::Circle: {
                    auto& c = static_cast<drawing::Circle&>(*e);
                    edges.push_back(
                        drawing::ArcEdge{c.center, c.radius, 0.0, 2.0 * std::numbers::pi, true});
                    break;
                }
                default:
                    fail(member,
                         "The built-in host makes hatch boundaries of lines, arcs and circles "
                         "only, not of " +
                             std::string(className(*e)));
            }
        }
        if (edges.empty()) automation::throwBadArguments(member, "the boundary holds no entities");
        drawing::HatchLoop loop;
        loop.flags = outer ? (drawing::hatch_loop::External | drawing::hatch_loop::Outermost) : 0;
        loop.edges = chain(std::move(edges), member);
        h.loops.push_back(std::move(loop));
        d.touch(h);
    }

    static drawing::Point3 startOf(const drawing::HatchEdge& e) {
        if (auto* l = std::get_if<drawing::LineEdge>(&e)) return l->start;
        return std::get<drawing::ArcEdge>(e).startPoint();
    }
    static drawing::Point3 endOf(const drawing::HatchEdge& e) {
        if (auto* l = std::get_if<drawing::LineEdge>(&e)) return l->end;
        return std::get<drawing::ArcEdge>(e).endPoint();
    }
    static void reverse(drawing::HatchEdge& e) {
        if (auto* l = std::get_if<drawing::LineEdge>(&e)) {
            std::swap(l->start, l->end);
        } else {
            auto& a = std::get<drawing::ArcEdge>(e);
            std::swap(a.startAngle, a.endAngle);
            a.counterClockwise = !a.counterClockwise;
        }
    }

    // Orders the edges head to tail (turning those that run the other way) and checks that
    // they close.
    static std::vector<drawing::HatchEdge> chain(std::vector<drawing::HatchEdge> edges,
                                                 Member member) {
        constexpr double tolerance = 1e-8;
        auto near = [](const drawing::Point3& a, const drawing::Point3& b) {
            return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance;
        };
        std::vector<drawing::HatchEdge> out;
        out.push_back(edges.front());
        edges.erase(edges.begin());
        while (!edges.empty()) {
            drawing::Point3 at = endOf(out.back());
            auto it = edges.begin();
            for (; it != edges.end(); ++it) {
                if (near(startOf(*it), at)) break;
                if (near(endOf(*it), at)) {
                    reverse(*it);
                    break;
                }
            }
            if (it == edges.end()) fail(member, "The boundary is not closed");
            out.push_back(*it);
            edges.erase(it);
        }
        if (!near(endOf(out.back()), startOf(out.front())))
            fail(member, "The boundary is not closed");
        return out;
    }

    drawing::Entity* e_;
};

ObjectRef entityObject(const std::shared_ptr<DocumentSlot>& slot, drawing::Entity* e) {
    return std::make_shared<EntityObject>(slot, e);
}

// ---------------------------------------------------------------------------------------
// Blocks: definitions, model space and the paper spaces

bool references(const drawing::Document& d, const drawing::BlockDefinition& from,
                const drawing::BlockDefinition& target, std::unordered_set<const void*>& seen) {
    if (&from == &target) return true;
    if (!seen.insert(&from).second) return false;
    for (const auto& e : from.entities) {
        if (e->erased || e->kind != drawing::EntityKind::BlockReference) continue;
        const auto* inner = d.findBlock(static_cast<const drawing::BlockReference&>(*e).name);
        if (inner && references(d, *inner, target, seen)) return true;
    }
    return false;
}

class BlockObject final : public SlotObject {
  public:
    BlockObject(std::shared_ptr<DocumentSlot> slot, drawing::BlockDefinition* b)
        : SlotObject(std::move(slot)), b_(b) {}

    const void* identity() const override { return b_; }

    void forEach(const automation::Visitor& visit) override {
        doc("_NewEnum");
        if (b_->erased) fail("_NewEnum", "The object was erased");
        // By index: the visitor may add entities to this very block.
        for (std::size_t i = 0; i < b_->entities.size(); ++i) {
            drawing::Entity* e = b_->entities[i].get();
            if (e->erased) continue;
            if (!visit(Variant(entityObject(slot_, e)))) return;
            if (!slot_->open) return;
        }
    }

    Variant invoke(CallKind kind, Member member, std::span<Variant> args) override {
        drawing::Document& d = doc(member);
        if (b_->erased) fail(member, "The object was erased");
        const bool put = kind == CallKind::Put;
        switch (member.hash()) {
            case "Name"_member:
                if (put) readOnly(member);
                return Variant(b_->name);
            case "ObjectName"_member:
                if (put) readOnly(member);
                return Variant("AcDbBlockTableRecord");
            case "Delete"_member:
                erase(d, member);
                return {};
            case "Count"_member: {
                if (put) readOnly(member);
                std::int32_t n = 0;
                for (const auto& e : b_->entities)
                    n += e->erased ? 0 : 1;
                return Variant(n);
            }
            case "Item"_member: {
                std::int64_t index = itemKey(args, member).index;
                std::int64_t n = 0;
                for (const auto& e : b_->entities) {
                    if (e->erased) continue;
                    if (n++ == index) return entityObject(slot_, e.get());
                }
                fail(member, "No entity at index " + std::to_string(index) + " (there are " +
                                 std::to_string(n) + ")");
            }
            case "Origin"_member:
                if (put) {
                    b_->base = toPoint(value(args, member), member);
                    d.touch(*b_);
                    return {};
                }
                return pointValue(b_->base);
            case "IsLayout"_member:
                if (put) readOnly(member);
                return Variant(b_->isLayout());
            case "InsertBlock"_member:
                return insertBlock(d, args, member);
            case "AddLine"_member: {
                need(args, 2, member);
                auto l = std::make_unique<drawing::Line>();
                l->start = toPoint(args[0], member, "the start point");
                l->end = toPoint(args[1], member, "the end point");
                return add(d, std::move(l));
            }
            case "AddCircle"_member: {
                need(args, 2, member);
                auto c = std::make_unique<drawing::Circle>();
                c->center = toPoint(args[0], member, "the centre");
                c->radius = positive(args[1], member, "the radius");
                return add(d, std::move(c));
            }
            case "AddArc"_member: {
                need(args, 4, member);
                auto a = std::make_unique<drawing::Arc>();
                a->center = toPoint(args[0], member, "the centre");
                a->radius = positive(args[1], member, "the radius");
                a->startAngle = finite(args[2], member, "the start angle");
                a->endAngle = finite(args[3], member, "the end angle");
                return add(d, std::move(a));
            }
            case "AddText"_member: {
                need(args, 3, member);
                auto t = std::make_unique<drawing::Text>();
                t->text = args[0].toText();
                t->insertion = toPoint(args[1], member, "the insertion point");
                t->alignmentPoint = t->insertion;
                t->height = positive(args[2], member, "the height");
                return add(d, std::move(t));
            }
            case "AddAttribute"_member: {
                need(args, 6, member);
                auto a = std::make_unique<drawing::AttributeDefinition>();
                a->height = positive(args[0], member, "the height");
                std::int32_t mode = args[1].toInt32();
                if (mode < 0 || mode > 63)
                    automation::throwBadArguments(
                        member, "the mode must be a sum of the attribute mode flags");
                a->flags = static_cast<std::int16_t>(mode);
                a->prompt = args[2].toText();
                a->insertion = toPoint(args[3], member, "the insertion point");
                a->alignmentPoint = a->insertion;
                a->tag = args[4].toText();
                if (a->tag.empty()) automation::throwBadArguments(member, "the tag is empty");
                if (a->tag.find(' ') != std::string::npos)
                    automation::throwBadArguments(member,
                                                  "the tag '" + a->tag + "' contains a space");
                a->text = args[5].toText();
                return add(d, std::move(a));
            }
            case "AddHatch"_member: {
                need(args, 3, member);
                auto h = std::make_unique<drawing::Hatch>();
                std::int32_t type = args[0].toInt32();
                if (type < 0 || type > 2)
                    automation::throwBadArguments(member, "the pattern type must be 0, 1 or 2");
                h->patternType = static_cast<std::int16_t>(type);
                h->patternName = args[1].toText();
                if (h->patternName.empty())
                    automation::throwBadArguments(member, "the pattern name is empty");
                h->associative = args[2].toBool();
                return add(d, std::move(h));
            }
            default:
                automation::throwNoSuchMember(member);
        }
    }

  private:
    void erase(drawing::Document& d, Member member) {
        if (b_->isLayout())
            fail(member, "The block '" + b_->name + "' is the space of the layout '" +
                             b_->layout->name + "' and cannot be deleted");
        // Anonymous blocks of a file belong to entities the host does not model (dimensions,
        // tables, ...), which would be left pointing at nothing.
        if (!b_->name.empty() && b_->name.front() == '*')
            fail(member, "The anonymous block '" + b_->name + "' cannot be deleted");
        if (d.isReferenced(*b_))
            fail(member, "The block '" + b_->name +
                             "' cannot be deleted: it is referenced by a block reference");
        d.eraseBlock(*b_);
    }

    Variant add(drawing::Document& d, std::unique_ptr<drawing::Entity> e) {
        e->layer = d.currentLayer().name;
        drawing::Entity& added = d.append(*b_, std::move(e));
        return entityObject(slot_, &added);
    }

    Variant insertBlock(drawing::Document& d, std::span<Variant> args, Member member) {
        need(args, 6, member);
        drawing::Point3 at = toPoint(args[0], member, "the insertion point");
        std::string name = args[1].toText();
        double xs = finite(args[2], member, "the X scale");
        double ys = finite(args[3], member, "the Y scale");
        double zs = finite(args[4], member, "the Z scale");
        double rotation = finite(args[5], member, "the rotation");
        drawing::BlockDefinition* def = d.findBlock(name);
        if (!def || def->isLayout()) fail(member, "No block definition named '" + name + "'");
        if (xs == 0.0 || ys == 0.0 || zs == 0.0) fail(member, "A scale factor of 0 is not allowed");
        std::unordered_set<const void*> seen;
        if (references(d, *def, *b_, seen))
            fail(member, "The block '" + def->name + "' cannot be inserted into '" + b_->name +
                             "': it would contain itself");

        auto ref = std::make_unique<drawing::BlockReference>();
        ref->name = def->name;
        ref->insertion = at;
        ref->xScale = xs;
        ref->yScale = ys;
        ref->zScale = zs;
        ref->rotation = rotation;
        ref->layer = d.currentLayer().name;
        for (const auto& e : def->entities) {
            if (e->erased || e->kind != drawing::EntityKind::AttributeDefinition) continue;
            const auto& def_ = static_cast<const drawing::AttributeDefinition&>(*e);
            if (def_.flags & drawing::attribute_mode::Constant) continue;
            auto a = std::make_unique<drawing::Attribute>();
            a->tag = def_.tag;
            a->text = def_.text;
            a->flags = def_.flags;
            a->layer = def_.layer == "0" ? ref->layer : def_.layer;
            a->visible = def_.visible;
            a->insertion = placed(*ref, def->base, def_.insertion);
            a->alignmentPoint = placed(*ref, def->base, def_.alignmentPoint);
            a->height = def_.height * std::fabs(ys);
            a->rotation = def_.rotation + rotation;
            a->alignment = def_.alignment;
            a->style = def_.style;
            ref->attributes.push_back(std::move(a));
        }
        drawing::Entity& added = d.append(*b_, std::move(ref));
        return entityObject(slot_, &added);
    }

    drawing::BlockDefinition* b_;
};

ObjectRef blockObject(const std::shared_ptr<DocumentSlot>& slot, drawing::BlockDefinition* b) {
    return std::make_shared<BlockObject>(slot, b);
}

// ---------------------------------------------------------------------------------------
// Tables

class LayoutObject final : public SlotObject {
  public:
    LayoutObject(std::shared_ptr<DocumentSlot> slot, drawing::Layout* l)
        : SlotObject(std::move(slot)), l_(l) {}
    const void* identity() const override { return l_; }

    Variant invoke(CallKind kind, Member member, std::span<Variant>) override {
        doc(member);
        if (kind == CallKind::Put) readOnly(member);
        switch (member.hash()) {
            case "Name"_member:
                return Variant(l_->name);
            case "Block"_member:
                return blockObject(slot_, l_->block);
            case "TabOrder"_member:
                return Variant(static_cast<std::int32_t>(l_->tabOrder));
            case "ModelType"_member:
                return Variant(l_->isModel());
            case "ObjectName"_member:
                return Variant("AcDbLayout");
            default:
                automation::throwNoSuchMember(member);
        }
    }

  private:
    drawing::Layout* l_;
};

class LayerObject final : public SlotObject {
  public:
    LayerObject(std::shared_ptr<DocumentSlot> slot, drawing::Layer* l)
        : SlotObject(std::move(slot)), l_(l) {}
    const void* identity() const override { return l_; }

    Variant invoke(CallKind kind, Member member, std::span<Variant>) override {
        doc(member);
        if (kind == CallKind::Put) readOnly(member);
        switch (member.hash()) {
            case "Name"_member:
                return Variant(l_->name);
            case "ObjectName"_member:
                return Variant("AcDbLayerTableRecord");
            default:
                automation::throwNoSuchMember(member);
        }
    }

  private:
    drawing::Layer* l_;
};

// A registered application name (APPID).
class AppIdObject final : public SlotObject {
  public:
    AppIdObject(std::shared_ptr<DocumentSlot> slot, std::string name)
        : SlotObject(std::move(slot)), name_(std::move(name)) {}

    Variant invoke(CallKind kind, Member member, std::span<Variant>) override {
        doc(member);
        if (kind == CallKind::Put) readOnly(member);
        if (member.hash() == "Name"_member) return Variant(name_);
        automation::throwNoSuchMember(member);
    }

  private:
    std::string name_;
};

std::vector<drawing::Layout*> layoutsInTabOrder(const drawing::Document& d) {
    std::vector<drawing::Layout*> out;
    for (const auto& l : d.layouts())
        out.push_back(l.get());
    std::stable_sort(out.begin(), out.end(),
                     [](auto* a, auto* b) { return a->tabOrder < b->tabOrder; });
    return out;
}

// Layouts, Layers and Blocks of one drawing.
class TableObject final : public SlotObject {
  public:
    enum class Table { Layouts, Layers, Blocks, AppIds };
    TableObject(std::shared_ptr<DocumentSlot> slot, Table table)
        : SlotObject(std::move(slot)), table_(table) {}

    const void* identity() const override {
        if (!slot_->open) return this;
        switch (table_) {
            case Table::Layouts:
                return &slot_->doc->layouts();
            case Table::Layers:
                return &slot_->doc->layers();
            case Table::Blocks:
                return &slot_->doc->blocks();
            case Table::AppIds:
                return &slot_->doc->appIds();
        }
        return this;
    }

    void forEach(const automation::Visitor& visit) override {
        drawing::Document& d = doc("_NewEnum");
        for (std::size_t i = 0, n = count(d); i < n && slot_->open; ++i) {
            if (!visit(item(d, i))) return;
        }
    }

    Variant invoke(CallKind kind, Member member, std::span<Variant> args) override {
        drawing::Document& d = doc(member);
        if (kind == CallKind::Put) readOnly(member);
        switch (member.hash()) {
            case "Count"_member:
                return Variant(static_cast<std::int32_t>(count(d)));
            case "Item"_member: {
                ItemKey key = itemKey(args, member);
                if (!key.byName) {
                    if (key.index < 0 || static_cast<std::size_t>(key.index) >= count(d))
                        noItem(member, key, what(), count(d));
                    return item(d, static_cast<std::size_t>(key.index));
                }
                switch (table_) {
                    case Table::Layouts:
                        if (auto* l = d.findLayout(key.name))
                            return object(std::make_shared<LayoutObject>(slot_, l));
                        break;
                    case Table::Layers:
                        if (auto* l = d.findLayer(key.name))
                            return object(std::make_shared<LayerObject>(slot_, l));
                        break;
                    case Table::Blocks:
                        if (auto* b = d.findBlock(key.name)) return blockObject(slot_, b);
                        break;
                    case Table::AppIds:
                        for (const auto& name : d.appIds()) {
                            if (drawing::sameName(name, key.name))
                                return object(std::make_shared<AppIdObject>(slot_, name));
                        }
                        break;
                }
                noItem(member, key, what(), count(d));
            }
            case "Add"_member:
                return add(d, args, member);
            default:
                automation::throwNoSuchMember(member);
        }
    }

  private:
    std::string_view what() const {
        switch (table_) {
            case Table::Layouts:
                return "layout";
            case Table::Layers:
                return "layer";
            case Table::Blocks:
                return "block definition";
            case Table::AppIds:
                return "registered application";
        }
        return "item";
    }

    std::size_t count(const drawing::Document& d) const {
        switch (table_) {
            case Table::Layouts:
                return d.layouts().size();
            case Table::Layers:
                return d.layers().size();
            case Table::Blocks:
                return d.blocks().size();
            case Table::AppIds:
                return d.appIds().size();
        }
        return 0;
    }

    Variant item(const drawing::Document& d, std::size_t i) const {
        switch (table_) {
            case Table::Layouts:
                return object(std::make_shared<LayoutObject>(slot_, layoutsInTabOrder(d)[i]));
            case Table::Layers:
                return object(std::make_shared<LayerObject>(slot_, d.layers()[i].get()));
            case Table::Blocks:
                return blockObject(slot_, d.blocks()[i].get());
            case Table::AppIds:
                return object(std::make_shared<AppIdObject>(slot_, d.appIds()[i]));
        }
        return {};
    }

    Variant add(drawing::Document& d, std::span<Variant> args, Member member) {
        switch (table_) {
            case Table::AppIds: {
                need(args, 1, member);
                std::string name = args[0].toText();
                if (auto why = drawing::checkSymbolName(name, "The application name"); !why.empty())
                    automation::throwBadArguments(member, why);
                d.registerAppId(name);
                return object(std::make_shared<AppIdObject>(slot_, name));
            }
            case Table::Layers: {
                need(args, 1, member);
                std::string name = args[0].toText();
                if (auto why = drawing::checkSymbolName(name, "The layer name"); !why.empty())
                    automation::throwBadArguments(member, why);
                drawing::Layer* l = d.findLayer(name);
                if (!l) l = &d.createLayer(name);
                return object(std::make_shared<LayerObject>(slot_, l));
            }
            case Table::Layouts: {
                need(args, 1, member);
                std::string name = args[0].toText();
                if (auto why = drawing::checkSymbolName(name, "The layout name"); !why.empty())
                    automation::throwBadArguments(member, why);
                drawing::Layout* l = d.findLayout(name);
                if (!l) l = &d.createLayout(name);
                return object(std::make_shared<LayoutObject>(slot_, l));
            }
            case Table::Blocks: {
                need(args, 2, member);
                drawing::Point3 base = toPoint(args[0], member, "the insertion point");
                std::string name = args[1].toText();
                if (auto why = drawing::checkSymbolName(name, "The block name"); !why.empty())
                    automation::throwBadArguments(member, why);
                if (name.front() == '*')
                    automation::throwBadArguments(member,
                                                  "the block name '" + name + "' is reserved");
                // An existing definition of that name is handed back as it is.
                drawing::BlockDefinition* b = d.findBlock(name);
                if (!b) b = &d.createBlock(name, base);
                return blockObject(slot_, b);
            }
        }
        return {};
    }

    Table table_;
};

// ---------------------------------------------------------------------------------------
// Documents and the application

class UtilityObject final : public SlotObject {
  public:
    UtilityObject(std::shared_ptr<DocumentSlot> slot, std::shared_ptr<DrawingSession> session)
        : SlotObject(std::move(slot)), session_(std::move(session)) {}

    Variant invoke(CallKind, Member member, std::span<Variant> args) override {
        doc(member);
        switch (member.hash()) {
            case "GetPoint"_member: {
                // GetPoint([base point], [prompt]): the prompt is the second argument, and a
                // base point, when one is given, must be a point, as the CAD program takes them.
                if (!args.empty() && !args[0].isEmpty()) toPoint(args[0], member, "the base point");
                std::string prompt;
                if (args.size() >= 2 && !args[1].isEmpty()) prompt = args[1].toText();
                auto picker = session_->settings->picker;
                if (!picker)
                    fail(member, "No point input is available (the host has no point picker)");
                auto p = picker->pickPoint(prompt);
                if (!slot_->open)
                    throw Error(slot_->closedNumber, std::string(member.name()), slot_->closedText);
                if (!p) fail(member, "Point input cancelled by the user");
                return Variant::point((*p)[0], (*p)[1], (*p)[2]);
            }
            default:
                automation::throwNoSuchMember(member);
        }
    }

  private:
    std::shared_ptr<DrawingSession> session_;
};

std::string absoluteText(const std::filesystem::path& p) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(p, ec);
    return (ec ? p : abs).string();
}

void saveTo(DrawingSession& session, drawing::Document& d, const std::filesystem::path& path,
            Member member) {
    auto store = session.settings->store;
    if (!store)
        fail(member,
             "The built-in host has no drawing file support; cannot save '" + path.string() + "'");
    try {
        store->save(d, path);
    } catch (const std::exception& e) {
        fail(member, std::string("The drawing could not be saved: ") + e.what());
    }
    d.modified = false;
}

class DocumentObject final : public SlotObject {
  public:
    DocumentObject(std::shared_ptr<DocumentSlot> slot, std::shared_ptr<DrawingSession> session)
        : SlotObject(std::move(slot)), session_(std::move(session)) {}

    const void* identity() const override { return slot_.get(); }

    Variant invoke(CallKind kind, Member member, std::span<Variant> args) override {
        drawing::Document& d = doc(member);
        const bool put = kind == CallKind::Put;
        switch (member.hash()) {
            case "Name"_member:
                if (put) readOnly(member);
                return Variant(slot_->name());
            case "FullName"_member:
                if (put) readOnly(member);
                return Variant(d.path.empty() ? std::string() : absoluteText(d.path));
            case "Path"_member:
                if (put) readOnly(member);
                return Variant(
                    d.path.empty()
                        ? std::string()
                        : std::filesystem::path(absoluteText(d.path)).parent_path().string());
            case "Activate"_member:
                session_->activeDocument = slot_;
                return {};
            case "Active"_member:
                if (put) readOnly(member);
                return Variant(session_->activeDocument == slot_);
            case "Saved"_member:
                if (put) readOnly(member);
                return Variant(!d.modified);
            case "ActiveLayout"_member:
                if (put) {
                    d.activeLayout = resolve(d.layouts(), value(args, member), member, "layout");
                    d.modified = true;
                    return {};
                }
                return object(std::make_shared<LayoutObject>(slot_, &d.currentLayout()));
            case "ActiveLayer"_member:
                if (put) {
                    d.activeLayer = resolve(d.layers(), value(args, member), member, "layer");
                    d.modified = true;
                    return {};
                }
                return object(std::make_shared<LayerObject>(slot_, &d.currentLayer()));
            case "Layouts"_member:
                if (put) readOnly(member);
                return object(std::make_shared<TableObject>(slot_, TableObject::Table::Layouts));
            case "Layers"_member:
                if (put) readOnly(member);
                return object(std::make_shared<TableObject>(slot_, TableObject::Table::Layers));
            case "Blocks"_member:
                if (put) readOnly(member);
                return object(std::make_shared<TableObject>(slot_, TableObject::Table::Blocks));
            case "RegisteredApplications"_member:
                if (put) readOnly(member);
                return object(std::make_shared<TableObject>(slot_, TableObject::Table::AppIds));
            case "ModelSpace"_member:
                if (put) readOnly(member);
                if (!d.modelSpace()) fail(member, "The drawing has no model space");
                return blockObject(slot_, d.modelSpace());
            case "PaperSpace"_member: {
                if (put) readOnly(member);
                drawing::Layout& current = d.currentLayout();
                if (!current.isModel()) return blockObject(slot_, current.block);
                for (auto* l : layoutsInTabOrder(d)) {
                    if (!l->isModel()) return blockObject(slot_, l->block);
                }
                fail(member, "The drawing has no paper space");
            }
            case "Utility"_member:
                if (put) readOnly(member);
                return object(std::make_shared<UtilityObject>(slot_, session_));
            case "GetVariable"_member:
                need(args, 1, member);
                return variable(d, args[0].toText(), member);
            case "SetVariable"_member:
                need(args, 2, member);
                setVariable(d, args[0].toText(), args[1], member);
                return {};
            case "ObjectIDtoObject"_member: {
                need(args, 1, member);
                std::int64_t id = args[0].toInt64();
                auto it = slot_->byId.find(id);
                if (it == slot_->byId.end())
                    fail(member, "No object with the ID " + std::to_string(id) +
                                     " in the drawing '" + slot_->name() + "'");
                if (it->second->erased) fail(member, "The object was erased");
                return entityObject(slot_, it->second);
            }
            case "Save"_member:
                if (d.path.empty())
                    fail(member, "The drawing '" + slot_->name() +
                                     "' has no file yet; save it with SaveAs");
                saveTo(*session_, d, d.path, member);
                return {};
            case "SaveAs"_member: {
                need(args, 1, member);
                std::filesystem::path path = args[0].toText();
                if (path.empty()) automation::throwBadArguments(member, "the file name is empty");
                saveTo(*session_, d, path, member);
                d.path = absoluteText(path);
                return {};
            }
            case "Close"_member: {
                // Close([SaveChanges], [FileName])
                bool save = !args.empty() && !args[0].isEmpty() && args[0].toBool();
                if (save) {
                    std::filesystem::path path = d.path;
                    if (args.size() >= 2 && !args[1].isEmpty()) path = args[1].toText();
                    if (path.empty())
                        fail(member, "The drawing '" + slot_->name() +
                                         "' has no file yet; give a file name to save it");
                    saveTo(*session_, d, path, member);
                }
                session_->removeDocument(slot_);
                slot_->close(errors::HostError, "The drawing was closed");
                return {};
            }
            case "Application"_member:
                if (put) readOnly(member);
                return applicationObject();
            case "ObjectName"_member:
                if (put) readOnly(member);
                return Variant("AcDbDatabase");
            default:
                automation::throwNoSuchMember(member);
        }
    }

  private:
    Variant applicationObject();

    Variant variable(const drawing::Document& d, const std::string& name, Member member) {
        switch (Member::hashOf(name)) {
            case "WORLDUCS"_member:
                return Variant(
                    std::int16_t{d.currentUcs().isWorld() ? std::int16_t{1} : std::int16_t{0}});
            case "TEXTSIZE"_member:
                return Variant(d.textSize);
            case "ACADVER"_member:
                return Variant(DrawingHost::VersionText);
            case "CLAYER"_member:
                return Variant(d.currentLayer().name);
            case "CTAB"_member:
                return Variant(d.currentLayout().name);
            case "DWGNAME"_member:
                return Variant(slot_->name());
            case "DWGPREFIX"_member:
                return Variant(
                    d.path.empty()
                        ? std::string()
                        : std::filesystem::path(absoluteText(d.path)).parent_path().string() +
                              std::string(1, std::filesystem::path::preferred_separator));
            default:
                fail(member, "Unknown system variable '" + name + "'");
        }
    }

    void setVariable(drawing::Document& d, const std::string& name, const Variant& v,
                     Member member) {
        switch (Member::hashOf(name)) {
            case "TEXTSIZE"_member:
                d.textSize = positive(v, member, "TEXTSIZE");
                d.modified = true;
                return;
            case "CLAYER"_member: {
                drawing::Layer* l = d.findLayer(v.toText());
                if (!l) fail(member, "No layer named '" + v.toText() + "' in this drawing");
                d.activeLayer = l;
                d.modified = true;
                return;
            }
            case "WORLDUCS"_member:
            case "ACADVER"_member:
            case "DWGNAME"_member:
            case "DWGPREFIX"_member:
                fail(member, "The system variable '" + name + "' is read-only");
            default:
                fail(member, "Unknown system variable '" + name + "'");
        }
    }

    std::shared_ptr<DrawingSession> session_;
};

class SessionObject : public automation::Object {
  public:
    explicit SessionObject(std::shared_ptr<DrawingSession> session)
        : session_(std::move(session)) {}

  protected:
    void alive(Member member) const {
        if (!session_->alive)
            throw Error(ServerUnavailable, std::string(member.name()),
                        "The application was closed (the remote server is unavailable)");
    }
    Variant documentObject(const std::shared_ptr<DocumentSlot>& slot) const {
        return object(std::make_shared<DocumentObject>(slot, session_));
    }
    std::shared_ptr<DrawingSession> session_;
};

class DocumentsObject final : public SessionObject {
  public:
    using SessionObject::SessionObject;
    const void* identity() const override { return &session_->documents; }

    void forEach(const automation::Visitor& visit) override {
        alive("_NewEnum");
        auto docs = session_->documents;  // a visitor may close drawings
        for (const auto& slot : docs) {
            if (!slot->open) continue;
            if (!visit(documentObject(slot))) return;
        }
    }

    Variant invoke(CallKind kind, Member member, std::span<Variant> args) override {
        alive(member);
        if (kind == CallKind::Put) readOnly(member);
        auto& docs = session_->documents;
        switch (member.hash()) {
            case "Count"_member:
                return Variant(static_cast<std::int32_t>(docs.size()));
            case "Item"_member: {
                ItemKey key = itemKey(args, member);
                if (key.byName) {
                    for (const auto& slot : docs) {
                        if (drawing::sameName(slot->name(), key.name)) return documentObject(slot);
                    }
                } else if (key.index >= 0 && static_cast<std::size_t>(key.index) < docs.size()) {
                    return documentObject(docs[static_cast<std::size_t>(key.index)]);
                }
                noItem(member, key, "open drawing", docs.size());
            }
            case "Add"_member:
                if (!args.empty() && !args[0].isEmpty() && !args[0].toText().empty())
                    fail(member, "The built-in host makes new drawings without a template ('" +
                                     args[0].toText() + "' was given)");
                return documentObject(session_->addDocument(drawing::newDrawing()));
            case "Open"_member: {
                need(args, 1, member);
                std::filesystem::path path = args[0].toText();
                auto store = session_->settings->store;
                if (!store)
                    fail(member, "The built-in host has no drawing file support; cannot open '" +
                                     path.string() + "'");
                std::vector<std::string> repairs;
                std::unique_ptr<drawing::Document> doc;
                try {
                    doc = store->load(path, repairs);
                } catch (const std::exception& e) {
                    fail(member, std::string("The drawing could not be opened: ") + e.what());
                }
                if (!doc) fail(member, "The drawing '" + path.string() + "' could not be opened");
                doc->path = absoluteText(path);
                session_->settings->lastRepairs = std::move(repairs);
                return documentObject(session_->addDocument(std::move(doc)));
            }
            case "Application"_member:
                return object(std::make_shared<DocumentsObject>(session_));
            default:
                automation::throwNoSuchMember(member);
        }
    }
};

class ApplicationObject final : public SessionObject {
  public:
    using SessionObject::SessionObject;
    const void* identity() const override { return session_.get(); }

    Variant invoke(CallKind kind, Member member, std::span<Variant> args) override {
        alive(member);
        const bool put = kind == CallKind::Put;
        switch (member.hash()) {
            case "Documents"_member:
                if (put) readOnly(member);
                return object(std::make_shared<DocumentsObject>(session_));
            case "ActiveDocument"_member:
                if (put) {
                    ObjectRef o = value(args, member).toObject();
                    for (const auto& slot : session_->documents) {
                        if (slot.get() == o->identity()) {
                            session_->activeDocument = slot;
                            return {};
                        }
                    }
                    fail(member, "The object given is no open drawing of this application");
                }
                if (!session_->activeDocument) fail(member, "No drawing is open");
                return documentObject(session_->activeDocument);
            case "Visible"_member:
                if (put) {
                    session_->visible = value(args, member).toBool();
                    return {};
                }
                return Variant(session_->visible);
            case "WindowState"_member:
                if (put) {
                    std::int32_t s = value(args, member).toInt32();
                    if (s < 1 || s > 3)
                        automation::throwBadArguments(
                            member,
                            "the window state must be 1 (normal), 2 (minimised) or 3 (maximised)");
                    session_->windowState = s;
                    return {};
                }
                return Variant(static_cast<std::int32_t>(session_->windowState));
            case "Name"_member:
                if (put) readOnly(member);
                return Variant("AutoCAD");
            case "Version"_member:
                if (put) readOnly(member);
                return Variant(DrawingHost::VersionText);
            case "Application"_member:
                if (put) readOnly(member);
                return object(std::make_shared<ApplicationObject>(session_));
            default:
                automation::throwNoSuchMember(member);
        }
    }
};

Variant DocumentObject::applicationObject() {
    return object(std::make_shared<ApplicationObject>(session_));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The picker and the host

void ScriptedPicker::pushPoint(double x, double y, double z) {
    answers_.push_back(std::array<double, 3>{x, y, z});
}

void ScriptedPicker::pushCancel() {
    answers_.push_back(std::nullopt);
}

std::optional<std::array<double, 3>> ScriptedPicker::pickPoint(std::string_view prompt) {
    prompts_.emplace_back(prompt);
    if (answers_.empty()) return std::nullopt;
    auto answer = answers_.front();
    answers_.pop_front();
    return answer;
}

DrawingHost::DrawingHost() : settings_(std::make_shared<DrawingHostSettings>()) {}

DrawingHost::~DrawingHost() {
    if (session_) quit();
}

std::shared_ptr<DrawingHost> DrawingHost::registerWith(automation::InProcessRuntime& runtime) {
    auto host = std::make_shared<DrawingHost>();
    runtime.registerServer(std::string(ProgId), host);
    return host;
}

void DrawingHost::setInstalled(bool installed) {
    settings_->installed = installed;
}

void DrawingHost::setPointPicker(std::shared_ptr<PointPicker> picker) {
    settings_->picker = std::move(picker);
}

void DrawingHost::setDocumentStore(std::shared_ptr<drawing::DocumentStore> store) {
    settings_->store = std::move(store);
}

automation::ObjectRef DrawingHost::start(bool withNewDrawing) {
    if (!session_) {
        session_ = std::make_shared<DrawingSession>();
        session_->settings = settings_;
        session_->visible = true;
        if (withNewDrawing) session_->addDocument(drawing::newDrawing());
    }
    return std::make_shared<ApplicationObject>(session_);
}

void DrawingHost::quit() {
    if (!session_) return;
    session_->alive = false;
    for (auto& slot : session_->documents)
        slot->close(ServerUnavailable,
                    "The application was closed (the remote server is unavailable)");
    session_->documents.clear();
    session_->activeDocument.reset();
    session_.reset();
}

bool DrawingHost::running() const {
    return session_ != nullptr;
}

automation::ObjectRef DrawingHost::active() {
    if (!session_) return nullptr;
    return std::make_shared<ApplicationObject>(session_);
}

automation::ObjectRef DrawingHost::create() {
    if (!settings_->installed)
        throw Error(
            errors::CannotCreateObject, "CreateObject",
            "ActiveX component can't create object: " + std::string(ProgId) + " is not installed");
    if (session_) return active();
    start(true);
    session_->visible = false;
    return active();
}

std::size_t DrawingHost::documentCount() const {
    return session_ ? session_->documents.size() : 0;
}

drawing::Document& DrawingHost::document(std::size_t index) {
    if (!session_ || index >= session_->documents.size())
        throw std::out_of_range("DrawingHost::document: no open drawing at index " +
                                std::to_string(index));
    return *session_->documents[index]->doc;
}

drawing::Document& DrawingHost::openDocument(const std::filesystem::path& path) {
    if (!session_) start(false);
    if (!settings_->store)
        throw drawing::FileError("No document store is set; cannot open " + path.string());
    std::vector<std::string> repairs;
    auto doc = settings_->store->load(path, repairs);
    if (doc->path.empty()) doc->path = absoluteText(path);
    settings_->lastRepairs = std::move(repairs);
    return *session_->addDocument(std::move(doc))->doc;
}

const std::vector<std::string>& DrawingHost::lastRepairs() const {
    return settings_->lastRepairs;
}

bool DrawingHost::visible() const {
    return session_ && session_->visible;
}

int DrawingHost::windowState() const {
    return session_ ? session_->windowState : 0;
}

}  // namespace host
