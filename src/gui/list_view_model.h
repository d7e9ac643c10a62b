#pragma once

#include <QAbstractTableModel>
#include <cstdint>

#include "controls/list_view.h"

namespace gui {

// The rows and columns of a portable list view, for a Qt item view. Nothing is copied: each
// cell is read from the list when the view paints it, so a list of any length costs only
// the rows on screen.
class ListViewModel : public QAbstractTableModel {
  public:
    explicit ListViewModel(controls::ListView& list, QObject* parent = nullptr)
        : QAbstractTableModel(parent), list_(list) {}

    controls::ListView& list() { return list_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The end of a label edit with the typed text.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Shows the list as it is now, when it changed since the view last looked. True when the
    // view was reset.
    bool refresh();
    // Shows an empty list until the next refresh, while a command rebuilds the list.
    void suspend();
    // The change just made came from the view itself (a selection): nothing to redraw.
    void acceptRevision() { revision_ = list_.revision(); }

    // The row (from 0) of an item of the list, or -1.
    int rowOf(const controls::ListItem* item) const;
    controls::ListItem* itemAt(int row) const;

  private:
    controls::ListView& list_;
    std::uint64_t revision_ = ~std::uint64_t{0};
    bool suspended_ = false;
};

}  // namespace gui
