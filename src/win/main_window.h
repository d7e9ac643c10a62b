#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/form1.h"
#include "win/bindings.h"
#include "win/look.h"
#include "win/report_list.h"
#include "win/results_tree.h"

namespace win {

// The main window on screen, bound to the portable main window: every control at its place
// with its caption and state; every user action goes to Form1's handlers, and the window
// shows what they left.
class MainWindow {
  public:
    explicit MainWindow(app::Form1& form);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND handle() const { return handle_; }
    app::Form1& form() { return form_; }
    ReportList& resultsList() { return *list_; }
    ResultsTree& resultsTree() { return *tree_; }

    // Shows the window for the first time.
    void show();
    // Shows the portable window's present state: controls, lists, size, place, visibility.
    void sync();
    // Only the window's size, place and visibility (while a command runs).
    void syncWindow();
    // Runs a handler of the portable window and shows what it left.
    void forward(const std::function<void()>& handler);
    // Passes the keyboard's dialog keys (Tab, Enter, Esc, Alt+letter) of a message.
    bool dialogMessage(MSG& message);
    // The wait cursor while a long command runs.
    void setBusy(bool busy);

    // The command of the export button's menu that applies an edited workbook.
    static constexpr WORD ApplyWorkbookCommand = 0x7A01;

    // Asked when the user closes the window; false keeps it open.
    std::function<bool()> mayClose;
    // Run when the window has closed.
    std::function<void()> onClosed;
    // Run after each command the user gave, once it has ended and the window shows what it
    // left.
    std::function<void()> afterCommand;

  private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void build();
    void layout(UINT dpi);
    void runEditDialog(app::Form2& dialog);
    // The export button's menu at `at` (screen pixels; the button's corner from the keyboard).
    void showExportMenu(LPARAM at);

    app::Form1& form_;
    HWND handle_ = nullptr;
    Fonts fonts_;
    std::unique_ptr<Bindings> bindings_;
    std::unique_ptr<ReportList> list_;
    std::unique_ptr<ResultsTree> tree_;
    std::vector<HWND> resultControls_;
    HWND exportButton_ = nullptr;
    controls::Rect shownPlace_{-1, -1, -1, -1};
    UINT dpi_ = 96;
    bool shown_ = false;
    bool resultsSuspended_ = false;
    bool busy_ = false;
    int commands_ = 0;  // handlers running, one inside another's modal window
};

void registerWindowClasses();

}  // namespace win
