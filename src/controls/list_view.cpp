#include "controls/list_view.h"

#include <algorithm>

#include "automation/error.h"
#include "controls/collection_errors.h"

namespace controls {

namespace {

const std::string emptyText;

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The key by which the list's sort orders a text: byte by byte, letter case ignored.
std::string sortKeyOf(const std::string& text) {
    std::string key = text;
    for (char& c : key)
        c = lower(c);
    return key;
}

}  // namespace

// --- ColumnHeader ---

void ColumnHeader::setText(std::string text) {
    text_ = std::move(text);
    list_->changed();
}

void ColumnHeader::setWidth(std::int32_t width) {
    width_ = width;
    list_->changed();
}

void ColumnHeader::setPosition(int position) {
    auto& all = list_->headers_.headers_;
    if (position < 1 || position > static_cast<int>(all.size()))
        throwIndexOutOfBounds("Position", position);
    for (auto& other : all) {
        if (other.get() == this) continue;
        if (position_ < position && other->position_ > position_ && other->position_ <= position)
            --other->position_;
        else if (position < position_ && other->position_ >= position &&
                 other->position_ < position_)
            ++other->position_;
    }
    position_ = position;
    list_->changed();
}

// --- ColumnHeaders ---

ColumnHeader& ColumnHeaders::add(std::string caption, std::int32_t width) {
    int next = count() + 1;
    headers_.push_back(
        std::make_unique<ColumnHeader>(*list_, next, next, std::move(caption), width));
    list_->changed();
    return *headers_.back();
}

void ColumnHeaders::remove(int index) {
    if (index < 1 || index > count()) throwIndexOutOfBounds("ColumnHeaders.Remove", index);
    int position = headers_[static_cast<std::size_t>(index - 1)]->position_;
    headers_.erase(headers_.begin() + (index - 1));
    for (auto& header : headers_) {
        if (header->index_ > index) --header->index_;
        if (header->position_ > position) --header->position_;
    }
    // The rows' cells go with their column, and those right of it move one column left, as
    // the list control does. The item texts stay when the first column goes (so does the
    // control's: its items are not removed).
    if (index > 1) list_->removeSubItems(index - 1);
    list_->changed();
}

ColumnHeader& ColumnHeaders::item(int index) {
    if (index < 1 || index > count()) throwIndexOutOfBounds("ColumnHeaders", index);
    return *headers_[static_cast<std::size_t>(index - 1)];
}

const ColumnHeader& ColumnHeaders::item(int index) const {
    return const_cast<ColumnHeaders*>(this)->item(index);
}

// --- ListSubItem ---

const std::string& ListSubItem::text() const {
    return item_->subItem(index_);
}
void ListSubItem::setText(std::string text) {
    item_->setSubItem(index_, std::move(text));
}

bool ListSubItem::bold() const {
    item_->checkSubItem(index_);
    auto at = static_cast<std::size_t>(index_ - 1);
    return at < item_->cells_.size() && item_->cells_[at].bold;
}

void ListSubItem::setBold(bool bold) {
    item_->cell(index_)->bold = bold;
    item_->list_->changed();
}

// --- ListItem ---

int ListItem::index() const {
    list_->ensureOrdered();
    return index_;
}

void ListItem::setText(std::string text) {
    text_ = std::move(text);
    if (list_->sortKey_ == 0)
        list_->orderChanged();
    else
        list_->changed();
}

void ListItem::setSelected(bool selected) {
    ListItem*& current = list_->selected_;
    if (selected) {
        if (current && current != this) current->selected_ = false;
        current = this;
    } else if (current == this) {
        current = nullptr;
    }
    selected_ = selected;
    list_->changed();
}

void ListItem::setToolTipText(std::string text) {
    toolTip_ = std::move(text);
    list_->changed();
}

void ListItem::setForeColor(std::int32_t color) {
    foreColor_ = color;
    list_->changed();
}

void ListItem::checkSubItem(int index) const {
    if (index < 1 || index >= list_->headers_.count()) throwIndexOutOfBounds("SubItems", index);
}

ListItem::Cell* ListItem::cell(int index) {
    checkSubItem(index);
    auto at = static_cast<std::size_t>(index - 1);
    if (at >= cells_.size()) {
        // Rows are filled cell by cell: room for every column at once, not grown step by step.
        if (cells_.capacity() <= at)
            cells_.reserve(std::max(at + 1, static_cast<std::size_t>(list_->headers_.count() - 1)));
        cells_.resize(at + 1);
    }
    return &cells_[at];
}

const std::string& ListItem::subItem(int index) const {
    checkSubItem(index);
    auto at = static_cast<std::size_t>(index - 1);
    return at < cells_.size() ? cells_[at].text : emptyText;
}

void ListItem::setSubItem(int index, std::string text) {
    cell(index)->text = std::move(text);
    if (list_->sortKey_ == index)
        list_->orderChanged();
    else
        list_->changed();
}

ListSubItem ListItem::listSubItem(int index) {
    checkSubItem(index);
    return ListSubItem(*this, index);
}

const std::string& ListItem::sortText(int column) const {
    if (column == 0) return text_;
    auto at = static_cast<std::size_t>(column - 1);
    return at < cells_.size() ? cells_[at].text : emptyText;
}

// --- ListItems ---

void ListItems::clear() {
    list_->selected_ = nullptr;
    list_->editing_ = nullptr;
    list_->unordered_ = false;
    items_.clear();
    list_->changed();
}

ListItem& ListItems::add(std::string text) {
    items_.push_back(std::make_unique<ListItem>(*list_, std::move(text)));
    items_.back()->index_ = count();
    list_->orderChanged();
    return *items_.back();
}

ListItem& ListItems::addRow(std::span<std::string> cells) {
    const std::size_t subItems = cells.empty() ? 0 : cells.size() - 1;
    // The first cell beyond the columns fails, as setting that sub-item would.
    if (subItems > 0 && static_cast<int>(subItems) >= list_->headers_.count())
        throwIndexOutOfBounds("SubItems", std::max(list_->headers_.count(), 1));
    auto item = std::make_unique<ListItem>(
        *list_, cells.empty() ? std::string() : std::move(cells.front()));
    item->cells_.reserve(subItems);
    for (std::size_t c = 1; c < cells.size(); ++c)
        item->cells_.push_back({std::move(cells[c]), false});
    items_.push_back(std::move(item));
    items_.back()->index_ = count();
    list_->orderChanged();
    return *items_.back();
}

void ListItems::reserve(int count) {
    if (count > 0) items_.reserve(static_cast<std::size_t>(count));
}

ListItem& ListItems::item(int index) {
    if (index < 1 || index > count()) throwIndexOutOfBounds("ListItems", index);
    list_->ensureOrdered();
    return *items_[static_cast<std::size_t>(index - 1)];
}

// --- ListView ---

void ListView::removeSubItems(int index) {
    const auto at = static_cast<std::size_t>(index - 1);
    for (auto& item : items_.items_) {
        if (at < item->cells_.size()) item->cells_.erase(item->cells_.begin() + at);
    }
}

void ListView::setSelectedItem(ListItem* item) {
    if (item)
        item->setSelected(true);
    else if (selected_)
        selected_->setSelected(false);
}

void ListView::setBackColor(std::int32_t color) {
    backColor_ = color;
    changed();
}

void ListView::setForeColor(std::int32_t color) {
    foreColor_ = color;
    changed();
}

void ListView::setSortKey(std::int16_t column) {
    if (column < 0) throwInvalidValue("SortKey", "a column index from 0");
    sortKey_ = column;
    orderChanged();
}

void ListView::setSortOrder(std::int32_t order) {
    if (order != 0 && order != 1) throwInvalidValue("SortOrder", "0 (ascending) or 1 (descending)");
    sortOrder_ = static_cast<SortOrder>(order);
    orderChanged();
}

void ListView::setSorted(bool sorted) {
    // Rows added while the list was sorted take their places before it stops sorting.
    if (!sorted) ensureOrdered();
    sorted_ = sorted;
    orderChanged();
}

void ListView::ensureOrdered() {
    if (!unordered_) return;
    unordered_ = false;
    auto& rows = items_.items_;
    const int column = sortKey_;
    // The keys are taken out once, side by side, and the rows' order is sorted by them: a
    // large list is then ordered without chasing every row's cells at each comparison.
    std::vector<std::string> keys;
    keys.reserve(rows.size());
    for (const auto& row : rows)
        keys.push_back(sortKeyOf(row->sortText(column)));
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    if (sortOrder_ == SortOrder::Ascending) {
        std::stable_sort(order.begin(), order.end(),
                         [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    } else {
        std::stable_sort(order.begin(), order.end(),
                         [&keys](std::size_t a, std::size_t b) { return keys[b] < keys[a]; });
    }
    std::vector<std::unique_ptr<ListItem>> ordered;
    ordered.reserve(rows.size());
    for (std::size_t at : order)
        ordered.push_back(std::move(rows[at]));
    rows = std::move(ordered);
    int index = 0;
    for (auto& row : rows)
        row->index_ = ++index;
}

void ListView::setDisplayOption(std::int32_t dispatchId, automation::Variant value) {
    displayOptions_[dispatchId] = std::move(value);
    changed();
}

const automation::Variant* ListView::displayOption(std::int32_t dispatchId) const {
    auto it = displayOptions_.find(dispatchId);
    return it == displayOptions_.end() ? nullptr : &it->second;
}

bool ListView::startLabelEdit() {
    if (!selected_) return false;
    editing_ = selected_;
    changed();
    return true;
}

void ListView::endLabelEdit(std::string newText) {
    finishLabelEdit(std::move(newText), false);
}

void ListView::cancelLabelEdit() {
    if (editing_) finishLabelEdit(editing_->text(), true);
}

void ListView::finishLabelEdit(std::string newText, bool cancelledByUser) {
    ListItem* item = editing_;
    if (!item) return;
    editing_ = nullptr;
    AfterLabelEdit edit{*item, std::move(newText), cancelledByUser, false};
    if (onAfterLabelEdit) onAfterLabelEdit(edit);
    if (!edit.cancel && !cancelledByUser) item->setText(std::move(edit.newText));
    changed();
}

void ListView::refresh() {
    ensureOrdered();
    if (onRepaint) onRepaint();
}

void ListView::columnClick(int index) {
    ColumnHeader& header = headers_.item(index);
    if (onColumnClick) onColumnClick(header);
}

void ListView::click() {
    if (onClick) onClick();
}

void ListView::doubleClick() {
    if (onDoubleClick) onDoubleClick();
}

void ListView::keyUp(int keyCode) {
    if (onKeyUp) onKeyUp(keyCode);
}

}  // namespace controls
