#include "gui/report_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QPalette>
#include <QTimer>

#include "controls/list_view_display.h"
#include "gui/look.h"
#include "gui/twips.h"

namespace gui {

namespace {

// Paints the row under the mouse lightly highlighted where the list tracks the mouse.
class HotRowDelegate : public QStyledItemDelegate {
  public:
    explicit HotRowDelegate(ReportView& view) : QStyledItemDelegate(&view), view_(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (index.row() == view_.hotRow() && !(option.state & QStyle::State_Selected)) {
            QColor hot = option.palette.color(QPalette::Highlight);
            hot.setAlpha(48);
            painter->fillRect(option.rect, hot);
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

  private:
    ReportView& view_;
};

}  // namespace

ReportView::ReportView(controls::ListView& list, Forward forward, QWidget* parent)
    : QTableView(parent), list_(list), model_(list), forward_(std::move(forward)) {
    setModel(&model_);
    setItemDelegate(new HotRowDelegate(*this));
    verticalHeader()->hide();
    // Every row is one line of text: the view never measures rows one by one.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSortingEnabled(false);  // the list orders its rows itself
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);

    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        forward_([this, section] { list_.columnClick(section + 1); });
    });
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex&) { forward_([this] { list_.click(); }); });
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex&) { forward_([this] { list_.doubleClick(); }); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { viewSelectionChanged(); });
    sync();
}

int ReportView::keyCode(int qtKey) {
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + (qtKey - Qt::Key_F1);
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Delete:
        return 46;
    default:
        return 0;
    }
}

void ReportView::keyReleaseEvent(QKeyEvent* event) {
    QTableView::keyReleaseEvent(event);
    if (event->isAutoRepeat() || state() == QAbstractItemView::EditingState) return;
    const int code = keyCode(event->key());
    if (code != 0) forward_([this, code] { list_.keyUp(code); });
}

void ReportView::mouseMoveEvent(QMouseEvent* event) {
    QTableView::mouseMoveEvent(event);
    const int row = hotTracking_ ? rowAt(event->position().toPoint().y()) : -1;
    if (row != hotRow_) {
        hotRow_ = row;
        viewport()->update();
    }
}

void ReportView::leaveEvent(QEvent* event) {
    QTableView::leaveEvent(event);
    if (hotRow_ != -1) {
        hotRow_ = -1;
        viewport()->update();
    }
}

void ReportView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableView::closeEditor(editor, hint);
    // A typed text was taken before the editor closes; an edit still open in the list now
    // ended without one (Esc, or the editor lost): it is cancelled, and the list raises its
    // after-label-edit event either way.
    if (list_.editingItem()) list_.cancelLabelEdit();
    // The window is brought up to date once the editor is gone.
    QTimer::singleShot(0, this, [this] { forward_([] {}); });
}

void ReportView::viewSelectionChanged() {
    if (applying_) return;
    const QModelIndexList rows = selectionModel()->selectedRows(0);
    QModelIndexList cells = rows.isEmpty() ? selectionModel()->selectedIndexes() : rows;
    controls::ListItem* item = cells.isEmpty() ? nullptr : model_.itemAt(cells.first().row());
    if (item == list_.selectedItem()) return;
    list_.setSelectedItem(item);
    model_.acceptRevision();
}

void ReportView::applyColumns() {
    auto& headers = list_.columnHeaders();
    QHeaderView* header = horizontalHeader();
    for (int index = 1; index <= headers.count() && index <= model_.columnCount(); ++index) {
        const controls::ColumnHeader& column = headers.item(index);
        const int section = index - 1;
        if (column.width() <= 0) {
            setColumnHidden(section, true);
        } else {
            setColumnHidden(section, false);
            setColumnWidth(section, pixels(column.width()));
        }
    }
    for (int index = 1; index <= headers.count() && index <= model_.columnCount(); ++index) {
        const int section = index - 1;
        const int wanted = headers.item(index).position() - 1;
        if (header->visualIndex(section) != wanted) header->moveSection(header->visualIndex(section), wanted);
    }
    applySortIndicator();
}

void ReportView::applySortIndicator() {
    QHeaderView* header = horizontalHeader();
    if (list_.sorted() && list_.sortKey() < list_.columnHeaders().count()) {
        header->setSortIndicatorShown(true);
        header->setSortIndicator(list_.sortKey(), list_.sortOrder() == 0 ? Qt::AscendingOrder
                                                                         : Qt::DescendingOrder);
    } else {
        header->setSortIndicatorShown(false);
    }
}

void ReportView::applySelection() {
    const int row = model_.rowOf(list_.selectedItem());
    QItemSelectionModel* selection = selectionModel();
    if (row < 0) {
        selection->clearSelection();
        return;
    }
    const QModelIndex index = model_.index(row, 0);
    const auto flags = selectionBehavior() == QAbstractItemView::SelectRows
                           ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                           : QItemSelectionModel::ClearAndSelect;
    if (!selection->isSelected(index)) selection->setCurrentIndex(index, flags);
}

void ReportView::sync() {
    applying_ = true;
    const bool reset = model_.refresh();
    const controls::ListViewDisplay display = controls::displayOf(list_);
    setShowGrid(display.gridLines);
    setSelectionBehavior(display.fullRowSelect ? QAbstractItemView::SelectRows
                                               : QAbstractItemView::SelectItems);
    hotTracking_ = display.hotTracking;
    setMouseTracking(display.hotTracking);
    horizontalHeader()->setVisible(display.reportView);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, colourBgr(list_.backColor()));
    colours.setColor(QPalette::Text, colourBgr(list_.foreColor()));
    setPalette(colours);
    // Widths come from the list when it was filled; the user may drag them afterwards.
    if (reset) applyColumns();
    else applySortIndicator();
    applySelection();
    applying_ = false;

    controls::ListItem* editing = list_.editingItem();
    if (editing && state() != QAbstractItemView::EditingState) {
        const QModelIndex index = model_.index(model_.rowOf(editing), 0);
        scrollTo(index);
        edit(index);
    }
}

}  // namespace gui
