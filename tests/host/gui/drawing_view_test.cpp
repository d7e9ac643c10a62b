#include <QImage>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QtTest>

#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>

#include "dxf/dxf_store.h"
#include "host/gui/drawing_view.h"
#include "view/drawing_text.h"

namespace {

const QColor kBackground(33, 40, 48);

// Whether a pixel within one of (x, y) passes the test (lines are antialiased across two).
bool near(const QImage& image, int x, int y, const std::function<bool(QColor)>& test) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (image.rect().contains(x + dx, y + dy) && test(image.pixelColor(x + dx, y + dy)))
                return true;
    return false;
}

bool reddish(QColor c) {
    return c.red() > 100 && c.green() < 90 && c.blue() < 90;
}
bool greenish(QColor c) {
    return c.green() > 100 && c.red() < 90 && c.blue() < 90;
}
bool bluish(QColor c) {
    return c.blue() > 200 && c.red() < 60 && c.green() < 60;
}
bool magentaish(QColor c) {
    return c.red() > 100 && c.blue() > 100 && c.green() < 90;
}
bool cyanish(QColor c) {
    return c.green() > 100 && c.blue() > 100 && c.red() < 90;
}
bool background(QColor c) {
    return c == kBackground;
}

int count(const QImage& image, QRect box, const std::function<bool(QColor)>& test) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += image.rect().contains(x, y) && test(image.pixelColor(x, y));
    return n;
}

// 200 by 200 pixels, two a drawing unit: drawing point (x, y) at pixel (2x, 200 - 2y).
view::ViewTransform fixedView() {
    return view::ViewTransform(200, 200, {50, 50}, 2);
}

// A grab paints what one slice of a frame has time for, which on a busy machine is not all of
// it: the views whose pictures are looked at paint each frame whole.
void wholeFrames(hostgui::DrawingView& view) {
    view.setPaintBudget(std::numeric_limits<std::size_t>::max(), std::chrono::hours(1));
}

}  // namespace

class DrawingViewTest : public QObject {
    Q_OBJECT

  private slots:
    void paintsEachKindWhereItMustBe() {
        auto doc = view_test::readDrawing(
            "0 LINE|8 0|62 1|10 10|20 10|11 90|21 10|"
            "0 CIRCLE|8 GREEN|10 50|20 50|40 20|"
            "0 HATCH|8 0|62 5|10 0|20 0|30 0|210 0|220 0|230 1|2 SOLID|70 1|71 0|91 1|92 3|72 0|"
            "73 1|93 4|10 70|20 70|10 90|20 70|10 90|20 90|10 70|20 90|97 0|75 0|76 1|98 0|"
            "0 LWPOLYLINE|8 0|62 6|90 2|70 0|10 10|20 30|42 1|10 30|20 30|"
            "0 TEXT|8 0|62 2|10 10|20 88|40 8|1 WWWW|"
            "0 INSERT|8 0|62 4|2 OUTER|10 40|20 70|50 90|"
            "0 ARC|8 0|62 2|10 80|20 25|40 8|50 0|51 90",
            "0 BLOCK|8 0|2 INNER|70 0|10 0|20 0|30 0|3 INNER|0 LINE|8 0|62 0|10 0|20 0|11 10|21 0|"
            "0 ENDBLK|8 0|0 BLOCK|8 0|2 OUTER|70 0|10 0|20 0|30 0|3 OUTER|0 INSERT|8 0|62 0|2 "
            "INNER|"
            "10 0|20 0|0 ENDBLK|8 0");
        hostgui::DrawingView view;
        view.resize(200, 200);
        wholeFrames(view);
        view.showSpace(*doc, *doc->modelSpace());
        view.setTransform(fixedView());
        const QImage image = view.picture();
        image.save(PINMARK_PICTURES_DIR "/drawing-view-kinds.png");

        QVERIFY(near(image, 100, 180, reddish));          // the line
        QVERIFY(near(image, 140, 100, greenish));         // the circle's right
        QVERIFY(near(image, 100, 60, greenish));          // and its top
        QVERIFY(background(image.pixelColor(100, 100)));  // not filled
        QVERIFY(bluish(image.pixelColor(160, 40)));       // inside the solid hatch
        QVERIFY(near(image, 40, 160, magentaish));        // the bulge's lowest point
        QVERIFY(!near(image, 40, 140, magentaish));       // not the chord
        QVERIFY(count(image, QRect(20, 0, 90, 24), [](QColor c) {
                    return c.red() > 150 && c.green() > 150 && c.blue() < 90;
                }) > 20);  // the yellow text
        const auto yellowish = [](QColor c) {
            return c.red() > 150 && c.green() > 150 && c.blue() < 90;
        };
        QVERIFY(near(image, 176, 150, yellowish));   // the arc's start, at 0 degrees
        QVERIFY(near(image, 171, 139, yellowish));   // its middle
        QVERIFY(near(image, 160, 134, yellowish));   // its end, at 90 degrees
        QVERIFY(!near(image, 144, 150, yellowish));  // not the rest of the circle
        QVERIFY(!near(image, 160, 166, yellowish));
        QVERIFY(near(image, 80, 50, cyanish));  // the nested line, turned upright
        QVERIFY(!near(image, 90, 60, cyanish));
    }

    void middleDragPansAndDoubleClickZoomsToExtents() {
        auto doc = view_test::readDrawing("0 LINE|8 0|10 0|20 0|11 100|21 100");
        hostgui::DrawingView view;
        view.resize(200, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.showSpace(*doc, *doc->modelSpace());
        view.setTransform(fixedView());
        const view::Vec2 grabbed = view.transform().toWorld({100, 100});
        QTest::mousePress(&view, Qt::MiddleButton, {}, QPoint(100, 100));
        QTest::mouseMove(&view, QPoint(120, 95));
        QTest::mouseMove(&view, QPoint(130, 90));
        QTest::mouseRelease(&view, Qt::MiddleButton, {}, QPoint(130, 90));
        const view::Vec2 now = view.transform().toPixels(grabbed);
        QCOMPARE(now.x, 130.0);
        QCOMPARE(now.y, 90.0);

        QTest::mouseDClick(&view, Qt::MiddleButton, {}, QPoint(50, 50));
        const view::Vec2 a = view.transform().toPixels(0, 0),
                         b = view.transform().toPixels(100, 100);
        QVERIFY(std::abs(a.x - 10) < 1e-6 && std::abs(b.x - 190) < 1e-6);  // 10 pixels of margin

        // Showing the extents, a new size (the window laid out) shows them whole again; once
        // the user has moved the view, a new size keeps the scale.
        view.resize(200, 100);
        QTRY_COMPARE(view.transform().toPixels(100, 100).y, 10.0);
        QCOMPARE(view.transform().toPixels(0, 0).y, 90.0);
        QTest::keyClick(&view, Qt::Key_Left);
        view.resize(200, 200);
        QTRY_COMPARE(view.height(), 200);
        QCOMPARE(view.transform().scale(), 0.8);
    }

    void wheelZoomsAtTheCursorAndArrowsPan() {
        auto doc = view_test::readDrawing("0 LINE|8 0|10 0|20 0|11 100|21 100");
        hostgui::DrawingView view;
        view.resize(200, 200);
        view.showSpace(*doc, *doc->modelSpace());
        view.setTransform(fixedView());
        const QPointF cursor(30, 170);
        const view::Vec2 under = view.transform().toWorld({cursor.x(), cursor.y()});
        QWheelEvent wheel(cursor, view.mapToGlobal(cursor), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &wheel);
        QCOMPARE(view.transform().scale(), 2.5);
        const view::Vec2 still = view.transform().toPixels(under);
        QVERIFY(std::abs(still.x - cursor.x()) < 1e-9 && std::abs(still.y - cursor.y()) < 1e-9);

        const view::Vec2 before = view.transform().toPixels(50, 50);
        QTest::keyClick(&view, Qt::Key_Left);
        QTest::keyClick(&view, Qt::Key_Up);
        const view::Vec2 after = view.transform().toPixels(50, 50);
        QCOMPARE(after.x - before.x, 20.0);  // a tenth of the view each
        QCOMPARE(after.y - before.y, 20.0);
    }

    void curvesAreDrawnFinerOnceZoomedIn() {
        auto doc = view_test::readDrawing("0 CIRCLE|8 0|10 50|20 50|40 50");
        hostgui::DrawingView view;
        view.resize(200, 200);
        view.showSpace(*doc, *doc->modelSpace());
        const auto chords = view.displayList().items.at(0).count;
        for (int i = 0; i < 8; ++i) {
            QWheelEvent wheel(QPointF(100, 10), view.mapToGlobal(QPointF(100, 10)), QPoint(),
                              QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(&view, &wheel);
        }
        QVERIFY(view.displayList().items.at(0).count > 2 * chords);
    }

    void aChangeIsShownOnceRedrawn() {
        auto doc = view_test::readDrawing("0 LINE|8 0|10 0|20 0|11 100|21 100",
                                          "0 BLOCK|8 0|2 MARK|70 0|10 0|20 0|30 0|3 MARK|0 "
                                          "CIRCLE|8 0|62 1|10 0|20 0|40 5|0 ENDBLK|8 0");
        hostgui::DrawingView view;
        view.resize(200, 200);
        wholeFrames(view);
        view.showSpace(*doc, *doc->modelSpace());
        view.setTransform(fixedView());
        auto ref = doc->make<drawing::BlockReference>();
        ref->name = "MARK";
        ref->insertion = {80, 20, 0};
        doc->append(*doc->modelSpace(), std::move(ref));
        QVERIFY(!near(view.picture(), 170, 160, reddish));
        view.redraw();
        QVERIFY(near(view.picture(), 170, 160, reddish));  // the circle's right, at (85, 20)
        QVERIFY(view.snapAt(QPoint(161, 160)).has_value());       // its centre
    }

    // A large drawing is painted a slice at a time: a wheel turn and a key taken while the
    // frame is being painted, the frame begun again for the new view, and the picture in the
    // end what one painted at once gives.
    void inputIsTakenWhileALargeDrawingIsPainted() {
        auto doc = drawing::newDrawing();
        for (int i = 0; i < 50000; ++i) {
            auto line = doc->make<drawing::Line>();
            line->start = {i % 250 * 1.0, i / 250 * 1.0, 0};
            line->end = {i % 250 + 0.8, i / 250 + 0.8, 0};
            doc->append(*doc->modelSpace(), std::move(line));
        }
        hostgui::DrawingView view;
        view.resize(400, 300);
        view.setPaintBudget(200, std::chrono::hours(1));  // some 250 slices a frame
        view.showSpace(*doc, *doc->modelSpace());
        // How far the frame is painted when each wheel or key event comes in.
        struct Probe : QObject {
            hostgui::DrawingView* view = nullptr;
            std::vector<double> progress;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Wheel || e->type() == QEvent::KeyPress)
                    progress.push_back(view->frameProgress());
                return false;
            }
        } probe;
        probe.view = &view;
        view.installEventFilter(&probe);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (int i = 0; i < 1000 && view.frameProgress() == 0; ++i)
            QCoreApplication::processEvents();
        QVERIFY(view.frameProgress() > 0);
        QVERIFY(!view.framePainted());

        const double scale = view.transform().scale();
        QCoreApplication::postEvent(
            &view, new QWheelEvent(QPointF(200, 150), view.mapToGlobal(QPointF(200, 150)), QPoint(),
                                   QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                                   false));
        for (int i = 0; i < 100 && probe.progress.empty(); ++i)
            QCoreApplication::processEvents();
        QCOMPARE(probe.progress.size(), std::size_t{1});
        QVERIFY(probe.progress[0] > 0 && probe.progress[0] < 1);  // in the middle of the frame
        QCOMPARE(view.transform().scale(), scale * 1.25);
        QVERIFY(!view.framePainted());  // begun again for the view zoomed in

        for (int i = 0; i < 1000 && view.frameProgress() == 0; ++i)
            QCoreApplication::processEvents();
        const double x = view.transform().toPixels(0, 0).x;
        QCoreApplication::postEvent(&view,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
        for (int i = 0; i < 100 && probe.progress.size() < 2; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(probe.progress.size(), std::size_t{2});
        QVERIFY(probe.progress[1] > 0 && probe.progress[1] < 1);
        QCOMPARE(view.transform().toPixels(0, 0).x, x - 40);

        QTRY_VERIFY_WITH_TIMEOUT(view.framePainted(), 60000);
        const QImage sliced = view.picture().convertToFormat(QImage::Format_RGB32);
        hostgui::DrawingView whole;
        whole.resize(400, 300);
        whole.showSpace(*doc, *doc->modelSpace());
        whole.setTransform(view.transform());
        const QImage once = whole.picture().convertToFormat(QImage::Format_RGB32);
        QVERIFY(count(once, once.rect(), [](QColor c) { return !background(c); }) > 1000);
        QVERIFY(sliced == once);
    }

    // Pictures of the example drawing and of every real sample, each space zoomed to its
    // extents, to look at.
    void picturesOfTheRealDrawings() {
        namespace fs = std::filesystem;
        std::vector<fs::path> files{fs::path(PINMARK_SOURCE_DIR) / "examples/site-plan.dxf"};
        for (const auto& entry : fs::directory_iterator(PINMARK_SAMPLES_DIR))
            if (entry.path().extension() == ".dxf") files.push_back(entry.path());
        hostgui::DrawingView view;
        view.resize(1000, 700);
        for (const auto& file : files) {
            std::vector<std::string> repairs;
            std::unique_ptr<drawing::Document> doc;
            try {
                doc = dxf::DxfStore().load(file, repairs);
            } catch (const drawing::FileError&) {
                continue;
            }
            // Model space, then each paper layout with its sheet.
            for (const auto& layout : doc->layouts()) {
                if (!layout->block) continue;
                view.showSpace(*doc, *layout->block);
                const QImage image = view.picture();
                QString name = QString::fromStdString(file.stem().string());
                if (!layout->isModel()) name += "-" + QString::fromStdString(layout->name);
                QVERIFY(
                    image.save(QStringLiteral(PINMARK_PICTURES_DIR "/drawing-%1.png").arg(name)));
                if (file.filename() == "site-plan.dxf" && layout->isModel())
                    QVERIFY(count(image, image.rect(), [](QColor c) { return !background(c); }) >
                            1000);
            }
            view.clear();
        }
    }
};

QTEST_MAIN(DrawingViewTest)
#include "drawing_view_test.moc"
