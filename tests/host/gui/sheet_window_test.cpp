#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "automation/runtime.h"
#include "controls/list_view.h"
#include "controls/message_box.h"
#include "excel/module_excel.h"
#include "host/gui/sheet_window.h"
#include "host/workbook_host.h"
#include "host/workbook_readback.h"

namespace {

QString cellText(QTableView* view, int row, int column) {
    return view->model()->index(row, column).data().toString();
}

}  // namespace

// The sheet window over the built-in workbook host, filled by the program's own export.
class SheetWindowTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<automation::InProcessRuntime> runtime;
    std::shared_ptr<host::WorkbookHost> excelHost;
    std::unique_ptr<hostgui::SheetWindow> window;
    controls::ScriptedMessageBoxes boxes;
    controls::ListView list;
    QStringList messages;
    std::vector<QUrl> opened;
    bool openSucceeds = true;
    std::filesystem::path scratch;

    // The export as the main window runs it: the results list into a new workbook.
    void exportList() {
        excel::ModuleExcel module;
        excel::ConnectExcel(module, *runtime);
        excel::ExportListToExcel(module, list, {boxes, {}, {}});
        QVERIFY(boxes.shown().empty());
    }

  private slots:
    void initTestCase() {
        scratch = readback::scratchDir("pinmark-sheet-window");
        list.columnHeaders().add("Block Name", 2000);
        list.columnHeaders().add("Attr. Value", 1250);
        list.columnHeaders().add("xData Double", 1250);
        const char* rows[][3] = {{"Pos_Information", "P-1", "12.5"},
                                 {"Point_Elevation", "+101.25", "0"},
                                 {"Custom_Information_01", "Öğe ı", "-3"}};
        for (const auto& row : rows) {
            controls::ListItem& item = list.listItems().add(row[0]);
            item.setSubItem(1, row[1]);
            item.setSubItem(2, row[2]);
        }
    }

    void init() {
        runtime = std::make_unique<automation::InProcessRuntime>();
        excelHost = host::WorkbookHost::registerWith(*runtime);
        window = std::make_unique<hostgui::SheetWindow>();
        window->watch(excelHost);
        window->showMessage = [this](const QString& text) { messages << text; };
        window->openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return openSucceeds;
        };
        messages.clear();
        opened.clear();
        openSucceeds = true;
    }

    void cleanup() {
        window.reset();
        excelHost.reset();
        runtime.reset();
    }

    void showsTheExportedListOnceTheExportHasEnded() {
        QVERIFY(!window->isVisible());
        exportList();
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 5000);

        // The workbook the start gave, and the export's own, in front.
        QTabWidget* books = window->workbookTabs();
        QCOMPARE(books->count(), 2);
        QCOMPARE(books->tabText(books->currentIndex()), QString("Book2"));
        QCOMPARE(window->currentWorkbook()->name(), std::string("Book2"));
        auto* sheets = qobject_cast<QTabWidget*>(books->currentWidget());
        QVERIFY(sheets);
        QCOMPARE(sheets->tabText(0), QString("ACAD BLOCKS"));

        QTableView* grid = window->sheetView(1, 0);
        QVERIFY(grid);
        QCOMPARE(cellText(grid, 0, 0), QString("Block Name"));
        QCOMPARE(cellText(grid, 0, 2), QString("xData Double"));
        QCOMPARE(cellText(grid, 1, 1), QString("P-1"));
        QCOMPARE(cellText(grid, 2, 1), QString("+101.25"));
        QCOMPARE(cellText(grid, 3, 1), QString::fromUtf8("Öğe ı"));
        QCOMPARE(cellText(grid, 4, 0), QString());
        QCOMPARE(grid->model()->headerData(2, Qt::Horizontal).toString(), QString("C"));
        QCOMPARE(grid->model()->headerData(0, Qt::Vertical).toString(), QString("1"));
        // Read-only, and the column sized to its longest text by the export.
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!(grid->model()->flags(grid->model()->index(1, 1)) & Qt::ItemIsEditable));
        QVERIFY(grid->columnWidth(0) > grid->columnWidth(5));
        QVERIFY(window->saveAsButton()->isEnabled());
        QCOMPARE(window->saveAsButton()->text(), QString::fromUtf8("Save As…"));
        QCOMPARE(window->openButton()->text(), QString("Open in spreadsheet program"));

        window->resize(760, 360);
        QVERIFY(window->grab().save(PINMARK_PICTURES_DIR "/sheet-window.png"));
        QVERIFY(messages.isEmpty());
    }

    // Dates show in their cells' formats and error values as their text, as the spreadsheet
    // shows them.
    void datesAndErrorValuesShowAsTheSpreadsheetShowsThem() {
        automation::ObjectRef app = runtime->create("Excel.Application");
        automation::ObjectRef sheet =
            app->get("Workbooks").toObject()->call("Add").toObject()->get("ActiveSheet").toObject();
        sheet->get("Range", {"A1:C1"})
            .toObject()
            ->put("Value", automation::Variant::array(
                               automation::VarType::Variant,
                               {automation::makeDate(2026, 12, 25),
                                automation::makeDate(2026, 12, 25, 17, 44, 5), "Pos_01"}));
        sheet->get("Range", {"A2:D2"})
            .toObject()
            ->put("Value", automation::Variant::array(automation::VarType::Double, {1.5, 2.0}));
        app->put("Visible", true);
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 5000);
        QTableView* grid = window->sheetView(0, 0);
        QVERIFY(grid);
        QCOMPARE(cellText(grid, 0, 0), QString("12/25/2026"));
        QCOMPARE(cellText(grid, 0, 1), QString("12/25/2026 17:44"));
        QCOMPARE(cellText(grid, 1, 0), QString("1.5"));
        QCOMPARE(cellText(grid, 1, 2), QString("#N/A"));  // beyond the array
        window->resize(760, 360);
        QVERIFY(window->grab().save(PINMARK_PICTURES_DIR "/sheet-window-dates.png"));
    }

    void aWorkbookAddedWhileShownGetsATabInFront() {
        exportList();
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 5000);
        exportList();  // the application is visible already: the host tells nobody
        QTRY_COMPARE_WITH_TIMEOUT(window->workbookTabs()->count(), 3, 5000);
        QCOMPARE(window->currentWorkbook()->name(), std::string("Book3"));
        QCOMPARE(cellText(window->sheetView(2, 0), 1, 0), QString("Pos_Information"));
    }

    void theCloseBoxHidesTheApplicationAndTheNextExportShowsItAgain() {
        exportList();
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 5000);
        // Maximised, as the export asks with its window state.
        QVERIFY(window->isMaximized());
        QVERIFY(window->close());
        QVERIFY(!window->isVisible());
        QVERIFY(!excelHost->application()->visible());
        QCOMPARE(excelHost->application()->workbooks().size(), std::size_t(2));

        exportList();
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 5000);
        QVERIFY(window->isMaximized());
        QCOMPARE(window->workbookTabs()->count(), 3);
        QCOMPARE(window->currentWorkbook()->name(), std::string("Book3"));

        // A workbook the user started, in its normal window state.
        window->close();
        excelHost->application()->setWindowState(host::kWindowNormal);
        excelHost->application()->setVisible(true);
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 5000);
        QVERIFY(!window->isMaximized());
    }

    void saveAsWritesAWorkbookThatAnotherReaderReads() {
        exportList();
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 5000);
        const std::filesystem::path target = scratch / "blocks.xlsx";
        QString suggested;
        window->askSavePath = [&](const QString& name) {
            suggested = name;
            return QString::fromStdString(target.string());
        };
        QTest::mouseClick(window->saveAsButton(), Qt::LeftButton);
        QCOMPARE(suggested, QString("Book2.xlsx"));
        QVERIFY(messages.isEmpty());
        QVERIFY(std::filesystem::exists(target));
        QCOMPARE(window->workbookTabs()->tabText(1), QString("blocks.xlsx"));

        const readback::Book book = readback::read(target.string(), 10, false);
        const readback::Sheet* sheet = book.sheet("ACAD BLOCKS");
        QVERIFY(sheet);
        QCOMPARE(sheet->maxRow, 4L);
        QCOMPARE(sheet->at(1, 1)->value, std::string("Block Name"));
        QCOMPARE(sheet->at(3, 2)->value, std::string("+101.25"));
        QCOMPARE(sheet->at(4, 2)->value, std::string("Öğe ı"));
        QCOMPARE(sheet->at(2, 3)->type, std::string("s"));  // the export writes text

        // Cancelled: nothing happens. A folder that is not there: the reason is shown.
        window->askSavePath = [](const QString&) { return QString(); };
        QVERIFY(!window->saveCurrentAs());
        QVERIFY(messages.isEmpty());
        QVERIFY(
            !window->saveCurrentTo(QString::fromStdString((scratch / "none" / "x.xlsx").string())));
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].startsWith("The workbook could not be saved."));
        QVERIFY(messages[0].contains("none"));
    }

    void openInSpreadsheetProgramHandsOverACopy() {
        exportList();
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 5000);
        QTest::mouseClick(window->openButton(), Qt::LeftButton);
        QCOMPARE(opened.size(), std::size_t(1));
        const std::string copy = opened[0].toLocalFile().toStdString();
        QVERIFY(opened[0].isLocalFile());
        QVERIFY(copy.ends_with(".xlsx"));
        const readback::Book book = readback::read(copy, 10, false);
        QVERIFY(book.sheet("ACAD BLOCKS"));
        QCOMPARE(book.sheet("ACAD BLOCKS")->at(2, 1)->value, std::string("Pos_Information"));
        // A copy: the workbook keeps its name and stays unsaved.
        QCOMPARE(window->currentWorkbook()->name(), std::string("Book2"));
        QVERIFY(window->currentWorkbook()->path().empty());
        QVERIFY(messages.isEmpty());
        // Named by the workbook and the time of the copy.
        const std::string copyName = std::filesystem::path(copy).filename().string();
        QVERIFY2(copyName.starts_with("Book2-") && copyName.size() == 26, copyName.c_str());

        // The first copy still there (the spreadsheet program may hold it open): the next one
        // gets a name of its own.
        openSucceeds = false;
        QVERIFY(!window->openCurrentInSpreadsheetProgram());
        QCOMPARE(messages.size(), 1);
        const std::string second = opened.at(1).toLocalFile().toStdString();
        QVERIFY(second != copy);
        QVERIFY(std::filesystem::exists(copy) && std::filesystem::exists(second));
        QCOMPARE(messages[0], QString::fromStdString(
                                  "No spreadsheet program could be started for .xlsx files.\n\n"
                                  "The copy of Book2 was saved as " + second + "."));
        std::filesystem::remove(copy);
        std::filesystem::remove(second);
    }

    void withoutWorkbooksTheButtonsAreGreyed() {
        window->refresh();
        QCOMPARE(window->workbookTabs()->count(), 0);
        QVERIFY(!window->saveAsButton()->isEnabled());
        QVERIFY(!window->openButton()->isEnabled());
        QVERIFY(!window->openCurrentInSpreadsheetProgram());
        QVERIFY(opened.empty());
    }
};

QTEST_MAIN(SheetWindowTest)
#include "sheet_window_test.moc"
