#include <cmath>
#include <unordered_set>

#include "host/drawing_arguments.h"

namespace host::detail {

namespace {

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

constexpr std::size_t PrefetchDistance = 8;

// A hint that `p` is about to be read.
inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

class BlockObject final : public SlotObject {
  public:
    BlockObject(std::shared_ptr<DocumentSlot> slot, drawing::BlockDefinition* b)
        : SlotObject(std::move(slot)), b_(b) {}

    const void* identity() const override { return b_; }
    const automation::TypeDescription* description() const override { return &types::Block; }

    void forEach(const automation::Visitor& visit) override {
        doc("_NewEnum");
        if (b_->erased) fail("_NewEnum", "The object was erased");
        // By index: the visitor may add entities to this very block.
        ObjectRef spare;
        for (std::size_t i = 0; i < b_->entities.size(); ++i) {
            // The entities lie apart in memory: the one a few places on is fetched while this
            // one is visited, so that a long walk does not wait on memory at every step.
            if (i + PrefetchDistance < b_->entities.size())
                prefetch(b_->entities[i + PrefetchDistance].get());
            drawing::Entity* e = b_->entities[i].get();
            if (e->erased) continue;
            Variant item(entityObject(slot_, e, spare));
            const bool more = visit(item);
            if (ObjectRef* handedOut = item.getIf<ObjectRef>()) spare = std::move(*handedOut);
            if (!more) return;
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
            case "Handle"_member:
                if (put) readOnly(member);
                return handleValue(b_->handle);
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
            case ""_member:
                return invoke(kind, "Item", args);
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
        return entityObject(slot_, &appended(d, std::move(e)));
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
        return entityObject(slot_, &appended(d, std::move(ref)));
    }

    // Appends the entity to the block, and tells the drawing's handles of it.
    drawing::Entity& appended(drawing::Document& d, std::unique_ptr<drawing::Entity> e) {
        const bool indexed = slot_->handles.current(d);
        drawing::Entity& added = d.append(*b_, std::move(e));
        if (indexed) slot_->handles.added(d, *b_, added);
        return added;
    }

    drawing::BlockDefinition* b_;
};

}  // namespace

ObjectRef blockObject(const std::shared_ptr<DocumentSlot>& slot, drawing::BlockDefinition* b) {
    return std::make_shared<BlockObject>(slot, b);
}

}  // namespace host::detail
