#include "host/gui/sheet_window.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>

#include "automation/error.h"
#include "host/file_names.h"
#include "host/gui/error_text.h"
#include "host/gui/sheet_model.h"
#include "host/shown_workbooks.h"
#include "host/xlsx_writer.h"

namespace hostgui {

SheetWindow::SheetWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(Title);
    setObjectName("SheetWindow");

    saveAs_ = new QPushButton(SaveAsCaption, this);
    saveAs_->setObjectName("saveAs");
    open_ = new QPushButton(OpenCaption, this);
    open_->setObjectName("openInSpreadsheet");
    books_ = new QTabWidget(this);
    books_->setObjectName("workbooks");
    books_->setDocumentMode(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(saveAs_);
    buttons->addWidget(open_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(books_, 1);

    connect(saveAs_, &QPushButton::clicked, this, [this] { saveCurrentAs(); });
    connect(open_, &QPushButton::clicked, this, [this] { openCurrentInSpreadsheetProgram(); });

    askSavePath = [this](const QString& suggested) {
        return QFileDialog::getSaveFileName(this, SaveAsCaption, suggested,
                                            "Excel Workbook (*.xlsx)");
    };
    openUrl = [](const QUrl& file) { return QDesktopServices::openUrl(file); };
    showMessage = [this](const QString& text) { QMessageBox::warning(this, Title, text); };

    // Beside the main window rather than over it.
    setGeometry(640, 40, 900, 600);

    // The program writes into a workbook after it was shown: while the window is up, new
    // workbooks and grown sheets are picked up.
    watchTimer_ = new QTimer(this);
    watchTimer_->setInterval(700);
    connect(watchTimer_, &QTimer::timeout, this, [this] {
        if (isVisible()) update(false);
    });
    watchTimer_->start();
    updateButtons();
}

SheetWindow::~SheetWindow() {
    if (auto host = host_.lock()) host->setShownObserver(nullptr);
}

void SheetWindow::watch(const std::shared_ptr<host::WorkbookHost>& host) {
    if (auto previous = host_.lock()) previous->setShownObserver(nullptr);
    host_ = host;
    QPointer<SheetWindow> self(this);
    host->setShownObserver([self](host::WorkbookApp&) {
        if (self) self->appShown();
    });
}

void SheetWindow::appShown() {
    // The host is told inside the program's command, which goes on writing the workbook: the
    // window shows it once that command has finished.
    QPointer<SheetWindow> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->update(true);
        // In the window state the application was given: maximised, as an export asks.
        std::int32_t state = host::kWindowNormal;
        if (auto host = self->host_.lock())
            if (auto app = host->application()) state = app->windowState();
        if (state == host::kWindowMaximized) {
            self->showMaximized();
        } else if (state == host::kWindowMinimized) {
            self->showMinimized();
        } else {
            self->showNormal();
        }
        self->raise();
    });
}

void SheetWindow::closeEvent(QCloseEvent* event) {
    // The workbooks stay open in the application; it is only no longer visible, so that the
    // next time it is made visible the window comes back.
    if (auto host = host_.lock())
        if (auto app = host->application()) app->setVisible(false);
    event->accept();
}

void SheetWindow::refresh() {
    update(true);
}

void SheetWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) update(true);
    QWidget::changeEvent(event);
}

void SheetWindow::update(bool reloadCells) {
    std::vector<std::shared_ptr<host::Workbook>> books;
    if (auto host = host_.lock()) {
        if (auto app = host->application(); app && app->running()) books = app->workbooks();
    }

    bool sameBooks = books.size() == tabs_.size();
    for (std::size_t i = 0; sameBooks && i < books.size(); ++i)
        sameBooks = books[i] == tabs_[i].book;

    if (!sameBooks) {
        // A workbook new to the window (an export just made) comes to the front; otherwise the
        // one the user looked at stays there, when it is still open.
        std::shared_ptr<host::Workbook> front = currentWorkbook();
        for (const auto& book : books) {
            bool known = false;
            for (const BookTab& tab : tabs_)
                known = known || tab.book == book;
            if (!known) front = book;
        }
        books_->clear();
        for (BookTab& tab : tabs_)
            delete tab.sheetTabs;
        tabs_.clear();
        for (const auto& book : books) {
            BookTab tab;
            tab.book = book;
            tab.sheetTabs = new QTabWidget;
            tab.sheetTabs->setTabPosition(QTabWidget::South);
            tab.sheetTabs->setDocumentMode(true);
            buildSheets(tab);
            books_->addTab(tab.sheetTabs, QString::fromStdString(book->name()));
            if (book == front) books_->setCurrentIndex(books_->count() - 1);
            tabs_.push_back(std::move(tab));
        }
        updateButtons();
        return;
    }

    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        BookTab& tab = tabs_[i];
        books_->setTabText(static_cast<int>(i), QString::fromStdString(tab.book->name()));
        if (tab.sheets != tab.book->sheets()) {
            const int current = tab.sheetTabs->currentIndex();
            tab.sheetTabs->clear();
            for (QTableView* view : tab.views)
                delete view;
            tab.views.clear();
            tab.models.clear();
            buildSheets(tab);
            if (current >= 0 && current < tab.sheetTabs->count())
                tab.sheetTabs->setCurrentIndex(current);
            continue;
        }
        for (std::size_t s = 0; s < tab.models.size(); ++s) {
            SheetModel& model = *tab.models[s];
            const host::Worksheet& sheet = model.sheet();
            tab.sheetTabs->setTabText(static_cast<int>(s), QString::fromStdString(sheet.name()));
            int columns = 0;
            for (const auto& [row, cells] : sheet.rows())
                columns = std::max(columns, static_cast<int>(cells.size()));
            if (reloadCells || sheet.lastRow() != model.usedRows() ||
                columns != model.usedColumns()) {
                model.reload();
                fitColumns(*tab.views[s], sheet);
            }
        }
    }
    updateButtons();
}

void SheetWindow::buildSheets(BookTab& tab) {
    tab.sheets = tab.book->sheets();
    for (const auto& sheet : tab.sheets) {
        auto* view = new QTableView;
        auto* model = new SheetModel(sheet, view);
        view->setModel(model);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionMode(QAbstractItemView::ContiguousSelection);
        view->setWordWrap(false);
        view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        fitColumns(*view, *sheet);
        tab.sheetTabs->addTab(view, QString::fromStdString(sheet->name()));
        tab.models.push_back(model);
        tab.views.push_back(view);
    }
}

void SheetWindow::fitColumns(QTableView& view, const host::Worksheet& sheet) {
    // Widths are kept in characters of the standard font, as the spreadsheet keeps them.
    const int digit = view.fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int c = 0; c < view.model()->columnCount(); ++c) {
        const double characters = sheet.columnWidth(c + 1);
        view.setColumnWidth(c, static_cast<int>(std::lround(characters * digit)) + 5);
    }
}

void SheetWindow::updateButtons() {
    const bool any = currentWorkbook() != nullptr;
    saveAs_->setEnabled(any);
    open_->setEnabled(any);
}

QTableView* SheetWindow::sheetView(int workbook, int sheet) const {
    if (workbook < 0 || workbook >= static_cast<int>(tabs_.size())) return nullptr;
    const BookTab& tab = tabs_[static_cast<std::size_t>(workbook)];
    if (sheet < 0 || sheet >= static_cast<int>(tab.views.size())) return nullptr;
    return tab.views[static_cast<std::size_t>(sheet)];
}

std::shared_ptr<host::Workbook> SheetWindow::currentWorkbook() const {
    const int index = books_->currentIndex();
    if (index < 0 || index >= static_cast<int>(tabs_.size())) return nullptr;
    return tabs_[static_cast<std::size_t>(index)].book;
}

bool SheetWindow::saveCurrentAs() {
    std::shared_ptr<host::Workbook> book = currentWorkbook();
    if (!book) return false;
    QString suggested =
        QString::fromStdString(book->path().empty() ? book->name() + ".xlsx" : book->path());
    const QString path = askSavePath ? askSavePath(suggested) : QString();
    if (path.isEmpty()) return false;  // cancelled
    return saveCurrentTo(path);
}

bool SheetWindow::saveCurrentTo(const QString& path) {
    std::shared_ptr<host::Workbook> book = currentWorkbook();
    if (!book) return false;
    try {
        book->saveAs(path.toStdString());
    } catch (const std::exception& error) {
        showMessage("The workbook could not be saved.\n\n" + errorText(error));
        return false;
    }
    update(false);
    return true;
}

bool SheetWindow::openCurrentInSpreadsheetProgram() {
    std::shared_ptr<host::Workbook> book = currentWorkbook();
    if (!book) return false;

    const QDir folder(QStandardPaths::writableLocation(QStandardPaths::TempLocation) +
                      "/pinmark-sheets");
    // A name of its own each time: the spreadsheet program may still hold the last copy open.
    const auto taken = [](const std::filesystem::path& file) {
        std::error_code error;
        return std::filesystem::exists(file, error) || error;
    };
    const QString path = QString::fromStdString(host::textOf(host::spreadsheetFilePath(
        host::pathOf(folder.path().toStdString()), book->name(), host::localNow(), taken)));
    try {
        if (!folder.exists() && !QDir().mkpath(folder.path()))
            throw std::runtime_error("cannot make the folder " + folder.path().toStdString());
        host::writeXlsx(*book, path.toStdString());
    } catch (const std::exception& error) {
        showMessage("A copy of the workbook for the spreadsheet program could not be saved.\n\n" +
                    errorText(error));
        return false;
    }
    if (!openUrl || !openUrl(QUrl::fromLocalFile(path))) {
        showMessage(QString::fromStdString(host::noSpreadsheetProgramCopyText(
            book->name(), QDir::toNativeSeparators(path).toStdString())));
        return false;
    }
    return true;
}

}  // namespace hostgui
