#pragma once

#include <QTableView>
#include <functional>

#include "controls/list_view.h"
#include "gui/list_view_model.h"

namespace gui {

// A report-style list on screen, bound to a portable list view: columns with their widths,
// captions and display order, the sort indicator, the colours, the selection and label
// editing come from the list; clicks, double-clicks, header clicks, released keys and ended
// edits go to it. `forward` runs each event's handler and brings the window up to date.
class ReportView : public QTableView {
  public:
    using Forward = std::function<void(const std::function<void()>&)>;

    ReportView(controls::ListView& list, Forward forward, QWidget* parent = nullptr);

    ListViewModel& listModel() { return model_; }
    // Shows the list's present state.
    void sync();
    // True while a row's text is being edited.
    bool editing() const { return state() == QAbstractItemView::EditingState; }
    // Shows an empty list while a command rebuilds it.
    void suspend() { model_.suspend(); }

    // The platform's key code of a Qt key (F2 is 113), 0 for keys the lists do not tell apart.
    static int keyCode(int qtKey);

    // The row under the mouse where the list tracks it, or -1.
    int hotRow() const { return hotRow_; }

  protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

  private:
    void applyColumns();
    void applySortIndicator();
    void applySelection();
    void viewSelectionChanged();

    controls::ListView& list_;
    ListViewModel model_;
    Forward forward_;
    bool applying_ = false;
    bool hotTracking_ = false;
    int hotRow_ = -1;
};

}  // namespace gui
