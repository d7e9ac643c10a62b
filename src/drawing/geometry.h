#pragma once

#include <cmath>
#include <cstdint>

namespace drawing {

// A DXF handle: the file's hexadecimal object name as a number; 0 means "none yet".
using Handle = std::uint64_t;

struct Point3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    friend bool operator==(const Point3&, const Point3&) = default;
    Point3 operator+(const Point3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Point3 operator-(const Point3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Point3 operator*(double s) const { return {x * s, y * s, z * s}; }
};

inline double distance(const Point3& a, const Point3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                     (a.z - b.z) * (a.z - b.z));
}

// A coordinate system as the drawing header stores it ($UCSORG, $UCSXDIR, $UCSYDIR and the
// paper-space $PUCS* variables).
struct Ucs {
    Point3 origin;
    Point3 xAxis{1.0, 0.0, 0.0};
    Point3 yAxis{0.0, 1.0, 0.0};

    bool isWorld() const;
};

}  // namespace drawing
