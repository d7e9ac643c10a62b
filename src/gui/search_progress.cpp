#include "gui/search_progress.h"

#include <QCoreApplication>

#include "gui/look.h"

namespace gui {

SearchProgressWindow::~SearchProgressWindow() {
    delete dialog_;
}

QString SearchProgressWindow::text(int drawingIndex, int drawingCount, const QString& drawing,
                                   const QString& layout) {
    return QStringLiteral("Searching drawing %1 of %2: %3\nLayout: %4")
        .arg(drawingIndex)
        .arg(drawingCount)
        .arg(drawing, layout);
}

void SearchProgressWindow::begin() {
    running_.start();
    lastText_.clear();
}

void SearchProgressWindow::end() {
    if (dialog_) {
        dialog_->hide();
        dialog_->deleteLater();
        dialog_ = nullptr;
    }
    running_.invalidate();
}

void SearchProgressWindow::searching(int drawingIndex, int drawingCount, const std::string& drawing,
                                     const std::string& layout) {
    if (onStep) onStep();
    if (!running_.isValid()) running_.start();
    lastText_ = text(drawingIndex, drawingCount, qText(drawing), qText(layout));
    if (!dialog_ && running_.elapsed() >= delay_) {
        dialog_ = new QProgressDialog(owner_ ? owner_() : nullptr);
        dialog_->setObjectName(QStringLiteral("SearchProgress"));
        dialog_->setWindowTitle(QStringLiteral("SEARCH And LIST"));
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->setMinimumDuration(0);
        dialog_->setCancelButtonText(QStringLiteral("Cancel"));
        dialog_->setMinimumWidth(360);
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
    return dialog_ && dialog_->wasCanceled();
}

}  // namespace gui
