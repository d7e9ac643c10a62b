#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "controls/message_box.h"

namespace app {

// How long a command runs before its progress window shows, and how often that window is
// brought up to date afterwards, in milliseconds.
inline constexpr int ProgressDelay = 1000;
inline constexpr int ProgressInterval = 100;

// When the progress window of a long command is told where the command is: not before the
// command has run for the delay, then at most once per interval, and always at its last
// step once the window is showing.
class ProgressPace {
  public:
    // Milliseconds of a steady clock; without one, the system's.
    using Clock = std::function<std::int64_t()>;

    explicit ProgressPace(Clock clock = {});

    // The command starts.
    void begin();
    // True when the window is to show, or to be brought up to date, at this step.
    bool due(bool lastStep);
    void setDelay(int milliseconds) { delay_ = milliseconds; }

  private:
    Clock clock_;
    std::int64_t start_ = 0;
    std::int64_t told_ = 0;
    bool showing_ = false;
    int delay_ = ProgressDelay;
};

// The progress window's caption and text of a search at a drawing of how many, and a layout.
inline constexpr const char* SearchProgressTitle = "SEARCH And LIST";
std::string searchProgressText(int drawingIndex, int drawingCount, const std::string& drawing,
                               const std::string& layout);

// The progress window of an export: told which row of how many it has written.
class ExportProgress {
  public:
    virtual ~ExportProgress() = default;
    virtual void exporting(int row, int rowCount) = 0;
};

// The progress window's caption and text of an export at `row` of `rowCount`.
inline constexpr const char* ExportProgressTitle = "Export List To Excel";
std::string exportProgressText(int row, int rowCount);

// The progress window of an apply of a workbook: told which drawing of how many it is at.
class ApplyProgress {
  public:
    virtual ~ApplyProgress() = default;
    virtual void applying(int drawing, int drawingCount, const std::string& path) = 0;
};

inline constexpr const char* ApplyProgressTitle = "Apply Workbook";
std::string applyProgressText(int drawing, int drawingCount, const std::string& path);

// The long work of the program as its windows show it. Form1's busy(true) and busy(false) are
// counted: the first start shows the wait cursor and starts the search's progress window,
// the end that brings the count back to none takes the cursor and every progress window away;
// an end with no start before it changes nothing. running() tells the program's other windows
// that a command is running, for what they refuse meanwhile.
class BusyCount {
  public:
    // The front-end's side: the wait cursor on and the progress started; the progress windows
    // ended and the normal cursor back.
    std::function<void()> started;
    std::function<void()> ended;

    // What Form1's busy is bound to.
    void set(bool on);
    bool running() const { return count_ > 0; }

  private:
    int count_ = 0;
};

// Binds Form1's long work to a front-end: its progress windows of a search, an export and an
// apply (each with end(), the search's with begin() as well) take Form1's steps, and its wait
// cursor (waitCursor(true), then false) shows from the first start of `busy` to the last end;
// the search's window starts counting its delay at the start, and every progress window is
// ended before the cursor goes.
// (A template of the form as well, since Form1 is declared over this file.)
template <class Form, class SearchWindow, class ExportWindow, class ApplyWindow>
void bindLongWork(Form& form, BusyCount& busy, SearchWindow& search, ExportWindow& exporting,
                  ApplyWindow& applying, std::function<void(bool)> waitCursor) {
    form.searchProgress = &search;
    form.exportProgress = &exporting;
    form.applyProgress = &applying;
    busy.started = [&search, waitCursor] {
        waitCursor(true);
        search.begin();
    };
    busy.ended = [&search, &exporting, &applying, waitCursor] {
        search.end();
        exporting.end();
        applying.end();
        waitCursor(false);
    };
    form.busy = [&busy](bool on) { busy.set(on); };
}

// Message boxes that end the wait cursor of a long command before they show one: a message
// never shows under the wait cursor, and the cursor does not come back for the rest of the
// command.
class WaitCursorMessages : public controls::MessageBoxes {
  public:
    WaitCursorMessages(controls::MessageBoxes& shown, const std::function<void(bool)>& busy)
        : shown_(shown), busy_(busy) {}

    controls::MessageAnswer show(const std::string& text, const std::string& title,
                                 controls::MessageButtons buttons,
                                 controls::MessageIcon icon) override;

    // The wait cursor of a long command, for as long as it lives; ended however the command
    // ends, or by the first message.
    class Wait {
      public:
        explicit Wait(WaitCursorMessages& messages);
        ~Wait();
        Wait(const Wait&) = delete;
        Wait& operator=(const Wait&) = delete;

      private:
        WaitCursorMessages& messages_;
        bool outer_;
    };

  private:
    void endWait();

    controls::MessageBoxes& shown_;
    const std::function<void(bool)>& busy_;
    bool inCommand_ = false;
    bool waiting_ = false;
};

}  // namespace app
