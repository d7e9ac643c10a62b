/*
 * Turns a display list and a view into what is painted and what the cursor snaps to. A frame
 * starts with an index query for the view's box; the cursor keeps the result and a position in it,
 * and each step paints on from there. The cursor holds only a pointer to the list, which must stay
 * alive and keep its items until the frame is done or replaced.
 */
#include "view/frame.h"

#include <algorithm>
#include <cmath>

namespace view {

void frameItems(const DisplayList& list, const ItemIndex& index, const ViewTransform& view,
                std::vector<FrameItem>& out) {
    out.clear();
    // Kept from frame to frame, as large as the last one needed.
    thread_local std::vector<std::uint32_t> found;
    index.query(list, view.visible(), found);
    out.reserve(found.size());
    const double scale = view.scale();
    for (std::uint32_t i : found) {
        const Box& b = list.items[i].bounds;
        // Both sides must be below a pixel: a level line has height 0 but is no dot while its
        // width shows.
        out.push_back({i, b.width() * scale < 1 && b.height() * scale < 1});
    }
}

void FrameCursor::start(const DisplayList& list, const ItemIndex& index,
                        const ViewTransform& view) {
    list_ = &list;
    frameItems(list, index, view, items_);
    next_ = 0;
}

void FrameCursor::clear() {
    list_ = nullptr;
    items_.clear();
    next_ = 0;
}

bool FrameCursor::step(const std::function<void(const FrameItem&)>& paint, std::size_t work,
                       Clock::duration time) {
    const Clock::time_point until = Clock::now() + time;
    std::size_t spent = 0;
    while (next_ < items_.size()) {
        // `f` refers into items_ and is read again after `paint`, which must therefore not start
        // or clear this cursor.
        const FrameItem& f = items_[next_++];
        paint(f);
        spent += itemWork(*list_, f);
        // Tested after painting, so even a budget of 0 advances by one item; with `work` 30, two
        // texts (20, then 40) end the slice.
        if (next_ < items_.size() && (spent >= work || Clock::now() >= until)) break;
    }
    return done();
}

std::size_t itemWork(const DisplayList& list, const FrameItem& item) {
    if (item.dot) return 1;
    const Item& it = list.items[item.item];
    if (it.kind == ItemKind::Text) return 20;
    return std::max<std::size_t>(1, it.count);
}

std::optional<SnapPoint> nearestSnap(const DisplayList& list, const ItemIndex& items,
                                     const SnapIndex& snaps, const ViewTransform& view, Vec2 pixel,
                                     double radius) {
    // Written negated so that a NaN radius is refused as well.
    if (!(radius >= 0)) return std::nullopt;
    Box near;
    const Vec2 a = view.toWorld({pixel.x - radius, pixel.y + radius});
    const Vec2 b = view.toWorld({pixel.x + radius, pixel.y - radius});
    near.add(a.x, a.y);
    near.add(b.x, b.y);
    std::optional<SnapPoint> best;
    double bestDistance = radius;
    auto consider = [&](const SnapPoint& s) {
        const Vec2 p = view.toPixels(s.point.x, s.point.y);
        const double d = std::hypot(p.x - pixel.x, p.y - pixel.y);
        // Without the `!best` case a point exactly `radius` away would be lost.
        if (d < bestDistance || (d == bestDistance && (!best || s.entity < best->entity))) {
            best = s;
            bestDistance = d;
        }
    };
    std::vector<std::uint32_t> found;
    snaps.query(list, near, found);
    for (std::uint32_t i : found)
        consider(list.snaps[i]);
    // Lines' ends and middles are not in list.snaps, so they are reached through their items'
    // boxes.
    items.query(list, near, found);
    std::vector<SnapPoint> own;
    for (std::uint32_t i : found) {
        own.clear();
        itemSnaps(list, i, own);
        for (const SnapPoint& s : own)
            consider(s);
    }
    return best;
}

}  // namespace view
