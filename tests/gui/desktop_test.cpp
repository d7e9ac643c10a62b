// What the program takes from the desktop: the point prompt, the progress window and wait
// cursor of a search, the sheet window of an export, the mail handler of the "?" label, and the
// hosts' questions about unsaved drawings and workbooks when the program ends.

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <optional>

#include <QComboBox>
#include <QTabBar>
#include <fstream>

#include "drawing/document.h"
#include "gui/apply_report.h"
#include "gui_fixture.h"
#include "host/gui/drawing_view.h"
#include "host/gui/drawing_window.h"
#include "views/search.h"

namespace {

// The macro's text and the literal after it join at compile time. The path ends in a slash, so a
// file name can be added to it directly.
const QString samples = QStringLiteral(PINMARK_SOURCE_DIR "/../shared/dxf-samples/");

// A name with no label behind it gives an empty string, so a comparison with the expected text
// fails with a message instead of following a null pointer.
QString text(guitest::Scene& scene, const char* name) {
    if (auto* label = scene.widget<QLabel>(name)) return label->text();
    return {};
}

// Two drawings, each with one mark in model space: the second one is the active drawing.
void twoDrawingsWithMarks(guitest::Scene& scene) {
    // A failed check here returns from this helper alone; the calling test goes on, with the
    // failure already recorded.
    QVERIFY(scene.connected());
    // The point is queued before the click, because the click itself asks for it. This first mark
    // has to be placed before the second file is opened, or it would land in that drawing. Its Z
    // of 4 becomes the attribute value "+4.00".
    scene.picker->pushPoint(1, 1, 4);
    scene.click("CommandAddBlock");
    QCOMPARE(scene.program.openDrawings({samples + "ezdxf_R14_small_r14.dxf"}), 1);
    // The refresh comes between opening the file and adding the next mark, so that the window
    // works with the drawing opened last. The mark at Z 8 then gives "+8.00" there.
    scene.click("Command5");
    scene.picker->pushPoint(2, 2, 8);
    scene.click("CommandAddBlock");
    // With this option a search covers both drawings and lists two rows; the tests that use this
    // helper count on that.
    scene.click("OptionSearchWindow");
}

// A desktop whose "xdg-mime" answers the query for the "mailto:" handler as given: prints
// `answer` and ends with `status`; with no answer at all, there is no xdg-mime. The search
// path is the desktop's alone while it lives.
class MailDesktop {
  public:
    // The old PATH is stored by the initialiser, before the body replaces it. Without an answer
    // the folder stays empty, so looking up xdg-mime finds nothing.
    explicit MailDesktop(std::optional<QString> answer, int status = 0) : path_(qgetenv("PATH")) {
        if (answer) {
            QFile script(folder_.filePath(QStringLiteral("xdg-mime")));
            QVERIFY(script.open(QIODevice::WriteOnly));
            // The answer becomes printf's format: the two characters \n in it are printed as a
            // line end. It must therefore hold no percent sign and no single quote. The shell is
            // given by its full path, as PATH will hold this folder alone.
            script.write(QStringLiteral("#!/bin/sh\nprintf '%1'\nexit %2\n")
                             .arg(*answer)
                             .arg(status)
                             .toUtf8());
            // Closing writes the buffered text out, so the script is complete before it is run.
            script.close();
            // Without the execute permission the file would not count as a program when PATH is
            // searched.
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // PATH is replaced and not extended, so an xdg-mime installed on the machine can't answer
        // in place of the script.
        qputenv("PATH", folder_.path().toUtf8());
    }
    // The body runs before the members are destroyed, so PATH is restored first and the folder
    // deleted afterwards.
    ~MailDesktop() { qputenv("PATH", path_); }

  private:
    QTemporaryDir folder_;
    QByteArray path_;
};

// A survey drawing in `folder`: a LINE from (10, 10, 3) to (90, 60, 7) and a POINT at
// (50, 20, 12.5) on layer GREEN; layers 0 and GREEN.
QString surveyDrawing(const QTemporaryDir& folder) {
    const QString path = folder.filePath(QStringLiteral("survey.dxf"));
    // The stream closes when the function returns, so the file is complete by the time the caller
    // opens it. The file lives only as long as `folder`, which must outlast the test's use of it.
    std::ofstream out(path.toStdString());
    // The list is read in pairs, a group code and then its value, each written on its own line.
    // "10", "50", "20", "20", "30", "12.5" is thus the point's X 50, Y 20 and Z 12.5. An entry
    // added or dropped alone would shift every pair after it.
    for (const char* tag :
         {"0",  "SECTION", "2",  "TABLES", "0",  "TABLE",   "2",  "LAYER",    "70", "2",
          "0",  "LAYER",   "2",  "0",      "70", "0",       "62", "7",        "6",  "CONTINUOUS",
          "0",  "LAYER",   "2",  "GREEN",  "70", "0",       "62", "3",        "6",  "CONTINUOUS",
          "0",  "ENDTAB",  "0",  "ENDSEC", "0",  "SECTION", "2",  "ENTITIES", "0",  "LINE",
          "8",  "0",       "10", "10",     "20", "10",      "30", "3",        "11", "90",
          "21", "60",      "31", "7",      "0",  "POINT",   "8",  "GREEN",    "10", "50",
          "20", "20",      "30", "12.5",   "0",  "ENDSEC",  "0",  "EOF"})
        out << tag << "\n";
    return path;
}

// Mouse events take whole pixels, so the position is rounded to the nearest one. It holds for the
// view's transform at the moment of the call, which is why the tests work it out just before they
// click.
QPoint pixelOf(const hostgui::DrawingView& view, double x, double y) {
    const view::Vec2 p = view.transform().toPixels(x, y);
    return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
}

// Runs `script` once the drawing window asks for a point.
void whenPicking(hostgui::DrawingWindow& window, std::function<void()> script) {
    // Has to be called before the click that starts the pick: that click comes back only when the
    // pick has ended, so the script must run from a timer while it waits. The timer belongs to the
    // window and goes with it.
    auto* poll = new QTimer(&window);
    poll->setInterval(5);
    // The script is captured by value, as this function has returned long before the timer calls
    // it.
    QObject::connect(poll, &QTimer::timeout, &window, [poll, &window, script] {
        if (!window.picking()) return;
        // The timer can't be deleted inside its own signal, so its deletion is deferred. It is
        // stopped before the script runs; otherwise events handled during the script could fire it
        // again and run the script twice.
        poll->deleteLater();
        poll->stop();
        script();
    });
    poll->start();
}

}  // namespace

// Takes the links the program hands to the desktop's "mailto:" handler.
class MailHandler : public QObject {
    Q_OBJECT

  public:
    QList<QUrl> opened;

  public slots:
    // Called by its name through Qt's meta-object system, so it must stay a slot and its name must
    // match the "open" passed to setUrlHandler.
    void open(const QUrl& url) { opened << url; }
};

// Qt Test runs the private slots as separate tests. They share no members: what a test needs it
// builds itself. Answers for message boxes and prompts are queued before the action that brings
// them up, because that action waits for the answer.
class DesktopTest : public QObject {
    Q_OBJECT

  private slots:
    void aPointIsTypedIntoThePromptWindow() {
        guitest::Scene scene(std::make_shared<hostgui::PointPrompt>());
        QVERIFY(scene.connected());
        // Typed with commas, but shown in the label with semicolons and two decimals: 12.5 becomes
        // 12.50.
        scene.modal.typePoint(QStringLiteral("12.5,40,101.25"));
        scene.click("CommandAddBlock");
        QCOMPARE(text(scene, "LabelLastPoint"), QStringLiteral("(12.50;40.00;101.25)"));
        QVERIFY(scene.window().isVisible());
        // Esc in the prompt is a cancelled pick: nothing is placed.
        scene.modal.typePoint(QString());
        // The second Add ends without a point, so the search below finds one mark, not two.
        scene.click("CommandAddBlock");
        scene.click("Command3");
        QCOMPARE(scene.window().resultsList().model()->rowCount(), 1);
        // Column 2 is "Attr. Value", counted from 0 after "ID" and "Block Name". The value is the
        // point's Z with a sign and two decimals.
        QCOMPARE(scene.window().resultsList().model()->index(0, 2).data().toString(),
                 QStringLiteral("+101.25"));
        QCOMPARE(scene.modal.unexpected(), 0);
    }

    void aPointIsPickedInTheDrawingWindow() {
        QTemporaryDir folder;
        guitest::Scene scene(std::make_shared<hostgui::DrawingWindowPicker>());
        hostgui::DrawingWindow& drawing = scene.program.drawingWindow();
        QCOMPARE(scene.program.openDrawings({surveyDrawing(folder)}), 1);
        QVERIFY(scene.show());
        scene.click("Command5");
        // The window may appear only after further events, so the check is retried. The view is
        // used only after that, since pixel positions depend on how it is laid out.
        QTRY_VERIFY(drawing.isVisible());
        hostgui::DrawingView& view = *drawing.drawingView();
        // The count before any mark is placed; the second case compares with it to see that the
        // first mark has been drawn.
        const std::size_t items = view.displayList().items.size();

        struct Case {
            const char* what;
            std::function<void()> act;
            QString lastPoint;
        };
        // The cases build on each other and must keep their order: the second needs the mark of
        // the first, and the last expects the label still to show the point typed in the third.
        const Case cases[] = {
            {"near the POINT: snapped, with its Z",
             [&] {
                 // The click is about 6 pixels off the POINT, as the root of 25 + 16 is 6.4. The
                 // exact 50, 20 and the Z of 12.5 can thus come only from snapping, since a pixel
                 // has no Z.
                 const QPoint at = pixelOf(view, 50, 20) + QPoint(5, 4);
                 QTest::mouseMove(&view, at);
                 QTest::mouseClick(&view, Qt::LeftButton, {}, at);
             },
             QStringLiteral("(50.00;20.00;12.50)")},
            {"near the end of the line: that end exactly",
             [&] {
                 // The mark placed a moment ago is drawn already, with no action of the user.
                 QVERIFY(view.displayList().items.size() > items);
                 // About 7 pixels off the line's second end, whose Z is 7; the other end has Z 3,
                 // so the label also tells which end was taken.
                 QTest::mouseClick(&view, Qt::LeftButton, {},
                                   pixelOf(view, 90, 60) + QPoint(-4, 6));
             },
             QStringLiteral("(90.00;60.00;7.00)")},
            {"typed into the command line",
             [&] {
                 QTest::keyClicks(drawing.commandLine(), QStringLiteral("1,2,3"));
                 QTest::keyClick(drawing.commandLine(), Qt::Key_Return);
             },
             QStringLiteral("(1.00;2.00;3.00)")},
            {"Esc: nothing placed", [&] { QTest::keyClick(&view, Qt::Key_Escape); },
             QStringLiteral("(1.00;2.00;3.00)")},
        };
        for (const Case& c : cases) {
            // Stays false if the script never runs, so the check after the click also catches a
            // pick that never began.
            bool hidden = false;
            // The locals may be captured by reference, because the script runs during the click
            // below, while they still exist. The main window has to be hidden during the pick and
            // visible again after it.
            whenPicking(drawing, [&] {
                hidden = !scene.window().isVisible();
                c.act();
            });
            scene.click("CommandAddBlock");
            QVERIFY2(hidden, c.what);
            QVERIFY2(scene.window().isVisible(), c.what);
            QCOMPARE(text(scene, "LabelLastPoint"), c.lastPoint);
        }
        scene.click("Command3");
        auto* model = scene.window().resultsList().model();
        // Four cases but three marks: the one ended with Esc placed nothing.
        QCOMPARE(model->rowCount(), 3);
        QStringList values;
        for (int row = 0; row < model->rowCount(); ++row)
            values << model->index(row, 2).data().toString();
        // Sorting makes the check independent of the order of the rows. It compares text, not
        // numbers, so "+12.50" comes before "+3.00".
        values.sort();
        QCOMPARE(values, (QStringList{"+12.50", "+3.00", "+7.00"}));
        QCOMPARE(scene.modal.shown().size(), std::size_t{0});
    }

    void aLayoutTabAndALayerChosenInTheDrawingWindowAreWhatRefreshShows() {
        QTemporaryDir folder;
        guitest::Scene scene(std::make_shared<hostgui::DrawingWindowPicker>());
        hostgui::DrawingWindow& drawing = scene.program.drawingWindow();
        QCOMPARE(scene.program.openDrawings({surveyDrawing(folder)}), 1);
        QVERIFY(scene.show());
        // The first refresh gives the starting state, Model and layer 0, so that the later check
        // proves a change.
        scene.click("Command5");
        QCOMPARE(text(scene, "LabelActiveLayout"), QStringLiteral("Model"));
        QCOMPARE(text(scene, "LabelActiveLayer"), QStringLiteral("0"));
        QTRY_VERIFY(drawing.isVisible());
        QTabBar& layouts = *drawing.layoutTabs();
        QVERIFY(layouts.count() >= 2);
        // The name is read from the tab and not written out, so the test depends only on there
        // being a second layout.
        const QString second = layouts.tabText(1);
        QTest::mouseClick(&layouts, Qt::LeftButton, {}, layouts.tabRect(1).center());
        // The box needs the focus for the key press. One step down leads from layer 0 to GREEN,
        // the two layers of the survey drawing in their order.
        drawing.layerBox()->setFocus();
        QTest::keyClick(drawing.layerBox(), Qt::Key_Down);
        QCOMPARE(drawing.layerBox()->currentText(), QStringLiteral("GREEN"));
        // The choice was made in the drawing window; this click is what reads it into the main
        // window's labels.
        scene.click("Command5");
        QCOMPARE(text(scene, "LabelActiveLayout"), second);
        QCOMPARE(text(scene, "LabelActiveLayer"), QStringLiteral("GREEN"));
        QCOMPARE(scene.modal.shown().size(), std::size_t{0});
    }

    void aLongSearchShowsWhereItIsAndTheWaitCursor() {
        guitest::Scene scene;
        twoDrawingsWithMarks(scene);
        // Must be set before the search starts; two small drawings would be done before the usual
        // delay has passed.
        scene.program.searchProgress().setDelay(0);  // as if each step took a second
        scene.click("Command3");
        QCOMPARE(scene.window().resultsList().model()->rowCount(), 2);
        // Checked before first() is called, which must not be used on an empty list.
        QVERIFY(!scene.modal.progressShown.isEmpty());
        // Only the start is compared, as the layout's name follows. The last text, checked next,
        // must name the second drawing, which shows that the display moved on.
        QVERIFY(scene.modal.progressShown.first().startsWith(
            QStringLiteral("Searching drawing 1 of 2: Drawing1.dxf\nLayout: ")));
        QVERIFY(scene.program.searchProgress().lastText().startsWith(
            QStringLiteral("Searching drawing 2 of 2: ezdxf_R14_small_r14.dxf")));
        QVERIFY(scene.modal.waitCursorWhileSearching);
        // Once the search has ended, the progress window and the wait cursor are gone.
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!scene.program.searchProgress().dialog());
        QCOMPARE(scene.modal.shown().size(), std::size_t{0});
    }

    void aCancelledSearchListsWhatItFoundWithOneMessage() {
        guitest::Scene scene;
        twoDrawingsWithMarks(scene);
        scene.program.searchProgress().setDelay(0);
        // Both are set before the search: the cancel is applied while the progress window is up,
        // and the answer closes the message that follows.
        scene.modal.cancelProgress(true);
        scene.modal.answer(QMessageBox::Ok);
        scene.click("Command3");
        QCOMPARE(scene.modal.shown().size(), std::size_t{1});
        // The text is a string view, so its length is passed along with its data; a view need not
        // end in a zero.
        QCOMPARE(scene.modal.shown()[0].text, QString::fromUtf8(views::SearchCancelledText.data(),
                                                                views::SearchCancelledText.size()));
        // The message shows once the wait cursor and the progress window have gone.
        QCOMPARE(scene.modal.messagesUnderWaitCursor, std::vector<bool>{false});
        // The walk ended after the first drawing's first layout, where its mark is.
        QCOMPARE(scene.window().resultsList().model()->rowCount(), 1);
        QVERIFY(!QApplication::overrideCursor());
    }

    void aLongExportShowsWhereItIsAndTheWaitCursor() {
        guitest::Scene scene;
        twoDrawingsWithMarks(scene);
        scene.click("Command3");
        // Only the export's delay is changed. The search just before keeps its own, so its
        // progress leaves no entry, and the export's text is the single one counted below.
        scene.form().exportPace().setDelay(0);  // as if each row took a second
        scene.modal.progressPicture = QStringLiteral(PINMARK_PICTURES_DIR "/export-progress.png");
        scene.click("Command2");
        QCOMPARE(scene.modal.progressShown.size(), 1);
        QCOMPARE(scene.modal.progressShown.first(),
                 QStringLiteral("Writing row 1 of 2 into the new workbook"));
        QVERIFY(scene.modal.waitCursorWhileSearching);
        // Once the export has ended, its window and the wait cursor are gone.
        QVERIFY(!QApplication::overrideCursor());
        // A progress dialog may still exist as a child of the window, so the test asks whether it
        // is visible and not whether it is there.
        for (auto* progress : scene.window().findChildren<QProgressDialog*>())
            QVERIFY(!progress->isVisible());
        QCOMPARE(scene.program.workbookHost().application()->workbooks().size(), std::size_t{2});
        QCOMPARE(scene.modal.shown().size(), std::size_t{0});
    }

    void anExportShowsTheListInTheSheetWindow() {
        guitest::Scene scene;
        twoDrawingsWithMarks(scene);
        scene.click("Command3");
        scene.click("Command2");
        hostgui::SheetWindow& sheets = scene.program.sheetWindow();
        QTRY_VERIFY(sheets.isVisible());
        // The export's workbook is the one shown, its first sheet the list.
        QTableView* grid = sheets.sheetView(sheets.workbookTabs()->currentIndex(), 0);
        QVERIFY(grid);
        QAbstractItemModel* list = scene.window().resultsList().model();
        // The heading row comes on top of the list's rows: two marks need at least three rows. The
        // grid may have more, hence no exact count.
        QCOMPARE(grid->model()->rowCount() >= list->rowCount() + 1, true);
        // Row 0 of the sheet holds the headings, so list row r is found in sheet row r + 1. The
        // loops include the "ID" column, which has a width of 0 in the list.
        for (int c = 0; c < list->columnCount(); ++c)
            QCOMPARE(grid->model()->index(0, c).data().toString(),
                     list->headerData(c, Qt::Horizontal).toString());
        for (int r = 0; r < list->rowCount(); ++r)
            for (int c = 0; c < list->columnCount(); ++c)
                QCOMPARE(grid->model()->index(r + 1, c).data().toString(),
                         list->index(r, c).data().toString());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(scene.modal.unexpected(), 0);
    }

    // The export button's menu applies an edited workbook to the open drawings: the edit
    // reaches the drawing, a mark changed in the drawing meanwhile is a conflict left alone,
    // and the report shows in its own window; a file that is no workbook is said.
    void anEditedWorkbookIsAppliedFromTheExportButtonsMenu() {
        QTemporaryDir folder;
        const QString book = folder.filePath(QStringLiteral("marks.xlsx"));
        guitest::Scene scene;
        twoDrawingsWithMarks(scene);
        scene.click("Command3");
        scene.click("Command2");
        QTRY_VERIFY(scene.program.sheetWindow().isVisible());
        // Python reads the file from disk, so the workbook has to be saved before the process
        // starts.
        scene.program.workbookHost().application()->activeWorkbook()->saveAs(book.toStdString());
        // Edited in openpyxl as a user's spreadsheet program saves it.
        QProcess python;
        // The file's path reaches the script as sys.argv[1]. The script finds columns by their
        // headings and marks by their attribute value, so it doesn't depend on the order of
        // columns or rows.
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"PY(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
ws = book["ACAD BLOCKS"]
head = {c.value: c.column for c in ws[1]}
for r in range(2, ws.max_row + 1):
    value = ws.cell(r, head["Attr. Value"]).value
    if value == "+4.00": ws.cell(r, head["xData String"]).value = "edited"
    if value == "+8.00": ws.cell(r, head["xData Long"]).value = 5
book.save(sys.argv[1])
)PY"),
                                                          book});
        // Waits up to 60000 ms, one minute. The exit code is read only after this, and Python's
        // error output becomes the failure message.
        QVERIFY(python.waitForFinished(60000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        // Meanwhile the second mark is changed in the drawing.
        drawing::BlockReference* moved = nullptr;
        // Both pointers refer to entities that the drawings own, and hold only while those
        // entities exist. Document 0 has the mark with "+4.00", document 1 the one with "+8.00".
        drawing::BlockReference* edited = nullptr;
        for (std::size_t d = 0; d < 2; ++d)
            for (const auto& e : scene.program.drawingHost().document(d).modelSpace()->entities)
                if (e->kind == drawing::EntityKind::BlockReference) {
                    // The cast relies on the kind checked just before. References to other blocks
                    // are passed over, so that only the placed marks are taken.
                    auto* reference = static_cast<drawing::BlockReference*>(e.get());
                    if (reference->name != "Point_Elevation") continue;
                    (d == 0 ? edited : moved) = reference;
                }
        QVERIFY(moved && edited);
        // The workbook still says "+8.00" for this mark. That difference is what makes its row a
        // conflict, so the change must come after the export and before the apply.
        moved->attributes.at(0)->text = "+8.50";

        // Takes the place of the file dialog. It captures `book` by reference, which must
        // therefore stay alive as long as the function can be called.
        scene.form().chooseWorkbook = [&]() -> std::optional<std::string> {
            return book.toStdString();
        };
        QWidget* exportButton = scene.widget("Command2");
        QVERIFY(exportButton->toolTip().contains(QStringLiteral("Apply Workbook...")));
        const QPoint at = exportButton->rect().center();
        // The event carries the position twice, relative to the button and on the screen.
        // sendEvent delivers it at once, so the menu can be looked up directly afterwards.
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, exportButton->mapToGlobal(at));
        QApplication::sendEvent(exportButton, &request);
        auto* menu = scene.window().findChild<QMenu*>(QStringLiteral("Command2Menu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        // Saving a picture doesn't create missing folders, so the folder is made first.
        QDir().mkpath(QStringLiteral(PINMARK_PICTURES_DIR));
        scene.window().grab().save(QStringLiteral(PINMARK_PICTURES_DIR "/apply-menu-window.png"));
        menu->grab().save(QStringLiteral(PINMARK_PICTURES_DIR "/apply-menu.png"));
        QAction* apply = menu->findChild<QAction*>(QStringLiteral("MenuApplyWorkbook"));
        QVERIFY(apply);
        QCOMPARE(apply->text(), QStringLiteral("Apply Workbook..."));
        // The menu is closed and the action triggered directly, so no mouse click on the popup is
        // needed.
        menu->hide();
        apply->trigger();

        gui::ApplyReportWindow* report = scene.program.applyReport();
        QVERIFY(report);
        QTRY_VERIFY(report->isVisible());
        QCOMPARE(report->windowTitle(), QStringLiteral("Apply Workbook"));
        QVERIFY(report->textView()->isReadOnly());
        const QString shown = report->textView()->toPlainText();
        // The expected text stops before the handle's value, which the test doesn't fix.
        QVERIFY2(
            shown.contains(QStringLiteral("Applied (1):\n  Drawing1.dxf, layout Model, handle ")),
            qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral(": xData String \"\" -> \"edited\"\n")),
                 qPrintable(shown));
        // The report names both attribute values and the edit that was held back: the workbook's 5
        // stays out and the drawing keeps 0.
        QVERIFY2(shown.contains(QStringLiteral("Attr. Value: the workbook was written with "
                                               "\"+8.00\", the drawing now holds \"+8.50\"; "
                                               "not applied: xData Long 0 -> 5")),
                 qPrintable(shown));
        // Two marks, one applied and one in conflict, account for both edited rows.
        QVERIFY2(shown.contains(QStringLiteral("1 applied, 0 unchanged, 1 conflict, 0 refused\n")),
                 qPrintable(shown));
        QVERIFY(shown.contains(QString::fromUtf8(app::Form1::AppliedUnsavedText.data(),
                                                 app::Form1::AppliedUnsavedText.size())));
        report->grab().save(QStringLiteral(PINMARK_PICTURES_DIR "/apply-report.png"));
        // The report is only text, so the drawings themselves are checked too. Item 1 holds the
        // string and item 3 the 32-bit integer; std::get throws if an item has another type.
        QCOMPARE(std::get<std::string>(edited->xdata.records().at(0).items.at(1).value),
                 std::string("edited"));
        QCOMPARE(std::get<std::int32_t>(moved->xdata.records().at(0).items.at(3).value), 0);
        QVERIFY(!QApplication::overrideCursor());
        QTest::mouseClick(report->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!report->isVisible());

        // A file that is no workbook.
        const QString notes = folder.filePath(QStringLiteral("notes.xlsx"));
        // Plain text under an .xlsx name, so it is the content and not the extension that has to
        // be refused. It is closed before the apply so that the text is on disk.
        QFile file(notes);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Drawing File Name;Handle\n");
        file.close();
        scene.form().chooseWorkbook = [&]() -> std::optional<std::string> {
            return notes.toStdString();
        };
        scene.modal.answer(QMessageBox::Ok);
        apply->trigger();
        // Exactly one box in the whole test: the successful apply before used its report window
        // and showed none.
        QCOMPARE(scene.modal.shown().size(), std::size_t{1});
        QCOMPARE(scene.modal.shown()[0].title, QStringLiteral("Apply Workbook"));
        QVERIFY(scene.modal.shown()[0].text.startsWith(
            QStringLiteral("The workbook could not be applied.\n\n") + notes +
            QStringLiteral(":\n")));
        // The report was closed earlier; a failed apply must not bring it up again.
        QVERIFY(!report->isVisible());
        QCOMPARE(scene.modal.unexpected(), 0);
    }

    void closingTheMainWindowOffersTheUnsavedDrawingsAndWorkbooks() {
        QTemporaryDir folder;
        const QString plan = folder.filePath(QStringLiteral("site-plan.dxf"));
        // Works on a copy, because the test saves the drawing and the example must stay as it is.
        QVERIFY(QFile::copy(QStringLiteral(PINMARK_SOURCE_DIR "/examples/site-plan.dxf"), plan));
        {
            // Two marks in the site plan; the new drawing the host started with stays as it was.
            guitest::Scene scene;
            QVERIFY(scene.connected());
            QCOMPARE(scene.program.openDrawings({plan}), 1);
            scene.click("Command5");
            scene.picker->pushPoint(10, 20, 4);
            scene.click("CommandAddBlock");
            scene.picker->pushPoint(30, 40, 5.5);
            scene.click("CommandAddBlock");
            scene.click("Command3");
            scene.click("Command2");
            QTRY_VERIFY(scene.program.sheetWindow().isVisible());
            // The site plan is saved; the exported workbook is not kept.
            scene.modal.answer(QMessageBox::Save);
            scene.modal.answer(QMessageBox::Discard);
            // The close is put off until the event loop runs. Done before exec(), the request to
            // end would come before there is a loop to end, and exec() would keep waiting.
            QTimer::singleShot(0, &scene.window(), [&] { scene.window().close(); });
            QCOMPARE(QCoreApplication::exec(), 0);
            QVERIFY(!scene.window().isVisible());
            const auto& shown = scene.modal.shown();
            // Two questions only: the unchanged new drawing is not asked about.
            QCOMPARE(shown.size(), std::size_t{2});
            QCOMPARE(shown[0].title, QStringLiteral("AutoCAD"));
            QCOMPARE(shown[0].text, QStringLiteral("Save changes to site-plan.dxf?"));
            QCOMPARE(shown[0].buttons,
                     QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
            QCOMPARE(shown[0].defaultButton, QMessageBox::Save);
            QCOMPARE(shown[1].title, QStringLiteral("Pinmark Workbooks"));
            QCOMPARE(shown[1].text, QStringLiteral("Save changes to Book2?"));
            QCOMPARE(scene.modal.unexpected(), 0);
        }
        // The program has ended: opened again, the drawing has both marks.
        guitest::Scene again;
        QVERIFY(again.connected());
        QCOMPARE(again.program.openDrawings({plan}), 1);
        again.click("Command5");
        again.click("Command3");
        QAbstractItemModel* list = again.window().resultsList().model();
        // The search covers the active drawing alone, as that option is selected when the window
        // opens. The count is checked before the loop reads two rows.
        QCOMPARE(list->rowCount(), 2);
        QStringList values;
        for (int r = 0; r < 2; ++r) {
            QCOMPARE(list->index(r, 1).data().toString(), QStringLiteral("Point_Elevation"));
            values << list->index(r, 2).data().toString();
        }
        values.sort();
        QCOMPARE(values, QStringList({QStringLiteral("+4.00"), QStringLiteral("+5.50")}));
        QCOMPARE(again.modal.shown().size(), std::size_t{0});
    }

    void cancellingAQuestionKeepsTheProgramRunning() {
        QTemporaryDir folder;
        guitest::Scene scene;
        QVERIFY(scene.connected());
        scene.picker->pushPoint(1, 1, 4);
        scene.click("CommandAddBlock");
        const QString saved = folder.filePath(QStringLiteral("first plan.dxf"));
        QStringList suggested;
        // Takes the place of the file dialog and notes each suggested name, so an empty list later
        // shows that no name was asked for.
        scene.program.endQuestions.askFileName = [&](const host::UnsavedItem& item) {
            suggested << QString::fromStdString(item.suggestedFile);
            return saved.toStdString();
        };

        // Cancel: the window stays open, the drawing unsaved.
        scene.modal.answer(QMessageBox::Cancel);
        // After a cancelled close the loop runs on, so a second timer ends it 50 ms later with
        // code 3. A program that ended by itself would return 0, which tells the two apart.
        QTimer::singleShot(0, &scene.window(), [&] {
            scene.window().close();
            QTimer::singleShot(50, [] { QCoreApplication::exit(3); });
        });
        QCOMPARE(QCoreApplication::exec(), 3);
        QVERIFY(scene.window().isVisible());
        QVERIFY(scene.program.drawingHost().document(0).modified);
        QVERIFY(suggested.isEmpty());

        // Save: the drawing never saved asks for its file, and the program ends.
        scene.modal.answer(QMessageBox::Save);
        // The same close again, now without the second timer: exec() returns only if the program
        // really ends.
        QTimer::singleShot(0, &scene.window(), [&] { scene.window().close(); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(suggested, QStringList({QStringLiteral("Drawing1.dxf")}));
        QVERIFY(QFile::exists(saved));
        // The document has taken the name of the file it was saved to, in place of Drawing1.dxf.
        QCOMPARE(scene.program.drawingHost().documentName(0), std::string("first plan.dxf"));
        QCOMPARE(scene.modal.shown().size(), std::size_t{2});
        QCOMPARE(scene.modal.unexpected(), 0);
    }

    void theDesktopSaysWhetherAMailProgramIsSetUp() {
        struct Case {
            std::optional<QString> answer;
            int status;
            bool setUp;
        };
        // Output and exit status count together. Empty output with status 0 means no handler, and
        // so does a bare line end. Empty output with status 3, or no xdg-mime at all, leaves it
        // open and counts as true.
        const Case cases[] = {
            {QStringLiteral("thunderbird.desktop\\n"), 0, true},
            {QStringLiteral(""), 0, false},
            {QStringLiteral("\\n"), 0, false},
            // It cannot say: the desktop's handler decides.
            {QStringLiteral(""), 3, true},
            {std::nullopt, 0, true},
        };
        for (const Case& c : cases) {
            // Lives for one pass of the loop, so PATH is restored before the next case stores it
            // again.
            MailDesktop desktop(c.answer, c.status);
            QCOMPARE(gui::mailHandlerMayBeSetUp(), c.setUp);
        }
    }

    void withoutAMailProgramTheUserIsTold() {
        MailHandler handler;
        // Takes over mailto links within the program, so no real mail program is started and the
        // test can count what was opened.
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &handler, "open");
        guitest::Scene scene;
        QVERIFY(scene.connected());
        scene.modal.answer(QMessageBox::Ok);
        {
            // The inner block limits the changed PATH to the click on the "?" label.
            MailDesktop desktop(QStringLiteral(""));
            scene.click("Label10");
        }
        // The handler is a local object, so it is unregistered before the test returns.
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        QCOMPARE(handler.opened.size(), 0);
        QCOMPARE(scene.modal.shown().size(), std::size_t{1});
        const auto& shown = scene.modal.shown()[0];
        QCOMPARE(shown.title, QStringLiteral("Pinmark"));
        QCOMPARE(shown.icon, QMessageBox::Information);
        // Only the start is compared; the message may go on after the fixed text.
        QVERIFY2(shown.text.startsWith(QString::fromUtf8(app::Form1::NoMailProgramText.data(),
                                                         app::Form1::NoMailProgramText.size())),
                 qPrintable(shown.text));
        QCOMPARE(scene.modal.unexpected(), 0);
    }

    void theQuestionMarkOpensTheFeedbackMail() {
        MailHandler handler;
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &handler, "open");
        guitest::Scene scene;
        QVERIFY(scene.connected());
        {
            MailDesktop desktop(QStringLiteral("thunderbird.desktop\\n"));
            scene.click("Label10");
        }
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        QCOMPARE(handler.opened.size(), 1);
        const QString link = handler.opened[0].toString(QUrl::FullyDecoded);
        QVERIFY2(link.startsWith(QStringLiteral("mailto:")), qPrintable(link));
        // The link is checked in pieces: the recipient before the question mark and the version
        // after "Acad Version: " are left open, while the fixed text around them must match.
        QVERIFY2(
            link.contains(QStringLiteral("?subject=Mail from Pinmark v1.0&body= Acad Version: ")),
            qPrintable(link));
        QVERIFY2(
            link.endsWith(QStringLiteral(" Lütfen yandaki bilgileri mesajınıza dahil ediniz. / "
                                         "Please do not remove these informations.")),
            qPrintable(link));
        QCOMPARE(scene.modal.shown().size(), std::size_t{0});
    }
};

// The moc output included after this line is needed because the Q_OBJECT classes are defined in
// this source file; it has to come after their definitions.
PINMARK_GUI_TEST_MAIN(DesktopTest)
#include "desktop_test.moc"
