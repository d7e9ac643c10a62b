#pragma once

#include <QDialog>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace gui {

// The report of an apply of a workbook: its text, read-only (selectable and copyable), and a
// Close button. Modeless over the main window, so that the user can look at the drawings
// beside it; the next apply's report replaces the text.
class ApplyReportWindow : public QDialog {
  public:
    explicit ApplyReportWindow(QWidget* owner);

    void showReport(const std::string& title, const std::string& text);
    QPlainTextEdit* textView() const { return text_; }
    QPushButton* closeButton() const { return close_; }

  private:
    QPlainTextEdit* text_;
    QPushButton* close_;
};

}  // namespace gui
