#include "gui/apply_report.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/look.h"

namespace gui {

ApplyReportWindow::ApplyReportWindow(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowTitleHint),
      text_(new QPlainTextEdit(this)),
      close_(new QPushButton(QStringLiteral("Close"), this)) {
    setObjectName(QStringLiteral("ApplyReport"));
    setModal(false);
    text_->setObjectName(QStringLiteral("ApplyReportText"));
    text_->setReadOnly(true);
    // Long lines wrap at the window's width, so that nothing is out of sight.
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    close_->setObjectName(QStringLiteral("ApplyReportClose"));
    close_->setDefault(true);
    connect(close_, &QPushButton::clicked, this, &QDialog::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addLayout(buttons);
    resize(640, 360);
}

void ApplyReportWindow::showReport(const std::string& title, const std::string& text) {
    setWindowTitle(qText(title));
    text_->setPlainText(qText(text));
    show();
    raise();
    activateWindow();
    close_->setFocus();
}

}  // namespace gui
