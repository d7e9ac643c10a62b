#include "gui/main_window.h"

#include <QCloseEvent>
#include <QCursor>
#include <QMenu>

#include "gui/edit_dialog.h"
#include "gui/look.h"
#include "gui/twips.h"

namespace gui {

MainWindow::MainWindow(app::Form1& form, QWidget* parent)
    : QWidget(parent, fixedBorderFlags(Qt::Window)),
      form_(form),
      bindings_([this](const std::function<void()>& handler) { forward(handler); }),
      size_(*this) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(qText(std::string(form.caption())));
    setWindowIcon(windowIcon());
    setCursor(windowCursor());
    build();
    form_.runEditDialog = [this](app::Form2& dialog) { runEditDialog(dialog); };
    form_.focusMainWindow = [this] {
        raise();
        activateWindow();
    };
    sync();
}

void MainWindow::build() {
    app::Form1& f = form_;
    Bindings& b = bindings_;
    // Made in the order of the keyboard's tab order: top to bottom, left to right.
    b.label(f.Label1, this);
    b.comboBox(f.ComboBlkNames, this);

    QGroupBox* add = b.frame(f.FrameAdd, this);
    b.label(f.Label2, add);
    b.textBox(f.TextAttributeValue, add);
    b.label(f.Label3, add);
    b.textBox(f.TextxDataString, add);
    b.label(f.Label4, add);
    b.textBox(f.TextxDataDouble, add);
    b.label(f.Label5, add);
    b.textBox(f.TextxDataLong, add);
    b.label(f.LabelxDataAttribute, add);
    b.label(f.Label6, add);
    b.label(f.Label7, add);
    b.label(f.LabelActiveFile, add);
    b.label(f.Label8, add);
    b.label(f.LabelActiveLayout, add);
    b.label(f.Label9, add);
    b.label(f.LabelActiveLayer, add);
    b.label(f.Label12, add);
    b.label(f.LabelLastPoint, add);
    b.checkBox(f.CheckIfExists, add);
    b.checkBox(f.CheckUnVisible, add);
    b.label(f.Label11, add);
    b.textBox(f.TextSCALE, add);
    ClickableLabel* help = b.label(f.Label10, add);
    // MS Sans Serif, 9.75 pt (13 pixels at 96 dpi), bold; where that face is missing, the
    // windows' own.
    QFont helpFont = controlFont();
    helpFont.setFamilies(
        QStringList{QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif")} +
        helpFont.families());
    helpFont.setPixelSize(13);
    helpFont.setBold(true);
    help->setFont(helpFont);
    help->setCursor(Qt::WhatsThisCursor);
    b.button(f.CommandAddBlock, add);

    QGroupBox* search = b.frame(f.FrameSearch, this);
    b.optionButton(f.OptionSearcActiveDWG, search);
    b.optionButton(f.OptionSearchWindow, search);
    b.optionButton(f.OptionSearchFolder, search);
    b.checkBox(f.CheckSearchInDwg, search);
    b.checkBox(f.CheckSearchInDxf, search);
    b.button(f.CommandBrowseFolder, search);
    b.button(f.Command5, search);
    // The search rebuilds the list and the tree: they show nothing until it has finished.
    b.button(f.Command3, search, [this] {
        resultsSuspended_ = true;
        list_->suspend();
        tree_->suspend();
    });

    tree_ = new TreeViewWidget(f.TreeView1, this);
    tree_->setObjectName(QStringLiteral("TreeView1"));
    tree_->setGeometry(pixels(app::Form1::TreeView1Place));
    resultControls_.push_back(tree_);
    resultControls_.push_back(b.button(f.Command4, this));
    resultControls_.push_back(b.button(f.Command1, this));
    QPushButton* exportButton = b.button(f.Command2, this);
    resultControls_.push_back(exportButton);
    // The export button's menu (right click, or the menu key) holds the apply of an edited
    // workbook: the window has no room for another button beside it.
    exportButton->setContextMenuPolicy(Qt::CustomContextMenu);
    exportButton->setToolTip(QStringLiteral("Right-click for ") +
                             qText(f.MenuApplyWorkbook.caption()));
    connect(exportButton, &QWidget::customContextMenuRequested, this,
            [this, exportButton](const QPoint& at) {
                exportMenu(exportButton)->popup(exportButton->mapToGlobal(at));
            });
    list_ = new ReportView(
        f.ListView1, [this](const std::function<void()>& handler) { forward(handler); }, this);
    list_->setObjectName(QStringLiteral("ListView1"));
    list_->setGeometry(pixels(app::Form1::ListView1Place));
    resultControls_.push_back(list_);
}

QMenu* MainWindow::exportMenu(QWidget* button) {
    if (!exportMenu_) {
        exportMenu_ = new QMenu(button);
        exportMenu_->setObjectName(QStringLiteral("Command2Menu"));
        QAction* apply = exportMenu_->addAction(qText(form_.MenuApplyWorkbook.caption()));
        apply->setObjectName(QStringLiteral("MenuApplyWorkbook"));
        connect(apply, &QAction::triggered, this,
                [this] { forward([this] { form_.MenuApplyWorkbook.click(); }); });
    }
    return exportMenu_;
}

void MainWindow::forward(const std::function<void()>& handler) {
    runGuarded(this, handler);
    resultsSuspended_ = false;
    sync();
}

void MainWindow::syncWindow() {
    const controls::Rect& place = form_.place();
    // The size and the place are applied when they change: a window the user moved stays
    // where it is when only its size changes.
    if (place.width != shownPlace_.width || place.height != shownPlace_.height)
        size_.setOuter(pixelSize(place.width, place.height));
    if (place.left != shownPlace_.left || place.top != shownPlace_.top)
        size_.setPlace(QPoint(pixels(place.left), pixels(place.top)));
    shownPlace_ = place;
    if (form_.ended()) {
        hide();
        return;
    }
    // Hidden while the user picks a point, shown again afterwards; not shown before the
    // program first showed it.
    if (shown_ && form_.visible() != isVisible()) setVisible(form_.visible());
}

void MainWindow::sync() {
    bindings_.sync();
    // While a search rebuilds the results (a message box or the progress window may show
    // the window meanwhile), the list and the tree stay empty until it has finished.
    if (!resultsSuspended_) {
        tree_->sync();
        list_->sync();
    }
    syncWindow();
    // Controls outside the window's present size take no keyboard focus.
    for (QWidget* control : resultControls_) {
        const bool reachable = rect().contains(control->geometry().center());
        control->setFocusPolicy(reachable ? Qt::StrongFocus : Qt::NoFocus);
    }
}

bool MainWindow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
        shown_ = true;
        size_.shownMovedOrResized();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        size_.shownMovedOrResized();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (mayClose && !mayClose()) {
        event->ignore();
        return;
    }
    event->accept();
    if (onClosed) onClosed();
}

void MainWindow::runEditDialog(app::Form2& dialog) {
    EditDialog window(dialog, this);
    window.exec();
}

}  // namespace gui
