/*
 * Shows how far a search, an export or an apply has come in a window-modal dialog, created at the
 * first step that needs it and closed by end(). The work holds up the event loop, so each step
 * handles waiting events to keep the dialog painted. Only the search has a delay and a Cancel,
 * which cancelled() reads. The dialogs are held by QPointer, so one destroyed with its owner reads
 * as null.
 */
#include "gui/search_progress.h"

#include <QCoreApplication>

#include "gui/fixed_window.h"
#include "gui/look.h"

namespace gui {

namespace {

// The window of a long command, modal over the main window, with only a close box.
QProgressDialog* progressDialog(QWidget* owner, const QString& name, const QString& title) {
    auto* dialog = new QProgressDialog(owner, fixedBorderFlags(Qt::Dialog));
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    // Qt would otherwise reset and hide the dialog on reaching the maximum, which an export does
    // at its last row (row 40 of 40); closing is left to end().
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    dialog->setMinimumWidth(360);
    return dialog;
}

void closeDialog(QPointer<QProgressDialog>& dialog) {
    if (!dialog) return;
    // Hidden at once but destroyed only when control is back in the event loop, so a handler of
    // the dialog still on the stack keeps a live object. Clearing the pointer lets the next step
    // build a new dialog.
    dialog->hide();
    dialog->deleteLater();
    dialog = nullptr;
}

}  // namespace

SearchProgressWindow::~SearchProgressWindow() {
    delete dialog_;
}

void SearchProgressWindow::begin() {
    running_.start();
    lastText_.clear();
}

void SearchProgressWindow::end() {
    closeDialog(dialog_);
    running_.invalidate();
}

void SearchProgressWindow::searching(int drawingIndex, int drawingCount, const std::string& drawing,
                                     const std::string& layout) {
    if (onStep) onStep();
    if (!running_.isValid()) running_.start();
    lastText_ = qText(app::searchProgressText(drawingIndex, drawingCount, drawing, layout));
    // Tested only when a step arrives: with a delay of 1000 ms, steps at 400 and 900 ms show
    // nothing and one at 1200 ms creates the dialog.
    if (!dialog_ && running_.elapsed() >= delay_) {
        dialog_ = progressDialog(owner_ ? owner_() : nullptr, QStringLiteral("SearchProgress"),
                                 qText(app::SearchProgressTitle));
        dialog_->setCancelButtonText(QStringLiteral("Cancel"));
    }
    if (!dialog_) return;
    dialog_->setMaximum(drawingCount);
    dialog_->setLabelText(lastText_);
    if (!dialog_->isVisible()) dialog_->show();
    // Shows the step and lets the window answer its Cancel button.
    dialog_->setValue(drawingIndex - 1);
    QCoreApplication::processEvents();
}

bool SearchProgressWindow::cancelled() {
    if (!dialog_) return false;
    QCoreApplication::processEvents();
    // Handling events can destroy the dialog, so the pointer is tested again before it is read.
    return dialog_ && dialog_->wasCanceled();
}

ExportProgressWindow::~ExportProgressWindow() {
    delete dialog_;
}

void ExportProgressWindow::end() {
    closeDialog(dialog_);
}

void ExportProgressWindow::exporting(int row, int rowCount) {
    if (!dialog_) {
        dialog_ = progressDialog(owner_ ? owner_() : nullptr, QStringLiteral("ExportProgress"),
                                 QString::fromUtf8(app::ExportProgressTitle));
        // The rows written stay written: the export has no Cancel, and its close box does not
        // end it.
        dialog_->setCancelButton(nullptr);
    }
    dialog_->setMaximum(rowCount);
    dialog_->setLabelText(qText(app::exportProgressText(row, rowCount)));
    if (!dialog_->isVisible()) dialog_->show();
    dialog_->setValue(row);
    QCoreApplication::processEvents();
}

ApplyProgressWindow::~ApplyProgressWindow() {
    delete dialog_;
}

void ApplyProgressWindow::end() {
    closeDialog(dialog_);
}

void ApplyProgressWindow::applying(int drawing, int drawingCount, const std::string& path) {
    if (!dialog_) {
        dialog_ = progressDialog(owner_ ? owner_() : nullptr, QStringLiteral("ApplyProgress"),
                                 QString::fromUtf8(app::ApplyProgressTitle));
        // What was written stays written: the apply has no Cancel.
        dialog_->setCancelButton(nullptr);
    }
    dialog_->setMaximum(drawingCount);
    dialog_->setLabelText(qText(app::applyProgressText(drawing, drawingCount, path)));
    if (!dialog_->isVisible()) dialog_->show();
    // Counts the drawings finished: while drawing 2 of 5 is written the bar stands at 1 of 5, or
    // 20%.
    dialog_->setValue(drawing - 1);
    QCoreApplication::processEvents();
}

}  // namespace gui
