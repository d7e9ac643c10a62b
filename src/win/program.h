#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/form1.h"
#include "app/long_work.h"
#include "automation/runtime.h"
#include "com/prog_ids.h"
#include "host/drawing_host.h"
#include "host/unsaved_changes.h"
#include "host/workbook_host.h"
#include "win/main_window.h"
#include "win/message_boxes.h"
#include "win/progress_window.h"

namespace win {

// How the program was started: on AutoCAD and Excel over COM (with the identifiers to ask
// for), or on the built-in hosts in-process with the drawings to open there.
struct StartOptions {
    bool builtIn = false;
    std::vector<std::string> drawings;
    com::ProgIds progIds;
    std::string error;  // set for arguments the program cannot take
};

// Pinmark.exe [--acad-progid ID] [--excel-progid ID] | --built-in [DRAWING.dxf ...]
StartOptions parseStartOptions(
    const std::vector<std::string>& arguments,
    const std::function<std::optional<std::string>(const char*)>& environment);
inline constexpr char UsageText[] =
    "Pinmark [--acad-progid ID] [--excel-progid ID]\n"
    "Pinmark --built-in [DRAWING.dxf ...]\n\n"
    "Without --built-in Pinmark works with AutoCAD and Excel (\"AutoCAD.Application\" and "
    "\"Excel.Application\", or the identifiers named by the options or by the variables "
    "PINMARK_ACAD_PROGID and PINMARK_EXCEL_PROGID). With --built-in it works with its own "
    "drawing and workbook hosts, on the drawings named.";

// Everything the Windows program is made of: the runtime (COM, or the built-in hosts
// in-process), message boxes on screen, the main window's behaviour and its window.
class Program {
  public:
    explicit Program(const StartOptions& options);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Opens the drawings in the built-in drawing host; one message names every drawing that
    // could not be opened. Returns the number opened.
    int openDrawings(const std::vector<std::string>& paths);
    // Shows the main window and runs the message loop until the window closes or the
    // program ends. Returns the program's exit status: 1 when it ended because AutoCAD could
    // be neither reached nor started.
    int run();

    MainWindow& window() { return *window_; }
    app::Form1& form() { return *form_; }
    // The built-in hosts; nullptr on COM.
    host::DrawingHost* drawingHost() { return drawingHost_.get(); }
    host::WorkbookHost* workbookHost() { return workbookHost_.get(); }
    bool ended() const { return ended_; }
    SearchProgressWindow& searchProgress() { return progress_; }
    // What the built-in hosts ask as the program ends, about each drawing and workbook with
    // unsaved changes (message boxes over the main window). Cancelling keeps it open.
    host::EndQuestions endQuestions;
    // On the built-in hosts, where a workbook an export showed is saved to be opened in the
    // user's spreadsheet program: the user's Documents folder.
    std::filesystem::path workbookFolder;
    // Opens a saved workbook; false where no program takes it. The shell's "open" verb.
    std::function<bool(const std::filesystem::path&)> openWorkbook;

  private:
    std::unique_ptr<automation::Runtime> runtime_;
    std::shared_ptr<host::DrawingHost> drawingHost_;
    std::shared_ptr<host::WorkbookHost> workbookHost_;
    Win32MessageBoxes messages_;
    std::unique_ptr<app::Form1> form_;
    std::unique_ptr<MainWindow> window_;
    SearchProgressWindow progress_{[this] { return window_ ? window_->handle() : nullptr; }};
    ApplyProgressWindow applyProgress_{[this] { return window_ ? window_->handle() : nullptr; }};
    ExportProgressWindow exportProgress_{[this] { return window_ ? window_->handle() : nullptr; }};
    app::BusyCount busy_;
    bool ended_ = false;
};

// The user's Documents folder; the folder for temporary files where it has none.
std::filesystem::path documentsFolder();
// Opens the file with the shell's "open" verb: true when a program took it.
bool openWithShell(HWND owner, const std::filesystem::path& file);

// The questions of the built-in hosts as message boxes and the system's Save As dialog.
host::EndQuestions endQuestionsOnScreen(std::function<HWND()> owner);

}  // namespace win
