#include "gui/program.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <exception>

#include "dxf/dxf_store.h"
#include "gui/look.h"
#include "host/gui/end_questions.h"

namespace gui {

namespace {

// Hides the main window while the user picks a point (the window's own state says so by
// then), then asks the picker.
class WindowHidingPicker : public host::PointPicker {
  public:
    WindowHidingPicker(std::shared_ptr<host::PointPicker> picker, std::function<void()> showState)
        : picker_(std::move(picker)), showState_(std::move(showState)) {}

    std::optional<std::array<double, 3>> pickPoint(std::string_view prompt) override {
        if (showState_) showState_();
        if (!picker_) return std::nullopt;
        return picker_->pickPoint(prompt);
    }

  private:
    std::shared_ptr<host::PointPicker> picker_;
    std::function<void()> showState_;
};

}  // namespace

bool mailHandlerMayBeSetUp() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // In a sandbox the desktop's portal chooses the mail program, and says so itself.
    if (qEnvironmentVariableIsSet("FLATPAK_ID") || qEnvironmentVariableIsSet("SNAP")) return true;
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty()) return true;
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                          QStringLiteral("x-scheme-handler/mailto")});
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished();
        return true;
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return true;
    return !query.readAllStandardOutput().trimmed().isEmpty();
#else
    return true;
#endif
}

Program::Program(std::shared_ptr<host::PointPicker> picker, numbers::NumberFormat format)
    : drawingHost_(host::DrawingHost::registerWith(runtime_)),
      workbookHost_(host::WorkbookHost::registerWith(runtime_)) {
    drawingHost_->setDocumentStore(std::make_shared<dxf::DxfStore>());
    form_ = std::make_unique<app::Form1>(app::Form1Environment{
        runtime_, messages_, std::move(format), [this] {
            // AutoCAD could be neither reached nor started: the program ends at once.
            ended_ = true;
            if (window_) window_->hide();
            QCoreApplication::exit(1);
        }});
    window_ = std::make_unique<MainWindow>(*form_);
    picker_ = picker;
    drawingHost_->setPointPicker(std::make_shared<WindowHidingPicker>(
        std::move(picker), [this] { window_->syncWindow(); }));
    messages_.beforeShow = [this] { window_->sync(); };

    // Long work shows it: the wait cursor during a search and an export, and the progress
    // window of a search or an export that runs longer than about a second.
    app::bindLongWork(*form_, busy_, progress_, exportProgress_, applyProgress_, [](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    // Rows whose marks drifted since they were placed stand out in the results list.
    form_->markDriftedRows = true;
    // The window is at its full size while the search runs.
    progress_.onStep = [this] { window_->syncWindow(); };
    // The workbook to apply is chosen in the desktop's file dialog; the report stays in a
    // window of its own beside the drawings.
    form_->chooseWorkbook = [this]() -> std::optional<std::string> {
        const QString path =
            QFileDialog::getOpenFileName(window_.get(), QStringLiteral("Apply Workbook"), QString(),
                                         QStringLiteral("Excel workbooks (*.xlsx);;All files (*)"));
        if (path.isEmpty()) return std::nullopt;
        return path.toStdString();
    };
    form_->showReport = [this](const std::string& title, const std::string& text) {
        if (!applyReport_) applyReport_ = std::make_unique<ApplyReportWindow>(window_.get());
        applyReport_->showReport(title, text);
    };
    // The feedback mail goes to the desktop's handler of "mailto:" links.
    form_->openMailLink = [](const std::string& link) {
        if (!mailHandlerMayBeSetUp()) return false;
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(link), QUrl::TolerantMode));
    };
    // The workbooks of an export appear in the sheet window; the main window then takes the
    // focus back, as it does from Excel.
    sheets_ = std::make_unique<hostgui::SheetWindow>();
    sheets_->watch(workbookHost_);
    form_->focusMainWindow = [this] {
        QTimer::singleShot(0, window_.get(), [this] {
            window_->raise();
            window_->activateWindow();
        });
    };
    // The built-in drawing host is the user's CAD program, with its window: before it ends
    // with the program, each drawing and workbook with unsaved changes is offered to be saved.
    drawings_ = std::make_unique<hostgui::DrawingWindow>();
    drawings_->watch(drawingHost_);
    drawings_->commandRunning = [this] { return busy_.running(); };
    drawings_->mainWindow = [this] { return window_.get(); };
    if (auto* windowPicker = dynamic_cast<hostgui::DrawingWindowPicker*>(picker_.get()))
        windowPicker->setWindow(drawings_.get());
    endQuestions = hostgui::endQuestionsOnScreen(window_.get());
    window_->mayClose = [this] {
        return host::offerUnsavedChanges(*drawingHost_, workbookHost_.get(), endQuestions);
    };
    window_->onClosed = [] { QCoreApplication::quit(); };
}

int Program::openDrawings(const QStringList& paths) {
    int opened = 0;
    QStringList failures;
    for (const QString& path : paths) {
        try {
            drawingHost_->openDocument(std::filesystem::path(path.toStdString()));
            ++opened;
        } catch (const std::exception& error) {
            failures << QStringLiteral("%1\n    %2").arg(path, QString::fromStdString(error.what()));
        }
    }
    if (!failures.isEmpty()) {
        const std::string text =
            (failures.size() == 1 ? QStringLiteral("This drawing could not be opened:\n\n")
                                  : QStringLiteral("These drawings could not be opened:\n\n"))
                .toStdString() +
            failures.join(QStringLiteral("\n")).toStdString();
        messages_.show(text, "", controls::MessageButtons::Ok, controls::MessageIcon::Warning);
    }
    return opened;
}

}  // namespace gui
