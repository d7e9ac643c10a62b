// The two windows against the table of controls: every control's place, size, caption and
// state as the window opens, and the windows' own title, size, border and pictures.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "gui/twips.h"
#include "gui_fixture.h"
#include "host/gui/drawing_window.h"
#include "tests/gui/control_table.h"
#include "views/search.h"
#include "x11_properties.h"

using namespace control_table;

namespace {

QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A control's place and size in the window's inside, in pixels, as the table gives it: a
// control in a frame is placed from the frame's corner.
QRect tablePlace(const Control& row) {
    QRect place(row.left / 15, row.top / 15, row.width / 15, row.height / 15);
    if (row.container.empty()) return place;
    for (const Control& frame : Controls)
        if (frame.window == row.window && frame.name == row.container)
            return place.translated(frame.left / 15, frame.top / 15);
    return {};
}

// Checks one window's controls, as the window shows them, against the rows of the table for
// that window: each control where the screen has it in the window's inside.
void checkControls(QWidget& window, std::string_view windowName) {
    QVERIFY(window.isVisible());
    for (const Control& row : Controls) {
        if (row.window != windowName) continue;
        const QString name = q(row.name);
        QWidget* widget = window.findChild<QWidget*>(name);
        QVERIFY2(widget, qPrintable(name));
        const QString where = QStringLiteral("%1.%2").arg(q(windowName), name);
        QWidget* parent = row.container.empty() ? &window : window.findChild<QWidget*>(q(row.container));
        QVERIFY2(widget->parentWidget() == parent, qPrintable(where));
        QVERIFY2(widget->isVisible(), qPrintable(where));
        const QRect shown(widget->mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0)),
                          widget->size());
        if (shown != tablePlace(row))
            QFAIL(qPrintable(QStringLiteral("%1 is shown at %2,%3 %4 x %5, not at %6,%7 %8 x %9")
                                 .arg(where)
                                 .arg(shown.x())
                                 .arg(shown.y())
                                 .arg(shown.width())
                                 .arg(shown.height())
                                 .arg(tablePlace(row).x())
                                 .arg(tablePlace(row).y())
                                 .arg(tablePlace(row).width())
                                 .arg(tablePlace(row).height())));
        QVERIFY2(widget->isEnabled() == row.enabled, qPrintable(where));
        QString caption;
        switch (row.kind) {
        case Kind::Label: {
            auto* label = qobject_cast<QLabel*>(widget);
            QVERIFY2(label, qPrintable(where));
            caption = label->text();
            QVERIFY2((label->frameShape() != QFrame::NoFrame) == row.border, qPrintable(where));
            if (row.wordWrap) QVERIFY2(label->wordWrap(), qPrintable(where));
            QCOMPARE(label->palette().color(QPalette::WindowText),
                     QColor(row.colour.red, row.colour.green, row.colour.blue));
            const Qt::Alignment h = label->alignment() & Qt::AlignHorizontal_Mask;
            QCOMPARE(h, row.align == Align::Centre  ? Qt::AlignHCenter
                        : row.align == Align::Right ? Qt::AlignRight
                                                    : Qt::AlignLeft);
            QVERIFY2(label->font().bold() == row.bold, qPrintable(where));
            break;
        }
        case Kind::TextBox: {
            auto* box = qobject_cast<QLineEdit*>(widget);
            QVERIFY2(box, qPrintable(where));
            caption = box->text();
            QVERIFY2(box->isReadOnly() == row.locked, qPrintable(where));
            QCOMPARE(box->alignment() & Qt::AlignHorizontal_Mask,
                     row.align == Align::Right ? Qt::AlignRight : Qt::AlignLeft);
            break;
        }
        case Kind::ComboBox: {
            auto* combo = qobject_cast<QComboBox*>(widget);
            QVERIFY2(combo && !combo->isEditable(), qPrintable(where));
            caption = combo->currentText();
            QCOMPARE(combo->count(), int(BlockNames.size()));
            for (int i = 0; i < combo->count(); ++i)
                QCOMPARE(combo->itemText(i), q(BlockNames[static_cast<std::size_t>(i)]));
            break;
        }
        case Kind::Frame:
            caption = qobject_cast<QGroupBox*>(widget)->title();
            break;
        case Kind::Button:
            caption = qobject_cast<QPushButton*>(widget)->text();
            break;
        case Kind::CheckBox: {
            auto* box = qobject_cast<QCheckBox*>(widget);
            caption = box->text();
            QCOMPARE(box->checkState(), row.check == Check::Ticked ? Qt::Checked : Qt::Unchecked);
            break;
        }
        case Kind::OptionButton: {
            auto* option = qobject_cast<QRadioButton*>(widget);
            caption = option->text();
            QCOMPARE(option->isChecked(), row.check == Check::Selected);
            break;
        }
        case Kind::TreeView:
        case Kind::ListView:
            break;
        }
        QCOMPARE(caption, q(row.caption));
    }
}

void checkFixedBorder(QWidget& window) {
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(window.minimumSize(), window.maximumSize());
}

// Under the window manager: the window has the type asked, asks for only the close box and
// moving, and the window manager offers neither maximising nor resizing. (openbox offers
// minimising whatever a window asks; what it does to the program is checked apart.)
void checkOffersOnlyTheCloseBox(QWidget& window, const std::string& type) {
    const QString name = window.objectName();
    guitest::X11Window x11;
    // The window manager says what it offers once it has taken the window.
    QTRY_VERIFY2((x11 = guitest::readX11Window(window)).allows("_NET_WM_ACTION_CLOSE"),
                 qPrintable(name));
    QVERIFY2(!x11.types.empty() && x11.types.front() == type, qPrintable(name));
    QVERIFY2(x11.allows("_NET_WM_ACTION_MOVE"), qPrintable(name));
    for (const char* action :
         {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
        QVERIFY2(!x11.allows(action), qPrintable(name + QStringLiteral(": ") + action));
    // Asked of any window manager that reads the Motif hints: close and move, neither
    // minimise (8) nor maximise (16).
    QVERIFY2(x11.motifFunctionsGiven, qPrintable(name));
    QVERIFY2((x11.motifFunctions & (8u | 16u)) == 0, qPrintable(name));
    QVERIFY2((x11.motifFunctions & 32u) != 0, qPrintable(name));
}

// A picture of the screen as the window manager shows it, into the build folder.
void saveScreen(QWidget& window, const QString& name) {
    QTest::qWait(100);  // the frame drawn
    QDir().mkpath(QStringLiteral(PINMARK_PICTURES_DIR));
    window.screen()->grabWindow(0).save(QStringLiteral(PINMARK_PICTURES_DIR "/") + name);
}

}  // namespace

class WindowsTest : public QObject {
    Q_OBJECT

  private slots:
    void mainWindowMatchesTheTable() {
        guitest::Scene scene;
        QVERIFY(scene.show());
        gui::MainWindow& window = scene.window();
        QCOMPARE(window.windowTitle(), q(Form1Caption));
        // The outer size, frame included, at the top-left of the screen.
        QCOMPARE(window.frameGeometry(), QRect(0, 0, CompactWidth / 15, CompactHeight / 15));
        QCOMPARE(window.frameGeometry().size(), QSize(346, 479));
        checkFixedBorder(window);
        QVERIFY(!window.windowIcon().isNull());
        QCOMPARE(window.cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(scene.widget("Label10")->cursor().shape(), Qt::WhatsThisCursor);
        QCOMPARE(scene.widget("Label10")->font().pixelSize(), 13);
        QCOMPARE(scene.widget("Label10")->font().families().value(0),
                 QStringLiteral("MS Sans Serif"));
        checkControls(window, "Form1");
        // The models say the same as the widgets.
        app::Form1& form = scene.form();
        QCOMPARE(gui::pixels(form.Label6.place()), scene.widget("Label6")->geometry());
        QCOMPARE(scene.widget("ComboBlkNames"), QApplication::focusWidget());
        QCOMPARE(scene.modal.shown().size(), std::size_t{0});
    }

    void tabOrderFollowsTheWindowFromTopToBottom() {
        guitest::Scene scene;
        QVERIFY(scene.show());
        QStringList order;
        QWidget* start = scene.widget("ComboBlkNames");
        QWidget* at = start;
        do {
            if (at->isEnabled() && at->isVisible() && at->focusPolicy() & Qt::TabFocus &&
                at->window() == &scene.window())
                order << at->objectName();
            at = at->nextInFocusChain();
        } while (at != start);
        // The editable boxes come first, then the add button's neighbours, then the search.
        const QStringList expected{"ComboBlkNames", "TextxDataString", "TextxDataDouble",
                                   "TextxDataLong", "CheckIfExists", "CheckUnVisible", "TextSCALE",
                                   "OptionSearcActiveDWG", "OptionSearchWindow", "Command5"};
        QStringList reachable;
        for (const QString& name : order)
            if (expected.contains(name) || name == "TextAttributeValue") reachable << name;
        reachable.removeAll("TextAttributeValue");
        QCOMPARE(reachable, expected);
        // The results controls lie outside the compact window: Tab does not reach them.
        for (const char* name : {"TreeView1", "ListView1", "Command4", "Command1", "Command2"})
            QVERIFY2(!order.contains(name), name);
    }

    void theSizesAreSetByTheCommandsAndAMovedWindowStaysPut() {
        guitest::Scene scene;
        QVERIFY(scene.connected());
        scene.window().move(40, 30);
        scene.click("Command3");
        QCOMPARE(scene.window().frameGeometry(),
                 QRect(40, 30, FullWidth / 15, FullHeight / 15));
        scene.click("Command1");
        QCOMPARE(scene.window().frameGeometry(),
                 QRect(40, 30, CompactWidth / 15, CompactHeight / 15));
        QCOMPARE(scene.modal.shown().size(), std::size_t{0});
    }

    void messageBoxesShowTheButtonsAndIconsAsked() {
        using controls::MessageAnswer;
        using controls::MessageButtons;
        using controls::MessageIcon;
        struct Case {
            MessageButtons buttons;
            MessageIcon icon;
            QMessageBox::StandardButtons shown;
            QMessageBox::Icon shownIcon;
            QMessageBox::StandardButton pressed;
            MessageAnswer answer;
        };
        const Case cases[] = {
            {MessageButtons::Ok, MessageIcon::None, QMessageBox::Ok, QMessageBox::NoIcon,
             QMessageBox::Ok, MessageAnswer::Ok},
            {MessageButtons::OkCancel, MessageIcon::Warning, QMessageBox::Ok | QMessageBox::Cancel,
             QMessageBox::Warning, QMessageBox::Cancel, MessageAnswer::Cancel},
            {MessageButtons::YesNo, MessageIcon::Question, QMessageBox::Yes | QMessageBox::No,
             QMessageBox::Question, QMessageBox::No, MessageAnswer::No},
            {MessageButtons::YesNoCancel, MessageIcon::Information,
             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Information,
             QMessageBox::Yes, MessageAnswer::Yes},
            {MessageButtons::Ok, MessageIcon::Critical, QMessageBox::Ok, QMessageBox::Critical,
             QMessageBox::Ok, MessageAnswer::Ok},
        };
        guitest::Scene scene;
        QVERIFY(scene.show());
        for (const Case& c : cases) {
            scene.modal.clear();
            scene.modal.answer(c.pressed);
            const MessageAnswer answer =
                scene.program.messages().show("first line\rsecond line", "Tarvel Tools", c.buttons, c.icon);
            QCOMPARE(answer, c.answer);
            QCOMPARE(scene.modal.shown().size(), std::size_t{1});
            const auto& shown = scene.modal.shown()[0];
            QCOMPARE(shown.buttons, c.shown);
            QCOMPARE(shown.icon, c.shownIcon);
            QCOMPARE(shown.title, QStringLiteral("Tarvel Tools"));
            QCOMPARE(shown.text, QStringLiteral("first line\nsecond line"));
        }
        // A box without a title of its own bears the program's.
        scene.modal.clear();
        scene.modal.answer(QMessageBox::Ok);
        scene.program.messages().show("text", "", MessageButtons::Ok, MessageIcon::None);
        QCOMPARE(scene.modal.shown().at(0).title, QStringLiteral("Pinmark"));
    }

    void dialogMatchesTheTable() {
        guitest::Scene scene;
        QVERIFY(scene.connected());
        scene.click("OptionSearchWindow");
        scene.type("TextxDataString", "pipe");
        scene.picker->pushPoint(1, 2, 3.5);
        scene.click("CommandAddBlock");
        scene.click("Command3");
        gui::ReportView& list = scene.window().resultsList();
        QCOMPARE(list.model()->rowCount(), 1);
        // A window manager takes a moment to give the window its full size, and the toolkit
        // another to hear of it; the dialog is centred on the size the toolkit knows.
        if (guitest::onX11())
            QTRY_COMPARE(guitest::x11FrameGeometry(scene.window()).size(),
                         QSize(FullWidth / 15, FullHeight / 15));
        QTRY_COMPARE(scene.window().frameGeometry().size(), QSize(FullWidth / 15, FullHeight / 15));

        bool checked = false;
        scene.modal.inDialog([&](gui::EditDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), q(Form2Caption));
            QVERIFY(dialog.isModal());
            // A dialog owned by the main window: no task bar entry of its own.
            QCOMPARE(dialog.windowType(), Qt::Dialog);
            QCOMPARE(dialog.windowHandle()->transientParent(), scene.window().windowHandle());
            checkFixedBorder(dialog);
            // The dialog's inside has its size, whatever frame the desktop draws around it,
            // and holds every control whole.
            QCOMPARE(dialog.size(), QSize(Form2Width / 15, Form2Height / 15));
            // Centred, frame included, once the desktop has framed it.
            QTRY_COMPARE(dialog.frameGeometry().center(), scene.window().frameGeometry().center());
            checkControls(dialog, "Form2");
            for (const Control& control : Controls)
                if (control.window == "Form2")
                    QVERIFY2(dialog.rect().contains(
                                 dialog.findChild<QWidget*>(q(control.name))->geometry()),
                             control.name.data());
            // Labels on the left, values on the right; white on black; three rows.
            gui::ReportView& values = dialog.valueList();
            QHeaderView* header = values.horizontalHeader();
            QCOMPARE(values.model()->columnCount(), 2);
            for (int c = 0; c < 2; ++c) {
                QCOMPARE(values.model()->headerData(c, Qt::Horizontal).toString(),
                         q(ObjectInfoColumns[c].caption));
                QCOMPARE(header->sectionSize(c), ObjectInfoColumns[c].width / 15);
            }
            QCOMPARE(header->visualIndex(1), 0);
            QCOMPARE(header->visualIndex(0), 1);
            QCOMPARE(values.model()->rowCount(), 3);
            for (int r = 0; r < 3; ++r)
                QCOMPARE(values.model()->index(r, 1).data().toString(), q(ObjectInfoLabels[r]));
            QCOMPARE(values.model()->index(0, 0).data().toString(), QStringLiteral("pipe"));
            QCOMPARE(values.palette().color(QPalette::Base), QColor(Qt::black));
            QCOMPARE(values.palette().color(QPalette::Text), QColor(Qt::white));
            QVERIFY(values.showGrid());
            // Esc does not end the dialog: only "UPDATE" and the close box do.
            values.setFocus();
            QTest::keyClick(&values, Qt::Key_Escape);
            QVERIFY(dialog.isVisible());
            checked = true;
            dialog.reject();
        });
        guitest::doubleClickCell(list, 0, 1);
        QTRY_VERIFY(checked);
        QCOMPARE(scene.modal.unexpected(), 0);
    }

    // Under a window manager (the ctest run under openbox): the main window is a normal
    // window, the edit dialog and the point prompt are dialogs owned by the program, none
    // asks for minimising or maximising or can be resized, and a dialog minimised anyway (as
    // the window manager's own button or a task bar does) comes back with its owner.
    void theDrawingWindowIsPlacedAgainOnceFramed() {
        if (!guitest::onX11()) QSKIP("needs an X display with a window manager");
        hostgui::DrawingWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect available = window.QWidget::screen()->availableGeometry();
        QTRY_VERIFY(!window.windowHandle()->frameMargins().isNull());
        QTRY_COMPARE(window.geometry(),
                     hostgui::drawingWindowPlace(available, window.windowHandle()->frameMargins()));
        QTRY_VERIFY(available.contains(guitest::x11FrameGeometry(window)));
        saveScreen(window, QStringLiteral("openbox-drawing-window.png"));
    }

    void theWindowManagerOffersOnlyTheCloseBox() {
        if (!guitest::onX11()) QSKIP("needs an X display with a window manager");
        guitest::Scene scene(std::make_shared<hostgui::PointPrompt>());
        QVERIFY(scene.connected());
        gui::MainWindow& window = scene.window();
        checkOffersOnlyTheCloseBox(window, "_NET_WM_WINDOW_TYPE_NORMAL");
        QCOMPARE(guitest::readX11Window(window).transientFor, 0ul);
        // The outer size, frame included, as the window manager placed it.
        QTRY_COMPARE(guitest::x11FrameGeometry(window),
                     QRect(0, 0, CompactWidth / 15, CompactHeight / 15));

        bool prompted = false;
        scene.modal.inPrompt([&](hostgui::PointPromptDialog& prompt) {
            QVERIFY(QTest::qWaitForWindowExposed(&prompt));
            checkOffersOnlyTheCloseBox(prompt, "_NET_WM_WINDOW_TYPE_DIALOG");
            QVERIFY(guitest::readX11Window(prompt).transientFor != 0);
            saveScreen(prompt, QStringLiteral("openbox-point-prompt.png"));
            guitest::requestMinimise(prompt);
            QTest::qWait(200);
            QTRY_VERIFY(guitest::viewable(prompt));
            QVERIFY(!prompt.isMinimized());
            prompted = true;
        });
        scene.modal.typePoint(QStringLiteral("1,2,3.5"));
        scene.click("CommandAddBlock");
        QVERIFY(prompted);
        QTRY_VERIFY(window.isVisible());
        scene.click("OptionSearchWindow");
        scene.click("Command3");
        gui::ReportView& list = window.resultsList();
        QCOMPARE(list.model()->rowCount(), 1);

        bool checked = false;
        scene.modal.inDialog([&](gui::EditDialog& dialog) {
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            checkOffersOnlyTheCloseBox(dialog, "_NET_WM_WINDOW_TYPE_DIALOG");
            QCOMPARE(guitest::readX11Window(dialog).transientFor,
                     static_cast<unsigned long>(window.winId()));
            saveScreen(dialog, QStringLiteral("openbox-form2.png"));
            guitest::requestMinimise(dialog);
            QTest::qWait(200);
            QTRY_VERIFY(guitest::viewable(dialog) && guitest::viewable(window));
            QVERIFY(!dialog.isMinimized());
            QVERIFY(!window.isMinimized());
            // And the same when the main window is the one minimised.
            guitest::requestMinimise(window);
            QTest::qWait(200);
            QTRY_VERIFY(guitest::viewable(dialog) && guitest::viewable(window));
            checked = true;
            dialog.reject();
        });
        guitest::doubleClickCell(list, 0, 1);
        QTRY_VERIFY(checked);
        QCOMPARE(scene.modal.unexpected(), 0);
    }
};

PINMARK_GUI_TEST_MAIN(WindowsTest)
#include "windows_test.moc"
