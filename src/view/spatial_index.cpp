/*
 * Finds the items or snap points whose boxes may meet a given box, through a uniform grid laid
 * over their extents. The two indexes differ only in the box they hand the grid for an index: an
 * item's bounds, or a point's box without size. Those boxes are read from the list passed to each
 * call, so a query needs the list the index was built or last appended from.
 */
#include "view/spatial_index.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace view {

namespace {
constexpr long kMaxSide = 4096;  // cells along each side of the grid
}  // namespace

void GridIndex::layout(std::size_t count) {
    nx_ = ny_ = 1;
    cell_ = 1.0;
    if (!extents_.empty()) {
        // About four boxes a cell, were they spread evenly.
        const double w = std::max(extents_.width(), 1e-9), h = std::max(extents_.height(), 1e-9);
        const double cells = std::max(1.0, static_cast<double>(count) / 4);
        // For 400 boxes over 100 x 100: 100 cells, each sqrt(10000 / 100) = 10 wide, so a grid of
        // 10 x 10.
        cell_ = std::sqrt(w * h / cells);
        // Flat extents would give tiny cells: 400 boxes over 1000 x 0 come to 0.0001, raised here
        // to 1000 / 4096, about 0.24, so that the side's limit still spans the whole width.
        cell_ = std::max({cell_, w / kMaxSide, h / kMaxSide});
        nx_ = std::clamp(static_cast<long>(std::ceil(w / cell_)), 1L, kMaxSide);
        ny_ = std::clamp(static_cast<long>(std::ceil(h / cell_)), 1L, kMaxSide);
    }
    cellStart_.assign(static_cast<std::size_t>(nx_ * ny_) + 1, 0);
}

void GridIndex::cellRange(const Box& b, long& x0, long& y0, long& x1, long& y1) const {
    auto cell = [this](double v, double origin, long n) {
        const double c = std::floor((v - origin) / cell_);
        if (!(c >= 0)) return 0L;  // NaN included
        // What lies outside the extents falls in the edge cells. The cap at 1e9 comes before the
        // cast, since converting a double too large for a long is undefined.
        return std::min(static_cast<long>(std::min(c, 1e9)), n - 1);
    };
    x0 = cell(b.minX, extents_.minX, nx_);
    x1 = cell(b.maxX, extents_.minX, nx_);
    y0 = cell(b.minY, extents_.minY, ny_);
    y1 = cell(b.maxY, extents_.minY, ny_);
}

void GridIndex::inOrder(std::vector<std::uint32_t>& found) const {
    // Many found: through a bit for each box, which gives them in order without a sort.
    if (found.size() * 64 < count_) {
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return;
    }
    // One word for 64 boxes: with 6400 boxes this way is taken from 100 found on, so clearing the
    // 100 words costs no more than reading them. Duplicates set the same bit twice.
    thread_local std::vector<std::uint64_t> bits;
    bits.assign((count_ + 63) / 64, 0);
    for (std::uint32_t i : found)
        bits[i / 64] |= std::uint64_t{1} << (i % 64);
    found.clear();
    for (std::size_t w = 0; w < bits.size(); ++w) {
        // `word & (word - 1)` drops the lowest set bit: 1100 in binary gives 2, then 3.
        for (std::uint64_t word = bits[w]; word != 0; word &= word - 1)
            found.push_back(static_cast<std::uint32_t>(
                w * 64 + static_cast<std::size_t>(std::countr_zero(word))));
    }
}

void ItemIndex::build(const DisplayList& list) {
    grid_.build(list.items.size(),
                [&](std::size_t i) -> const Box& { return list.items[i].bounds; });
}

void ItemIndex::append(const DisplayList& list) {
    // Where the grid cannot take the additions, the whole index is built again.
    if (!grid_.append(list.items.size(),
                      [&](std::size_t i) -> const Box& { return list.items[i].bounds; }))
        build(list);
}

void ItemIndex::query(const DisplayList& list, const Box& box,
                      std::vector<std::uint32_t>& out) const {
    grid_.query(
        box, [&](std::size_t i) -> const Box& { return list.items[i].bounds; }, out);
}

namespace {
Box pointBox(const SnapPoint& s) {
    Box b;
    b.add(s.point.x, s.point.y);
    return b;
}
}  // namespace

void SnapIndex::build(const DisplayList& list) {
    grid_.build(list.snaps.size(), [&](std::size_t i) { return pointBox(list.snaps[i]); });
}

void SnapIndex::append(const DisplayList& list) {
    if (!grid_.append(list.snaps.size(), [&](std::size_t i) { return pointBox(list.snaps[i]); }))
        build(list);
}

void SnapIndex::query(const DisplayList& list, const Box& box,
                      std::vector<std::uint32_t>& out) const {
    grid_.query(
        box, [&](std::size_t i) { return pointBox(list.snaps[i]); }, out);
}

}  // namespace view
