#include "gui/list_view_model.h"

#include <QFont>

#include "gui/look.h"

namespace gui {

int ListViewModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || suspended_) return 0;
    return const_cast<controls::ListView&>(list_).listItems().count();
}

int ListViewModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || suspended_) return 0;
    return list_.columnHeaders().count();
}

controls::ListItem* ListViewModel::itemAt(int row) const {
    auto& items = list_.listItems();
    if (suspended_ || row < 0 || row >= items.count()) return nullptr;
    return &items.item(row + 1);
}

int ListViewModel::rowOf(const controls::ListItem* item) const {
    return item && !suspended_ ? item->index() - 1 : -1;
}

QVariant ListViewModel::data(const QModelIndex& index, int role) const {
    controls::ListItem* item = itemAt(index.row());
    const int column = index.column();
    if (!item || column < 0 || column >= list_.columnHeaders().count()) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return qText(column == 0 ? item->text() : item->subItem(column));
    case Qt::ToolTipRole:
        if (item->toolTipText().empty()) return {};
        return qText(item->toolTipText());
    case Qt::ForegroundRole:
        if (item->foreColor() == controls::ListItem::ListForeColor) return {};
        return colourBgr(item->foreColor());
    case Qt::FontRole:
        if (column > 0 && item->listSubItem(column).bold()) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

QVariant ListViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || suspended_) return {};
    const auto& headers = list_.columnHeaders();
    if (section < 0 || section >= headers.count()) return {};
    if (role == Qt::DisplayRole) return qText(headers.item(section + 1).text());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags ListViewModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    controls::ListItem* item = itemAt(index.row());
    if (item && index.column() == 0 && list_.editingItem() == item) flags |= Qt::ItemIsEditable;
    return flags;
}

bool ListViewModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !list_.editingItem() || itemAt(index.row()) != list_.editingItem())
        return false;
    list_.endLabelEdit(stdText(value.toString()));
    return true;
}

bool ListViewModel::refresh() {
    if (!suspended_ && revision_ == list_.revision()) return false;
    beginResetModel();
    suspended_ = false;
    // The rows are put in their order once, before the view asks for any of them.
    list_.refresh();
    revision_ = list_.revision();
    endResetModel();
    return true;
}

void ListViewModel::suspend() {
    if (suspended_) return;
    beginResetModel();
    suspended_ = true;
    endResetModel();
}

}  // namespace gui
