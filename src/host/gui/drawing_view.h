#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

#include "drawing/document.h"
#include "view/display_list.h"
#include "view/frame.h"
#include "view/spatial_index.h"
#include "view/view_transform.h"

namespace hostgui {

// Paints one space of a drawing as the drawing view decides it (view/): the items in view
// through the spatial index, those below a pixel as dots, on the CAD program's dark screen.
// The middle button drags the drawing, a double click of it zooms to the extents, the wheel
// zooms at the cursor and the arrow keys pan by a tenth of the view.
//
// A frame is painted into a picture of the view in slices, each within a budget, the next
// one in a later turn of the event loop, so that input is taken while a large drawing is
// painted; the screen shows the picture as far as it is painted.
class DrawingView : public QWidget {
    Q_OBJECT

  public:
    explicit DrawingView(QWidget* parent = nullptr);

    // Shows the space of the document, zoomed to its extents. Both must outlive the view or
    // be replaced by another `showSpace` (or `clear`) first.
    void showSpace(const drawing::Document& document, const drawing::BlockDefinition& space);
    void clear();
    // Draws the space again from the drawing (after a change), keeping the view.
    void redraw();
    void zoomExtents();

    const view::ViewTransform& transform() const { return view_; }
    void setTransform(const view::ViewTransform& transform);
    const view::DisplayList& displayList() const { return list_; }
    // The snap point within ten pixels of the pixel, if any.
    std::optional<view::SnapPoint> snapAt(QPoint pixel) const;

    // The view's whole picture, painted to its end at once (the screen paints it in slices).
    QImage picture();
    // Whether the picture on the screen is painted to its end, and how much of it is (0 to 1).
    bool framePainted() const { return !frameStale_ && cursor_.done(); }
    double frameProgress() const;
    // How much a slice of the painting may do before the events waiting are taken: `work`
    // lines or points, `time` (about a frame at most by default).
    void setPaintBudget(std::size_t work, std::chrono::steady_clock::duration time);

    QSize sizeHint() const override { return {800, 600}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void build(double tolerance);
    // The list updated for the entities changed since it was built; false where it is to be
    // built anew.
    bool updateList();
    // What is shown changed: the frame is painted again from its start.
    void restartFrame();
    void startFrame();
    // The next slice of the frame into the picture; true once it is painted to its end.
    bool paintSlice(std::size_t work, std::chrono::steady_clock::duration time);
    void paintItem(QPainter& painter, const view::FrameItem& f);
    // Curves are drawn again finer once the view is zoomed in far enough to see their chords.
    void refineIfZoomedIn();

    const drawing::Document* document_ = nullptr;
    const drawing::BlockDefinition* space_ = nullptr;
    view::DisplayList list_;
    view::ItemIndex items_;
    view::SnapIndex snaps_;
    view::ViewTransform view_;
    double tolerance_ = 0;             // of the list, in drawing units
    std::uint64_t builtRevision_ = 0;  // the document's, as the list shows it
    // Showing the extents, as the view was last zoomed to them: a new size zooms to them
    // again, until the user pans or zooms.
    bool atExtents_ = false;
    bool dragging_ = false;
    QPoint lastDrag_;
    QImage canvas_;  // the frame as far as it is painted
    view::FrameCursor cursor_;
    bool frameStale_ = true;
    bool sliceQueued_ = false;
    std::size_t sliceWork_ = std::numeric_limits<std::size_t>::max();
    std::chrono::steady_clock::duration sliceTime_ = std::chrono::milliseconds(12);
};

}  // namespace hostgui
