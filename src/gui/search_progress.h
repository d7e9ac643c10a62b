#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <functional>

#include "app/long_work.h"
#include "views/search.h"

namespace gui {

// The progress window of a search: shown once the search has run for about a second, it
// says which drawing ("drawing 2 of 5") and layout is being searched, and its Cancel button
// ends the search after the current layout.
class SearchProgressWindow : public views::SearchProgress {
  public:
    explicit SearchProgressWindow(std::function<QWidget*()> owner) : owner_(std::move(owner)) {}
    ~SearchProgressWindow() override;

    // A search begins or has ended (with the wait cursor).
    void begin();
    void end();

    void searching(int drawingIndex, int drawingCount, const std::string& drawing,
                   const std::string& layout) override;
    bool cancelled() override;

    // Run at each step, before the window is shown or updated.
    std::function<void()> onStep;
    // How long a search runs before the window shows; tests set 0.
    void setDelay(int milliseconds) { delay_ = milliseconds; }
    QProgressDialog* dialog() const { return dialog_; }
    const QString& lastText() const { return lastText_; }

  private:
    std::function<QWidget*()> owner_;
    QPointer<QProgressDialog> dialog_;
    QElapsedTimer running_;
    QString lastText_;
    int delay_ = 1000;
};

// The progress window of an export, the search's own without a Cancel button: the export
// says when it shows and when it changes (after about a second, then a few times a second),
// the window shows which row of how many is being written.
class ExportProgressWindow : public app::ExportProgress {
  public:
    explicit ExportProgressWindow(std::function<QWidget*()> owner) : owner_(std::move(owner)) {}
    ~ExportProgressWindow() override;

    // The export has ended (with the wait cursor).
    void end();

    void exporting(int row, int rowCount) override;

    QProgressDialog* dialog() const { return dialog_; }

  private:
    std::function<QWidget*()> owner_;
    QPointer<QProgressDialog> dialog_;
};

// The progress window of an apply of a workbook, the export's own: shown once the apply has
// run for about a second, it says which drawing of how many is being written.
class ApplyProgressWindow : public app::ApplyProgress {
  public:
    explicit ApplyProgressWindow(std::function<QWidget*()> owner) : owner_(std::move(owner)) {}
    ~ApplyProgressWindow() override;

    // The apply has ended (with the wait cursor).
    void end();

    void applying(int drawing, int drawingCount, const std::string& path) override;

    QProgressDialog* dialog() const { return dialog_; }

  private:
    std::function<QWidget*()> owner_;
    QPointer<QProgressDialog> dialog_;
};

}  // namespace gui
