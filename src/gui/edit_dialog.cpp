#include "gui/edit_dialog.h"

#include <QEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "gui/look.h"
#include "gui/twips.h"

namespace gui {

EditDialog::EditDialog(app::Form2& dialog, QWidget* owner)
    : QDialog(owner, fixedBorderFlags(Qt::Dialog)),
      form_(dialog),
      bindings_([this](const std::function<void()>& handler) { forward(handler); }),
      frameWatch_(*this, [this] { centreAgainIfFramedOtherwise(); }) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(qText(std::string(dialog.caption())));
    setModal(true);
    list_ = new ReportView(
        dialog.ListView1, [this](const std::function<void()>& handler) { forward(handler); },
        this);
    list_->setObjectName(QStringLiteral("ListView1"));
    list_->setGeometry(pixels(app::Form2::ListView1Place));
    bindings_.checkBox(dialog.Check1, this);
    bindings_.button(dialog.Command1, this);
    setFixedSize(pixelSize(app::Form2::Width, app::Form2::Height));
    sync();
    list_->setFocus();
}

void EditDialog::forward(const std::function<void()>& handler) {
    runGuarded(this, handler);
    sync();
    if (!form_.isOpen() && isVisible()) accept();
}

void EditDialog::sync() {
    bindings_.sync();
    list_->sync();
}

void EditDialog::reject() {
    // The close box: the edits are dropped and nothing is written.
    form_.closeBox();
    QDialog::reject();
}

void EditDialog::centreOnOwner() {
    QRect area;
    QWidget* owner = parentWidget();
    const bool onOwner = owner && owner->isVisible() && owner->windowHandle();
    if (onOwner)
        area = owner->frameGeometry();
    else if (QScreen* screen = this->screen())
        area = screen->availableGeometry();
    // Until the desktop has framed the dialog, its frame is taken to be its owner's.
    const QMargins known = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    QMargins frame = known;
    if (frame.isNull() && onOwner) frame = owner->windowHandle()->frameMargins();
    QRect outer = geometry().marginsAdded(frame);
    outer.moveCenter(area.center());
    // A window is moved by its frame's corner, as far as its frame is known.
    move(outer.topLeft() + QPoint(frame.left() - known.left(), frame.top() - known.top()));
    centredFrame_ = frame;
}

void EditDialog::centreAgainIfFramedOtherwise() {
    if (windowHandle() && windowHandle()->frameMargins() != centredFrame_) centreOnOwner();
}

bool EditDialog::event(QEvent* event) {
    if (event->type() == QEvent::Show) centreOnOwner();
    // The frame the desktop draws is known only once the dialog is on the screen: it is
    // centred again when the frame turns out other than it was centred with.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && isVisible())
        centreAgainIfFramedOtherwise();
    if (event->type() == QEvent::Show || event->type() == QEvent::Move ||
        event->type() == QEvent::Resize)
        frameWatch_.restart();
    // Some window managers minimise a dialog (and its owner with it) whatever buttons it asked
    // for; the program would then be out of reach, its main window blocked. Both come back.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        QTimer::singleShot(0, this, [this] {
            if (!isVisible()) return;
            if (QWidget* owner = parentWidget(); owner && owner->isMinimized()) owner->showNormal();
            if (isMinimized()) showNormal();
            raise();
            activateWindow();
        });
    }
    return QDialog::event(event);
}

void EditDialog::keyPressEvent(QKeyEvent* event) {
    // The dialog has no Cancel button: Esc ends an edit of a value, never the dialog.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace gui
