#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "acad/object_model.h"
#include "automation/variant.h"

namespace views {

// A two-dimensional table of cells, both indices from 0: cell (i, j) is table[i][j]. The
// callers build it column-major, (column, row); FillListView turns it row-major.
using Table = std::vector<std::vector<automation::Variant>>;

// A table of `first` × `second` empty cells.
inline Table makeTable(std::size_t first, std::size_t second) {
    return Table(first, std::vector<automation::Variant>(second));
}

inline constexpr std::size_t ResultColumnCount = 11;
inline constexpr std::size_t ObjectInfoColumnCount = 2;

// The state of the results list and of the editor: the last search's table and widths, the
// editor's table and widths, and the reference being edited. Owned by the main window.
struct ModuleVIEWS {
    Table ResultsTable;
    std::array<std::int16_t, ResultColumnCount> ResultColumnWidths{};
    Table ObjectInfoTable;
    std::array<std::int16_t, ObjectInfoColumnCount> ObjectInfoWidths{};
    acad::BlockReference EditBlockRef;
};

}  // namespace views
