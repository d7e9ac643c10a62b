#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "view/display_list.h"
#include "view/geometry2d.h"

namespace view {

// A uniform grid over boxes, each known by its place in a list: a query gives the places of
// the boxes that meet a box, in ascending order (drawing order for a display list's items).
// Boxes that would cover many cells are kept aside and tested at every query.
class GridIndex {
  public:
    GridIndex() = default;

    // boxOf(i) gives the i-th box, for i < count.
    template <class BoxOf>
    void build(std::size_t count, const BoxOf& boxOf);

    // Boxes [size(), count) added after the others, kept aside and tested at every query;
    // false, nothing added, where so many are aside that the grid is to be built anew.
    template <class BoxOf>
    bool append(std::size_t count, const BoxOf& boxOf);

    template <class BoxOf>
    void query(const Box& box, const BoxOf& boxOf, std::vector<std::uint32_t>& out) const;

    std::size_t size() const { return count_; }
    const Box& extents() const { return all_; }

  private:
    void layout(std::size_t count);
    // Ascending, each once.
    void inOrder(std::vector<std::uint32_t>& found) const;
    // The cells a box covers: [x0, x1] by [y0, y1].
    void cellRange(const Box& b, long& x0, long& y0, long& x1, long& y1) const;

    std::size_t count_ = 0;
    Box extents_;  // of the grid's boxes: its cells'
    Box all_;      // of every box
    double cell_ = 1.0;
    long nx_ = 0, ny_ = 0;
    std::vector<std::uint32_t> cellStart_;  // nx * ny + 1
    std::vector<std::uint32_t> cellItems_;
    std::vector<std::uint32_t> large_;  // and those appended since
};

// The items of a display list found by their bounds.
class ItemIndex {
  public:
    ItemIndex() = default;
    explicit ItemIndex(const DisplayList& list) { build(list); }
    void build(const DisplayList& list);
    // The list's items after those the index holds (the list grown at its end only) added;
    // built anew where that is better.
    void append(const DisplayList& list);
    // The items whose bounds meet the box, in drawing order.
    void query(const DisplayList& list, const Box& box, std::vector<std::uint32_t>& out) const;

  private:
    GridIndex grid_;
};

// The snap points of a display list found by where they are.
class SnapIndex {
  public:
    SnapIndex() = default;
    explicit SnapIndex(const DisplayList& list) { build(list); }
    void build(const DisplayList& list);
    // As ItemIndex::append, for the list's snap points.
    void append(const DisplayList& list);
    void query(const DisplayList& list, const Box& box, std::vector<std::uint32_t>& out) const;

  private:
    GridIndex grid_;
};

// ---

template <class BoxOf>
void GridIndex::build(std::size_t count, const BoxOf& boxOf) {
    extents_ = {};
    for (std::size_t i = 0; i < count; ++i)
        extents_.add(boxOf(i));
    layout(count);
    // Two passes: count each cell's boxes, then place them.
    constexpr long kLarge = 64;  // cells a box may cover before it is kept aside
    std::vector<std::uint32_t> counts(cellStart_.size(), 0);
    large_.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const Box b = boxOf(i);
        if (b.empty()) continue;
        long x0, y0, x1, y1;
        cellRange(b, x0, y0, x1, y1);
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > kLarge) {
            large_.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        for (long y = y0; y <= y1; ++y)
            for (long x = x0; x <= x1; ++x)
                counts[static_cast<std::size_t>(y * nx_ + x)]++;
    }
    std::uint32_t total = 0;
    for (std::size_t c = 0; c + 1 < cellStart_.size(); ++c) {
        cellStart_[c] = total;
        total += counts[c];
        counts[c] = cellStart_[c];
    }
    cellStart_.back() = total;
    all_ = extents_;
    cellItems_.assign(total, 0);
    std::size_t nextLarge = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (nextLarge < large_.size() && large_[nextLarge] == i) {
            ++nextLarge;
            continue;
        }
        const Box b = boxOf(i);
        if (b.empty()) continue;
        long x0, y0, x1, y1;
        cellRange(b, x0, y0, x1, y1);
        for (long y = y0; y <= y1; ++y)
            for (long x = x0; x <= x1; ++x)
                cellItems_[counts[static_cast<std::size_t>(y * nx_ + x)]++] =
                    static_cast<std::uint32_t>(i);
    }
    count_ = count;
}

template <class BoxOf>
bool GridIndex::append(std::size_t count, const BoxOf& boxOf) {
    if (count < count_) return false;
    if (large_.size() + (count - count_) > std::max<std::size_t>(256, count_ / 64)) return false;
    for (std::size_t i = count_; i < count; ++i) {
        const Box b = boxOf(i);
        if (b.empty()) continue;
        all_.add(b);
        large_.push_back(static_cast<std::uint32_t>(i));
    }
    count_ = count;
    return true;
}

template <class BoxOf>
void GridIndex::query(const Box& box, const BoxOf& boxOf, std::vector<std::uint32_t>& out) const {
    out.clear();
    if (box.empty() || all_.empty() || !box.intersects(all_)) return;
    if (box.contains(all_)) {
        // All of it in view: every box, without a look at the cells.
        out.reserve(count_);
        for (std::size_t i = 0; i < count_; ++i)
            if (!boxOf(i).empty()) out.push_back(static_cast<std::uint32_t>(i));
        return;
    }
    long x0, y0, x1, y1;
    cellRange(box, x0, y0, x1, y1);
    for (long y = y0; y <= y1; ++y) {
        for (long x = x0; x <= x1; ++x) {
            const std::size_t c = static_cast<std::size_t>(y * nx_ + x);
            for (std::uint32_t k = cellStart_[c]; k < cellStart_[c + 1]; ++k) {
                const std::uint32_t i = cellItems_[k];
                if (boxOf(i).intersects(box)) out.push_back(i);
            }
        }
    }
    for (std::uint32_t i : large_)
        if (boxOf(i).intersects(box)) out.push_back(i);
    inOrder(out);
}

}  // namespace view
