#pragma once

#include <algorithm>
#include <limits>

namespace view {

// A point on the screen or in the drawing's plan (x right, y up in the drawing; y down on the
// screen).
struct Vec2 {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

// An axis-aligned box; empty until a point is added.
struct Box {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();

    bool empty() const { return !(minX <= maxX && minY <= maxY); }
    double width() const { return empty() ? 0.0 : maxX - minX; }
    double height() const { return empty() ? 0.0 : maxY - minY; }
    void add(double x, double y) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    void add(const Box& b) {
        if (b.empty()) return;
        add(b.minX, b.minY);
        add(b.maxX, b.maxY);
    }
    bool intersects(const Box& b) const {
        return !empty() && !b.empty() && minX <= b.maxX && b.minX <= maxX && minY <= b.maxY &&
               b.minY <= maxY;
    }
    // Whether the box of the segment from (ax, ay) to (bx, by) meets this one.
    bool meetsSegmentBox(double ax, double ay, double bx, double by) const {
        return std::min(ax, bx) <= maxX && minX <= std::max(ax, bx) && std::min(ay, by) <= maxY &&
               minY <= std::max(ay, by);
    }
    bool contains(const Box& b) const {
        return !empty() && !b.empty() && minX <= b.minX && b.maxX <= maxX && minY <= b.minY &&
               b.maxY <= maxY;
    }
};

}  // namespace view
