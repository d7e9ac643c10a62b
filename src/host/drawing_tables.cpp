#include <algorithm>

#include "host/drawing_arguments.h"

namespace host::detail {

std::vector<drawing::Layout*> layoutsInTabOrder(const drawing::Document& d) {
    std::vector<drawing::Layout*> out;
    for (const auto& l : d.layouts())
        out.push_back(l.get());
    std::stable_sort(out.begin(), out.end(),
                     [](auto* a, auto* b) { return drawing::inTabOrder(*a, *b); });
    return out;
}

namespace {

class LayoutObject final : public SlotObject {
  public:
    LayoutObject(std::shared_ptr<DocumentSlot> slot, drawing::Layout* l)
        : SlotObject(std::move(slot)), l_(l) {}
    const void* identity() const override { return l_; }
    const automation::TypeDescription* description() const override { return &types::Layout; }

    Variant invoke(CallKind kind, Member member, std::span<Variant> args) override {
        doc(member);
        if (kind == CallKind::Put) readOnly(member);
        switch (member.hash()) {
            case "Name"_member:
                return Variant(l_->name);
            case "Block"_member:
                return automation::applyToDefault(member, blockObject(slot_, l_->block), args);
            case "TabOrder"_member:
                return Variant(static_cast<std::int32_t>(l_->tabOrder));
            case "ModelType"_member:
                return Variant(l_->isModel());
            case "ObjectName"_member:
                return Variant("AcDbLayout");
            case "Handle"_member:
                return handleValue(l_->handle);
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
    const automation::TypeDescription* description() const override { return &types::Layer; }

    Variant invoke(CallKind kind, Member member, std::span<Variant>) override {
        doc(member);
        if (kind == CallKind::Put) readOnly(member);
        switch (member.hash()) {
            case "Name"_member:
                return Variant(l_->name);
            case "ObjectName"_member:
                return Variant("AcDbLayerTableRecord");
            case "Handle"_member:
                return handleValue(l_->handle);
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
    const automation::TypeDescription* description() const override {
        return &types::RegisteredApplication;
    }

    Variant invoke(CallKind kind, Member member, std::span<Variant>) override {
        doc(member);
        if (kind == CallKind::Put) readOnly(member);
        if (member.hash() == "Name"_member) return Variant(name_);
        automation::throwNoSuchMember(member);
    }

  private:
    std::string name_;
};

// Layouts, Layers and Blocks of one drawing.
class TableObject final : public SlotObject {
  public:
    TableObject(std::shared_ptr<DocumentSlot> slot, Table table)
        : SlotObject(std::move(slot)), table_(table) {}
    const automation::TypeDescription* description() const override {
        return &types::table(table_);
    }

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
            case ""_member:
                return invoke(kind, "Item", args);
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
                if (!l) {
                    const bool indexed = slot_->handles.current(d);
                    l = &d.createLayer(name);
                    if (indexed) slot_->handles.added(d, *l);
                }
                return object(std::make_shared<LayerObject>(slot_, l));
            }
            case Table::Layouts: {
                need(args, 1, member);
                std::string name = args[0].toText();
                if (auto why = drawing::checkSymbolName(name, "The layout name"); !why.empty())
                    automation::throwBadArguments(member, why);
                drawing::Layout* l = d.findLayout(name);
                if (!l) {
                    const bool indexed = slot_->handles.current(d);
                    l = &d.createLayout(name);
                    if (indexed) {
                        slot_->handles.added(d, *l->block);
                        slot_->handles.added(d, *l);
                    }
                }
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
                if (!b) {
                    const bool indexed = slot_->handles.current(d);
                    b = &d.createBlock(name, base);
                    if (indexed) slot_->handles.added(d, *b);
                }
                return blockObject(slot_, b);
            }
        }
        return {};
    }

    Table table_;
};

}  // namespace

ObjectRef tableObject(std::shared_ptr<DocumentSlot> slot, Table table) {
    return std::make_shared<TableObject>(std::move(slot), table);
}

ObjectRef layoutObject(std::shared_ptr<DocumentSlot> slot, drawing::Layout* l) {
    return std::make_shared<LayoutObject>(std::move(slot), l);
}

ObjectRef layerObject(std::shared_ptr<DocumentSlot> slot, drawing::Layer* l) {
    return std::make_shared<LayerObject>(std::move(slot), l);
}

}  // namespace host::detail
