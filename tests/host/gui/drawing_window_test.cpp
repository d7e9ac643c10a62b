#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "automation/runtime.h"
#include "dxf/dxf_store.h"
#include "host/drawing_host.h"
#include "host/drawing_screen.h"
#include "host/gui/drawing_view.h"
#include "host/gui/drawing_window.h"
#include "host/point_text.h"
#include "view/drawing_text.h"

namespace {

QStringList tabs(const QTabBar& bar) {
    QStringList out;
    for (int i = 0; i < bar.count(); ++i)
        out << bar.tabText(i);
    return out;
}

void clickTab(QTabBar& bar, int index) {
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.tabRect(index).center());
}

QPoint pixelOf(const hostgui::DrawingView& view, double x, double y) {
    const view::Vec2 p = view.transform().toPixels(x, y);
    return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
}

// A survey drawing: a LINE from (10, 10, 3) to (90, 60, 7), a POINT at (50, 20, 12.5), and
// layers 0, GREEN, OFF, FROZEN and TRUE.
const char* kSurvey =
    "0 LINE|8 0|10 10|20 10|30 3|11 90|21 60|31 7|0 POINT|8 GREEN|10 50|20 20|30 12.5";

}  // namespace

// The drawing window over the built-in drawing host, changed by the user through the window
// and by a client through the host's members.
class DrawingWindowTest : public QObject {
    Q_OBJECT

  private:
    std::filesystem::path scratch;
    std::unique_ptr<automation::InProcessRuntime> runtime;
    std::shared_ptr<host::DrawingHost> drawingHost;
    std::unique_ptr<hostgui::DrawingWindow> window;
    // The questions asked and what is answered to them.
    QStringList asked;
    std::deque<host::SaveChoice> choices;
    std::deque<std::string> fileNames;
    QStringList told;
    QString openAnswer;

    automation::ObjectRef application() { return runtime->getActive("AutoCAD.Application"); }
    automation::ObjectRef activeDocument() {
        return application()->get("ActiveDocument").toObject();
    }
    std::filesystem::path surveyFile() {
        const auto path = scratch / "survey.dxf";
        std::ofstream(path) << view_test::tags("0 SECTION|2 TABLES|0 TABLE|2 LAYER|70 5|")
                            << view_test::tags(view_test::kLayers)
                            << view_test::tags("0 ENDTAB|0 ENDSEC|0 SECTION|2 ENTITIES|")
                            << view_test::tags(kSurvey) << view_test::tags("0 ENDSEC|0 EOF");
        return path;
    }
    // The changes the host told are read once the program is idle.
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

  private slots:
    void init() {
        scratch = std::filesystem::temp_directory_path() /
                  ("pinmark-drawing-window-" + std::to_string(QCoreApplication::applicationPid()));
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
        runtime = std::make_unique<automation::InProcessRuntime>();
        drawingHost = host::DrawingHost::registerWith(*runtime);
        drawingHost->setDocumentStore(std::make_shared<dxf::DxfStore>());
        window = std::make_unique<hostgui::DrawingWindow>();
        window->resize(800, 600);
        window->watch(drawingHost);
        asked.clear();
        choices.clear();
        fileNames.clear();
        told.clear();
        openAnswer.clear();
        window->questions.askSave = [this](const host::UnsavedItem& item, const std::string& q) {
            asked << QString::fromStdString(item.application + ": " + q);
            if (choices.empty()) return host::SaveChoice::Cancel;
            auto c = choices.front();
            choices.pop_front();
            return c;
        };
        window->questions.askFileName = [this](const host::UnsavedItem& item) {
            asked << QString::fromStdString("file for " + item.name + " (" + item.suggestedFile +
                                            ")");
            if (fileNames.empty()) return std::string();
            auto f = fileNames.front();
            fileNames.pop_front();
            return f;
        };
        window->questions.tell = [this](const host::UnsavedItem&, const std::string& text) {
            told << QString::fromStdString(text);
        };
        window->showMessage = [this](const QString& text) { told << text; };
        window->askOpenPath = [this] { return openAnswer; };
    }

    void cleanup() {
        window.reset();
        drawingHost.reset();
        runtime.reset();
        std::filesystem::remove_all(scratch);
    }

    void showsTheHostsDrawingsLayoutsAndLayersAndFollowsItsWindow() {
        // Hidden until the application is visible; its WindowState maximises it.
        drawingHost->openDocument(surveyFile());
        drawingHost->create();
        settle();
        QCOMPARE(tabs(*window->drawingTabs()), QStringList{"survey.dxf"});
        QCOMPARE(window->windowTitle(), QStringLiteral("survey.dxf - AutoCAD"));
        QCOMPARE(tabs(*window->layoutTabs()).first(), QStringLiteral("Model"));
        QCOMPARE(window->layerBox()->currentText(), QStringLiteral("0"));
        QStringList layers;
        for (int i = 0; i < window->layerBox()->count(); ++i)
            layers << window->layerBox()->itemText(i);
        QCOMPARE(layers, (QStringList{"0", "FROZEN", "GREEN", "OFF", "TRUE"}));
        application()->put("Visible", automation::Variant(false));
        settle();
        QVERIFY(!window->isVisible());
        application()->put("Visible", automation::Variant(true));
        application()->put("WindowState", automation::Variant(std::int32_t{3}));
        settle();
        QVERIFY(window->isVisible());
        QVERIFY(window->isMaximized());

        // A drawing added by a client gets its tab and is shown; a change marks it unsaved.
        application()->get("Documents").toObject()->call("Add");
        settle();
        QCOMPARE(tabs(*window->drawingTabs()), (QStringList{"survey.dxf", "Drawing1.dxf"}));
        QCOMPARE(window->drawingTabs()->currentIndex(), 1);
        QCOMPARE(tabs(*window->layoutTabs()), (QStringList{"Model", "Layout1", "Layout2"}));
        activeDocument()->get("Layers").toObject()->call("Add", {automation::Variant("NEW")});
        settle();
        QCOMPARE(window->windowTitle(), QStringLiteral("Drawing1.dxf * - AutoCAD"));
        QCOMPARE(window->layerBox()->count(), 2);

        // The user's choices go to the host: the drawing, its layout and its layer.
        clickTab(*window->drawingTabs(), 0);
        QCOMPARE(activeDocument()->get("Name").toText(), std::string("survey.dxf"));
        application()
            ->get("Documents")
            .toObject()
            ->call("Item", {automation::Variant(1)})
            .toObject()
            ->call("Activate");
        settle();
        clickTab(*window->layoutTabs(), 1);
        QCOMPARE(activeDocument()->get("ActiveLayout").toObject()->get("Name").toText(),
                 std::string("Layout1"));
        QCOMPARE(window->drawingView()->displayList().items.size(), std::size_t{0});
        window->layerBox()->setFocus();
        QTest::keyClick(window->layerBox(), Qt::Key_Down);
        QCOMPARE(activeDocument()->get("ActiveLayer").toObject()->get("Name").toText(),
                 std::string("NEW"));
        QCOMPARE(told, QStringList());
    }

    void aBlockInsertedByAClientIsDrawnAtOnceAndTheViewIsKeptPerLayout() {
        drawingHost->openDocument(surveyFile());
        settle();
        hostgui::DrawingView& view = *window->drawingView();
        const std::size_t items = view.displayList().items.size();
        QVERIFY(items >= 2);
        view::ViewTransform zoomed = view.transform();
        zoomed.zoomAt({100, 100}, 3);
        view.setTransform(zoomed);

        automation::ObjectRef space = activeDocument()->get("ModelSpace").toObject();
        space->call("AddCircle", {automation::Variant::point(30, 30, 0), automation::Variant(5.0)});
        settle();
        QCOMPARE(view.displayList().items.size(), items + 1);
        QCOMPARE(view.transform().scale(), zoomed.scale());  // redrawn, not zoomed again

        // Another layout and back: the model's view is as it was left.
        clickTab(*window->layoutTabs(), 0);  // the only tab: nothing changes
        drawingHost->newDocument();
        settle();
        QCOMPARE(window->drawingTabs()->currentIndex(), 1);
        clickTab(*window->drawingTabs(), 0);
        QCOMPARE(view.transform().scale(), zoomed.scale());
        QCOMPARE(view.transform().center().x, zoomed.center().x);
    }

    void theFileCommandsAskAboutUnsavedChanges() {
        // The menu's keys, as the user presses them.
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(tabs(*window->drawingTabs()), QStringList{"Drawing1.dxf"});
        QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(tabs(*window->drawingTabs()), (QStringList{"Drawing1.dxf", "Drawing2.dxf"}));
        QCOMPARE(window->fileMenu()->actions().first()->text(),
                 QString(hostgui::DrawingWindow::NewCaption));

        // Close of an unchanged drawing asks nothing.
        QVERIFY(window->fileClose());
        QCOMPARE(asked, QStringList());
        QCOMPARE(tabs(*window->drawingTabs()), QStringList{"Drawing1.dxf"});

        // A changed one: Cancel keeps it, Save without a file asks for one, and a cancelled
        // file name keeps it too.
        activeDocument()->get("Layers").toObject()->call("Add", {automation::Variant("X")});
        choices = {host::SaveChoice::Cancel, host::SaveChoice::Save};
        QVERIFY(!window->fileClose());
        QVERIFY(!window->fileClose());
        QCOMPARE(asked, (QStringList{"AutoCAD: Save changes to Drawing1.dxf?",
                                     "AutoCAD: Save changes to Drawing1.dxf?",
                                     "file for Drawing1.dxf (Drawing1.dxf)"}));
        QCOMPARE(drawingHost->documentCount(), std::size_t{1});

        // Save asks for the file of a drawing never saved, then saves into it silently.
        asked.clear();
        fileNames = {(scratch / "first").string()};
        QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(std::filesystem::exists(scratch / "first.dxf"));
        QCOMPARE(window->windowTitle(), QStringLiteral("first.dxf - AutoCAD"));
        activeDocument()->get("Layers").toObject()->call("Add", {automation::Variant("Y")});
        settle();
        QCOMPARE(window->windowTitle(), QStringLiteral("first.dxf * - AutoCAD"));
        QVERIFY(window->fileSave());
        QCOMPARE(asked, QStringList{"file for Drawing1.dxf (Drawing1.dxf)"});
        QCOMPARE(window->windowTitle(), QStringLiteral("first.dxf - AutoCAD"));

        // Save As offers the drawing's file and names the drawing after the new one.
        asked.clear();
        fileNames = {(scratch / "second.dxf").string()};
        QVERIFY(window->fileSaveAs());
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked[0].endsWith("first.dxf)"));
        QCOMPARE(tabs(*window->drawingTabs()), QStringList{"second.dxf"});

        // Don't Save closes and leaves the file as it was.
        activeDocument()->get("Layers").toObject()->call("Add", {automation::Variant("Z")});
        const auto before = std::filesystem::file_size(scratch / "second.dxf");
        choices = {host::SaveChoice::DontSave};
        QVERIFY(window->fileClose());
        QCOMPARE(drawingHost->documentCount(), std::size_t{0});
        QCOMPARE(std::filesystem::file_size(scratch / "second.dxf"), before);
        QCOMPARE(window->windowTitle(), QStringLiteral("AutoCAD"));
        QVERIFY(!window->fileSave());

        // Open: a drawing read again, and a file that is no drawing told.
        openAnswer = QString::fromStdString((scratch / "second.dxf").string());
        window->fileOpen();
        QCOMPARE(tabs(*window->drawingTabs()), QStringList{"second.dxf"});
        std::ofstream(scratch / "broken.dxf") << "no drawing";
        openAnswer = QString::fromStdString((scratch / "broken.dxf").string());
        window->fileOpen();
        QCOMPARE(tabs(*window->drawingTabs()), QStringList{"second.dxf"});
        QCOMPARE(told.size(), 1);
        QVERIFY(told[0].startsWith("The drawing " + openAnswer + " could not be opened."));

        // While a command of the program runs, nothing is changed and the user is told why.
        told.clear();
        window->commandRunning = [] { return true; };
        window->fileNew();
        QVERIFY(!window->fileClose());
        QCOMPARE(drawingHost->documentCount(), std::size_t{1});
        clickTab(*window->layoutTabs(), 1);
        QCOMPARE(window->layoutTabs()->currentIndex(), 0);
        QCOMPARE(activeDocument()->get("ActiveLayout").toObject()->get("Name").toText(),
                 std::string("Model"));
        QCOMPARE(told, (QStringList{hostgui::DrawingWindow::CommandRunningText,
                                    hostgui::DrawingWindow::CommandRunningText,
                                    hostgui::DrawingWindow::CommandRunningText}));
    }

    void aPickSnapsTakesATypedPointAndCancelsWithEsc() {
        drawingHost->openDocument(surveyFile());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        settle();
        hostgui::DrawingView& view = *window->drawingView();

        struct Case {
            const char* what;
            std::function<void()> act;
            std::optional<std::array<double, 3>> expected;
        };
        const QPoint nearPoint = pixelOf(view, 50, 20) + QPoint(4, -3);
        const QPoint nearEnd = pixelOf(view, 90, 60) + QPoint(-3, 5);
        const QPoint clear = pixelOf(view, 70, 20);
        const std::array<double, 3> clearPoint = [&] {
            const view::Vec2 w = view.transform().toWorld({double(clear.x()), double(clear.y())});
            return std::array<double, 3>{w.x, w.y, 0};
        }();
        const Case cases[] = {
            {"a POINT, with its Z",
             [&] {
                 QTest::mouseMove(&view, nearPoint);
                 QVERIFY(window->markedSnap().has_value());
                 QCOMPARE(window->markedSnap()->kind, view::SnapKind::Node);
                 view.picture();  // the frame painted to its end before the picture is taken
                 window->grab().save(PINMARK_PICTURES_DIR "/drawing-window-pick.png");
                 QTest::mouseClick(&view, Qt::LeftButton, {}, nearPoint);
             },
             std::array<double, 3>{50, 20, 12.5}},
            {"the end of a line", [&] { QTest::mouseClick(&view, Qt::LeftButton, {}, nearEnd); },
             std::array<double, 3>{90, 60, 7}},
            {"no snap point near: the point under the cursor",
             [&] { QTest::mouseClick(&view, Qt::LeftButton, {}, clear); }, clearPoint},
            {"typed into the command line",
             [&] {
                 QTest::keyClicks(window->commandLine(), "1,2,3");
                 QTest::keyClick(window->commandLine(), Qt::Key_Return);
             },
             std::array<double, 3>{1, 2, 3}},
            {"typed over the view, after a text that is no point",
             [&] {
                 QTest::keyClicks(window->commandLine(), "1;2");
                 QTest::keyClick(window->commandLine(), Qt::Key_Return);
                 QCOMPARE(window->promptLabel()->text(), QString(host::InvalidPointText));
                 window->commandLine()->clear();
                 view.setFocus();
                 QTest::keyClicks(&view, "4,5");
                 QTest::keyClick(&view, Qt::Key_Return);
             },
             std::array<double, 3>{4, 5, 0}},
            {"Esc", [&] { QTest::keyClick(&view, Qt::Key_Escape); }, std::nullopt},
            {"Esc in the command line",
             [&] { QTest::keyClick(window->commandLine(), Qt::Key_Escape); }, std::nullopt},
            {"the window closed", [&] { window->close(); }, std::nullopt},
        };
        for (const Case& c : cases) {
            bool acted = false;
            QString prompt;
            QTimer::singleShot(0, window.get(), [&] {
                QVERIFY(window->picking());
                prompt = window->promptLabel()->text();
                QCOMPARE(view.cursor().shape(), Qt::CrossCursor);
                c.act();
                acted = true;
            });
            const auto point = window->pickPoint("Pick the survey point:");
            QVERIFY2(acted, c.what);
            QCOMPARE(prompt, QStringLiteral("Pick the survey point:"));
            QVERIFY2(point.has_value() == c.expected.has_value(), c.what);
            if (point) {
                for (int k = 0; k < 3; ++k)
                    QVERIFY2(std::abs((*point)[k] - (*c.expected)[k]) < 1e-9, c.what);
            }
            QVERIFY(!window->picking());
            QCOMPARE(window->promptLabel()->text(), QStringLiteral("Command:"));
            QVERIFY(!window->commandLine()->isEnabled());
        }
        QCOMPARE(told, QStringList());
    }

    void opensBesideTheMainWindowWithItsFrameOnTheScreen() {
        const QMargins none, openbox(1, 20, 1, 5);
        const struct {
            const char* what;
            QRect available;
            QMargins frame;
            QRect place;
        } cases[] = {
            // Before it is framed, and without a frame: the client area as wanted.
            {"a large screen", {0, 0, 1920, 1080}, none, {660, 40, 900, 640}},
            {"a large screen, framed", {0, 0, 1920, 1080}, openbox, {660, 40, 900, 640}},
            {"narrower", {0, 0, 1280, 1024}, none, {660, 40, 610, 640}},
            {"narrower, framed", {0, 0, 1280, 1024}, openbox, {660, 40, 609, 640}},
            // A panel over the top: the title bar stays below it.
            {"under a panel", {0, 30, 1280, 994}, openbox, {660, 50, 609, 630}},
            // Too small beside the main window: the right two thirds, frame and all.
            {"small", {0, 0, 1024, 768}, none, {341, 0, 683, 768}},
            {"small, framed", {0, 0, 1024, 768}, openbox, {342, 20, 681, 743}},
        };
        for (const auto& c : cases) {
            const QRect place = hostgui::drawingWindowPlace(c.available, c.frame);
            QVERIFY2(place == c.place, c.what);
            QVERIFY2(c.available.contains(place.marginsAdded(c.frame)), c.what);
        }
    }

    void savesAPictureOfTheSitePlan() {
        drawingHost->openDocument(PINMARK_SOURCE_DIR "/examples/site-plan.dxf");
        window->resize(1000, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        settle();
        QVERIFY(window->drawingView()->displayList().items.size() > 10);
        window->drawingView()->picture();  // the frame painted to its end
        QVERIFY(window->grab().save(PINMARK_PICTURES_DIR "/drawing-window-site-plan.png"));

        // A pick near the survey point at (8, 20): marked, and taken with its elevation.
        hostgui::DrawingView& view = *window->drawingView();
        const QPoint near = pixelOf(view, 8, 20) + QPoint(-4, 4);
        QTimer::singleShot(0, window.get(), [&] {
            QTest::mouseMove(&view, near);
            QVERIFY(window->markedSnap().has_value());
            view.picture();
            QVERIFY(window->grab().save(PINMARK_PICTURES_DIR "/drawing-window-site-plan-pick.png"));
            QTest::mouseClick(&view, Qt::LeftButton, {}, near);
        });
        const auto point = window->pickPoint("Pick a point for block insertion point..");
        QVERIFY(point.has_value());
        QCOMPARE((*point)[0], 8.0);
        QCOMPARE((*point)[1], 20.0);
        QCOMPARE((*point)[2], 101.42);
    }
};

QTEST_MAIN(DrawingWindowTest)
#include "drawing_window_test.moc"
