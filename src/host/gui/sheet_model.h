#pragma once

#include <QAbstractTableModel>

#include <memory>

#include "host/workbook_model.h"

namespace hostgui {

// A worksheet of the workbook host as a read-only grid: columns lettered A, B, C …, rows
// numbered from 1, the cells as the sheet shows them. The used part of the sheet is shown,
// and at least a screenful of empty cells around it.
class SheetModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    static constexpr int MinimumRows = 40;
    static constexpr int MinimumColumns = 12;

    explicit SheetModel(std::shared_ptr<host::Worksheet> sheet, QObject* parent = nullptr);

    const host::Worksheet& sheet() const { return *sheet_; }
    // The rows and columns that hold cells.
    int usedRows() const { return usedRows_; }
    int usedColumns() const { return usedColumns_; }

    // Reads the sheet's extent again after it changed.
    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    void measure();

    std::shared_ptr<host::Worksheet> sheet_;
    int usedRows_ = 0;
    int usedColumns_ = 0;
};

}  // namespace hostgui
