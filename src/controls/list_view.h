#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "automation/variant.h"

namespace controls {

class ListView;
class ListItem;

// A column of a report-style list view.
class ColumnHeader {
  public:
    ColumnHeader(ListView& list, int index, int position, std::string text, std::int32_t width)
        : list_(&list), index_(index), position_(position), text_(std::move(text)), width_(width) {}
    ColumnHeader(const ColumnHeader&) = delete;
    ColumnHeader& operator=(const ColumnHeader&) = delete;

    // Column order, from 1: column 1 holds the item texts, column c + 1 sub-item c.
    int index() const { return index_; }
    const std::string& text() const { return text_; }
    void setText(std::string text);
    // Width in twips; 0 hides the column.
    std::int32_t width() const { return width_; }
    void setWidth(std::int32_t width);
    // Place on screen, from 1 (left). Setting it moves the column there; the others keep
    // their relative order.
    int position() const { return position_; }
    void setPosition(int position);

  private:
    friend class ColumnHeaders;
    ListView* list_;
    int index_;
    int position_;
    std::string text_;
    std::int32_t width_;
};

class ColumnHeaders {
  public:
    explicit ColumnHeaders(ListView& list) : list_(&list) {}

    int count() const { return static_cast<int>(headers_.size()); }
    // Appends a column, shown right of the others.
    ColumnHeader& add(std::string caption, std::int32_t width);
    // Throws automation::Error for an index outside 1 … count.
    void remove(int index);
    ColumnHeader& item(int index);
    const ColumnHeader& item(int index) const;

  private:
    friend class ColumnHeader;
    ListView* list_;
    std::vector<std::unique_ptr<ColumnHeader>> headers_;
};

// One sub-item cell of a row: a light handle, valid while its row exists.
class ListSubItem {
  public:
    ListSubItem(ListItem& item, int index) : item_(&item), index_(index) {}

    int index() const { return index_; }
    const std::string& text() const;
    void setText(std::string text);
    bool bold() const;
    void setBold(bool bold);

  private:
    ListItem* item_;
    int index_;
};

// A row of a list view: its item text (column 1) and its sub-items (columns 2 …).
class ListItem {
  public:
    explicit ListItem(ListView& list, std::string text) : list_(&list), text_(std::move(text)) {}
    ListItem(const ListItem&) = delete;
    ListItem& operator=(const ListItem&) = delete;

    // Present position of the row, from 1 (it changes as a sorted list orders its rows).
    int index() const;
    const std::string& text() const { return text_; }
    void setText(std::string text);
    bool selected() const { return selected_; }
    // The list has a single selection: selecting a row clears the one selected before.
    void setSelected(bool selected);
    const std::string& toolTipText() const { return toolTip_; }
    void setToolTipText(std::string text);
    // The row's own text colour (0xBBGGRR), or ListForeColor: the list's ForeColor.
    static constexpr std::int32_t ListForeColor = -1;
    std::int32_t foreColor() const { return foreColor_; }
    void setForeColor(std::int32_t color);

    // Sub-item `index` is the cell of column index + 1. Both throw automation::Error for an
    // index outside 1 … (number of columns − 1); a sub-item never set reads as empty.
    const std::string& subItem(int index) const;
    void setSubItem(int index, std::string text);
    ListSubItem listSubItem(int index);

  private:
    friend class ListSubItem;
    friend class ListItems;
    friend class ListView;
    struct Cell {
        std::string text;
        bool bold = false;
    };
    void checkSubItem(int index) const;
    Cell* cell(int index);
    const std::string& sortText(int column) const;

    ListView* list_;
    std::string text_;
    std::string toolTip_;
    std::int32_t foreColor_ = ListForeColor;
    std::vector<Cell> cells_;
    int index_ = 0;
    bool selected_ = false;
};

class ListItems {
  public:
    explicit ListItems(ListView& list) : list_(&list) {}

    int count() const { return static_cast<int>(items_.size()); }
    void clear();
    // Appends a row; a sorted list puts it in its place by the sort column.
    ListItem& add(std::string text);
    // Appends a row of cells, unselected: the item text, then sub-items 1, 2, ... (none for
    // an empty span), each moved into the row. Throws automation::Error, adding nothing, when
    // there are more cells than columns.
    ListItem& addRow(std::span<std::string> cells);
    // Room for `count` rows in all, so that a list filled row by row is not moved as it grows.
    void reserve(int count);
    // Throws automation::Error for an index outside 1 … count.
    ListItem& item(int index);

  private:
    friend class ListView;
    friend class ListItem;
    ListView* list_;
    std::vector<std::unique_ptr<ListItem>> items_;
};

// What the after-label-edit event hands over. Setting `cancel` keeps the old text.
struct AfterLabelEdit {
    ListItem& item;
    std::string newText;
    bool cancelledByUser = false;  // the edit was abandoned (Esc): the text stays as it was
    bool cancel = false;
};

enum class SortOrder : std::int32_t { Ascending = 0, Descending = 1 };

// The model of a report-style list view: columns, rows, selection, sorting, colours, label
// editing and the events a window forwards to it.
class ListView {
  public:
    ListView() : headers_(*this), items_(*this) {}
    ListView(const ListView&) = delete;
    ListView& operator=(const ListView&) = delete;

    ColumnHeaders& columnHeaders() { return headers_; }
    const ColumnHeaders& columnHeaders() const { return headers_; }
    ListItems& listItems() { return items_; }

    ListItem* selectedItem() const { return selected_; }
    void setSelectedItem(ListItem* item);

    // 24-bit red-green-blue colours (0xBBGGRR as the platform stores them).
    std::int32_t backColor() const { return backColor_; }
    void setBackColor(std::int32_t color);
    std::int32_t foreColor() const { return foreColor_; }
    void setForeColor(std::int32_t color);

    // Sorting: the 0-based column, the order (0 ascending, 1 descending) and whether the
    // list keeps its rows ordered. Rows compare by the text of the sort column, without
    // regard to letter case; rows that compare equal keep their order.
    std::int16_t sortKey() const { return sortKey_; }
    void setSortKey(std::int16_t column);  // throws automation::Error below 0
    std::int32_t sortOrder() const { return static_cast<std::int32_t>(sortOrder_); }
    void setSortOrder(std::int32_t order);  // throws automation::Error unless 0 or 1
    bool sorted() const { return sorted_; }
    void setSorted(bool sorted);

    // Display options set through the control's dispatch ids, kept as given for the window
    // layer to apply. nullptr for an option never set.
    void setDisplayOption(std::int32_t dispatchId, automation::Variant value);
    const automation::Variant* displayOption(std::int32_t dispatchId) const;

    // Label editing of the selected row's text. `startLabelEdit` answers false when no row
    // is selected. The window ends the edit with the typed text, or cancels it; either raises
    // the after-label-edit event, and the text is taken unless the edit was cancelled.
    bool startLabelEdit();
    ListItem* editingItem() const { return editing_; }
    void endLabelEdit(std::string newText);
    void cancelLabelEdit();

    // A repaint request, passed to the window.
    void refresh();

    // Events, raised by the window layer (or a test) through the functions below.
    std::function<void(ColumnHeader&)> onColumnClick;
    std::function<void()> onClick;
    std::function<void()> onDoubleClick;
    std::function<void(int keyCode)> onKeyUp;
    std::function<void(AfterLabelEdit&)> onAfterLabelEdit;
    std::function<void()> onRepaint;

    void columnClick(int index);  // header by index; throws automation::Error when absent
    void click();
    void doubleClick();
    void keyUp(int keyCode);

    // Grows with every change, so that a view can tell when to redraw.
    std::uint64_t revision() const { return revision_; }

  private:
    friend class ColumnHeader;
    friend class ColumnHeaders;
    friend class ListItem;
    friend class ListItems;
    friend class ListSubItem;
    void changed() { ++revision_; }
    void orderChanged() {
        if (sorted_) unordered_ = true;
        ++revision_;
    }
    void ensureOrdered();
    // Takes sub-item `index` out of every row; the ones after it move down by one.
    void removeSubItems(int index);
    void finishLabelEdit(std::string newText, bool cancelledByUser);

    ColumnHeaders headers_;
    ListItems items_;
    ListItem* selected_ = nullptr;
    ListItem* editing_ = nullptr;
    std::int32_t backColor_ = 0xFFFFFF;
    std::int32_t foreColor_ = 0;
    std::int16_t sortKey_ = 0;
    SortOrder sortOrder_ = SortOrder::Ascending;
    bool sorted_ = false;
    // Set when rows were added or changed in a sorted list; the rows are put in order at the
    // next look at their order, so that filling a list sorts it once, not once per row.
    bool unordered_ = false;
    std::map<std::int32_t, automation::Variant> displayOptions_;
    std::uint64_t revision_ = 0;
};

}  // namespace controls
