#pragma once

#include <QMenu>
#include <QWidget>
#include <functional>

#include "app/form1.h"
#include "gui/bindings.h"
#include "gui/fixed_window.h"
#include "gui/report_view.h"
#include "gui/tree_view_model.h"

namespace gui {

// The main window on screen, bound to the portable main window: every control at its place
// with its caption and state; every user action goes to Form1's handlers, and the window
// shows what they left.
class MainWindow : public QWidget {
  public:
    explicit MainWindow(app::Form1& form, QWidget* parent = nullptr);

    app::Form1& form() { return form_; }
    ReportView& resultsList() { return *list_; }
    // The export button's menu, made on its first showing.
    QMenu* exportMenu(QWidget* button);
    TreeViewWidget& resultsTree() { return *tree_; }

    // Shows the portable window's present state: controls, lists, size, place, visibility.
    void sync();
    // Only the window's size, place and visibility (while a command runs).
    void syncWindow();
    // Runs a handler of the portable window and shows what it left.
    void forward(const std::function<void()>& handler);

    // Asked when the user closes the window; false keeps it open.
    std::function<bool()> mayClose;
    // Run when the user closed the window.
    std::function<void()> onClosed;

  protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void build();
    void runEditDialog(app::Form2& dialog);

    app::Form1& form_;
    Bindings bindings_;
    FixedWindowSize size_;
    ReportView* list_ = nullptr;
    QMenu* exportMenu_ = nullptr;
    TreeViewWidget* tree_ = nullptr;
    std::vector<QWidget*> resultControls_;
    controls::Rect shownPlace_{-1, -1, -1, -1};
    bool shown_ = false;
    bool resultsSuspended_ = false;
};

}  // namespace gui
