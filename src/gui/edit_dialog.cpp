#include "gui/edit_dialog.h"

#include <QEvent>
#include <QKeyEvent>
#include <QScreen>

#include "gui/look.h"
#include "gui/twips.h"

namespace gui {

EditDialog::EditDialog(app::Form2& dialog, QWidget* owner)
    : QDialog(owner, fixedBorderFlags(Qt::Tool)),
      form_(dialog),
      bindings_([this](const std::function<void()>& handler) { forward(handler); }) {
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
    if (QWidget* owner = parentWidget(); owner && owner->isVisible())
        area = owner->frameGeometry();
    else if (QScreen* screen = this->screen())
        area = screen->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

bool EditDialog::event(QEvent* event) {
    if (event->type() == QEvent::Show) centreOnOwner();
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
