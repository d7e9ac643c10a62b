#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "view/display_list.h"
#include "view/spatial_index.h"
#include "view/view_transform.h"

namespace view {

// One item to paint: those smaller than a pixel each way are painted as a dot at their middle.
struct FrameItem {
    std::uint32_t item = 0;
    bool dot = false;
};

// The items of the list in the view, in drawing order.
void frameItems(const DisplayList& list, const ItemIndex& index, const ViewTransform& view,
                std::vector<FrameItem>& out);

// What a frame paints of a Lines item in the visible box, at `scale` pixels a drawing unit:
// each of its parts that meets the view (a half, else its quarters), as a dot at its middle
// (`dot(x, y)`) where it is smaller than a pixel each way, else as those of its lines that
// meet the view (`line(const drawing::Line&)`).
template <class LineFn, class DotFn>
void visibleLines(const DisplayList& list, const Item& item, const Box& visible, double scale,
                  const LineFn& line, const DotFn& dot) {
    const auto entities = list.entitiesOf(item);
    const auto parts = list.partsOf(item);
    const Box& whole = item.bounds;
    const bool inside = visible.contains(whole);
    const double sx = PartBox::step(whole.minX, whole.maxX),
                 sy = PartBox::step(whole.minY, whole.maxY);
    // A part's size in pixels, from its 255ths.
    const double kx = sx * scale, ky = sy * scale;
    const std::size_t quarters = (item.count + kLinesPerQuarter - 1) / kLinesPerQuarter;
    const std::size_t halves = (quarters + 1) / 2;
    if (parts.size() != quarters) return;
    auto boxOf = [&](const PartBox& q) {
        Box b;
        b.minX = PartBox::at(whole.minX, sx, q.minX);
        b.maxX = PartBox::at(whole.minX, sx, q.maxX);
        b.minY = PartBox::at(whole.minY, sy, q.minY);
        b.maxY = PartBox::at(whole.minY, sy, q.maxY);
        return b;
    };
    auto belowAPixel = [&](const PartBox& q) {
        return (q.maxX - q.minX) * kx < 1 && (q.maxY - q.minY) * ky < 1;
    };
    auto middle = [&](const PartBox& q) {
        dot(whole.minX + sx * (0.5 * (q.minX + q.maxX)),
            whole.minY + sy * (0.5 * (q.minY + q.maxY)));
    };
    for (std::size_t h = 0; h < halves; ++h) {
        const std::size_t q0 = 2 * h, q1 = std::min(2 * h + 2, quarters);
        PartBox half = parts[q0];
        if (q1 - q0 == 2) {
            const PartBox& b = parts[q0 + 1];
            half.minX = std::min(half.minX, b.minX);
            half.minY = std::min(half.minY, b.minY);
            half.maxX = std::max(half.maxX, b.maxX);
            half.maxY = std::max(half.maxY, b.maxY);
        }
        bool halfIn = inside;
        if (!inside) {
            const Box b = boxOf(half);
            if (!b.intersects(visible)) continue;
            halfIn = visible.contains(b);
        }
        if (belowAPixel(half)) {
            middle(half);
            continue;
        }
        for (std::size_t q = q0; q < q1; ++q) {
            bool all = halfIn;
            if (!halfIn) {
                const Box b = boxOf(parts[q]);
                if (!b.intersects(visible)) continue;
                all = visible.contains(b);
            }
            if (belowAPixel(parts[q])) {
                middle(parts[q]);
                continue;
            }
            const std::size_t last = std::min(entities.size(), (q + 1) * kLinesPerQuarter);
            for (std::size_t k = q * kLinesPerQuarter; k < last; ++k) {
                const drawing::Entity* e = entities[k].get();
                if (e->kind != drawing::EntityKind::Line || e->erased) continue;
                const auto& l = static_cast<const drawing::Line&>(*e);
                if (all || visible.meetsSegmentBox(l.start.x, l.start.y, l.end.x, l.end.y)) line(l);
            }
        }
    }
}

// A frame painted in slices, so that a large drawing's painting leaves room for input: the
// items in view (as frameItems gives them), handed to the painter in drawing order until a
// slice's budget is spent, the next slice going on from where the last one stopped.
class FrameCursor {
  public:
    using Clock = std::chrono::steady_clock;

    FrameCursor() = default;
    // A new frame: the list's items in the view, none painted yet.
    void start(const DisplayList& list, const ItemIndex& index, const ViewTransform& view);
    // No frame (nothing to paint).
    void clear();

    // Paints the next items with `paint` until their work (a line or a point each, a text
    // twenty) reaches `work` or `time` has passed, at least one item a slice. True once the
    // frame is done.
    bool step(const std::function<void(const FrameItem&)>& paint, std::size_t work,
              Clock::duration time);

    bool done() const { return next_ >= items_.size(); }
    std::size_t painted() const { return next_; }
    std::size_t size() const { return items_.size(); }

  private:
    const DisplayList* list_ = nullptr;
    std::vector<FrameItem> items_;
    std::size_t next_ = 0;
};

// The painter's work of an item: its lines or points (a text twenty, a dot one).
std::size_t itemWork(const DisplayList& list, const FrameItem& item);

// The snap point nearest to the pixel within `radius` pixels (of those as near, the one of the
// entity first in drawing order), with its Z; nothing when none is that near.
std::optional<SnapPoint> nearestSnap(const DisplayList& list, const ItemIndex& items,
                                     const SnapIndex& snaps, const ViewTransform& view, Vec2 pixel,
                                     double radius = 10);

}  // namespace view
