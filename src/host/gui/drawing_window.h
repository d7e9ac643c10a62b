#pragma once

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "host/drawing_host.h"
#include "host/drawing_screen.h"
#include "host/unsaved_changes.h"
#include "view/display_list.h"
#include "view/view_transform.h"

class QAction;
class QComboBox;
class QEventLoop;
class QLabel;
class QLineEdit;
class QMenu;
class QTabBar;
class QTimer;

namespace hostgui {

class DrawingView;
class SnapMarker;

// The drawing host's own window, the CAD program's screen: a tab for each open drawing, the
// active drawing's shown layout with a tab for each of its layouts, a drop-down of its layers
// that sets the current one, the File commands, and a command line under the drawing where a
// point is asked for. What it shows is read from the host (host::screenOf) whenever the host
// says its drawings changed; what the user chooses goes to the host (host::DrawingCommands).
// The view of each drawing and layout is kept as the user left it.
class DrawingWindow : public QWidget {
    Q_OBJECT

  public:
    static constexpr const char* NewCaption = "&New";
    static constexpr const char* OpenCaption = "&Open\u2026";
    static constexpr const char* SaveCaption = "&Save";
    static constexpr const char* SaveAsCaption = "Save &As\u2026";
    static constexpr const char* CloseCaption = "&Close";
    static constexpr const char* ZoomExtentsCaption = "Zoom &Extents";
    static constexpr const char* CommandRunningText =
        "The drawings cannot be changed here while a command is running. Try again once it has "
        "finished.";

    explicit DrawingWindow(QWidget* parent = nullptr);
    ~DrawingWindow() override;

    // Shows the host's drawings from now on, and follows their changes.
    void watch(const std::shared_ptr<host::DrawingHost>& host);
    // Reads the host again now (a change told by the host is read once the program is idle).
    void refresh();
    // Shows the window without taking the focus from the window the user works in.
    void showInactive();

    // Asks for a point in the drawing shown: the window comes forward with the prompt in its
    // command line; a click picks the point under the cursor, or the snap point marked near it
    // with its Z; a point typed as "x,y" or "x,y,z" and Enter is taken as it is. Esc, or
    // closing the window, cancels: no point. Waits, the program's windows kept answering.
    std::optional<std::array<double, 3>> pickPoint(std::string_view prompt);
    bool picking() const { return loop_ != nullptr; }

    // True while a command of the program works on the drawings (a search, an export): the
    // File commands and the tabs then say they cannot be used.
    std::function<bool()> commandRunning;
    // The window the user works in, which keeps the focus when a client shows this one (by
    // default the active window of the moment).
    std::function<QWidget*()> mainWindow;
    // How the window asks and tells: the hosts' questions (Save / Don't Save / Cancel, a file
    // to save into, a failure), the file to open ("" when cancelled) and a message. The
    // defaults are on screen; tests replace them.
    host::EndQuestions questions;
    std::function<QString()> askOpenPath;
    std::function<void(const QString& text)> showMessage;

    // The File commands as the menu gives them.
    void fileNew();
    void fileOpen();
    bool fileSave();
    bool fileSaveAs();
    bool fileClose();

    const host::DrawingScreen& screen() const { return screen_; }
    DrawingView* drawingView() const { return view_; }
    QTabBar* drawingTabs() const { return drawingTabs_; }
    QTabBar* layoutTabs() const { return layoutTabs_; }
    QComboBox* layerBox() const { return layers_; }
    QLabel* promptLabel() const { return prompt_; }
    QLineEdit* commandLine() const { return command_; }
    QMenu* fileMenu() const { return fileMenu_; }
    // The snap point marked under the cursor during a pick.
    std::optional<view::SnapPoint> markedSnap() const;

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void scheduleRefresh();
    void placeInFrame();
    QWidget* workingWindow() const;
    void yieldFocusSoon();
    bool mayChange();
    std::optional<host::DrawingCommands> commands();  // none without a host
    void showScreen(const host::DrawingScreen& screen);
    void showSpaceOfScreen();
    void endPick(std::optional<std::array<double, 3>> point);
    void takeTypedPoint();
    void moveMarker(QPoint pixel);
    void setPrompt(const QString& text, bool error);

    std::weak_ptr<host::DrawingHost> host_;
    host::DrawingScreen screen_;
    bool refreshPending_ = false;
    bool closedByUser_ = false;
    bool framedPlace_ = false;     // placed with the frame the desktop drew around it
    QTimer* frameLook_ = nullptr;  // looks at the frame for a while after the first show
    int frameLooksLeft_ = 0;
    QPointer<QWidget> yieldTo_;  // where the focus goes back after a show for a client
    int appliedWindowState_ = 0;
    bool appliedVisible_ = false;

    QMenu* fileMenu_ = nullptr;
    QTabBar* drawingTabs_ = nullptr;
    QTabBar* layoutTabs_ = nullptr;
    QComboBox* layers_ = nullptr;
    DrawingView* view_ = nullptr;
    SnapMarker* marker_ = nullptr;
    QLabel* prompt_ = nullptr;
    QLineEdit* command_ = nullptr;
    QList<QAction*> fileActions_;

    // What the view shows, and how each drawing's layouts were last seen.
    const drawing::Document* shownDocument_ = nullptr;
    const drawing::BlockDefinition* shownSpace_ = nullptr;
    std::uint64_t shownRevision_ = 0;
    std::map<std::pair<const drawing::Document*, const drawing::Layout*>, view::ViewTransform>
        views_;
    const drawing::Layout* shownLayout_ = nullptr;
    bool fitOnShow_ = false;

    // The pick under way.
    QEventLoop* loop_ = nullptr;
    std::optional<std::array<double, 3>> picked_;
};

// Where the drawing window opens on a screen of this available area (the client area, inside
// the frame the desktop draws around it): beside the main window at its full size, and on a
// smaller screen as much of it as fits, its title bar and borders on the screen as well.
QRect drawingWindowPlace(const QRect& available, const QMargins& frame);

// The built-in drawing host's point picker on the desktop: each pick is made in the drawing
// window (which must outlive the picks, or none is made: a cancel).
class DrawingWindowPicker : public host::PointPicker {
  public:
    void setWindow(DrawingWindow* window) { window_ = window; }
    std::optional<std::array<double, 3>> pickPoint(std::string_view prompt) override;

  private:
    QPointer<DrawingWindow> window_;
};

}  // namespace hostgui
