#include "gui/fixed_window.h"

#include <QWindow>

#include <utility>

namespace gui {

namespace {
constexpr int CheckMilliseconds = 50;
constexpr int Checks = 40;
}  // namespace

FrameWatch::FrameWatch(QWidget& window, std::function<void()> changed)
    : window_(window), changed_(std::move(changed)) {
    timer_.setInterval(CheckMilliseconds);
    QObject::connect(&timer_, &QTimer::timeout, [this] { check(); });
}

void FrameWatch::restart() {
    if (QWindow* handle = window_.windowHandle()) last_ = handle->frameMargins();
    checksLeft_ = Checks;
    timer_.start();
}

void FrameWatch::check() {
    QWindow* handle = window_.windowHandle();
    if (!handle || !window_.isVisible() || --checksLeft_ <= 0) timer_.stop();
    if (!handle) return;
    const QMargins now = handle->frameMargins();
    if (now == last_) return;
    last_ = now;
    changed_();
}

Qt::WindowFlags fixedBorderFlags(Qt::WindowFlags kind) {
    return kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
           Qt::MSWindowsFixedSizeDialogHint;
}

void FixedWindowSize::setOuter(QSize outer) {
    outer_ = outer;
    apply();
}

void FixedWindowSize::setPlace(QPoint topLeft) {
    // A top-level window's position is that of its frame.
    window_.move(topLeft);
}

void FixedWindowSize::frameMayHaveChanged() {
    const QSize frame = window_.frameGeometry().size() - window_.geometry().size();
    if (frame == frame_) return;
    frame_ = frame;
    apply();
}

void FixedWindowSize::apply() {
    if (!outer_.isValid()) return;
    const QSize inner = (outer_ - frame_).expandedTo(QSize(1, 1));
    if (window_.size() != inner || window_.minimumSize() != inner || window_.maximumSize() != inner)
        window_.setFixedSize(inner);
}

}  // namespace gui
