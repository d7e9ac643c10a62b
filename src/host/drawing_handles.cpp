/*
 * Finds a drawing's objects by handle with a binary search over one sorted vector. The first
 * look-up walks the drawing to fill it, later additions are put in one by one, and the handseed
 * remembered after each tells whether the vector still matches the drawing. A repeated handle has
 * one entry, marked as shared.
 */
#include <algorithm>

#include "host/drawing_objects.h"

namespace host {

namespace {

using Target = HandleIndex::Target;
using Kind = Target::Kind;

// Compares handles alone, so the stable sort leaves repeats in walk order.
bool byHandle(const Target& a, const Target& b) {
    return a.handle < b.handle;
}

}  // namespace

void HandleIndex::make(const drawing::Document& d) {
    targets_.clear();
    // In the order HandleToObject has always searched the drawing, so that where a handle
    // repeats, the first object of it is the one kept (the look-up then walks the drawing).
    const auto take = [this](drawing::Handle handle, void* object, Kind kind,
                             drawing::BlockDefinition* block = nullptr) {
        if (handle != 0) targets_.push_back({handle, object, block, kind});
    };
    // Live blocks go before erased ones, and both before layouts and layers, so a repeated handle
    // names a live block's object where there is one.
    for (const auto* blocks : {&d.blocks(), &d.erasedBlocks()})
        for (const auto& b : *blocks) {
            take(b->handle, b.get(), Kind::Block);
            for (const auto& e : b->entities) {
                take(e->handle, e.get(), Kind::Entity, b.get());
                if (e->kind != drawing::EntityKind::BlockReference) continue;
                for (const auto& a : static_cast<drawing::BlockReference&>(*e).attributes)
                    take(a->handle, a.get(), Kind::Attribute, b.get());
            }
        }
    for (const auto& l : d.layouts())
        take(l->handle, l.get(), Kind::Layout);
    for (const auto& l : d.layers())
        take(l->handle, l.get(), Kind::Layer);
    // A file lists its objects mostly by rising handle: often sorted already.
    if (!std::is_sorted(targets_.begin(), targets_.end(), byHandle))
        std::stable_sort(targets_.begin(), targets_.end(), byHandle);
    // Squeezes each run of equal handles into its first entry, in place: 5, 5, 7 become 5 with
    // shared set and 7 without. kept never passes at, so no entry is overwritten before it is
    // read.
    auto kept = targets_.begin();
    for (auto at = targets_.begin(); at != targets_.end();) {
        auto next = at + 1;
        while (next != targets_.end() && next->handle == at->handle)
            ++next;
        *kept = *at;
        kept->shared = next - at > 1;
        ++kept;
        at = next;
    }
    targets_.erase(kept, targets_.end());
    targets_.shrink_to_fit();
    seed_ = d.handseed;
    made_ = true;
}

// The pointer leads into targets_, so it holds only until the next build, insertion or clear.
const Target* HandleIndex::find(const drawing::Document& d, drawing::Handle handle) {
    if (!current(d)) make(d);
    const Target key{handle};
    auto at = std::lower_bound(targets_.begin(), targets_.end(), key, byHandle);
    return at != targets_.end() && at->handle == handle ? &*at : nullptr;
}

void HandleIndex::put(const Target& target) {
    if (target.handle == 0) return;
    // New objects take the seed's handles, above every other: they go at the end.
    if (targets_.empty() || targets_.back().handle < target.handle) {
        targets_.push_back(target);
        return;
    }
    auto at = std::lower_bound(targets_.begin(), targets_.end(), target, byHandle);
    if (at != targets_.end() && at->handle == target.handle)
        at->shared = true;
    else
        targets_.insert(at, target);
}

void HandleIndex::added(const drawing::Document& d, drawing::BlockDefinition& block,
                        drawing::Entity& e) {
    put({e.handle, &e, &block, Kind::Entity});
    if (e.kind == drawing::EntityKind::BlockReference)
        for (const auto& a : static_cast<drawing::BlockReference&>(e).attributes)
            put({a->handle, a.get(), &block, Kind::Attribute});
    // If the addition moved the seed, current() would otherwise turn false and the next look-up
    // would walk the whole drawing again.
    seed_ = d.handseed;
}

void HandleIndex::added(const drawing::Document& d, drawing::BlockDefinition& block) {
    put({block.handle, &block, nullptr, Kind::Block});
    for (const auto& e : block.entities)
        added(d, block, *e);
    seed_ = d.handseed;
}

void HandleIndex::added(const drawing::Document& d, drawing::Layout& layout) {
    put({layout.handle, &layout, nullptr, Kind::Layout});
    seed_ = d.handseed;
}

void HandleIndex::added(const drawing::Document& d, drawing::Layer& layer) {
    put({layer.handle, &layer, nullptr, Kind::Layer});
    seed_ = d.handseed;
}

void HandleIndex::clear() {
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    decltype(targets_)().swap(targets_);
    seed_ = 0;
    made_ = false;
}

}  // namespace host
