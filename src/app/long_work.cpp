#include "app/long_work.h"

#include <chrono>

namespace app {

namespace {

std::int64_t steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ProgressPace::ProgressPace(Clock clock)
    : clock_(clock ? std::move(clock) : Clock(steadyMilliseconds)) {}

void ProgressPace::begin() {
    start_ = clock_();
    told_ = start_;
    showing_ = false;
}

bool ProgressPace::due(bool lastStep) {
    const std::int64_t now = clock_();
    if (!showing_) {
        if (now - start_ < delay_) return false;
        showing_ = true;
    } else if (!lastStep && now - told_ < ProgressInterval) {
        return false;
    }
    told_ = now;
    return true;
}

std::string searchProgressText(int drawingIndex, int drawingCount, const std::string& drawing,
                               const std::string& layout) {
    return "Searching drawing " + std::to_string(drawingIndex) + " of " +
           std::to_string(drawingCount) + ": " + drawing + "\nLayout: " + layout;
}

std::string applyProgressText(int drawing, int drawingCount, const std::string& path) {
    return "Applying the workbook to drawing " + std::to_string(drawing) + " of " +
           std::to_string(drawingCount) + ":\n" + path;
}

std::string exportProgressText(int row, int rowCount) {
    return "Writing row " + std::to_string(row) + " of " + std::to_string(rowCount) +
           " into the new workbook";
}

void BusyCount::set(bool on) {
    if (on) {
        if (count_++ == 0 && started) started();
    } else if (count_ > 0 && --count_ == 0 && ended) {
        ended();
    }
}

controls::MessageAnswer WaitCursorMessages::show(const std::string& text, const std::string& title,
                                                 controls::MessageButtons buttons,
                                                 controls::MessageIcon icon) {
    endWait();
    return shown_.show(text, title, buttons, icon);
}

void WaitCursorMessages::endWait() {
    if (!waiting_) return;
    waiting_ = false;
    if (busy_) busy_(false);
}

WaitCursorMessages::Wait::Wait(WaitCursorMessages& messages)
    : messages_(messages), outer_(!messages.inCommand_) {
    if (!outer_) return;
    messages_.inCommand_ = true;
    messages_.waiting_ = true;
    if (messages_.busy_) messages_.busy_(true);
}

WaitCursorMessages::Wait::~Wait() {
    if (!outer_) return;
    messages_.endWait();
    messages_.inCommand_ = false;
}

}  // namespace app
