#include "host/gui/drawing_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

namespace hostgui {

namespace {

const QColor kBackground(33, 40, 48);
// How far a curve's chords may stray from it, in pixels: a quarter, so that no corner shows.
constexpr double kChordPixels = 0.25;

QColor colorOf(const view::Rgb& c) {
    return QColor(c.r, c.g, c.b);
}

QPointF pixel(const view::ViewTransform& v, const drawing::Point3& p) {
    const view::Vec2 q = v.toPixels(p.x, p.y);
    return {q.x, q.y};
}

// The paragraphs of the text, each broken at its spaces into lines no wider than `width`
// (in the font's pixels; 0: not broken).
QStringList textLines(const QString& text, const QFontMetricsF& metrics, double width) {
    QStringList lines;
    for (const QString& paragraph : text.split('\n')) {
        if (width <= 0) {
            lines << paragraph;
            continue;
        }
        QString line;
        for (const QString& word : paragraph.split(' ')) {
            const QString longer = line.isEmpty() ? word : line + ' ' + word;
            if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
                lines << line;
                line = word;
            } else {
                line = longer;
            }
        }
        lines << line;
    }
    return lines;
}

// A text item at its pixel, `scale` pixels a drawing unit.
void paintText(QPainter& painter, const view::TextItem& t, QPointF at, double scale) {
    double h = t.height * scale;
    painter.save();
    painter.translate(at);
    painter.rotate(-t.rotation * 180 / std::numbers::pi);
    if (t.mirrored) painter.scale(1, -1);
    QFont font = painter.font();
    // The font's cap height stands for the text height.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(h * 1.4))));
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QString text = QString::fromStdString(t.text);
    double sx = t.widthFactor;
    if (t.fitWidth > 0) {
        // Stretched between its two points (and, aligned, grown or shrunk with it).
        const double advance = metrics.horizontalAdvance(text);
        sx = advance > 0 ? t.fitWidth * scale / advance : 1;
        painter.scale(sx, t.fitScalesHeight ? sx : 1);
    } else {
        // As wide as the drawing's box of it takes it (0.6 of the height a character), so
        // that no text runs out of what the view finds and zooms to: the longest paragraph
        // sets the font's width for all of it.
        QString longest;
        for (const QString& paragraph : text.split('\n'))
            if (paragraph.size() > longest.size()) longest = paragraph;
        const double advance = metrics.horizontalAdvance(longest);
        if (advance > 0)
            sx = 0.6 * h * t.widthFactor * static_cast<double>(longest.size()) / advance;
        painter.scale(sx, 1);
    }
    const QStringList lines = textLines(text, metrics, t.wrapWidth * scale / std::max(sx, 1e-9));
    const double lineStep = h * view::kTextLinePitch;
    double top;  // the first line's baseline, downwards from the position
    const double block = lineStep * static_cast<double>(lines.size() - 1);
    switch (t.vertical) {
        case 3:  // top
            top = h;
            break;
        case 2:  // middle
            top = h / 2 - block / 2;
            break;
        case 1:  // bottom
            top = -block - metrics.descent();
            break;
        default:  // baseline
            top = -block;
            break;
    }
    for (int i = 0; i < lines.size(); ++i) {
        const double w = metrics.horizontalAdvance(lines[i]);
        const double x = t.horizontal == 0 ? 0 : t.horizontal == 1 ? -w / 2 : -w;
        painter.drawText(QPointF(x, top + lineStep * i), lines[i]);
    }
    painter.restore();
}

}  // namespace

DrawingView::DrawingView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    view_.resize(width(), height());
}

void DrawingView::showSpace(const drawing::Document& document,
                            const drawing::BlockDefinition& space) {
    document_ = &document;
    space_ = &space;
    // A first list finds the extents; the list drawn is made for the view zoomed to them.
    build(1.0);
    view_.resize(width(), height());
    view_.zoomExtents(list_.extents);
    atExtents_ = true;
    build(kChordPixels * view_.pixelSize());
    restartFrame();
}

void DrawingView::clear() {
    document_ = nullptr;
    space_ = nullptr;
    atExtents_ = false;
    list_ = {};
    items_ = {};
    snaps_ = {};
    restartFrame();
}

void DrawingView::redraw() {
    if (document_ && space_ && !updateList())
        build(tolerance_ > 0 ? tolerance_ : kChordPixels * view_.pixelSize());
    restartFrame();
}

bool DrawingView::updateList() {
    if (tolerance_ <= 0 || list_.space != space_) return false;
    std::vector<const drawing::Entity*> changed;
    std::vector<std::uint32_t> indexes;
    if (!document_->entitiesChangedSince(builtRevision_, changed) ||
        !view::entitiesOfSpace(*document_, *space_, changed, indexes))
        return false;
    // The frame in progress refers to the items as they were.
    cursor_.clear();
    frameStale_ = true;
    const std::size_t items = list_.items.size(), snaps = list_.snaps.size();
    view::UpdatedFrom from;
    if (!view::updateDisplayList(list_, *document_, indexes, {tolerance_}, &from)) return false;
    // Added at the end only (a mark placed): the indexes take the new ones aside.
    if (from.item == items)
        items_.append(list_);
    else
        items_.build(list_);
    if (from.snap == snaps)
        snaps_.append(list_);
    else
        snaps_.build(list_);
    builtRevision_ = document_->revision;
    return true;
}

void DrawingView::zoomExtents() {
    view_.zoomExtents(list_.extents);
    atExtents_ = true;
    refineIfZoomedIn();
    restartFrame();
}

void DrawingView::setTransform(const view::ViewTransform& transform) {
    view_ = transform;
    atExtents_ = false;
    refineIfZoomedIn();
    restartFrame();
}

std::optional<view::SnapPoint> DrawingView::snapAt(QPoint p) const {
    return view::nearestSnap(list_, items_, snaps_, view_, {double(p.x()), double(p.y())}, 10);
}

void DrawingView::build(double tolerance) {
    // The frame in progress refers to the list that goes.
    cursor_.clear();
    frameStale_ = true;
    list_ = {};
    tolerance_ = tolerance;
    builtRevision_ = document_->revision;
    list_ = view::buildDisplayList(*document_, *space_, {tolerance});
    items_.build(list_);
    snaps_.build(list_);
}

void DrawingView::refineIfZoomedIn() {
    const double wanted = kChordPixels * view_.pixelSize();
    if (document_ && space_ && list_.curved && wanted < tolerance_ / 2) build(wanted);
}

void DrawingView::restartFrame() {
    frameStale_ = true;
    update();
}

void DrawingView::startFrame() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (canvas_.size() != pixels) {
        canvas_ = QImage(pixels, QImage::Format_RGB32);
        canvas_.setDevicePixelRatio(ratio);
    }
    canvas_.fill(kBackground);
    if (document_)
        cursor_.start(list_, items_, view_);
    else
        cursor_.clear();
    frameStale_ = false;
}

bool DrawingView::paintSlice(std::size_t work, std::chrono::steady_clock::duration time) {
    if (frameStale_) startFrame();
    if (cursor_.done()) return true;
    QPainter painter(&canvas_);
    painter.setFont(font());
    painter.setRenderHint(QPainter::Antialiasing, true);
    return cursor_.step([&](const view::FrameItem& f) { paintItem(painter, f); }, work, time);
}

double DrawingView::frameProgress() const {
    if (frameStale_) return 0;
    return cursor_.size() == 0
               ? 1.0
               : static_cast<double>(cursor_.painted()) / static_cast<double>(cursor_.size());
}

void DrawingView::setPaintBudget(std::size_t work, std::chrono::steady_clock::duration time) {
    sliceWork_ = std::max<std::size_t>(work, 1);
    sliceTime_ = time;
}

QImage DrawingView::picture() {
    paintSlice(std::numeric_limits<std::size_t>::max(), std::chrono::hours(24 * 365));
    update();
    return canvas_;
}

void DrawingView::paintEvent(QPaintEvent*) {
    const bool done = paintSlice(sliceWork_, sliceTime_);
    QPainter(this).drawImage(QPoint(0, 0), canvas_);
    if (!done && !sliceQueued_) {
        // The rest in the next turn of the event loop, after the input that came meanwhile.
        sliceQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                sliceQueued_ = false;
                update();
            },
            Qt::QueuedConnection);
    }
}

void DrawingView::paintItem(QPainter& painter, const view::FrameItem& f) {
    const double scale = view_.scale();
    QPolygonF polygon;
    QList<QLineF> lines;
    const view::Item& item = list_.items[f.item];
    const QColor color = colorOf(item.color);
    if (f.dot || item.kind == view::ItemKind::Point) {
        painter.setPen(QPen(color, item.kind == view::ItemKind::Point ? 3 : 1));
        painter.drawPoint(pixel(view_, {(item.bounds.minX + item.bounds.maxX) / 2,
                                        (item.bounds.minY + item.bounds.maxY) / 2, 0}));
        return;
    }
    switch (item.kind) {
        case view::ItemKind::Lines: {
            lines.clear();
            view::visibleLines(
                list_, item, view_.visible(), scale,
                [&](const drawing::Line& l) {
                    lines.append(QLineF(pixel(view_, l.start), pixel(view_, l.end)));
                },
                [&](double x, double y) {
                    polygon << pixel(view_, {x, y, 0});
                });
            painter.setPen(QPen(color, 0));
            painter.drawLines(lines);
            // The parts below a pixel, as dots.
            painter.setPen(QPen(color, 1));
            if (!polygon.isEmpty()) painter.drawPoints(polygon);
            break;
        }
        case view::ItemKind::Polyline: {
            polygon.clear();
            for (const drawing::Point3& p : list_.pointsOf(item))
                polygon << pixel(view_, p);
            painter.setPen(QPen(color, 0));
            painter.setBrush(Qt::NoBrush);
            if (item.closed)
                painter.drawPolygon(polygon);
            else
                painter.drawPolyline(polygon);
            break;
        }
        case view::ItemKind::Polygon: {
            QPainterPath path;
            path.setFillRule(Qt::OddEvenFill);
            std::size_t at = 0;
            const auto points = list_.pointsOf(item);
            for (std::uint32_t ring : list_.ringsOf(item)) {
                polygon.clear();
                for (std::uint32_t k = 0; k < ring && at + k < points.size(); ++k)
                    polygon << pixel(view_, points[at + k]);
                path.addPolygon(polygon);
                path.closeSubpath();
                at += ring;
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawPath(path);
            break;
        }
        case view::ItemKind::Text: {
            const view::TextItem& t = list_.texts[item.text];
            const double h = t.height * scale;
            painter.setPen(color);
            if (h < 3) {
                painter.drawPoint(pixel(view_, t.position));
                break;
            }
            paintText(painter, t, pixel(view_, t.position), scale);
            break;
        }
        case view::ItemKind::Point:
            break;
    }
}

void DrawingView::resizeEvent(QResizeEvent*) {
    view_.resize(width(), height());
    // Laid out anew (the window shown, its size changed): the extents fill the new size.
    if (atExtents_) {
        view_.zoomExtents(list_.extents);
        refineIfZoomedIn();
    }
    restartFrame();
}

void DrawingView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        dragging_ = true;
        lastDrag_ = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void DrawingView::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        const QPoint at = event->position().toPoint();
        view_.pan(at.x() - lastDrag_.x(), at.y() - lastDrag_.y());
        atExtents_ = false;
        lastDrag_ = at;
        restartFrame();
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void DrawingView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton && dragging_) {
        dragging_ = false;
        unsetCursor();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void DrawingView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        zoomExtents();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void DrawingView::wheelEvent(QWheelEvent* event) {
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    const QPointF at = event->position();
    view_.zoomAt({at.x(), at.y()}, std::pow(1.25, steps));
    atExtents_ = false;
    refineIfZoomedIn();
    restartFrame();
    event->accept();
}

void DrawingView::keyPressEvent(QKeyEvent* event) {
    const double dx = width() / 10.0, dy = height() / 10.0;
    switch (event->key()) {
        case Qt::Key_Left:
            view_.pan(dx, 0);
            break;
        case Qt::Key_Right:
            view_.pan(-dx, 0);
            break;
        case Qt::Key_Up:
            view_.pan(0, dy);
            break;
        case Qt::Key_Down:
            view_.pan(0, -dy);
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    atExtents_ = false;
    restartFrame();
    event->accept();
}

}  // namespace hostgui
