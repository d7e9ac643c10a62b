#pragma once

#include <QMargins>
#include <QPoint>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace gui {

// The frame a window manager draws around a window reaches the toolkit on its own (on X11 as
// a property of the window), at times after the window's last move or resize event. A window
// whose size or place depends on its frame has it looked at again for a while after each show,
// move and resize, and is told when it changed.
class FrameWatch {
  public:
    FrameWatch(QWidget& window, std::function<void()> changed);

    // Looks at the frame for the next two seconds.
    void restart();

  private:
    void check();

    QWidget& window_;
    std::function<void()> changed_;
    QTimer timer_;
    int checksLeft_ = 0;
    QMargins last_;
};

// Keeps a top-level window at a fixed outer size (the frame the desktop draws included) and
// place. Where nothing draws a frame (a bare X server, the offscreen platform) the window
// itself has that size. The frame's width is known only once the window is shown, so the
// size is set again whenever the frame changes.
class FixedWindowSize {
  public:
    explicit FixedWindowSize(QWidget& window)
        : window_(window), watch_(window, [this] { frameMayHaveChanged(); }) {}

    void setOuter(QSize outer);
    void setPlace(QPoint topLeft);
    // Called by the window on show, move and resize events.
    void frameMayHaveChanged();
    // The same, and the frame watched for a while after it.
    void shownMovedOrResized() {
        frameMayHaveChanged();
        watch_.restart();
    }
    QSize outer() const { return outer_; }

  private:
    void apply();

    QWidget& window_;
    QSize outer_;
    QSize frame_{0, 0};
    FrameWatch watch_;
};

// The flags of a window with a fixed single border and only a close box.
Qt::WindowFlags fixedBorderFlags(Qt::WindowFlags kind);

}  // namespace gui
