#pragma once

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
