/*
 * Finds the list columns to keep by their captions, then copies each row's cells in the fixed
 * caption order, asking the look-up for a handle the list does not give.
 */
#include "excel/kept_values.h"

namespace excel {

namespace {

// Free to mean absence, since columns count from 1; the zeroed places array starts with it.
constexpr int NoColumn = 0;

const std::string& cellOf(const controls::ListItem& item, int column) {
    // Static, because the function returns a reference that must outlive the call.
    static const std::string none;
    if (column == NoColumn) return none;
    // Sub-items start at the second column: column 3 is subItem(2).
    return column == 1 ? item.text() : item.subItem(column - 1);
}

}  // namespace

std::optional<std::array<int, KeptCaptions.size()>> keptColumnsOf(const controls::ListView& list,
                                                                  bool lookupGiven) {
    std::array<int, KeptCaptions.size()> places{};
    const controls::ColumnHeaders& headers = list.columnHeaders();
    // Runs from right to left so that the leftmost of two equal captions wins.
    for (int j = headers.count(); j >= 1; --j) {
        for (std::size_t k = 0; k < KeptCaptions.size(); ++k)
            if (headers.item(j).text() == KeptCaptions[k]) places[k] = j;
    }
    if (places[KeptHandle] == NoColumn && !lookupGiven) return std::nullopt;
    return places;
}

std::vector<KeptRow> keptRows(controls::ListView& list, const HandleLookup& lookup) {
    std::vector<KeptRow> rows;
    const auto places = keptColumnsOf(list, static_cast<bool>(lookup));
    if (!places) return rows;
    controls::ListItems& items = list.listItems();
    const int count = items.count();
    rows.reserve(static_cast<std::size_t>(count));
    for (int k = 1; k <= count; ++k) {
        const controls::ListItem& item = items.item(k);
        KeptRow row;
        for (std::size_t c = 0; c < KeptCaptions.size(); ++c)
            row.cells[c] = cellOf(item, (*places)[c]);
        if (row.cells[KeptHandle].empty() && lookup) row.cells[KeptHandle] = lookup(item);
        if (row.cells[KeptHandle].empty()) continue;
        row.id = item.text();
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace excel
