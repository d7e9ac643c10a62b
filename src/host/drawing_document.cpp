#include <array>
#include <filesystem>
#include <optional>

#include "host/drawing_arguments.h"
#include "host/file_names.h"

namespace host::detail {

std::string absoluteText(const std::filesystem::path& p) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(p, ec);
    return textOf(ec ? p : abs);
}

void saveTo(DrawingSession& session, drawing::Document& d, const std::filesystem::path& path,
            Member member) {
    auto store = session.settings->store;
    if (!store)
        fail(member,
             "The built-in host has no drawing file support; cannot save '" + textOf(path) + "'");
    try {
        store->save(d, path);
    } catch (const std::exception& e) {
        fail(member, std::string("The drawing could not be saved: ") + e.what());
    }
    d.modified = false;
    session.changed();
}

namespace {

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    if (std::filesystem::exists(a, ec) && std::filesystem::exists(b, ec)) {
        const bool same = std::filesystem::equivalent(a, b, ec);
        if (!ec) return same;
    }
    // One of them is gone (a drawing whose file was removed since it was opened): by the path.
    auto canonical = [](const std::filesystem::path& p) {
        std::error_code error;
        auto c = std::filesystem::weakly_canonical(p, error);
        return (error ? pathOf(absoluteText(p)) : c).lexically_normal();
    };
    return canonical(a) == canonical(b);
}

}  // namespace

std::shared_ptr<DocumentSlot> openDrawingOf(const DrawingSession& session,
                                            const std::filesystem::path& file) {
    for (const auto& slot : session.documents)
        if (slot->open && slot->doc && !slot->doc->path.empty() && sameFile(slot->doc->path, file))
            return slot;
    return nullptr;
}

namespace {

class UtilityObject final : public SlotObject {
  public:
    UtilityObject(std::shared_ptr<DocumentSlot> slot, std::shared_ptr<DrawingSession> session)
        : SlotObject(std::move(slot)), session_(std::move(session)) {}

    const automation::TypeDescription* description() const override { return &types::Utility; }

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
                std::optional<std::array<double, 3>> p;
                try {
                    p = picker->pickPoint(prompt);
                } catch (const NoPointInput& e) {
                    fail(member, e.what());
                }
                if (!slot_->open)
                    throw Error(slot_->closedNumber, std::string(member.name()), slot_->closedText);
                if (!p) fail(member, "Point input cancelled by the user");
                return Variant::point((*p)[0], (*p)[1], (*p)[2]);
            }
            case "CreateTypedArray"_member:
                createTypedArray(args, member);
                return {};
            default:
                automation::throwNoSuchMember(member);
        }
    }

  private:
    // CreateTypedArray(VarArr, Type, Value1, [Value2, ...]): VarArr, an out argument, gets an
    // array of the values converted to Type, one of the automation type numbers vbBoolean,
    // vbInteger, vbLong, vbSingle and vbDouble, as the members that insist on typed arrays
    // (points, group codes) take them.
    static void createTypedArray(std::span<Variant> args, Member member) {
        // The automation type numbers taken, each with its element type and conversion.
        struct ArrayType {
            std::int32_t code;
            VarType type;
            const char* name;
            Variant (*convert)(const Variant&);
        };
        static constexpr ArrayType Types[] = {
            {2, VarType::Int16, "Integer", [](const Variant& v) { return Variant(v.toInt16()); }},
            {3, VarType::Int32, "Long", [](const Variant& v) { return Variant(v.toInt32()); }},
            {4, VarType::Single, "Single", [](const Variant& v) { return Variant(v.toSingle()); }},
            {5, VarType::Double, "Double", [](const Variant& v) { return Variant(v.toDouble()); }},
            {11, VarType::Bool, "Boolean", [](const Variant& v) { return Variant(v.toBool()); }},
        };
        need(args, 3, member);
        const std::int32_t code = args[1].toInt32();
        const ArrayType* type = nullptr;
        for (const ArrayType& t : Types)
            if (t.code == code) type = &t;
        if (!type) {
            automation::throwBadArguments(
                member, "the type " + std::to_string(code) +
                            " is none of vbBoolean (11), vbInteger (2), vbLong (3), "
                            "vbSingle (4) and vbDouble (5)");
        }
        std::vector<Variant> items;
        items.reserve(args.size() - 2);
        for (std::size_t i = 2; i < args.size(); ++i) {
            const Variant& v = args[i];
            try {
                if (v.isArray() || v.isObject())
                    throw Error(errors::TypeMismatch, std::string(member.name()), "Type mismatch");
                items.push_back(type->convert(v));
            } catch (const Error& e) {
                throw Error(e.number(), std::string(member.name()),
                            "Value" + std::to_string(i - 1) + " (" + describe(v) +
                                ") does not convert to " + type->name + ": " + e.text(),
                            e.hresult());
            }
        }
        args[0] = Variant::array(type->type, std::move(items));
    }

    static std::string describe(const Variant& v) {
        if (v.isArray()) return "an array";
        if (v.isObject()) return "an object";
        if (v.isEmpty()) return "Empty";
        if (v.getIf<std::string>()) return "\"" + v.toText() + "\"";
        return v.toText();
    }

    std::shared_ptr<DrawingSession> session_;
};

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

class DocumentObject final : public SlotObject {
  public:
    DocumentObject(std::shared_ptr<DocumentSlot> slot, std::shared_ptr<DrawingSession> session)
        : SlotObject(std::move(slot)), session_(std::move(session)) {}

    const void* identity() const override { return slot_.get(); }
    const automation::TypeDescription* description() const override { return &types::Document; }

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
                return Variant(d.path.empty() ? std::string()
                                              : textOf(pathOf(absoluteText(d.path)).parent_path()));
            case "Activate"_member:
                session_->activate(slot_);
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
                    d.changed();
                    return {};
                }
                return layoutObject(slot_, &d.currentLayout());
            case "ActiveLayer"_member:
                if (put) {
                    d.activeLayer = resolve(d.layers(), value(args, member), member, "layer");
                    d.changed();
                    return {};
                }
                return layerObject(slot_, &d.currentLayer());
            case "Layouts"_member:
                if (put) readOnly(member);
                return automation::applyToDefault(member, tableObject(slot_, Table::Layouts), args);
            case "Layers"_member:
                if (put) readOnly(member);
                return automation::applyToDefault(member, tableObject(slot_, Table::Layers), args);
            case "Blocks"_member:
                if (put) readOnly(member);
                return automation::applyToDefault(member, tableObject(slot_, Table::Blocks), args);
            case "RegisteredApplications"_member:
                if (put) readOnly(member);
                return automation::applyToDefault(member, tableObject(slot_, Table::AppIds), args);
            case "ModelSpace"_member:
                if (put) readOnly(member);
                if (!d.modelSpace()) fail(member, "The drawing has no model space");
                return automation::applyToDefault(member, blockObject(slot_, d.modelSpace()), args);
            case "PaperSpace"_member: {
                if (put) readOnly(member);
                drawing::Layout& current = d.currentLayout();
                if (!current.isModel())
                    return automation::applyToDefault(member, blockObject(slot_, current.block),
                                                      args);
                for (auto* l : layoutsInTabOrder(d)) {
                    if (!l->isModel())
                        return automation::applyToDefault(member, blockObject(slot_, l->block),
                                                          args);
                }
                fail(member, "The drawing has no paper space");
            }
            case "Utility"_member:
                if (put) readOnly(member);
                return object(std::make_shared<UtilityObject>(slot_, session_));
            case "SelectionSets"_member:
                if (put) readOnly(member);
                return automation::applyToDefault(member, selectionSetsObject(slot_), args);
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
                drawing::Entity* e = slot_->ids.find(id);
                if (!e)
                    fail(member, "No object with the ID " + std::to_string(id) +
                                     " in the drawing '" + slot_->name() + "'");
                if (e->erased) fail(member, "The object was erased");
                return entityObject(slot_, e);
            }
            case "HandleToObject"_member:
                need(args, 1, member);
                return byHandle(d, args[0].toText(), member);
            case "Save"_member:
                if (d.path.empty())
                    fail(member, "The drawing '" + slot_->name() +
                                     "' has no file yet; save it with SaveAs");
                saveTo(*session_, d, d.path, member);
                return {};
            case "SaveAs"_member: {
                need(args, 1, member);
                std::filesystem::path path = pathOf(args[0].toText());
                if (path.empty()) automation::throwBadArguments(member, "the file name is empty");
                saveTo(*session_, d, path, member);
                d.path = pathOf(absoluteText(path));
                return {};
            }
            case "Close"_member: {
                // Close([SaveChanges], [FileName])
                bool save = !args.empty() && !args[0].isEmpty() && args[0].toBool();
                if (save) {
                    std::filesystem::path path = d.path;
                    if (args.size() >= 2 && !args[1].isEmpty()) path = pathOf(args[1].toText());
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
    Variant applicationObject() { return detail::applicationObject(session_); }

    // The object of a handle that more than one object of the drawing has, as HandleToObject
    // finds it: the first in the drawing's order.
    Variant walk(const drawing::Document& d, drawing::Handle handle, const std::string& text,
                 Member member) {
        auto erased = [&] { fail(member, "Unknown handle '" + text + "': the object was erased"); };
        for (const auto& b : d.blocks()) {
            if (b->handle == handle) return blockObject(slot_, b.get());
            for (const auto& e : b->entities) {
                if (e->handle == handle) {
                    if (e->erased) erased();
                    return entityObject(slot_, e.get());
                }
                if (e->kind != drawing::EntityKind::BlockReference) continue;
                for (const auto& a : static_cast<drawing::BlockReference&>(*e).attributes) {
                    if (a->handle != handle) continue;
                    if (a->erased || e->erased) erased();
                    return entityObject(slot_, a.get());
                }
            }
        }
        for (const auto& b : d.erasedBlocks()) {
            if (b->handle == handle) erased();
            for (const auto& e : b->entities)
                if (e->handle == handle) erased();
        }
        for (const auto& l : d.layouts())
            if (l->handle == handle) return layoutObject(slot_, l.get());
        for (const auto& l : d.layers())
            if (l->handle == handle) return layerObject(slot_, l.get());
        fail(member, "Unknown handle '" + text + "' in the drawing '" + slot_->name() + "'");
    }

    // The object whose handle, as its Handle property gives it, is `text`: an entity (an
    // attribute of a reference included), a block definition, a layout or a layer. Handles
    // are kept in the file, so they find the same object at every opening of the drawing.
    Variant byHandle(const drawing::Document& d, const std::string& text, Member member) {
        drawing::Handle handle = 0;
        bool valid = !text.empty() && text.size() <= 16;
        for (char c : text) {
            int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                               : -1;
            if (digit < 0) {
                valid = false;
                break;
            }
            handle = handle << 4 | drawing::Handle(digit);
        }
        if (!valid)
            automation::throwBadArguments(
                member, "invalid input: '" + text +
                            "' is no handle (a handle is a hexadecimal number of up to 16 digits)");
        auto erased = [&] { fail(member, "Unknown handle '" + text + "': the object was erased"); };
        using Kind = HandleIndex::Target::Kind;
        const HandleIndex::Target* target = handle != 0 ? slot_->handles.find(d, handle) : nullptr;
        if (target && target->shared) return walk(d, handle, text, member);
        if (target) {
            switch (target->kind) {
                case Kind::Block: {
                    auto* b = static_cast<drawing::BlockDefinition*>(target->object);
                    if (b->erased) erased();
                    return blockObject(slot_, b);
                }
                case Kind::Entity: {
                    // A definition's entities are erased with it.
                    auto* e = static_cast<drawing::Entity*>(target->object);
                    if (e->erased || target->block->erased) erased();
                    return entityObject(slot_, e);
                }
                case Kind::Attribute: {
                    // The attributes of an erased definition's references are no longer known
                    // at all; an erased reference's are flagged erased with it.
                    auto* a = static_cast<drawing::Entity*>(target->object);
                    if (target->block->erased) break;
                    if (a->erased) erased();
                    return entityObject(slot_, a);
                }
                case Kind::Layout:
                    return layoutObject(slot_, static_cast<drawing::Layout*>(target->object));
                case Kind::Layer:
                    return layerObject(slot_, static_cast<drawing::Layer*>(target->object));
            }
        }
        fail(member, "Unknown handle '" + text + "' in the drawing '" + slot_->name() + "'");
    }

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
                        : textOf(pathOf(absoluteText(d.path)).parent_path()) +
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
                d.changed();
                return;
            case "CLAYER"_member: {
                drawing::Layer* l = d.findLayer(v.toText());
                if (!l) fail(member, "No layer named '" + v.toText() + "' in this drawing");
                d.activeLayer = l;
                d.changed();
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

}  // namespace

ObjectRef documentObject(std::shared_ptr<DocumentSlot> slot,
                         std::shared_ptr<DrawingSession> session) {
    return std::make_shared<DocumentObject>(std::move(slot), std::move(session));
}

}  // namespace host::detail
