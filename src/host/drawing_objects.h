#pragma once

// The objects the drawing host hands out: the session state they share, their common base, and
// how one of them makes another. Each object family has a file of its own (drawing_*.cpp).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "automation/error.h"
#include "automation/member.h"
#include "automation/object.h"
#include "automation/variant.h"
#include "drawing/document.h"
#include "host/drawing_host.h"
#include "host/file_names.h"

namespace host {

namespace detail {

using automation::Array;
using automation::CallKind;
using automation::Error;
using automation::Member;
using automation::ObjectRef;
using automation::Variant;
using automation::VarType;
using automation::operator""_member;
namespace errors = automation::errors;

// The failure of a call into an application that is gone, as the automation runtime reports
// a server that no longer answers.
inline constexpr std::int32_t ServerUnavailable = -2147023174;

}  // namespace detail

// ---------------------------------------------------------------------------------------
// Session state

// The next object ID of a host: IDs are unique across the drawings and sessions of one host.
// Hosts do not share it, so that hosts on other threads neither wait for one another nor
// change each other's IDs.
struct ObjectIds {
    std::atomic<std::int64_t> next{DrawingHost::DefaultFirstObjectId};
};

// Tells the host's change observer, when one is set, that the drawings changed.
struct ChangeSignal {
    std::function<void()> observer;
    void operator()() const {
        if (observer) observer();
    }
};

struct DrawingHostSettings {
    std::shared_ptr<ObjectIds> objectIds = std::make_shared<ObjectIds>();
    bool installed = true;
    std::shared_ptr<PointPicker> picker;
    std::shared_ptr<drawing::DocumentStore> store;
    std::vector<std::string> lastRepairs;
    // Told when a client ended the application with its Quit member.
    std::function<void()> onQuit;
    // Told of every change of the drawings, of which is open and active, and of the window.
    std::shared_ptr<ChangeSignal> changes = std::make_shared<ChangeSignal>();
};

// The object IDs handed out in one drawing, both ways: an entity's ID by its address, in a
// table of open addressing (one probe, mostly, and no allocation per entity), and the entity
// of an ID, in a list kept in the IDs' order (IDs are handed out in rising order).
class EntityIds {
  public:
    // The entity's ID, taken from `next` the first time it is asked for.
    std::int64_t idOf(const drawing::Entity* e, std::atomic<std::int64_t>& next);
    // nullptr for an ID not handed out in this drawing.
    drawing::Entity* find(std::int64_t id) const;
    void clear();

  private:
    struct Entry {
        const drawing::Entity* entity = nullptr;
        std::int64_t id = 0;
    };
    std::size_t slotOf(const drawing::Entity* e) const;
    void grow();

    std::vector<Entry> table_;  // a power of two in size, or empty
    std::size_t used_ = 0;
    int shift_ = 64;
    std::vector<std::pair<std::int64_t, drawing::Entity*>> byId_;  // by rising ID
};

// The objects of one drawing by their handles, for HandleToObject: made by one walk of the
// drawing at the first look-up, told of the objects the host's members add, and made again when
// the drawing's handle seed moved otherwise (a save, which may give a new drawing its blank's
// table handles, or objects added past the members). Erasing leaves it as it is: an object's
// flags are read at each look-up.
class HandleIndex {
  public:
    // What a handle names: a block definition, an entity, an attribute of a reference (with the
    // definition the reference lies in), a layout or a layer. `shared` where more than one
    // object has the handle (a file may repeat a table's handles).
    struct Target {
        enum class Kind : std::uint8_t { Block, Entity, Attribute, Layout, Layer };
        drawing::Handle handle = 0;
        void* object = nullptr;
        drawing::BlockDefinition* block = nullptr;
        Kind kind = Kind::Entity;
        bool shared = false;
    };

    // The object of the handle, or nullptr where the drawing has none; made first when the
    // drawing's handles changed since.
    const Target* find(const drawing::Document& d, drawing::Handle handle);
    // Whether it holds every handle of the drawing as it is now. A member that adds objects
    // asks before it adds them, and where so tells of them afterwards.
    bool current(const drawing::Document& d) const { return made_ && seed_ == d.handseed; }
    // The entity appended to `block`, with its attributes.
    void added(const drawing::Document& d, drawing::BlockDefinition& block, drawing::Entity& e);
    void added(const drawing::Document& d, drawing::BlockDefinition& block);
    void added(const drawing::Document& d, drawing::Layout& layout);
    void added(const drawing::Document& d, drawing::Layer& layer);
    void clear();

  private:
    void make(const drawing::Document& d);
    void put(const Target& target);

    std::vector<Target> targets_;  // by rising handle, each handle once
    drawing::Handle seed_ = 0;
    bool made_ = false;
};

// A named selection set of a drawing: the entities it holds, in the order they were selected.
struct SelectionSetState {
    std::string name;
    std::vector<drawing::Entity*> items;
    bool deleted = false;
};

struct DocumentSlot {
    std::shared_ptr<ObjectIds> objectIds;
    std::unique_ptr<drawing::Document> doc;
    std::string newName;  // "DrawingN.dxf" until the drawing has a file
    bool open = true;
    std::int32_t closedNumber = automation::errors::HostError;
    std::string closedText;
    EntityIds ids;
    HandleIndex handles;
    // The drawing's selection sets, in the order they were added.
    std::vector<std::shared_ptr<SelectionSetState>> selectionSets;

    std::string name() const {
        if (doc && !doc->path.empty()) return textOf(doc->path.filename());
        return newName;
    }
    std::int64_t idOf(const drawing::Entity* e) { return ids.idOf(e, objectIds->next); }
    void close(std::int32_t number, std::string text) {
        open = false;
        closedNumber = number;
        closedText = std::move(text);
        ids.clear();
        handles.clear();
        selectionSets.clear();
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
        slot->objectIds = settings->objectIds;
        slot->doc = std::move(doc);
        if (slot->doc->path.empty())
            slot->newName = "Drawing" + std::to_string(++drawingCounter) + ".dxf";
        slot->doc->onChange = [signal = settings->changes] { (*signal)(); };
        documents.push_back(slot);
        activeDocument = slot;
        changed();
        return slot;
    }
    void removeDocument(const std::shared_ptr<DocumentSlot>& slot) {
        std::erase(documents, slot);
        if (activeDocument == slot) activeDocument = documents.empty() ? nullptr : documents.back();
        changed();
    }
    void activate(const std::shared_ptr<DocumentSlot>& slot) {
        activeDocument = slot;
        changed();
    }
    void changed() const { (*settings->changes)(); }
    // The application ends: its drawings close unsaved and its objects fail from now on.
    void end() {
        alive = false;
        for (auto& slot : documents)
            slot->close(detail::ServerUnavailable,
                        "The application was closed (the remote server is unavailable)");
        documents.clear();
        activeDocument.reset();
        changed();
    }
};

namespace detail {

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

// The tables of a drawing, as the document hands them out.
enum class Table { Layouts, Layers, Blocks, AppIds };

// The types the objects describe to clients that ask (drawing_types.cpp).
namespace types {
extern const automation::TypeDescription Application, Documents, Document, Utility, Layout, Layer,
    RegisteredApplication, Block, SelectionSets, SelectionSet;
const automation::TypeDescription& table(Table t);
const automation::TypeDescription& entity(drawing::EntityKind kind);
}  // namespace types

// How one object makes another; each is defined in the file of its family.
ObjectRef applicationObject(std::shared_ptr<DrawingSession> session);
ObjectRef documentObject(std::shared_ptr<DocumentSlot> slot,
                         std::shared_ptr<DrawingSession> session);
ObjectRef blockObject(const std::shared_ptr<DocumentSlot>& slot, drawing::BlockDefinition* b);
ObjectRef entityObject(const std::shared_ptr<DocumentSlot>& slot, drawing::Entity* e);
// The same for the items of an enumeration: `spare`, the object handed out for the item
// before and given back by the caller once the visitor is done with it, is taken again when
// nobody else holds it (objects are told apart by their entity, so no caller can tell), which
// spares a new object for every entity of a large block. Handing the object over and back,
// rather than sharing it, leaves its count of holders alone.
ObjectRef entityObject(const std::shared_ptr<DocumentSlot>& slot, drawing::Entity* e,
                       ObjectRef& spare);
ObjectRef tableObject(std::shared_ptr<DocumentSlot> slot, Table table);
ObjectRef layoutObject(std::shared_ptr<DocumentSlot> slot, drawing::Layout* l);
ObjectRef layerObject(std::shared_ptr<DocumentSlot> slot, drawing::Layer* l);
ObjectRef selectionSetsObject(std::shared_ptr<DocumentSlot> slot);

// The layouts as their tabs stand.
std::vector<drawing::Layout*> layoutsInTabOrder(const drawing::Document& d);
// The class name the CAD program gives an entity ("AcDbLine"; "AcDbEntity" for others).
std::string_view className(const drawing::Entity& e);
// A path made absolute, as the drawing's FullName gives it.
std::string absoluteText(const std::filesystem::path& p);
// Writes the drawing to `path` through the session's store and marks it unchanged; fails as
// `member` with the store's reason. The drawing's own path is the caller's to change.
void saveTo(DrawingSession& session, drawing::Document& d, const std::filesystem::path& path,
            Member member);
// The open drawing kept in this file, however the path is spelled (relative, through "..", a
// symbolic or hard link), or nullptr.
std::shared_ptr<DocumentSlot> openDrawingOf(const DrawingSession& session,
                                            const std::filesystem::path& file);

}  // namespace detail

}  // namespace host
