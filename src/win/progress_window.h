#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/long_work.h"
#include "views/search.h"

namespace win {

// The window of a long command, modal over the main window (which takes no input while it
// shows), with a text, a progress bar and, where the command can stop, a Cancel button.
class ProgressWindow {
  public:
    ProgressWindow(HWND owner, const std::string& title, bool canCancel);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    HWND handle() const { return handle_; }
    // Shows the step, then lets the window answer its buttons.
    void show(const std::string& text, int value, int maximum);
    // Answers what the user did meanwhile (Cancel, the close box, painting).
    void pump();
    bool cancelled() const { return cancelled_; }

  private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND owner_;
    HWND handle_ = nullptr;
    HWND text_ = nullptr;
    HWND bar_ = nullptr;
    HFONT font_ = nullptr;
    bool canCancel_;
    bool cancelled_ = false;
    bool ownerWasEnabled_ = false;
};

// The progress window of a search: shown once the search has run for about a second, it says
// which drawing ("drawing 2 of 5") and layout is being searched, and its Cancel button ends
// the search after the current layout.
class SearchProgressWindow : public views::SearchProgress {
  public:
    explicit SearchProgressWindow(std::function<HWND()> owner) : owner_(std::move(owner)) {}

    // A search begins or has ended (with the wait cursor).
    void begin();
    void end();

    void searching(int drawingIndex, int drawingCount, const std::string& drawing,
                   const std::string& layout) override;
    bool cancelled() override;

    // Run at each step, before the window is shown or brought up to date.
    std::function<void()> onStep;
    // How long a search runs before the window shows, in milliseconds.
    void setDelay(int milliseconds) { delay_ = std::chrono::milliseconds(milliseconds); }
    ProgressWindow* window() const { return window_.get(); }

  private:
    std::function<HWND()> owner_;
    std::unique_ptr<ProgressWindow> window_;
    std::chrono::steady_clock::time_point start_{};
    bool running_ = false;
    std::chrono::milliseconds delay_{app::ProgressDelay};
};

// The progress window of an export, without Cancel: the export says when it shows and when
// it changes; the window shows which row of how many is being written.
class ExportProgressWindow : public app::ExportProgress {
  public:
    explicit ExportProgressWindow(std::function<HWND()> owner) : owner_(std::move(owner)) {}

    // The export has ended (with the wait cursor).
    void end() { window_.reset(); }
    void exporting(int row, int rowCount) override;

  private:
    std::function<HWND()> owner_;
    std::unique_ptr<ProgressWindow> window_;
};

// The progress window of an apply of a workbook, without Cancel: it shows which drawing of how
// many is being written.
class ApplyProgressWindow : public app::ApplyProgress {
  public:
    explicit ApplyProgressWindow(std::function<HWND()> owner) : owner_(std::move(owner)) {}
    // The apply has ended (with the wait cursor).
    void end() { window_.reset(); }
    void applying(int drawing, int drawingCount, const std::string& path) override;

  private:
    std::function<HWND()> owner_;
    std::unique_ptr<ProgressWindow> window_;
};

}  // namespace win
