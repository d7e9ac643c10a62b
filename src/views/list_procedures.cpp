#include "views/list_procedures.h"

#include <utility>

#include "numbers/numeric_text.h"

namespace views {

using automation::Variant;
using automation::VarType;

void SetListViewStyle(controls::ListView& listView, bool option5, bool option12, bool option26,
                      bool option27, bool option28, bool option29, bool last) {
    listView.setDisplayOption(5, Variant(option5));
    listView.setDisplayOption(12, Variant(option12));
    listView.setDisplayOption(26, Variant(option26));
    listView.setDisplayOption(27, Variant(option27));
    listView.setDisplayOption(28, Variant(option28));
    listView.setDisplayOption(29, Variant(option29));
    listView.setDisplayOption(18, Variant(std::int32_t{3}));  // report view
    listView.setDisplayOption(1, Variant(std::int32_t{0}));
    if (last) listView.setDisplayOption(8, Variant(std::int32_t{1}));
}

std::string cellText(const Variant& cell) {
    if (cell.type() == VarType::Double) return numbers::numberText(cell.toDouble());
    return cell.toText();
}

namespace {

// A cell of a row-major table, empty where the table is smaller than the caller said.
const Variant& cellAt(const Table& table, std::size_t row, std::size_t column) {
    static const Variant empty;
    if (row >= table.size() || column >= table[row].size()) return empty;
    return table[row][column];
}

}  // namespace

void FillListView(controls::ListView& listView, std::int32_t rowCount, std::int32_t columnCount,
                  std::span<const std::int16_t> columnWidths, Table& table, std::int32_t backColor,
                  std::int32_t foreColor, bool transpose, std::int32_t lastRow) {
    const auto columns = static_cast<std::size_t>(columnCount > 0 ? columnCount : 0);
    if (transpose) {
        // Cells are moved, not copied: the column-major table is not needed afterwards.
        const auto rows = static_cast<std::size_t>(lastRow >= 0 ? lastRow + 1 : 0);
        Table turned = makeTable(rows, columns);
        for (std::size_t c = 0; c < columns && c < table.size(); ++c) {
            auto& column = table[c];
            for (std::size_t r = 0; r < rows && r < column.size(); ++r)
                turned[r][c] = std::move(column[r]);
        }
        table = std::move(turned);
    }

    auto& headers = listView.columnHeaders();
    for (int index = headers.count(); index >= 1; --index)
        headers.remove(index);
    listView.listItems().clear();

    for (std::size_t c = 0; c < columns; ++c) {
        const std::int16_t width = c < columnWidths.size() ? columnWidths[c] : std::int16_t{0};
        headers.add(cellText(cellAt(table, 0, c)), width);
    }
    for (std::int32_t r = 1; r <= rowCount; ++r) {
        const auto row = static_cast<std::size_t>(r);
        controls::ListItem& item = listView.listItems().add(cellText(cellAt(table, row, 0)));
        for (std::size_t c = 1; c < columns; ++c)
            item.setSubItem(static_cast<int>(c), cellText(cellAt(table, row, c)));
        item.setSelected(false);
    }

    listView.setBackColor(backColor);
    listView.setForeColor(foreColor);
}

void SortByColumn(controls::ListView& listView, const controls::ColumnHeader& header) {
    if (header.index() == listView.sortKey() + 1) {
        listView.setSortOrder(listView.sortOrder() == 0 ? 1 : 0);
    } else {
        listView.setSortKey(static_cast<std::int16_t>(header.index() - 1));
        listView.setSortOrder(0);
    }
    listView.setSorted(true);
}

}  // namespace views
