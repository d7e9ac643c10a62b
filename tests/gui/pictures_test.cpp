// Pictures of the windows as a user sees them, saved into the build folder (pictures/):
// the main window at its full and compact sizes after a search of the sample drawing, and
// the Edit Object Information dialog.

#include <QDir>
#include <QHeaderView>
#include <QTest>

#include "gui_fixture.h"

namespace {

void savePicture(QWidget& window, const QString& name) {
    QDir().mkpath(QStringLiteral(PINMARK_PICTURES_DIR));
    QVERIFY(window.grab().save(QStringLiteral(PINMARK_PICTURES_DIR "/") + name));
}

}  // namespace

class PicturesTest : public QObject {
    Q_OBJECT

  private slots:
    void theWindowsAfterASearchOfTheSampleDrawing() {
        guitest::Scene scene;
        QCOMPARE(scene.program.openDrawings(
                     {QStringLiteral(PINMARK_SOURCE_DIR "/examples/site-plan.dxf")}),
                 1);
        QVERIFY(scene.show());
        scene.click("Command5");
        // Level marks on two survey points, and a position mark with its values.
        scene.picker->pushPoint(12.5, 8, 101.25);
        scene.click("CommandAddBlock");
        scene.picker->pushPoint(30, 14.5, 99.8);
        scene.click("CommandAddBlock");
        auto* combo = scene.widget("ComboBlkNames");
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        scene.type("TextAttributeValue", "P-01");
        scene.type("TextxDataString", "north corner");
        scene.type("TextxDataDouble", "12.75");
        scene.type("TextxDataLong", "3");
        scene.picker->pushPoint(18, 22, 0);
        scene.click("CommandAddBlock");
        // The progress window, as a search that takes longer than a second shows it.
        scene.program.searchProgress().setDelay(0);
        scene.modal.progressPicture = QStringLiteral(PINMARK_PICTURES_DIR "/search-progress.png");
        scene.click("Command3");
        gui::ReportView& list = scene.window().resultsList();
        QCOMPARE(list.model()->rowCount(), 3);
        // The first drawing opened, as the user would look into it.
        gui::TreeViewWidget& tree = scene.window().resultsTree();
        tree.expand(tree.model()->index(0, 0));
        tree.expand(tree.model()->index(0, 0, tree.model()->index(0, 0)));
        // Sorted by "Attr. Value", with its indicator.
        QHeaderView* header = list.horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(2) + 10, header->height() / 2));
        QVERIFY(header->isSortIndicatorShown());
        const QRect row = list.visualRect(list.model()->index(2, 1));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row.center());
        savePicture(scene.window(), QStringLiteral("form1-full.png"));

        bool saved = false;
        scene.modal.inDialog([&](gui::EditDialog& dialog) {
            savePicture(dialog, QStringLiteral("form2.png"));
            saved = true;
            dialog.reject();
        });
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, row.center());
        QVERIFY(saved);

        scene.click("Command1");
        savePicture(scene.window(), QStringLiteral("form1-compact.png"));
        QCOMPARE(scene.modal.unexpected(), 0);
    }
};

PINMARK_GUI_TEST_MAIN(PicturesTest)
#include "pictures_test.moc"
