#include "gui/fixed_window.h"

namespace gui {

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
