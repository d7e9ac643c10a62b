/*
 * Shows the drawings of a host in a window of its own and lets the user pick a point in them. A
 * change in the host queues a refresh, which reads the host's screen anew and brings the tabs, the
 * layers, the view and the window's visibility in line with it. The other way, the tabs, the layer
 * list and the File menu change the host through `commands` and then refresh. A pick runs a nested
 * event loop inside `pickPoint`; a click, a typed point, Escape or closing the window ends it
 * through `endPick`. The host is held weakly, so it is locked or tested before use.
 */
#include "host/gui/drawing_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

#include "host/gui/drawing_view.h"
#include "host/gui/end_questions.h"
#include "host/gui/error_text.h"
#include "host/point_text.h"

namespace hostgui {

namespace {

QString qText(const std::string& text) {
    return QString::fromStdString(text);
}

// The length is passed along with the bytes, so the name needs no terminating zero.
QString applicationName() {
    return QString::fromUtf8(host::DrawingHost::ApplicationName.data(),
                             static_cast<int>(host::DrawingHost::ApplicationName.size()));
}

}  // namespace

// Marks, over the view, the snap point the cursor is near during a pick: a square at an end,
// a vertex or an insertion point, a triangle at a middle, a circle at a centre, a crossed
// circle at a POINT. It takes no mouse events: they go to the view under it.
class SnapMarker : public QWidget {
  public:
    explicit SnapMarker(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName("snapMarker");
    }
    // `at` is in pixels of the view, which are the marker's own too, since the marker is kept as
    // large as the view. An empty `snap` takes the mark away.
    void mark(std::optional<view::SnapPoint> snap, QPointF at) {
        if (!snap && !snap_) return;
        // Only around the old and the new mark: the drawing under them is painted again.
        if (snap_) update(around(at_));
        // The old place has been queued for painting by now. Were `at_` overwritten before that,
        // the old mark would stay on the screen.
        snap_ = snap;
        at_ = at;
        if (snap_) update(around(at_));
    }
    const std::optional<view::SnapPoint>& snap() const { return snap_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!snap_) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(QColor(255, 200, 0), 2));
        painter.setBrush(Qt::NoBrush);
        const double r = 6;
        switch (snap_->kind) {
            case view::SnapKind::Middle: {
                // With the snap point at pixel (100, 100) the corners are (100, 94), (106, 104.8)
                // and (94, 104.8).
                const QPointF p[3] = {at_ + QPointF(0, -r), at_ + QPointF(r, r * 0.8),
                                      at_ + QPointF(-r, r * 0.8)};
                painter.drawPolygon(p, 3);
                break;
            }
            case view::SnapKind::Center:
                painter.drawEllipse(at_, r, r);
                break;
            case view::SnapKind::Node:
                painter.drawEllipse(at_, r, r);
                painter.drawLine(at_ + QPointF(-r, -r), at_ + QPointF(r, r));
                painter.drawLine(at_ + QPointF(-r, r), at_ + QPointF(r, -r));
                break;
            // Kinds without a case of their own get the square, so a new kind shows up as one
            // until it is given a shape here.
            default:
                painter.drawRect(QRectF(at_.x() - r, at_.y() - r, 2 * r, 2 * r));
                break;
        }
    }

  private:
    // The box reaches 10 pixels to each side: 6 for the mark, 1 for half the pen's width, the rest
    // for rounding and smoothed edges. A point at (100, 50) gives the pixels 90 to 110 by 40 to
    // 60. A larger mark in `paintEvent` needs a larger box, or parts of it stay behind when it
    // moves.
    static QRect around(QPointF p) { return QRect(p.toPoint() - QPoint(10, 10), QSize(21, 21)); }

    std::optional<view::SnapPoint> snap_;
    QPointF at_;
};

// Builds the child widgets first and connects them after, then sets the default questions and
// dialogs. Nothing of a host is shown until `watch` is called. Qt::Window keeps this a window of
// its own even when it has a parent.
DrawingWindow::DrawingWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("DrawingWindow");
    setWindowTitle(applicationName());

    auto* menus = new QMenuBar(this);
    fileMenu_ = menus->addMenu("&File");
    fileMenu_->setObjectName("fileMenu");
    // Also collects the action in `fileActions_`, the list that `showScreen` and `pickPoint`
    // switch on and off. Zoom Extents is made without it and so stays usable during a pick.
    auto addFile = [this](const char* caption, QKeySequence keys, auto slot) {
        QAction* action = fileMenu_->addAction(caption);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        fileActions_ << action;
        return action;
    };
    addFile(NewCaption, QKeySequence::New, [this] { fileNew(); });
    addFile(OpenCaption, QKeySequence::Open, [this] { fileOpen(); });
    addFile(SaveCaption, QKeySequence::Save, [this] { fileSave(); });
    addFile(SaveAsCaption, QKeySequence::SaveAs, [this] { fileSaveAs(); });
    fileMenu_->addSeparator();
    addFile(CloseCaption, QKeySequence::Close, [this] { fileClose(); });
    QMenu* viewMenu = menus->addMenu("&View");
    QAction* extents = viewMenu->addAction(ZoomExtentsCaption);
    connect(extents, &QAction::triggered, this, [this] { view_->zoomExtents(); });

    drawingTabs_ = new QTabBar(this);
    drawingTabs_->setObjectName("drawings");
    drawingTabs_->setExpanding(false);
    drawingTabs_->setDocumentMode(true);
    layers_ = new QComboBox(this);
    layers_->setObjectName("layers");
    layers_->setMinimumContentsLength(16);
    // The width follows the 16 characters set above and not the longest layer name, so a drawing
    // with long names does not widen the row.
    layers_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* layerLabel = new QLabel("&Layer:", this);
    layerLabel->setBuddy(layers_);

    view_ = new DrawingView(this);
    view_->setObjectName("view");
    // The window sees the view's events before the view does: that is how a pick takes clicks and
    // keys, and how the marker follows the view's size.
    view_->installEventFilter(this);
    marker_ = new SnapMarker(view_);

    layoutTabs_ = new QTabBar(this);
    layoutTabs_->setObjectName("layouts");
    layoutTabs_->setShape(QTabBar::RoundedSouth);
    layoutTabs_->setExpanding(false);
    layoutTabs_->setDocumentMode(true);

    prompt_ = new QLabel("Command:", this);
    prompt_->setObjectName("prompt");
    command_ = new QLineEdit(this);
    command_->setObjectName("commandLine");
    // Enabled by `pickPoint` for the length of a pick.
    command_->setEnabled(false);

    auto* top = new QHBoxLayout;
    top->addWidget(drawingTabs_, 1);
    top->addWidget(layerLabel);
    top->addWidget(layers_);
    auto* commandRow = new QHBoxLayout;
    commandRow->addWidget(prompt_);
    commandRow->addWidget(command_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menus);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(2);
    layout->addLayout(top);
    layout->addWidget(view_, 1);
    layout->addWidget(layoutTabs_);
    layout->addLayout(commandRow);

    // The bar has already moved to the new tab when this runs. Where the change is refused, the
    // refresh sets it back to the drawing the host has active. The index is -1 once the last tab
    // is gone.
    connect(drawingTabs_, &QTabBar::currentChanged, this, [this](int index) {
        // The drawing picked in stays while a point is asked for.
        if (index < 0 || picking() || host_.expired() || !mayChange()) {
            refresh();
            return;
        }
        commands()->chooseDrawing(static_cast<std::size_t>(index));
        refresh();
    });
    // Unlike the drawing tabs, a pick alone does not refuse this: another layout of the same
    // drawing may be chosen while a point is asked for.
    connect(layoutTabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (index < 0 || host_.expired() || !mayChange()) {
            refresh();
            return;
        }
        commands()->chooseLayout(static_cast<std::size_t>(index));
        refresh();
    });
    // `activated` comes from the user's choice and not from `setCurrentIndex`, so filling the list
    // in `showScreen` does not lead here.
    connect(layers_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || host_.expired() || !mayChange()) {
            refresh();
            return;
        }
        commands()->chooseLayer(static_cast<std::size_t>(index));
        refresh();
    });
    connect(command_, &QLineEdit::returnPressed, this, [this] { takeTypedPoint(); });

    // These are defaults that may be replaced. `askOpenPath` and `showMessage` are tested before
    // each call and may be empty; with no `askOpenPath`, Open does nothing.
    questions = endQuestionsOnScreen(this);
    askOpenPath = [this] {
        return QFileDialog::getOpenFileName(this, "Open Drawing", QString(), "Drawing (*.dxf)");
    };
    showMessage = [this](const QString& text) {
        QMessageBox::warning(this, applicationName(), text);
    };

    // The frame the desktop draws is not known before the window is shown: it is placed
    // again once it is (event()).
    frameLook_ = new QTimer(this);
    // With the 40 looks `event` allows, 50 ms apart, the frame is waited for 2000 ms at most.
    // `placeInFrame` stops the timer earlier once it knows the frame.
    frameLook_->setInterval(50);
    connect(frameLook_, &QTimer::timeout, this, [this] {
        placeInFrame();
        if (--frameLooksLeft_ <= 0 || !isVisible()) frameLook_->stop();
    });
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(drawingWindowPlace(screen->availableGeometry(), QMargins()));
    else
        setGeometry(QRect(660, 40, 900, 640));
}

// Returns the geometry without the frame, as `setGeometry` takes it. With no frame and 1366 x 728
// available, the width is cut at 1356 and the result is 696 x 640 at (660, 40).
QRect drawingWindowPlace(const QRect& available, const QMargins& frame) {
    // Beside the main window at its full size; on a smaller screen, as much of it as fits,
    // its frame (the title bar, the borders) within the screen as well.
    QRect outer = QRect(660, 40, 900, 640).marginsAdded(frame);
    outer = outer.intersected(available.adjusted(0, 0, -10, -10));
    // Too little is left beside the main window: the right two thirds of the screen are taken
    // instead. At 1024 x 728 only 1014 - 660 = 354 pixels remain, so the window gets x = 341 and a
    // width of 683. A screen elsewhere on the desktop that the fixed place does not touch gives an
    // empty rectangle and ends here too.
    if (outer.width() < 400 || outer.height() < 300)
        outer = available.adjusted(available.width() / 3, 0, 0, 0);
    return outer.marginsRemoved(frame);
}

DrawingWindow::~DrawingWindow() {
    // The host may live longer than the window, so its observer is taken back.
    if (auto host = host_.lock()) host->setChangeObserver(nullptr);
    if (loop_) loop_->exit(1);
}

// Turns the window to another host, or to none: with a null host the refresh shows an empty
// screen. The host watched before loses its observer first, so its changes no longer reach this
// window.
void DrawingWindow::watch(const std::shared_ptr<host::DrawingHost>& host) {
    if (auto old = host_.lock()) old->setChangeObserver(nullptr);
    host_ = host;
    if (host) {
        // The host tells of every change, from any thread: the window reads it again once,
        // when the program is idle.
        QPointer<DrawingWindow> self(this);
        host->setChangeObserver([self] {
            if (!self) return;
            QMetaObject::invokeMethod(
                self,
                [self] {
                    if (self) self->scheduleRefresh();
                },
                Qt::QueuedConnection);
        });
    }
    refresh();
}

// Draws many changes together: a hundred calls before the event loop is idle start one timer and
// lead to one refresh.
void DrawingWindow::scheduleRefresh() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so that a change told of while it runs schedules another one
        // and is not lost.
        refreshPending_ = false;
        refresh();
    });
}

// Asks whether the user may change the host now; with no `commandRunning` set, the answer is yes.
// A refusal tells the user and refreshes, which puts back a tab or layer already switched on the
// screen.
bool DrawingWindow::mayChange() {
    if (!commandRunning || !commandRunning()) return true;
    if (showMessage) showMessage(CommandRunningText);
    refresh();
    return false;
}

// Empty once the host is gone, which is why callers test `host_` before they dereference the
// result. The commands are given the host by reference and not a share in it, so the result is
// meant to be used at once and not kept.
std::optional<host::DrawingCommands> DrawingWindow::commands() {
    auto host = host_.lock();
    if (!host) return std::nullopt;
    return host::DrawingCommands(*host, questions);
}

// Brings the whole window in line with the host. `showScreen` has to run before
// `showSpaceOfScreen`, which reads the `screen_` it stores. Without a host a default screen is
// shown.
void DrawingWindow::refresh() {
    auto host = host_.lock();
    const host::DrawingScreen screen = host ? host::screenOf(*host) : host::DrawingScreen{};
    // Compared before `showScreen` overwrites `screen_` with the new one.
    const bool changedDrawings = screen.drawings.size() != screen_.drawings.size();
    showScreen(screen);
    showSpaceOfScreen();

    // The application's Visible and WindowState, as a client sets them.
    if (screen.visible != appliedVisible_ || screen.windowState != appliedWindowState_) {
        // What counts is a change of the host's values since they were last applied, not the
        // window's present state. A window the user closed or resized is therefore not forced back
        // by each refresh.
        const bool becameVisible = screen.visible && !appliedVisible_;
        const bool stateChanged = screen.windowState != appliedWindowState_;
        appliedVisible_ = screen.visible;
        appliedWindowState_ = screen.windowState;
        if (!screen.visible) {
            if (!picking()) hide();
        } else if (becameVisible || stateChanged) {
            closedByUser_ = false;
            // Shown for a client: the window the user works in keeps the focus (some
            // platforms activate every window shown).
            yieldFocusSoon();
            setAttribute(Qt::WA_ShowWithoutActivating, true);
            switch (screen.windowState) {
                case 3:
                    showMaximized();
                    break;
                case 2:
                    showMinimized();
                    break;
                default:
                    showNormal();
                    break;
            }
            // Set just around the showing: a later `show` by `pickPoint` has to activate the
            // window.
            setAttribute(Qt::WA_ShowWithoutActivating, false);
        }
    } else if (closedByUser_ && screen.visible && !isVisible() && changedDrawings) {
        showInactive();  // closed by its close box: back with the next drawing opened or made
    }
}

// Puts the screen's texts and choices into the widgets. `pickPoint` also calls it with `screen_`
// itself, to work out the state of the File commands anew.
void DrawingWindow::showScreen(const host::DrawingScreen& screen) {
    screen_ = screen;
    setWindowTitle(qText(screen.title));

    // Setting tabs and entries here would otherwise emit `currentChanged`, and the slots would
    // send the host a choice the user never made.
    const QSignalBlocker blockDrawings(drawingTabs_), blockLayouts(layoutTabs_),
        blockLayers(layers_);
    // Changes the bar in place and leaves alone the tabs that stay the same. From A, B, C to A, D:
    // C is removed, A is kept and B is renamed D. A `current` out of range leaves the bar's own
    // choice.
    auto setTabs = [](QTabBar* bar, const std::vector<QString>& texts, std::size_t current) {
        while (bar->count() > static_cast<int>(texts.size()))
            bar->removeTab(bar->count() - 1);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const int at = static_cast<int>(i);
            if (at < bar->count()) {
                if (bar->tabText(at) != texts[i]) bar->setTabText(at, texts[i]);
            } else {
                bar->addTab(texts[i]);
            }
        }
        if (current < texts.size()) bar->setCurrentIndex(static_cast<int>(current));
    };
    std::vector<QString> drawings, layouts;
    for (const auto& tab : screen.drawings)
        drawings.push_back(qText(tab.text));
    for (const auto& name : screen.layouts)
        layouts.push_back(qText(name));
    setTabs(drawingTabs_, drawings, screen.activeDrawing);
    setTabs(layoutTabs_, layouts, screen.activeLayout);
    // `setTabs` has left exactly one tab for each drawing, so the index is within
    // `screen.drawings`.
    for (int i = 0; i < drawingTabs_->count(); ++i)
        drawingTabs_->setTabToolTip(i, qText(screen.drawings[static_cast<std::size_t>(i)].name));

    QStringList layers;
    for (const auto& name : screen.layers)
        layers << qText(name);
    QStringList shown;
    for (int i = 0; i < layers_->count(); ++i)
        shown << layers_->itemText(i);
    // The list is refilled only when a name or the order differs, so an ordinary refresh does not
    // empty it under the user's hands.
    if (shown != layers) {
        layers_->clear();
        layers_->addItems(layers);
    }
    // After the refill, since that makes the first entry the current one.
    if (screen.activeLayer < screen.layers.size())
        layers_->setCurrentIndex(static_cast<int>(screen.activeLayer));
    layers_->setEnabled(screen.hasDrawing());

    const bool any = screen.hasDrawing();
    // During a pick they are all off. Without a drawing only New and Open stay on, recognised by
    // the captions they were made with.
    for (QAction* action : fileActions_)
        action->setEnabled(!picking() &&
                           (any || action->text() == NewCaption || action->text() == OpenCaption));
}

// Decides between four cases: nothing to show, the same space unchanged, the same space changed,
// and another space. The pan and zoom of a space left behind are kept in `views_` under its
// document and layout, and are put back when it is shown again.
void DrawingWindow::showSpaceOfScreen() {
    auto host = host_.lock();
    const drawing::Document* document = nullptr;
    const drawing::Layout* layout = nullptr;
    if (host && screen_.hasDrawing()) {
        document = &host->document(screen_.activeDrawing);
        layout = &document->currentLayout();
    }
    // Views kept for drawings that are no longer open are forgotten.
    std::set<const drawing::Document*> open;
    if (host)
        for (std::size_t i = 0; i < host->documentCount(); ++i)
            open.insert(&host->document(i));
    // Only the addresses are compared, as a closed drawing may be deleted already and must not be
    // read through these pointers.
    std::erase_if(views_, [&](const auto& entry) { return !open.contains(entry.first.first); });
    // Forgotten before the steps below, which would otherwise keep a view under the closed
    // drawing's address. With `shownDocument_` null, the way on leads to `clear` or `showSpace`,
    // so the view lets go of the old drawing too.
    if (shownDocument_ && !open.contains(shownDocument_)) {
        shownDocument_ = nullptr;
        shownLayout_ = nullptr;
        shownSpace_ = nullptr;
    }

    if (!document || !layout || !layout->block) {
        if (shownDocument_) views_[{shownDocument_, shownLayout_}] = view_->transform();
        shownDocument_ = nullptr;
        shownLayout_ = nullptr;
        shownSpace_ = nullptr;
        view_->clear();
        return;
    }
    if (document == shownDocument_ && layout == shownLayout_ && layout->block == shownSpace_) {
        // The revision tells whether the drawing changed since it was last shown. The redraw keeps
        // pan and zoom, but snap points may have moved or gone, so the mark is looked up again.
        if (document->revision != shownRevision_) {
            shownRevision_ = document->revision;
            view_->redraw();
            moveMarker(view_->mapFromGlobal(QCursor::pos()));
        }
        return;
    }
    // Has to come before `showSpace`, which zooms to the new extents and so replaces the
    // transform.
    if (shownDocument_) views_[{shownDocument_, shownLayout_}] = view_->transform();
    shownDocument_ = document;
    shownLayout_ = layout;
    shownSpace_ = layout->block;
    shownRevision_ = document->revision;
    view_->showSpace(*document, *layout->block);
    if (auto kept = views_.find({document, layout}); kept != views_.end())
        view_->setTransform(kept->second);
    else if (!view_->isVisible())
        fitOnShow_ = true;  // zoomed to the extents of a view of the size it will have
}

// Null where the working window is this one, so that focus is not handed to the window it is taken
// from.
QWidget* DrawingWindow::workingWindow() const {
    QWidget* working = mainWindow ? mainWindow() : QApplication::activeWindow();
    return working == this ? nullptr : working;
}

void DrawingWindow::showInactive() {
    // Before `show`: once the window is visible this returns without noting whom to yield to.
    yieldFocusSoon();
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void DrawingWindow::yieldFocusSoon() {
    // Some platforms activate every window shown: the activation that follows the show is
    // handed back to the window the user works in. Later ones are the user's.
    if (isVisible()) return;
    // A modal dialog comes first, because the windows it blocks could not take the user's input
    // anyway.
    QWidget* working = QApplication::activeModalWidget();
    if (!working) working = QApplication::activeWindow();
    if (!working) working = workingWindow();
    yieldTo_ = working == this ? nullptr : working;
    // The note lasts until the event loop's next turn; an activation after that is left with this
    // window.
    QTimer::singleShot(0, this, [this] { yieldTo_ = nullptr; });
}

bool DrawingWindow::event(QEvent* event) {
    // The frame the desktop draws is known once the window is on the screen, as it is exposed
    // or, where the window manager tells its frame later, at one of the looks of the next two
    // seconds.
    if (event->type() == QEvent::Show && !framedPlace_ && windowHandle()) {
        // Exposure is told to the window handle and not to the widget, hence a second filter. If
        // the window is hidden and shown again before its frame is known, Qt still keeps the
        // filter once, and the looks start again at 40.
        windowHandle()->installEventFilter(this);
        frameLooksLeft_ = 40;
        frameLook_->start();
    }
    return QWidget::event(event);
}

// Reached from the timer and from each exposure, whichever sees the frame first. Margins of zero
// count as a frame not yet known.
void DrawingWindow::placeInFrame() {
    // Framed at last: placed again, so that the frame fits on the screen too. Only the first
    // time; later places and sizes are the user's.
    QWindow* shown = windowHandle();
    if (framedPlace_ || !shown || shown->frameMargins().isNull()) return;
    framedPlace_ = true;
    shown->removeEventFilter(this);
    frameLook_->stop();
    QScreen* on = QWidget::screen();
    // A maximized or minimized window keeps its place. It is not placed later either, since
    // `framedPlace_` is set by now.
    if (!on || windowState() != Qt::WindowNoState) return;
    const QRect place = drawingWindowPlace(on->availableGeometry(), shown->frameMargins());
    if (place != geometry()) setGeometry(place);
}

void DrawingWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && yieldTo_) {
        QPointer<QWidget> working = yieldTo_;
        // Cleared first, so that one activation at most is handed back for each showing.
        yieldTo_ = nullptr;
        if (working->isVisible()) working->activateWindow();
    }
    QWidget::changeEvent(event);
}

void DrawingWindow::closeEvent(QCloseEvent* event) {
    // The drawings stay open in the host: the window hides, and a pick or the next drawing
    // brings it back. A pick under way is cancelled.
    closedByUser_ = true;
    if (picking()) endPick(std::nullopt);
    event->accept();
}

// Takes the Escape that a focused child, such as the command line, leaves unhandled. With the
// focus in the view, `eventFilter` has taken it before.
void DrawingWindow::keyPressEvent(QKeyEvent* event) {
    if (picking() && event->key() == Qt::Key_Escape) {
        endPick(std::nullopt);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Returning true keeps an event from the view. That is done for the left click and the typed keys
// of a pick; the rest passes on, so dragging, the wheel and the arrow keys work during a pick too.
bool DrawingWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose) placeInFrame();
    if (watched == view_) {
        switch (event->type()) {
            case QEvent::Resize:
                // Keeps the two widgets' pixels the same, which `mark` and `moveMarker` count on.
                marker_->setGeometry(view_->rect());
                break;
            case QEvent::Show:
                // Shown at last, at its size (the resize a hidden widget owes comes first).
                if (fitOnShow_) {
                    fitOnShow_ = false;
                    view_->zoomExtents();
                }
                break;
            case QEvent::MouseMove:
                if (picking()) moveMarker(static_cast<QMouseEvent*>(event)->position().toPoint());
                break;
            case QEvent::Leave:
                marker_->mark(std::nullopt, {});
                break;
            case QEvent::Wheel:
            case QEvent::MouseButtonRelease:
                // The view moved under the cursor: the mark follows once it has.
                if (picking()) {
                    QTimer::singleShot(0, this, [this] {
                        if (picking()) moveMarker(view_->mapFromGlobal(QCursor::pos()));
                    });
                }
                break;
            case QEvent::MouseButtonPress: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                if (!picking() || mouse->button() != Qt::LeftButton) break;
                const QPoint at = mouse->position().toPoint();
                std::array<double, 3> point{};
                // A snap point near the click wins over the click itself and gives its exact
                // coordinates, height included.
                if (auto snap = view_->snapAt(at)) {
                    point = {snap->point.x, snap->point.y, snap->point.z};
                } else {
                    // With no snap point near, the pixel is turned into drawing coordinates and
                    // the height is 0.
                    const view::Vec2 w =
                        view_->transform().toWorld({double(at.x()), double(at.y())});
                    point = {w.x, w.y, 0.0};
                }
                endPick(point);
                return true;
            }
            case QEvent::KeyPress: {
                // What the user types during a pick goes to the command line, as in the CAD
                // program; the arrow keys still pan the view.
                auto* key = static_cast<QKeyEvent*>(event);
                if (!picking()) break;
                if (key->key() == Qt::Key_Escape) {
                    endPick(std::nullopt);
                    return true;
                }
                // The first character is inserted here; with the focus moved, the next ones reach
                // the command line directly. `insert` replaces a selection, so typing after a
                // refused point starts afresh. Return and the arrow keys have no printable text
                // and fall through.
                if (!key->text().isEmpty() && key->text().at(0).isPrint()) {
                    command_->setFocus();
                    command_->insert(key->text());
                    return true;
                }
                if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                    takeTypedPoint();
                    return true;
                }
                break;
            }
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The pixel is in the view's coordinates. The mark goes to the snap point and not to the cursor:
// with the cursor at (100, 100) and a snap point at pixel (104, 97), it is drawn at (104, 97).
void DrawingWindow::moveMarker(QPoint pixel) {
    if (!picking() || !view_->rect().contains(pixel)) {
        marker_->mark(std::nullopt, {});
        return;
    }
    const auto snap = view_->snapAt(pixel);
    QPointF at;
    if (snap) {
        const view::Vec2 p = view_->transform().toPixels(snap->point.x, snap->point.y);
        at = {p.x, p.y};
    }
    marker_->mark(snap, at);
}

std::optional<view::SnapPoint> DrawingWindow::markedSnap() const {
    return marker_->snap();
}

void DrawingWindow::setPrompt(const QString& text, bool error) {
    prompt_->setText(text);
    // An empty style sheet gives the label its ordinary colour back after an error.
    prompt_->setStyleSheet(error ? QStringLiteral("color: rgb(192, 0, 0);") : QString());
}

// Ends the pick with the point typed, from Return in the command line or in the view. An empty
// line is ignored. Text that is no point leaves the pick running, with the error as the prompt and
// the text selected to be typed over.
void DrawingWindow::takeTypedPoint() {
    if (!picking()) return;
    const QString text = command_->text();
    if (text.trimmed().isEmpty()) return;
    if (auto point = host::parsePointText(text.toStdString())) {
        endPick(*point);
        return;
    }
    setPrompt(host::InvalidPointText, true);
    command_->selectAll();
    command_->setFocus();
}

// Blocks its caller in a nested event loop while the window goes on taking input, and returns once
// `endPick` is called. An empty result means the pick was cancelled, or that another one was under
// way already. What is switched for the pick before the loop is switched back after it.
std::optional<std::array<double, 3>> DrawingWindow::pickPoint(std::string_view prompt) {
    if (picking()) return std::nullopt;  // one pick at a time
    refresh();
    const QString promptText = qText(host::pointPromptText(prompt));
    setPrompt(promptText, false);
    command_->clear();
    command_->setEnabled(true);
    drawingTabs_->setEnabled(false);
    view_->setCursor(Qt::CrossCursor);
    // A point left from an earlier pick must not be returned by this one.
    picked_.reset();

    QEventLoop loop;
    loop_ = &loop;
    for (QAction* action : fileActions_)
        action->setEnabled(false);
    closedByUser_ = false;
    // Here the window is meant to get the focus: a note left by an earlier showing would make
    // `changeEvent` give it away again.
    yieldTo_ = nullptr;
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
    command_->setFocus();
    // The first mark where the cursor is now, should it be over the drawing already.
    QTimer::singleShot(0, this, [this] { moveMarker(view_->mapFromGlobal(QCursor::pos())); });
    loop.exec();
    // The loop is local to this call, so the pointer must not outlast it. `endPick` does nothing
    // while it is null.
    loop_ = nullptr;

    marker_->mark(std::nullopt, {});
    view_->unsetCursor();
    command_->clear();
    command_->setEnabled(false);
    drawingTabs_->setEnabled(true);
    setPrompt("Command:", false);
    showScreen(screen_);  // the File commands again
    return picked_;
}

// Empty `point` means cancelled. `quit` only asks the loop to end: the rest of the calling handler
// still runs before `pickPoint` goes on.
void DrawingWindow::endPick(std::optional<std::array<double, 3>> point) {
    if (!loop_) return;
    picked_ = point;
    loop_->quit();
}

void DrawingWindow::fileNew() {
    // `mayChange` is asked last, as it may show a message. The File commands below keep the same
    // order.
    if (picking() || host_.expired() || !mayChange()) return;
    commands()->newDrawing();
    refresh();
}

void DrawingWindow::fileOpen() {
    if (picking() || host_.expired() || !mayChange()) return;
    const QString path = askOpenPath ? askOpenPath() : QString();
    // An empty path means that the user cancelled the dialog.
    if (path.isEmpty()) return;
    commands()->open(path.toStdString());
    refresh();
}

// False both when the command is refused here and when the saving itself does not succeed. The
// refresh follows in either outcome of the saving, so the window shows what the host then holds.
bool DrawingWindow::fileSave() {
    if (picking() || host_.expired() || !mayChange()) return false;
    const bool saved = commands()->save();
    refresh();
    return saved;
}

bool DrawingWindow::fileSaveAs() {
    if (picking() || host_.expired() || !mayChange()) return false;
    const bool saved = commands()->saveAs();
    refresh();
    return saved;
}

bool DrawingWindow::fileClose() {
    if (picking() || host_.expired() || !mayChange()) return false;
    const bool closed = commands()->close();
    refresh();
    return closed;
}

std::optional<std::array<double, 3>> DrawingWindowPicker::pickPoint(std::string_view prompt) {
    // Thrown, because an empty result already stands for a pick the user cancelled.
    if (!window_) throw host::NoPointInput("No drawing window is open to pick the point in");
    return window_->pickPoint(prompt);
}

}  // namespace hostgui
