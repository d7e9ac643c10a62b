// Whole commands driven with the mouse and the keyboard through the built-in hosts, as a
// user would run them: refresh, add, search, sort, hide, collapse, edit and export.

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "gui_fixture.h"
#include "host/workbook_model.h"

namespace {

// The directory ends in a slash, so a file name is appended as it is. The macro must expand to a
// string literal, since it is joined to the rest of the path at compile time.
const QString samples = QStringLiteral(PINMARK_SOURCE_DIR "/../shared/dxf-samples/");

// Reads a label or a line edit by object name, trying the label first. A name that matches neither
// gives a null QString, which compares equal to an empty one, so a check for empty text also
// passes on a misspelt name.
QString text(guitest::Scene& scene, const char* name) {
    if (auto* label = scene.widget<QLabel>(name)) return label->text();
    if (auto* box = scene.widget<QLineEdit>(name)) return box->text();
    return {};
}

// Selects a block kind with the keyboard, as a user does in a closed drop-down list.
void chooseKind(guitest::Scene& scene, int index) {
    // The index must exist in the list: at either end the arrow key no longer moves the selection
    // and the loop would not finish. Going from 0 to 3 presses Down three times and skips the
    // second loop. The focus stays on the list afterwards, which matters to rules that run when it
    // leaves.
    auto* combo = scene.widget<QComboBox>("ComboBlkNames");
    combo->setFocus();
    while (combo->currentIndex() < index)
        QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > index)
        QTest::keyClick(combo, Qt::Key_Up);
}

// Gives the display text of one column in the model's current row order, so it shows the effect of
// a sort. Columns hidden in the view can be read too, and headings are not included.
QStringList column(QAbstractItemModel* model, int c) {
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, c).data().toString();
    return out;
}

using guitest::clickCell;
using guitest::doubleClickCell;

void clickHeader(QTableView& view, int section) {
    QHeaderView* header = view.horizontalHeader();
    // sectionViewportPosition allows for scrolling and hidden sections, so the click lands
    // mid-heading: a section starting at 133 and 100 wide is clicked at x = 183. The section must
    // be in view.
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                    header->height() / 2);
    // Mouse events of a header are handled through its viewport, so the click goes there and not
    // to the header itself.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// Types a new value into the row's editor (opened by the dialog) and ends the edit.
void typeIntoEditor(gui::ReportView& list, const QString& value) {
    // The editor may open on a later turn of the event loop, so this waits for it. A failed check
    // in this helper leaves the helper alone; the calling test goes on to its next line.
    QTRY_VERIFY(list.editing());
    QWidget* editor = QApplication::focusWidget();
    QVERIFY(qobject_cast<QLineEdit*>(editor));
    // Ctrl+A selects the old text so that the typed value replaces it instead of being added to
    // it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, value);
    QTest::keyClick(editor, Qt::Key_Return);
    // Both the widget and the list object behind it must have left editing before the caller
    // presses a button or starts another edit.
    QTRY_VERIFY(!list.editing());
    QTRY_VERIFY(!list.listModel().list().editingItem());
}

}  // namespace

// Qt Test runs each private slot as a test. Every one builds its own Scene, so drawings, queued
// points and queued answers do not carry over; the application object and its event loop are
// shared by all.
class FlowsTest : public QObject {
    Q_OBJECT

  private slots:
    void refreshShowsTheActiveDrawing() {
        guitest::Scene scene;
        scene.program.drawingHost().start();
        QVERIFY(scene.show());
        // Starting the drawing program beforehand is not enough to enable adding. Checking this
        // first shows that the later enabled state comes from "Command5".
        QVERIFY(!scene.widget("CommandAddBlock")->isEnabled());
        scene.click("Command5");
        QCOMPARE(text(scene, "LabelActiveFile"), QStringLiteral("Drawing1.dxf"));
        QCOMPARE(text(scene, "LabelActiveLayout"), QStringLiteral("Model"));
        QCOMPARE(text(scene, "LabelActiveLayer"), QStringLiteral("0"));
        QVERIFY(scene.widget("CommandAddBlock")->isEnabled());
        QVERIFY(scene.widget("Command3")->isEnabled());
        QCOMPARE(scene.modal.shown().size(), std::size_t{0});
    }

    void addsABlockOfEachKind() {
        guitest::Scene scene;
        QVERIFY(scene.connected());

        // The value is empty for kind 0 because its text field holds a placeholder and the value
        // comes from the picked Z. The other kinds take the typed value.
        struct Case {
            int kind;
            QString value;
            double z;
        };
        const Case cases[] = {{0, {}, 12.25}, {1, "P-1", 0}, {2, "L-2", 0}, {3, "C-3", 0},
                              {4, "C-4", 0}};
        // Spaces the points 10 apart along X: 0, 10, 20, 30 and 40. The last one gives the
        // "(40.00;5.00;0.00)" checked after the loop.
        int placed = 0;
        for (const Case& c : cases) {
            chooseKind(scene, c.kind);
            if (c.kind != 0) {
                // Choosing another kind must already have emptied the field, though the previous
                // pass left a placeholder or a typed value in it.
                QCOMPARE(text(scene, "TextAttributeValue"), QString());
                scene.type("TextAttributeValue", c.value);
                QCOMPARE(text(scene, "LabelxDataAttribute"), c.value);
            } else {
                QCOMPARE(text(scene, "TextAttributeValue"), QStringLiteral("Z value of picked point"));
            }
            scene.type("TextxDataString", "note");
            scene.type("TextxDataDouble", "2.5");
            scene.type("TextxDataLong", "7");
            // The point is queued before the click because the command takes it while the click is
            // still being handled.
            scene.picker->pushPoint(10.0 * placed, 5, c.z);
            scene.click("CommandAddBlock");
            ++placed;
            QVERIFY(scene.window().isVisible());
            // A successful add empties the extra data fields, so each pass has to type them again.
            QCOMPARE(text(scene, "TextxDataString"), QString());
            QCOMPARE(text(scene, "TextxDataDouble"), QString());
        }
        QCOMPARE(text(scene, "LabelLastPoint"), QStringLiteral("(40.00;5.00;0.00)"));
        QCOMPARE(scene.picker->pending(), std::size_t{0});
        // The window was hidden while each point was picked, and is shown again.
        QCOMPARE(scene.picker->windowShown, std::vector<bool>(5, false));

        // Every kind is listed once, the level mark with the picked Z as its value.
        scene.click("OptionSearchWindow");
        // The search covers the drawing window here, and the five rows are the five blocks just
        // placed.
        scene.click("Command3");
        auto* list = scene.window().resultsList().model();
        QCOMPARE(list->rowCount(), 5);
        QStringList names = column(list, 1);
        // Sorted because this test checks which blocks are listed, not the order in which the
        // search finds them.
        names.sort();
        QCOMPARE(names, (QStringList{"Custom_Information_01", "Custom_Information_02",
                                     "Linye_Information", "Point_Elevation", "Pos_Information"}));
        // The picked Z of 12.25 becomes the attribute text with a sign and two decimals.
        QVERIFY(column(list, 2).contains(QStringLiteral("+12.25")));
        QCOMPARE(column(list, 4), QStringList(5, QStringLiteral("note")));
        QCOMPARE(scene.modal.unexpected(), 0);
    }

    void theDuplicateQuestionIsAnsweredYesAndNo() {
        guitest::Scene scene;
        QVERIFY(scene.connected());
        chooseKind(scene, 1);
        // The first pass finds no equal value and asks nothing. The second asks and is told Yes,
        // so a block is added; the third asks and is told No. That makes two questions and two
        // blocks from three clicks.
        for (int i = 0; i < 3; ++i) {
            scene.type("TextAttributeValue", "A1");
            scene.picker->pushPoint(i, 0, 0);
            // The answer must be waiting before the click, since the message box is modal and
            // opens inside it.
            if (i == 1) scene.modal.answer(QMessageBox::Yes);
            if (i == 2) scene.modal.answer(QMessageBox::No);
            scene.click("CommandAddBlock");
        }
        QCOMPARE(scene.modal.shown().size(), std::size_t{2});
        for (const auto& shown : scene.modal.shown()) {
            QCOMPARE(shown.title, QStringLiteral("Tarvel Tools"));
            QCOMPARE(shown.text, QStringLiteral("A block object: Pos_Information has the same "
                                                "attribute value of A1\nDo you want to create a "
                                                "new one with the same attribute value ?"));
            QCOMPARE(shown.buttons,
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            QCOMPARE(shown.icon, QMessageBox::Information);
        }
        // "No" left the third point unpicked.
        QCOMPARE(scene.picker->pending(), std::size_t{1});
        scene.click("Command3");
        QCOMPARE(scene.window().resultsList().model()->rowCount(), 2);
    }

    void searchesSortsHidesCollapsesEditsAndExports() {
        guitest::Scene scene;
        gui::Program& program = scene.program;
        QVERIFY(scene.connected());
        chooseKind(scene, 1);
        // The values are entered out of order, so the ascending check further down cannot pass on
        // insertion order alone.
        for (const char* value : {"b-2", "A-1", "c-3"}) {
            scene.type("TextAttributeValue", value);
            scene.picker->pushPoint(1, 1, 0);
            scene.click("CommandAddBlock");
        }
        // A second drawing, now the active one, with no marks.
        QCOMPARE(program.openDrawings({samples + "ezdxf_R14_small_r14.dxf"}), 1);
        gui::MainWindow& window = scene.window();
        gui::ReportView& list = window.resultsList();
        gui::TreeViewWidget& tree = window.resultsTree();

        // Active drawing only: nothing there, but the window is at its full size.
        scene.click("Command3");
        // The search enlarges the window even when it finds nothing, and the tree still gets its
        // one row for the active drawing.
        QCOMPARE(window.frameGeometry(), QRect(0, 0, 600, 680));
        QCOMPARE(list.model()->rowCount(), 0);
        QCOMPARE(list.model()->columnCount(), 11);
        QCOMPARE(tree.model()->rowCount(), 1);

        scene.click("OptionSearchWindow");
        scene.click("Command3");
        // With the wider search the three marks of the first drawing appear, while the tree has a
        // row for each of the two drawings, including the one without marks.
        QCOMPARE(list.model()->rowCount(), 3);
        QCOMPARE(tree.model()->rowCount(), 2);
        QCOMPARE(tree.model()->index(0, 0).data().toString(), QStringLiteral("01 Drawing1.dxf"));
        QCOMPARE(tree.currentIndex(), tree.model()->index(0, 0));
        QVERIFY(!tree.model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
        // Column 0 is hidden but still counts among the 11 columns, so the visible ones have
        // indexes 1 to 10.
        QVERIFY(list.isColumnHidden(0));
        // Integer division: 2000 / 15 is 133 pixels and 8600 / 15 is 573.
        QCOMPARE(list.columnWidth(1), 2000 / 15);
        QCOMPARE(list.columnWidth(10), 8600 / 15);
        QVERIFY(list.showGrid());
        QCOMPARE(list.selectionBehavior(), QAbstractItemView::SelectRows);

        // Sort by "Attr. Value" twice: ascending, then descending, letter case ignored.
        clickHeader(list, 2);
        QCOMPARE(column(list.model(), 2), (QStringList{"A-1", "b-2", "c-3"}));
        QVERIFY(list.horizontalHeader()->isSortIndicatorShown());
        QCOMPARE(list.horizontalHeader()->sortIndicatorSection(), 2);
        QCOMPARE(list.horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
        // A second click on the same heading reverses the order; the indicator must turn with the
        // rows.
        clickHeader(list, 2);
        QCOMPARE(column(list.model(), 2), (QStringList{"c-3", "b-2", "A-1"}));
        QCOMPARE(list.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

        // "( + )" collapses what the user opened, and selects the first drawing.
        const QModelIndex first = tree.model()->index(0, 0);
        tree.setFocus();
        // The Right key opens the current node, so each node is made current before its key press.
        // Both are opened to show that "Command4" collapses more than the selected one.
        tree.setCurrentIndex(tree.model()->index(1, 0));
        QTest::keyClick(&tree, Qt::Key_Right);
        tree.setCurrentIndex(first);
        QTest::keyClick(&tree, Qt::Key_Right);
        QVERIFY(tree.isExpanded(first));
        // An expansion made in the widget must also reach the form's own node object, not just the
        // view.
        QVERIFY(scene.form().TreeView1.nodes().item(1).expanded());
        scene.click("Command4");
        QVERIFY(!tree.isExpanded(first));
        QVERIFY(!tree.isExpanded(tree.model()->index(1, 0)));
        QCOMPARE(tree.currentIndex(), first);

        // The dialog over the row of "b-2": the three values edited (click and F2), a bad
        // real refused without a word, then good ones written.
        bool edited = false;
        // The handler is registered now and runs when the double click below opens the dialog,
        // which is why it captures by reference and checks are made after that call returns.
        scene.modal.inDialog([&](gui::EditDialog& dialog) {
            gui::ReportView& values = dialog.valueList();
            clickCell(values, 0, 0);
            typeIntoEditor(values, "renamed");
            // The keyboard route needs the focus back on the list and a current row before F2 can
            // open the editor.
            values.setFocus();
            values.setCurrentIndex(values.model()->index(1, 0));
            QTest::keyClick(&values, Qt::Key_F2);
            typeIntoEditor(values, "1.2.3");
            // Bold type and the "Changed" tip follow the change itself, not its validity: "1.2.3"
            // is marked although it cannot be written as a real.
            QCOMPARE(values.model()->index(1, 1).data(Qt::FontRole).value<QFont>().bold(), true);
            QCOMPARE(values.model()->index(1, 0).data(Qt::ToolTipRole).toString(),
                     QStringLiteral("Changed"));
            QTest::mouseClick(dialog.findChild<QPushButton*>("Command1"), Qt::LeftButton);
            QVERIFY(dialog.isVisible());  // nothing written, no message
            clickCell(values, 1, 0);
            // Group commas are accepted: "1,234.5" is stored as 1234.5 and, in the next row,
            // "1,000" as 1000, as the new search shows.
            typeIntoEditor(values, "1,234.5");
            values.setCurrentIndex(values.model()->index(2, 0));
            QTest::keyClick(&values, Qt::Key_F2);
            typeIntoEditor(values, "1,000");
            QTest::mouseClick(dialog.findChild<QCheckBox*>("Check1"), Qt::LeftButton);
            QTest::mouseClick(dialog.findChild<QPushButton*>("Command1"), Qt::LeftButton);
            edited = !dialog.isVisible();
        });
        // The row is looked up by value because the list is still sorted descending, which puts
        // "b-2" in row 1 between "c-3" and "A-1".
        const int row = static_cast<int>(column(list.model(), 2).indexOf("b-2"));
        doubleClickCell(list, row, 2);
        QVERIFY(edited);
        QVERIFY(scene.modal.dialogsDone());

        scene.click("Command3");
        QCOMPARE(list.model()->rowCount(), 3);
        // Looked up again, since the new search refills the list and its row order is not taken
        // for granted.
        const int b2 = static_cast<int>(column(list.model(), 2).indexOf("b-2"));
        QCOMPARE(list.model()->index(b2, 4).data().toString(), QStringLiteral("renamed"));
        QCOMPARE(list.model()->index(b2, 5).data().toString(), QStringLiteral("1234.5"));
        QCOMPARE(list.model()->index(b2, 6).data().toString(), QStringLiteral("1000"));
        QCOMPARE(list.model()->index(b2, 9).data().toString(), QStringLiteral("False"));

        // Export: the workbook host holds the list as shown.
        scene.click("Command2");
        auto excel = program.workbookHost().application();
        QVERIFY(excel);
        // A reference into the workbook held by the application object; the shared handle above
        // must outlive its use.
        const host::Worksheet& sheet = *excel->activeWorkbook()->activeSheet();
        QCOMPARE(QString::fromStdString(sheet.name()), QStringLiteral("ACAD BLOCKS"));
        QStringList exported;
        // Column 2 of the sheet matches column 2 of the list. The heading row comes first, then
        // the rows in the order the list shows, so four entries are expected for three marks.
        for (const auto& [r, cells] : sheet.rows())
            exported << QString::fromStdString(cells.at(2).text);
        QCOMPARE(exported, (QStringList{"Attr. Value"} + column(list.model(), 2)));

        // "Hide Results" shrinks the window; the list keeps its rows.
        scene.click("Command1");
        // The smaller frame is the only thing that changes here: the rows are hidden by the
        // window's size, not removed.
        QCOMPARE(window.frameGeometry(), QRect(0, 0, 346, 479));
        QCOMPARE(list.model()->rowCount(), 3);
        QCOMPARE(scene.modal.unexpected(), 0);
    }

    // Enter presses the focused button, in either window, as Space does.
    void enterPressesTheFocusedButton() {
        guitest::Scene scene;
        scene.program.drawingHost().start();
        QVERIFY(scene.show());
        gui::MainWindow& window = scene.window();
        const auto pressEnter = [](QWidget* button, Qt::Key key) {
            QVERIFY(button);
            button->setFocus();
            // A disabled button or an inactive window cannot take the focus, so this tells a focus
            // problem apart from a key that did nothing.
            QCOMPARE(QApplication::focusWidget(), button);
            QTest::keyClick(button, key);
        };
        // The predicate looks at the effect of the press, not at a signal, so the whole path from
        // key to command is covered.
        struct Case {
            const char* button;
            Qt::Key key;
            std::function<bool()> pressed;
        };
        // The order matters: the refresh comes first, the search then enlarges the window, and
        // hiding the results shrinks it again. Main Enter and keypad Enter are different keys in
        // Qt, and both are used.
        const Case cases[] = {
            {"Command5", Qt::Key_Return,
             [&] { return scene.widget("CommandAddBlock")->isEnabled(); }},
            {"Command3", Qt::Key_Enter,
             [&] { return window.frameGeometry().size() == QSize(600, 680); }},
            {"Command1", Qt::Key_Return,
             [&] { return window.frameGeometry().size() == QSize(346, 479); }},
        };
        for (const Case& c : cases) {
            // The effect must be absent beforehand, otherwise the check after the key press would
            // prove nothing. The button's name is printed on failure.
            QVERIFY2(!c.pressed(), c.button);
            pressEnter(scene.widget(c.button), c.key);
            QVERIFY2(c.pressed(), c.button);
        }

        // In the dialog: Enter on "UPDATE" writes the block and closes it.
        scene.type("TextxDataString", "before");
        // No kind is chosen, so the starting one, the level mark, is placed, and it needs no typed
        // value.
        scene.picker->pushPoint(0, 0, 0);
        scene.click("CommandAddBlock");
        scene.click("Command3");
        gui::ReportView& list = window.resultsList();
        QCOMPARE(list.model()->rowCount(), 1);
        bool closed = false;
        scene.modal.inDialog([&](gui::EditDialog& dialog) {
            clickCell(dialog.valueList(), 0, 0);
            typeIntoEditor(dialog.valueList(), "after");
            pressEnter(dialog.findChild<QPushButton*>("Command1"), Qt::Key_Return);
            // Read inside the handler, while the dialog object is certain to exist; the outer test
            // then checks the copy.
            closed = !dialog.isVisible();
        });
        doubleClickCell(list, 0, 2);
        QVERIFY(closed);
        scene.click("Command3");
        QCOMPARE(list.model()->index(0, 4).data().toString(), QStringLiteral("after"));
        QCOMPARE(scene.modal.unexpected(), 0);
    }

    void closingTheDialogWritesNothing() {
        guitest::Scene scene;
        QVERIFY(scene.connected());
        chooseKind(scene, 2);
        scene.type("TextAttributeValue", "L");
        scene.type("TextxDataString", "kept");
        scene.picker->pushPoint(0, 0, 0);
        scene.click("CommandAddBlock");
        scene.click("Command3");
        gui::ReportView& list = scene.window().resultsList();
        scene.modal.inDialog([&](gui::EditDialog& dialog) {
            clickCell(dialog.valueList(), 0, 0);
            // The edit is completed inside the dialog first, so what is tested is that a finished
            // edit stays there until "Command1" writes it.
            typeIntoEditor(dialog.valueList(), "dropped");
            dialog.close();
        });
        doubleClickCell(list, 0, 2);
        // Searching again refills the list from the drawing, so "kept" is what the block really
        // holds and not a stale row.
        scene.click("Command3");
        QCOMPARE(list.model()->index(0, 4).data().toString(), QStringLiteral("kept"));
        QCOMPARE(scene.modal.unexpected(), 0);
    }

    void theKindRuleRunsWhenTheListLosesTheFocus() {
        guitest::Scene scene;
        // No drawing is connected here: the rule belongs to the form and works before any refresh.
        QVERIFY(scene.show());
        chooseKind(scene, 1);
        scene.type("TextAttributeValue", "typed");
        // Shift+Tab back into the list, Tab out of it: the value typed is emptied again.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), scene.widget("ComboBlkNames"));
        // Entering the list changes nothing; the field is emptied on leaving it, even though the
        // same kind is still selected.
        QCOMPARE(text(scene, "TextAttributeValue"), QStringLiteral("typed"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(text(scene, "TextAttributeValue"), QString());
        QCOMPARE(text(scene, "LabelxDataAttribute"), QString());
        // Back to the level mark: locked, with its placeholder.
        chooseKind(scene, 0);
        QVERIFY(scene.widget<QLineEdit>("TextAttributeValue")->isReadOnly());
        QCOMPARE(text(scene, "TextAttributeValue"), QStringLiteral("Z value of picked point"));
    }

    void withoutAutoCadTheProgramEndsAfterOneMessage() {
        guitest::Scene scene;
        // Must be set before "Command5", because that click is when the program tries to reach the
        // drawing host.
        scene.program.drawingHost().setInstalled(false);
        QVERIFY(scene.show());
        scene.modal.answer(QMessageBox::Ok);
        scene.click("Command5");
        QCOMPARE(scene.modal.shown().size(), std::size_t{1});
        const auto& shown = scene.modal.shown()[0];
        QCOMPARE(shown.title, QStringLiteral("Pinmark"));  // the program's title
        QCOMPARE(shown.text,
                 QStringLiteral("AutoCAD was not installed or ActiveX property is not available"));
        QCOMPARE(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(shown.icon, QMessageBox::NoIcon);
        QVERIFY(scene.program.ended());
        QVERIFY(!scene.window().isVisible());
        QVERIFY(!scene.widget("CommandAddBlock")->isEnabled());
        // The end asked the application's event loop to stop; run it once so that the next
        // test's windows get a loop that runs.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        // The zero timer fires as soon as the loop starts, so exec returns 0 at once and uses up
        // the pending stop.
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    void driftedMarksStandOutInTheList() {
        guitest::Scene scene;
        QVERIFY(scene.connected());
        // The level mark is the starting kind, so its attribute becomes "+12.50" from the picked
        // Z.
        scene.picker->pushPoint(2, 2, 12.5);
        scene.click("CommandAddBlock");
        chooseKind(scene, 1);
        for (const char* value : {"A-1", "B-2"}) {
            scene.type("TextAttributeValue", value);
            scene.picker->pushPoint(1, 1, 0);
            scene.click("CommandAddBlock");
        }
        // In the CAD program, the level mark is lifted by 1 and "B-2" is retyped.
        drawing::Document& document = scene.program.drawingHost().document(0);
        for (const auto& entity : document.modelSpace()->entities) {
            // The model space may hold other entities, and the static_cast below is valid for
            // block references alone.
            if (entity->kind != drawing::EntityKind::BlockReference) continue;
            auto& reference = static_cast<drawing::BlockReference&>(*entity);
            // Moving the block changes its insertion Z to 13.50 but leaves the attribute text at
            // "+12.50". Retyping "B-2" does the reverse: the text changes while the record keeps
            // its initial value.
            if (reference.name.str() == "Point_Elevation") drawing::translate(reference, {0, 0, 1});
            if (reference.attributes[0]->text == "B-2") reference.attributes[0]->text = "B-3";
        }

        scene.click("Command3");
        // Drift is reported through the rows' colour and tips; the search itself raises no
        // message.
        QCOMPARE(scene.modal.shown().size(), std::size_t{0});
        gui::ReportView& list = scene.window().resultsList();
        QAbstractItemModel* model = list.model();
        QCOMPARE(model->columnCount(), 11);
        // The expected tip is found from the row's value, not its position, so the same check
        // serves before and after sorting. "A-1" gets an empty tip and must have no colour set at
        // all.
        auto check = [&] {
            QCOMPARE(model->rowCount(), 3);
            for (int r = 0; r < 3; ++r) {
                const QString value = model->index(r, 2).data().toString();
                QString tip;
                if (value == QStringLiteral("+12.50"))
                    tip = QStringLiteral(
                        "the attribute reads \"+12.50\", but the insertion point's Z is +13.50");
                if (value == QStringLiteral("B-3"))
                    tip = QStringLiteral(
                        "the attribute reads \"B-3\", but the record's initial value is \"B-2\"");
                for (int c = 1; c < 11; ++c) {
                    const QModelIndex cell = model->index(r, c);
                    QCOMPARE(cell.data(Qt::ToolTipRole).toString(), tip);
                    QCOMPARE(cell.data(Qt::ForegroundRole).isValid(), !tip.isEmpty());
                    if (!tip.isEmpty())
                        QCOMPARE(cell.data(Qt::ForegroundRole).value<QColor>(), QColor(0xC0, 0, 0));
                }
            }
        };
        check();
        // Saving does not create directories, so the path is made first; mkpath also succeeds when
        // it already exists.
        QDir().mkpath(QStringLiteral(PINMARK_PICTURES_DIR));
        QVERIFY(scene.window().grab().save(QStringLiteral(PINMARK_PICTURES_DIR "/drifted-rows.png")));
        // The marks go with their rows as the list sorts them.
        clickHeader(list, 2);
        // The plus sign sorts ahead of the letters, which puts the level mark first in ascending
        // order and last after the next click.
        QCOMPARE(column(model, 2), (QStringList{"+12.50", "A-1", "B-3"}));
        check();
        clickHeader(list, 2);
        QCOMPARE(column(model, 2), (QStringList{"B-3", "A-1", "+12.50"}));
        check();

        // Put right in the drawing, the row is as any other after the next search.
        for (const auto& entity : document.modelSpace()->entities) {
            if (entity->kind != drawing::EntityKind::BlockReference) continue;
            auto& reference = static_cast<drawing::BlockReference&>(*entity);
            // Restoring "B-2" makes the text equal to the record's initial value again. The lifted
            // level mark is left as it is, so one marked row remains after the search.
            if (reference.attributes[0]->text == "B-3") reference.attributes[0]->text = "B-2";
        }
        scene.click("Command3");
        int marked = 0;
        for (int r = 0; r < model->rowCount(); ++r)
            marked += model->index(r, 1).data(Qt::ForegroundRole).isValid() ? 1 : 0;
        QCOMPARE(marked, 1);
    }

    void drawingsThatCannotBeOpenedAreNamed() {
        guitest::Scene scene;
        // Queued ahead because the failed file raises a modal message inside openDrawings.
        scene.modal.answer(QMessageBox::Ok);
        const int opened = scene.program.openDrawings(
            {samples + "ezdxf_R14_small_r14.dxf", QStringLiteral("/nonexistent/missing.dxf")});
        // The return value counts the drawings opened, not those asked for: one of the two paths
        // fails, and it leaves no document behind in the host.
        QCOMPARE(opened, 1);
        QCOMPARE(scene.modal.shown().size(), std::size_t{1});
        QVERIFY(scene.modal.shown()[0].text.contains(QStringLiteral("/nonexistent/missing.dxf")));
        QCOMPARE(scene.modal.shown()[0].title, QStringLiteral("Pinmark"));
        QCOMPARE(scene.program.drawingHost().documentCount(), std::size_t{1});
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output is included below,
// after the full definition it refers to.
PINMARK_GUI_TEST_MAIN(FlowsTest)
#include "flows_test.moc"
