#pragma once

#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "app/form1.h"
#include "app/long_work.h"
#include "automation/runtime.h"
#include "gui/apply_report.h"
#include "gui/main_window.h"
#include "gui/message_boxes.h"
#include "gui/search_progress.h"
#include "host/drawing_host.h"
#include "host/gui/drawing_window.h"
#include "host/gui/sheet_window.h"
#include "host/unsaved_changes.h"
#include "host/workbook_host.h"
#include "numbers/number_format.h"

namespace gui {

// False only when the desktop says for certain that no program takes "mailto:" links (the
// desktop's handler would then start and fail with nobody told); true where it cannot say.
bool mailHandlerMayBeSetUp();

// Everything the desktop program is made of: the built-in drawing and workbook hosts on an
// in-process runtime, message boxes on screen, the main window's behaviour and its window.
// main() makes one; tests make one with a scripted point picker.
class Program {
  public:
    // A hostgui::DrawingWindowPicker picks in the program's drawing window.
    Program(std::shared_ptr<host::PointPicker> picker, numbers::NumberFormat format);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Opens the drawings in the drawing host, as the user would have opened them there. One
    // message names every drawing that could not be opened; the others stay open. Returns
    // the number opened.
    int openDrawings(const QStringList& paths);

    MainWindow& window() { return *window_; }
    app::Form1& form() { return *form_; }
    host::DrawingHost& drawingHost() { return *drawingHost_; }
    host::WorkbookHost& workbookHost() { return *workbookHost_; }
    QtMessageBoxes& messages() { return messages_; }
    SearchProgressWindow& searchProgress() { return progress_; }
    // The report of the last apply of a workbook; null before the first.
    ApplyReportWindow* applyReport() { return applyReport_.get(); }
    hostgui::SheetWindow& sheetWindow() { return *sheets_; }
    // The drawing host's window: the CAD program's screen.
    hostgui::DrawingWindow& drawingWindow() { return *drawings_; }
    // What the hosts ask as the program ends, about each drawing and workbook with unsaved
    // changes (on screen over the main window; tests replace parts of it). Cancelling keeps
    // the main window open.
    host::EndQuestions endQuestions;
    // True once the program was ended after AutoCAD could be neither reached nor started.
    bool ended() const { return ended_; }

  private:
    automation::InProcessRuntime runtime_;
    std::shared_ptr<host::DrawingHost> drawingHost_;
    std::shared_ptr<host::WorkbookHost> workbookHost_;
    QtMessageBoxes messages_;
    std::unique_ptr<app::Form1> form_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<hostgui::SheetWindow> sheets_;
    std::unique_ptr<hostgui::DrawingWindow> drawings_;
    std::shared_ptr<host::PointPicker> picker_;  // the one the drawing host asks
    SearchProgressWindow progress_{[this]() -> QWidget* { return window_.get(); }};
    ExportProgressWindow exportProgress_{[this]() -> QWidget* { return window_.get(); }};
    ApplyProgressWindow applyProgress_{[this]() -> QWidget* { return window_.get(); }};
    std::unique_ptr<ApplyReportWindow> applyReport_;
    app::BusyCount busy_;
    bool ended_ = false;
};

}  // namespace gui
