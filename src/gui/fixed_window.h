#pragma once

#include <QPoint>
#include <QSize>
#include <QWidget>

namespace gui {

// Keeps a top-level window at a fixed outer size (the frame the desktop draws included) and
// place. Where nothing draws a frame (a bare X server, the offscreen platform) the window
// itself has that size. The frame's width is known only once the window is shown, so the
// size is set again whenever the frame changes.
class FixedWindowSize {
  public:
    explicit FixedWindowSize(QWidget& window) : window_(window) {}

    void setOuter(QSize outer);
    void setPlace(QPoint topLeft);
    // Called by the window on show, move and resize events.
    void frameMayHaveChanged();
    QSize outer() const { return outer_; }

  private:
    void apply();

    QWidget& window_;
    QSize outer_;
    QSize frame_{0, 0};
};

// The flags of a window with a fixed single border and only a close box.
Qt::WindowFlags fixedBorderFlags(Qt::WindowFlags kind);

}  // namespace gui
