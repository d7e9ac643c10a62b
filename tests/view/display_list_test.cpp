#include "view/display_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>

#include "drawing/document.h"
#include "dxf/dxf_store.h"
#include "view/drawing_text.h"
#include "view/frame.h"
#include "view/spatial_index.h"

namespace {

using drawing::Point3;
using view::Box;
using view::DisplayList;
using view::Item;
using view::ItemKind;
using view::Rgb;
using view::SnapKind;
using view_test::readDrawing;

constexpr double kTolerance = 0.001;
const Rgb kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

DisplayList build(const drawing::Document& doc) {
    return view::buildDisplayList(doc, *doc.modelSpace(), {kTolerance});
}

void expectAt(const Point3& p, const Point3& want, double eps = 1e-9) {
    EXPECT_NEAR(p.x, want.x, eps);
    EXPECT_NEAR(p.y, want.y, eps);
    EXPECT_NEAR(p.z, want.z, eps);
}

// Every point of the item at `radius` from `center` in the plan.
void expectOnCircle(const DisplayList& list, const Item& item, double cx, double cy,
                    double radius) {
    for (const Point3& p : list.pointsOf(item))
        EXPECT_NEAR(std::hypot(p.x - cx, p.y - cy), radius, 1e-9);
}

// The k-th line of the list's item `item`, a Lines item.
view::Segment lineOf(const DisplayList& list, std::uint32_t item, std::uint32_t k = 0) {
    view::Segment s;
    EXPECT_TRUE(list.lineOf(list.items.at(item), k, s));
    return s;
}

bool hasSnap(const DisplayList& list, SnapKind kind, const Point3& at) {
    std::vector<view::SnapPoint> all = list.snaps;
    for (std::uint32_t i = 0; i < list.items.size(); ++i)
        view::itemSnaps(list, i, all);
    for (const auto& s : all)
        if (s.kind == kind && distance(s.point, at) < 1e-9) return true;
    return false;
}

struct Case {
    const char* name;
    const char* entities;
    const char* blocks;
    std::function<void(const DisplayList&)> check;
};

const Case kCases[] = {
    {"a line in its colour, with its ends and middle to snap to",
     "0 LINE|8 0|62 1|10 0|20 0|30 0|11 10|21 0|31 5", "",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 1u);
         EXPECT_EQ(l.items[0].kind, ItemKind::Lines);
         EXPECT_EQ(l.items[0].color, kRed);
         ASSERT_EQ(l.items[0].count, 1u);
         EXPECT_TRUE(l.pointsOf(l.items[0]).empty());
         expectAt(lineOf(l, 0).end, {10, 0, 5});
         EXPECT_TRUE(hasSnap(l, SnapKind::End, {10, 0, 5}));
         EXPECT_TRUE(hasSnap(l, SnapKind::Middle, {5, 0, 2.5}));
     }},
    {"a circle by layer, closed, within the tolerance of its radius",
     "0 CIRCLE|8 GREEN|10 5|20 5|30 0|40 2", "",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 1u);
         const Item& c = l.items[0];
         EXPECT_TRUE(c.closed);
         EXPECT_EQ(c.color, kGreen);
         expectOnCircle(l, c, 5, 5, 2);
         // Chords within the tolerance: the sagitta of each step.
         const double step = 2 * std::numbers::pi / c.count;
         EXPECT_LE(2 * (1 - std::cos(step / 2)), kTolerance);
         EXPECT_NEAR(c.bounds.minX, 3, 1e-3);
         EXPECT_NEAR(c.bounds.maxY, 7, 1e-3);
         EXPECT_TRUE(hasSnap(l, SnapKind::Center, {5, 5, 0}));
     }},
    {"an arc counter-clockwise from its start to its end angle",
     "0 ARC|8 0|10 0|20 0|30 0|40 1|50 0|51 90", "",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 1u);
         const auto pts = l.pointsOf(l.items[0]);
         expectAt(pts.front(), {1, 0, 0});
         expectAt(pts.back(), {0, 1, 0});
         expectOnCircle(l, l.items[0], 0, 0, 1);
         EXPECT_GE(l.items[0].bounds.minX, -1e-9);  // not the long way round
         EXPECT_TRUE(hasSnap(l, SnapKind::Middle, {std::sqrt(0.5), std::sqrt(0.5), 0}));
     }},
    {"an arc of a mirrored plane (extrusion 0,0,-1) seen from above",
     "0 ARC|8 0|10 2|20 0|30 0|40 1|50 0|51 90|210 0|220 0|230 -1", "",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 1u);
         const auto pts = l.pointsOf(l.items[0]);
         expectAt(pts.front(), {-3, 0, 0});
         expectAt(pts.back(), {-2, 1, 0});
         EXPECT_TRUE(hasSnap(l, SnapKind::Center, {-2, 0, 0}));
     }},
    {"an ellipse from its major axis and ratio",
     "0 ELLIPSE|8 0|10 1|20 1|30 0|11 4|21 0|31 0|40 0.5|41 0|42 6.283185307179586", "",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 1u);
         EXPECT_TRUE(l.items[0].closed);
         EXPECT_NEAR(l.items[0].bounds.minX, -3, 1e-3);
         EXPECT_NEAR(l.items[0].bounds.maxX, 5, 1e-3);
         EXPECT_NEAR(l.items[0].bounds.minY, -1, 1e-3);
         EXPECT_NEAR(l.items[0].bounds.maxY, 3, 1e-3);
         EXPECT_TRUE(hasSnap(l, SnapKind::Center, {1, 1, 0}));
     }},
    {"a light polyline's bulge as an arc, at its elevation, with its vertices",
     "0 LWPOLYLINE|8 0|90 3|70 0|38 3|43 0.5|10 0|20 0|42 1|10 2|20 0|10 2|20 2", "",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 1u);  // drawn as its centre line, whatever its width
         const Item& p = l.items[0];
         EXPECT_FALSE(p.closed);
         EXPECT_NEAR(p.bounds.minY, -1, 1e-6);  // the half circle dips below the chord
         EXPECT_NEAR(p.bounds.minX, 0, 1e-6);
         for (const Point3& q : l.pointsOf(p))
             EXPECT_DOUBLE_EQ(q.z, 3);
         expectAt(l.pointsOf(p).back(), {2, 2, 3});
         EXPECT_TRUE(hasSnap(l, SnapKind::End, {0, 0, 3}));
         EXPECT_TRUE(hasSnap(l, SnapKind::Vertex, {2, 0, 3}));
         EXPECT_TRUE(hasSnap(l, SnapKind::Middle, {1, -1, 3}));
         EXPECT_TRUE(hasSnap(l, SnapKind::Middle, {2, 1, 3}));
     }},
    {"a closed polyline of vertex records",
     "0 POLYLINE|8 0|66 1|10 0|20 0|30 1.5|70 1|0 VERTEX|8 0|10 0|20 0|30 1.5|"
     "0 VERTEX|8 0|10 4|20 0|30 1.5|0 VERTEX|8 0|10 4|20 3|30 1.5|0 SEQEND|8 0",
     "",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 1u);
         EXPECT_TRUE(l.items[0].closed);
         ASSERT_EQ(l.items[0].count, 3u);
         expectAt(l.pointsOf(l.items[0])[2], {4, 3, 1.5});
         EXPECT_TRUE(hasSnap(l, SnapKind::Vertex, {0, 0, 1.5}));
         EXPECT_TRUE(hasSnap(l, SnapKind::Middle, {2, 1.5, 1.5}));  // the closing segment's
     }},
    {"a 3D polyline keeps each vertex's Z",
     "0 POLYLINE|8 0|66 1|10 0|20 0|30 0|70 8|0 VERTEX|8 0|10 0|20 0|30 7|70 32|"
     "0 VERTEX|8 0|10 1|20 1|30 9.25|70 32|0 SEQEND|8 0",
     "",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 1u);
         expectAt(l.pointsOf(l.items[0])[0], {0, 0, 7});
         expectAt(l.pointsOf(l.items[0])[1], {1, 1, 9.25});
         EXPECT_TRUE(hasSnap(l, SnapKind::End, {1, 1, 9.25}));
     }},
    {"a spline on its curve, chords within the tolerance",
     "0 SPLINE|8 0|70 8|71 2|72 6|73 3|74 0|40 0|40 0|40 0|40 1|40 1|40 1|"
     "10 0|20 0|30 0|10 1|20 2|30 0|10 2|20 0|30 0",
     "",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 1u);
         const auto pts = l.pointsOf(l.items[0]);
         expectAt(pts.front(), {0, 0, 0});
         expectAt(pts.back(), {2, 0, 0});
         // The quadratic is y = 2x - x^2: points on it, chords' middles near it.
         for (std::size_t i = 0; i < pts.size(); ++i) {
             EXPECT_NEAR(pts[i].y, 2 * pts[i].x - pts[i].x * pts[i].x, 1e-9);
             if (i == 0) continue;
             const double mx = (pts[i].x + pts[i - 1].x) / 2, my = (pts[i].y + pts[i - 1].y) / 2;
             EXPECT_LE(std::abs(2 * mx - mx * mx - my), kTolerance);
         }
         EXPECT_LT(pts.size(), 200u);
     }},
    {"a point as a dot and a node to snap to, with its Z", "0 POINT|8 0|10 3|20 4|30 12.5", "",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 1u);
         EXPECT_EQ(l.items[0].kind, ItemKind::Point);
         EXPECT_TRUE(hasSnap(l, SnapKind::Node, {3, 4, 12.5}));
     }},
    {"a centred, rotated text at its alignment point",
     "0 TEXT|8 0|10 0|20 0|30 0|40 2|1 Hi %%d|50 30|72 1|11 6|21 7|31 0", "",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 1u);
         ASSERT_EQ(l.items[0].kind, ItemKind::Text);
         const auto& t = l.texts[l.items[0].text];
         EXPECT_EQ(t.text, "Hi \xC2\xB0");
         expectAt(t.position, {6, 7, 0});
         EXPECT_DOUBLE_EQ(t.height, 2);
         EXPECT_NEAR(t.rotation, std::numbers::pi / 6, 1e-12);
         EXPECT_EQ(t.horizontal, 1);
         EXPECT_EQ(t.vertical, 0);
         EXPECT_FALSE(l.items[0].bounds.empty());
     }},
    {"texts fitted, written backwards, upside down and in a mirrored reference",
     "0 TEXT|8 0|10 0|20 0|30 0|40 2|1 fit|72 5|11 10|21 0|31 0|"
     "0 TEXT|8 0|10 0|20 10|30 0|40 2|1 back|71 2|"
     "0 TEXT|8 0|10 0|20 20|30 0|40 2|1 down|71 4|"
     "0 INSERT|8 0|2 T|10 50|20 0|30 0|41 -1|42 1|43 1",
     "0 BLOCK|8 0|2 T|70 0|10 0|20 0|30 0|3 T|0 TEXT|8 0|10 1|20 0|30 0|40 2|1 in|0 ENDBLK|8 0",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 4u);
         const auto& fit = l.texts[l.items[0].text];
         EXPECT_DOUBLE_EQ(fit.fitWidth, 10);
         EXPECT_FALSE(fit.fitScalesHeight);
         EXPECT_NEAR(l.items[0].bounds.maxX, 10, 1e-9);
         // Backwards: reading leftwards from its insertion, its up still up.
         const auto& back = l.texts[l.items[1].text];
         EXPECT_NEAR(std::remainder(back.rotation - std::numbers::pi, 2 * std::numbers::pi), 0,
                     1e-12);
         EXPECT_TRUE(back.mirrored);
         EXPECT_LT(l.items[1].bounds.minX, -1);
         EXPECT_NEAR(l.items[1].bounds.maxX, 0, 1e-9);
         EXPECT_GT(l.items[1].bounds.maxY, 11);
         // Upside down: hanging below its baseline.
         const auto& down = l.texts[l.items[2].text];
         EXPECT_TRUE(down.mirrored);
         EXPECT_NEAR(down.rotation, 0, 1e-12);
         EXPECT_LT(l.items[2].bounds.minY, 19);
         EXPECT_LT(l.items[2].bounds.maxY, 20.5);
         // In a reference mirrored in x: at (49, 0), reading leftwards, up still up.
         const auto& in = l.texts[l.items[3].text];
         expectAt(in.position, {49, 0, 0});
         EXPECT_TRUE(in.mirrored);
         EXPECT_NEAR(std::remainder(in.rotation - std::numbers::pi, 2 * std::numbers::pi), 0,
                     1e-12);
         EXPECT_LT(l.items[3].bounds.minX, 48);
         EXPECT_GT(l.items[3].bounds.maxY, 1);
     }},
    {"multiline text as plain lines, attached at its middle",
     "0 MTEXT|8 0|10 1|20 2|30 0|40 3|41 0|71 5|3 {\\fArial;Top}\\P|1 Li\\~ne \\S1^2;", "",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 1u);
         const auto& t = l.texts[l.items[0].text];
         EXPECT_EQ(t.text, "Top\nLi ne 1/2");
         EXPECT_DOUBLE_EQ(t.wrapWidth, 0);
         expectAt(t.position, {1, 2, 0});
         EXPECT_DOUBLE_EQ(t.height, 3);
         EXPECT_EQ(t.horizontal, 1);
         EXPECT_EQ(t.vertical, 2);
     }},
    {"a reference scaled, mirrored and rotated, its contents by block in its colour",
     "0 INSERT|8 0|62 5|2 B|10 10|20 10|30 0|41 -2|42 1|43 1|50 90",
     "0 BLOCK|8 0|2 B|70 0|10 1|20 0|30 0|3 B|0 LINE|8 0|62 0|10 1|20 0|30 0|11 2|21 0|31 0|0 "
     "ENDBLK|8 0",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 1u);
         EXPECT_EQ(l.items[0].color, kBlue);
         expectAt(l.pointsOf(l.items[0])[0], {10, 10, 0});
         expectAt(l.pointsOf(l.items[0])[1], {10, 8, 0});
         EXPECT_TRUE(hasSnap(l, SnapKind::Insertion, {10, 10, 0}));
         EXPECT_TRUE(hasSnap(l, SnapKind::End, {10, 8, 0}));
     }},
    {"nested references, layer 0 inside taking the reference's layer",
     "0 INSERT|8 GREEN|2 OUTER|10 100|20 0|30 0",
     "0 BLOCK|8 0|2 B|70 0|10 0|20 0|30 0|3 B|0 LINE|8 0|10 0|20 0|30 0|11 1|21 0|31 0|0 ENDBLK|8 "
     "0|"
     "0 BLOCK|8 0|2 OUTER|70 0|10 0|20 0|30 0|3 OUTER|0 INSERT|8 0|2 B|10 0|20 5|30 0|41 3|42 3|43 "
     "1|"
     "0 ENDBLK|8 0",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 1u);
         EXPECT_EQ(l.items[0].color, kGreen);
         expectAt(l.pointsOf(l.items[0])[0], {100, 5, 0});
         expectAt(l.pointsOf(l.items[0])[1], {103, 5, 0});
     }},
    {"a reference's attributes where they stand; an invisible one left out",
     "0 INSERT|8 0|66 1|2 B|10 5|20 5|30 1.25|41 4|42 4|43 4|"
     "0 ATTRIB|8 0|10 5|20 5|30 1.25|40 2.5|1 +12.50|2 VALUE|70 0|"
     "0 ATTRIB|8 0|10 5|20 5|30 0|40 2.5|1 secret|2 HIDDEN|70 1|0 SEQEND|8 0",
     "0 BLOCK|8 0|2 B|70 2|10 0|20 0|30 0|3 B|0 ATTDEF|8 0|10 0|20 0|30 0|40 2.5|1 |3 Value|2 "
     "VALUE|70 0|"
     "0 ENDBLK|8 0",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 1u);  // the definition's ATTDEF is not drawn in the reference
         const auto& t = l.texts[l.items[0].text];
         EXPECT_EQ(t.text, "+12.50");
         expectAt(t.position, {5, 5, 1.25});
         EXPECT_DOUBLE_EQ(t.height, 2.5);  // not scaled again by the reference
     }},
    {"a solid hatch filled, a pattern hatch as its outline",
     "0 HATCH|8 0|62 1|10 0|20 0|30 2|210 0|220 0|230 1|2 SOLID|70 1|71 0|91 1|92 3|72 0|73 1|93 4|"
     "10 0|20 0|10 4|20 0|10 4|20 4|10 0|20 4|97 0|75 0|76 1|98 0|"
     "0 HATCH|8 0|10 0|20 0|30 0|210 0|220 0|230 1|2 ANSI31|70 0|71 0|91 1|92 1|93 3|"
     "72 1|10 10|20 0|11 14|21 0|72 1|10 14|20 0|11 14|21 3|72 1|10 14|20 3|11 10|21 0|97 0|"
     "75 0|76 1|52 0|41 1|77 0|78 1|53 45|43 0|44 0|45 -0.1|46 0.1|79 0|98 0",
     "",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 2u);
         const Item& fill = l.items[0];
         EXPECT_EQ(fill.kind, ItemKind::Polygon);
         EXPECT_EQ(fill.color, kRed);
         ASSERT_EQ(fill.ringCount, 1u);
         EXPECT_GE(l.ringsOf(fill)[0], 4u);
         EXPECT_DOUBLE_EQ(fill.bounds.maxX, 4);
         EXPECT_DOUBLE_EQ(l.pointsOf(fill)[0].z, 2);
         const Item& outline = l.items[1];
         EXPECT_EQ(outline.kind, ItemKind::Polyline);
         EXPECT_TRUE(outline.closed);
         EXPECT_DOUBLE_EQ(outline.bounds.minX, 10);
         EXPECT_DOUBLE_EQ(outline.bounds.maxY, 3);
     }},
    {"a clockwise arc edge of a file's hatch, its angles mirrored as the file stores them",
     "0 HATCH|8 0|10 0|20 0|30 0|210 0|220 0|230 1|2 SOLID|70 1|71 0|91 1|92 1|93 3|"
     "72 1|10 0|20 0|11 0|21 1|72 2|10 0|20 0|40 1|50 270|51 360|73 0|72 1|10 1|20 0|11 0|21 0|"
     "97 0|75 0|76 1|98 0",
     "",
     [](const DisplayList& l) {
         // A quarter disc: clockwise from 90 to 0 degrees, not three quarters.
         ASSERT_EQ(l.items.size(), 1u);
         const view::Box& b = l.items[0].bounds;
         EXPECT_NEAR(b.minX, 0, 1e-9);
         EXPECT_NEAR(b.minY, 0, 1e-9);
         EXPECT_NEAR(b.maxX, 1, 1e-9);
         EXPECT_NEAR(b.maxY, 1, 1e-9);
         const auto p = l.pointsOf(l.items[0]);
         const Point3 mid = p[p.size() / 2];
         EXPECT_NEAR(std::hypot(mid.x, mid.y), 1, 1e-9);
     }},
    {"a polyline with XData keeps its vertices",
     "0 POLYLINE|8 0|66 1|10 0|20 0|30 0|70 0|1001 APP|1000 note|0 VERTEX|8 0|10 0|20 0|30 0|"
     "0 VERTEX|8 0|10 5|20 0|30 0|0 SEQEND|8 0",
     "",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 1u);
         EXPECT_EQ(l.items[0].count, 2u);
     }},
    {"a gradient hatch filled in the mean of its colours",
     "0 HATCH|8 0|10 0|20 0|30 0|210 0|220 0|230 1|2 SOLID|70 1|71 0|91 1|92 3|72 0|73 1|93 3|"
     "10 0|20 0|10 4|20 0|10 4|20 4|97 0|75 0|76 1|98 0|450 1|451 0|452 0|453 2|460 0|461 0|"
     "462 1|463 0|63 5|421 16711680|463 1|63 2|421 255|470 LINEAR",
     "",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 1u);
         EXPECT_EQ(l.items[0].kind, ItemKind::Polygon);
         EXPECT_EQ(l.items[0].color, (Rgb{127, 0, 127}));
     }},
    {"a solid's corners in drawing order (the third and fourth cross)",
     "0 SOLID|8 0|10 0|20 0|30 0|11 1|21 0|31 0|12 0|22 1|32 0|13 1|23 1|33 0", "",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 1u);
         EXPECT_EQ(l.items[0].kind, ItemKind::Polygon);
         const auto p = l.pointsOf(l.items[0]);
         ASSERT_EQ(p.size(), 4u);
         expectAt(p[2], {1, 1, 0});
         expectAt(p[3], {0, 1, 0});
     }},
    {"a 3D face without its invisible edge",
     "0 3DFACE|8 0|70 2|10 0|20 0|30 0|11 1|21 0|31 1|12 1|22 1|32 2|13 0|23 1|33 3", "",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 3u);
         expectAt(l.pointsOf(l.items[1])[0], {1, 1, 2});  // edge 1 -> 2 is the hidden one
     }},
    {"a viewport's frame, not the paper space's own viewport",
     "0 VIEWPORT|8 0|10 50|20 40|30 0|40 300|41 200|69 1|"
     "0 VIEWPORT|8 0|10 50|20 40|30 0|40 100|41 80|69 2",
     "",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 1u);
         EXPECT_TRUE(l.items[0].closed);
         EXPECT_DOUBLE_EQ(l.items[0].bounds.minX, 0);
         EXPECT_DOUBLE_EQ(l.items[0].bounds.maxY, 80);
     }},
    {"a dimension through its block", "0 DIMENSION|8 0|2 *D1|10 0|20 0|30 0|70 0",
     "0 BLOCK|8 0|2 *D1|70 1|10 0|20 0|30 0|3 *D1|0 LINE|8 0|10 0|20 -1|30 0|11 7|21 -1|31 0|"
     "0 ENDBLK|8 0",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 1u);
         expectAt(l.pointsOf(l.items[0])[1], {7, -1, 0});
     }},
    {"true colour on the entity and on its layer",
     "0 LINE|8 0|420 16711935|10 0|20 0|11 1|21 0|0 LINE|8 TRUE|10 0|20 0|11 1|21 0", "",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 2u);
         EXPECT_EQ(l.items[0].color, (Rgb{255, 0, 255}));
         EXPECT_EQ(l.items[1].color, (Rgb{0x12, 0x34, 0x56}));
     }},
    {"nothing on a layer that is off or frozen, nor an invisible entity",
     "0 LINE|8 OFF|10 0|20 0|11 1|21 0|0 LINE|8 FROZEN|10 0|20 0|11 1|21 0|"
     "0 POINT|8 0|60 1|10 0|20 0|0 INSERT|8 FROZEN|2 B|10 0|20 0",
     "0 BLOCK|8 0|2 B|70 0|10 0|20 0|30 0|3 B|0 LINE|8 GREEN|10 0|20 0|11 1|21 0|0 ENDBLK|8 0",
     [](const DisplayList& l) {
         EXPECT_TRUE(l.items.empty());
         EXPECT_TRUE(l.snaps.empty());
         EXPECT_TRUE(l.extents.empty());
     }},
    {"a reference on a layer that is off shows only what is on other layers",
     "0 INSERT|8 OFF|2 B|10 0|20 0",
     "0 BLOCK|8 0|2 B|70 0|10 0|20 0|30 0|3 B|0 LINE|8 0|10 0|20 0|11 1|21 0|"
     "0 LINE|8 GREEN|10 0|20 5|11 1|21 5|0 ENDBLK|8 0",
     [](const DisplayList& l) {
         ASSERT_EQ(l.items.size(), 1u);
         EXPECT_EQ(l.items[0].color, kGreen);
     }},
    {"a block that contains itself is drawn once, not forever", "0 INSERT|8 0|2 LOOP|10 0|20 0",
     "0 BLOCK|8 0|2 LOOP|70 0|10 0|20 0|30 0|3 LOOP|0 LINE|8 0|10 0|20 0|11 1|21 0|"
     "0 INSERT|8 0|2 LOOP|10 1|20 0|0 ENDBLK|8 0",
     [](const DisplayList& l) { EXPECT_EQ(l.items.size(), 1u); }},
};

TEST(DisplayListTest, EachEntityTypeIsDrawnWhereItMustBe) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto doc = readDrawing(c.entities, c.blocks);
        c.check(build(*doc));
    }
}

TEST(DisplayListTest, ItemsCarryTheirEntityAndTheExtentsCoverThem) {
    auto doc = readDrawing(
        "0 LINE|8 0|10 -5|20 0|11 1|21 0|0 POINT|8 OFF|10 0|20 0|0 CIRCLE|8 0|10 20|20 20|40 1|"
        "0 INSERT|8 0|2 B|10 0|20 0",
        "0 BLOCK|8 0|2 B|70 0|10 0|20 0|30 0|3 B|0 LINE|8 0|10 0|20 0|11 1|21 0|"
        "0 LINE|8 0|10 0|20 1|11 1|21 1|0 ENDBLK|8 0");
    const DisplayList l = build(*doc);
    ASSERT_EQ(l.items.size(), 4u);
    EXPECT_EQ(l.items[0].entity, 0u);
    EXPECT_EQ(l.items[1].entity, 2u);  // the hidden point has no item
    EXPECT_EQ(l.items[2].entity, 3u);
    EXPECT_EQ(l.items[3].entity, 3u);
    EXPECT_TRUE(l.curved);  // the circle's chords depend on the tolerance
    EXPECT_FALSE(build(*readDrawing("0 LINE|8 0|10 0|20 0|11 1|21 0")).curved);
    EXPECT_DOUBLE_EQ(l.extents.minX, -5);
    EXPECT_NEAR(l.extents.maxX, 21, kTolerance);
    EXPECT_NEAR(l.extents.maxY, 21, kTolerance);
}

// A text's box reaches from its capitals (a height above the baseline) to its descenders, as
// it is aligned and turned, so that zooming to the extents shows a text at their edge whole.
TEST(DisplayListTest, ATextsBoxHoldsItsLettersAsItIsAlignedAndTurned) {
    struct TextCase {
        const char* name;
        const char* entities;
        Box box;  // of the text's item
    };
    // "HIGH" 2 high: 4 characters of 0.6 of the height, descenders 0.4 deep.
    const TextCase cases[] = {
        {"on its baseline", "0 TEXT|8 0|10 1|20 41|30 0|40 2|1 HIGH", {1, 40.6, 5.8, 43}},
        {"bottom right",
         "0 TEXT|8 0|10 0|20 0|30 0|40 2|1 HIGH|72 2|11 10|21 40|31 0|73 1",
         {5.2, 40, 10, 42.4}},
        {"middle centre",
         "0 TEXT|8 0|10 0|20 0|30 0|40 2|1 HIGH|72 1|11 10|21 40|31 0|73 2",
         {7.6, 38.6, 12.4, 41}},
        {"top left",
         "0 TEXT|8 0|10 0|20 0|30 0|40 2|1 HIGH|72 0|11 10|21 40|31 0|73 3",
         {10, 37.6, 14.8, 40}},
        {"turned a quarter", "0 TEXT|8 0|10 10|20 0|30 0|40 2|1 HIGH|50 90", {8, 0, 10.4, 4.8}},
        {"two lines of multiline text from the top",
         "0 MTEXT|8 0|10 0|20 40|30 0|40 2|71 1|1 HIGH\\PLOW",
         {0, 40 - 2 * (1 + view::kTextLinePitch) - 0.4, 4.8, 40}},
        {"a reference's attribute, scaled with it",
         "0 INSERT|8 0|66 1|2 B|10 0|20 0|30 0|41 2|42 2|43 2|"
         "0 ATTRIB|8 0|10 0|20 40|30 0|40 2|1 HIGH|2 VALUE|70 0|0 SEQEND|8 0",
         {0, 39.6, 4.8, 42}},
    };
    const char* const attributeBlock =
        "0 BLOCK|8 0|2 B|70 2|10 0|20 0|30 0|3 B|0 ATTDEF|8 0|10 0|20 20|30 0|40 1|1 |3 Value|2 "
        "VALUE|70 0|0 ENDBLK|8 0";
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        // With a line below it, so that the text is at the top of the extents.
        const std::string entities =
            std::string("0 LINE|8 0|10 0|20 -10|11 1|21 -10|") + c.entities;
        auto doc = readDrawing(entities, attributeBlock);
        const DisplayList l = build(*doc);
        ASSERT_EQ(l.items.size(), 2u);
        ASSERT_EQ(l.items[1].kind, ItemKind::Text);
        const Box& b = l.items[1].bounds;
        EXPECT_NEAR(b.minX, c.box.minX, 1e-9);
        EXPECT_NEAR(b.minY, c.box.minY, 1e-9);
        EXPECT_NEAR(b.maxX, c.box.maxX, 1e-9);
        EXPECT_NEAR(b.maxY, c.box.maxY, 1e-9);
        EXPECT_NEAR(l.extents.maxY, c.box.maxY, 1e-9);
    }
}

// What the program makes or changes is drawn from the database, not from the file's records.
TEST(DisplayListTest, ChangedAndAddedEntitiesAreDrawnAsTheDatabaseHoldsThem) {
    auto doc = readDrawing("0 LINE|8 GREEN|62 1|10 0|20 0|30 0|11 1|21 0|31 0",
                           "0 BLOCK|8 0|2 MARK|70 0|10 0|20 0|30 0|3 MARK|0 CIRCLE|8 0|10 0|20 0|"
                           "30 0|40 1|0 ENDBLK|8 0");
    drawing::translate(*doc->modelSpace()->entities[0], {10, 0, 0});
    auto ref = doc->make<drawing::BlockReference>();
    ref->name = "MARK";
    ref->insertion = {50, 60, 12.5};
    ref->layer = "GREEN";
    auto attr = doc->make<drawing::Attribute>();
    attr->text = "+12.50";
    attr->insertion = {51, 60, 12.5};
    ref->attributes.push_back(std::move(attr));
    doc->append(*doc->modelSpace(), std::move(ref));
    auto hatch = std::make_unique<drawing::Hatch>();
    drawing::HatchLoop loop;
    loop.edges = {drawing::LineEdge{{0, 0, 0}, {2, 0, 0}}, drawing::LineEdge{{2, 0, 0}, {2, 2, 0}},
                  drawing::LineEdge{{2, 2, 0}, {0, 0, 0}}};
    hatch->loops.push_back(loop);
    // A quarter disc: clockwise from 90 to 0 degrees round (10, 0).
    drawing::HatchLoop quarter;
    drawing::ArcEdge arc;
    arc.center = {10, 0, 0};
    arc.startAngle = std::numbers::pi / 2;
    arc.endAngle = 0;
    arc.counterClockwise = false;
    quarter.edges = {drawing::LineEdge{{10, 0, 0}, {10, 1, 0}}, arc,
                     drawing::LineEdge{{11, 0, 0}, {10, 0, 0}}};
    hatch->loops.push_back(quarter);
    doc->append(*doc->modelSpace(), std::move(hatch));

    const DisplayList l = build(*doc);
    ASSERT_EQ(l.items.size(), 4u);
    expectAt(lineOf(l, 0).start, {10, 0, 0});
    EXPECT_EQ(l.items[0].color, kRed);  // its colour is still the file's
    expectOnCircle(l, l.items[1], 50, 60, 1);
    EXPECT_EQ(l.items[1].color, kGreen);
    EXPECT_EQ(l.texts[l.items[2].text].text, "+12.50");
    EXPECT_EQ(l.items[3].kind, ItemKind::Polygon);
    EXPECT_NEAR(l.items[3].bounds.minY, 0, 1e-9);
    EXPECT_NEAR(l.items[3].bounds.maxX, 11, 1e-9);
    EXPECT_NEAR(l.items[3].bounds.maxY, 2, 1e-9);  // the triangle's top; the quarter's is 1
    EXPECT_TRUE(hasSnap(l, SnapKind::Insertion, {50, 60, 12.5}));
}

// What a list draws and where it snaps, each a line of text, sorted: what two lists must
// agree on to look alike (at any scale where nothing is a dot).
std::vector<std::string> drawnOf(const DisplayList& l) {
    std::vector<std::string> out;
    auto p = [](const Point3& q) {
        return std::to_string(q.x) + "," + std::to_string(q.y) + "," + std::to_string(q.z) + " ";
    };
    for (std::uint32_t i = 0; i < l.items.size(); ++i) {
        const Item& it = l.items[i];
        const std::string head = std::to_string(int(it.kind)) + " " + std::to_string(it.color.r) +
                                 "/" + std::to_string(it.color.g) + "/" +
                                 std::to_string(it.color.b) + " ";
        if (it.kind == ItemKind::Lines) {
            for (std::uint32_t k = 0; k < it.count; ++k)
                if (const drawing::Line* line = l.lineAt(it, k))
                    out.push_back("line " + head + p(line->start) + p(line->end));
            continue;
        }
        std::string s = head + (it.closed ? "closed " : "");
        for (const Point3& q : l.pointsOf(it))
            s += p(q);
        if (it.kind == ItemKind::Text)
            s += l.texts[it.text].text + " " + p(l.texts[it.text].position);
        out.push_back(s);
    }
    std::vector<view::SnapPoint> snaps = l.snaps;
    for (std::uint32_t i = 0; i < l.items.size(); ++i)
        view::itemSnaps(l, i, snaps);
    for (const auto& sp : snaps)
        out.push_back("snap " + std::to_string(int(sp.kind)) + " " + std::to_string(sp.entity) +
                      " " + p(sp.point));
    std::sort(out.begin(), out.end());
    return out;
}

// A change through the database updates the list in place of building it anew, drawing and
// snapping as a new build does; a change that reaches every entity is left to a new build.
TEST(DisplayListTest, AListUpdatedForTheEntitiesChangedDrawsAsOneBuiltAnew) {
    std::string lines;
    for (int i = 0; i < 40; ++i)  // 0-39: a run of lines, then a reference and a circle
        lines += "0 LINE|8 0|10 " + std::to_string(i) + "|20 0|30 1|11 " + std::to_string(i + 1) +
                 "|21 0|31 2|";
    lines +=
        "0 INSERT|5 A0|8 GREEN|2 MARK|10 50|20 5|30 1|66 1|0 ATTRIB|5 A1|8 0|10 51|20 5|30 1|40 "
        "1|1 +1.00|"
        "2 VALUE|70 0|0 SEQEND|5 A2|8 0|"
        "0 CIRCLE|8 0|10 70|20 0|30 0|40 3|"
        "0 LINE|8 0|10 100|20 0|30 0|11 101|21 0|31 0";
    const char* blocks =
        "0 BLOCK|8 0|2 MARK|70 2|10 0|20 0|30 0|3 MARK|0 CIRCLE|8 0|10 0|20 0|30 0|40 1|"
        "0 ATTDEF|8 0|10 1|20 0|30 0|40 1|1 |3 V|2 VALUE|70 0|0 ENDBLK|8 0";
    using Doc = drawing::Document;
    auto line = [](Doc& d, double x, double y) {
        auto l = d.make<drawing::Line>();
        l->start = {x, y, 3};
        l->end = {x + 1, y, 4};
        d.append(*d.modelSpace(), std::move(l));
    };
    auto reference = [](Doc& d, double x, double y) {
        auto r = d.make<drawing::BlockReference>();
        r->name = "MARK";
        r->insertion = {x, y, 12.5};
        auto a = d.make<drawing::Attribute>();
        a->text = "+12.50";
        a->insertion = {x + 1, y, 12.5};
        r->attributes.push_back(std::move(a));
        d.append(*d.modelSpace(), std::move(r));
    };
    auto entity = [](Doc& d, std::size_t i) -> drawing::Entity& {
        return *d.modelSpace()->entities[i];
    };
    struct Change {
        const char* name;
        std::function<void(Doc&)> make;
        bool updated;  // false: left to a new build
    };
    const Change changes[] = {
        {"a reference inserted", [&](Doc& d) { reference(d, 200, 10); }, true},
        {"two references and a line inserted",
         [&](Doc& d) {
             reference(d, 200, 10);
             reference(d, -20, 7);
             line(d, 102, 0);  // joins the last line's run
         },
         true},
        {"a reference hidden",
         [&](Doc& d) {
             entity(d, 40).visible = false;
             d.touch(entity(d, 40));
         },
         true},
        {"a reference erased", [&](Doc& d) { d.erase(entity(d, 40)); }, true},
        {"an attribute's text changed",
         [&](Doc& d) {
             auto& r = static_cast<drawing::BlockReference&>(entity(d, 40));
             r.attributes[0]->text = "+2.00";
             d.touch(*r.attributes[0]);
         },
         true},
        {"a line in the middle of a run erased", [&](Doc& d) { d.erase(entity(d, 17)); }, true},
        {"a line of a run hidden, then one moved",
         [&](Doc& d) {
             entity(d, 5).visible = false;
             d.touch(entity(d, 5));
             drawing::translate(entity(d, 30), {0, 9, 0});
             d.touch(entity(d, 30));
         },
         true},
        {"the circle after the run erased", [&](Doc& d) { d.erase(entity(d, 41)); }, true},
        {"a layer added", [](Doc& d) { d.createLayer("NEW"); }, true},
        {"a layer changed", [](Doc& d) { d.touch(*d.findLayer("GREEN")); }, false},
        {"a block definition changed",
         [](Doc& d) {
             auto c = d.make<drawing::Circle>();
             c->radius = 2;
             d.append(*d.findBlock("MARK"), std::move(c));
         },
         false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        auto doc = readDrawing(lines, blocks);
        DisplayList l = build(*doc);
        const std::uint64_t built = doc->revision;
        change.make(*doc);
        std::vector<const drawing::Entity*> changed;
        std::vector<std::uint32_t> indexes;
        const bool updated = doc->entitiesChangedSince(built, changed) &&
                             view::entitiesOfSpace(*doc, *doc->modelSpace(), changed, indexes) &&
                             view::updateDisplayList(l, *doc, indexes, {kTolerance});
        EXPECT_EQ(updated, change.updated);
        if (!updated) continue;
        const DisplayList anew = build(*doc);
        EXPECT_EQ(drawnOf(l), drawnOf(anew));
        EXPECT_DOUBLE_EQ(l.extents.minX, anew.extents.minX);
        EXPECT_DOUBLE_EQ(l.extents.maxX, anew.extents.maxX);
        EXPECT_DOUBLE_EQ(l.extents.maxY, anew.extents.maxY);
        // Found and snapped to through indexes built of it as through those of the new list.
        const view::ItemIndex items(l), itemsAnew(anew);
        const view::SnapIndex snaps(l), snapsAnew(anew);
        // The lines painted in windows over it, at a scale where none is a dot.
        auto painted = [&](const DisplayList& list, const view::ItemIndex& index, Box window) {
            std::vector<std::string> out;
            std::vector<std::uint32_t> found;
            index.query(list, window, found);
            for (std::uint32_t i : found) {
                if (list.items[i].kind != ItemKind::Lines) {
                    out.push_back(std::to_string(int(list.items[i].kind)));
                    continue;
                }
                view::visibleLines(
                    list, list.items[i], window, 1000,
                    [&](const drawing::Line& ln) {
                        out.push_back(std::to_string(ln.start.x) + "," +
                                      std::to_string(ln.start.y));
                    },
                    [](double, double) {});
            }
            std::sort(out.begin(), out.end());
            return out;
        };
        for (double x = -30; x < 220; x += 10) {
            for (double y = -5; y < 20; y += 5) {
                Box window;
                window.add(x, y);
                window.add(x + 10, y + 5);
                ASSERT_EQ(painted(l, items, window), painted(anew, itemsAnew, window))
                    << x << "," << y;
            }
        }
        view::ViewTransform v(800, 600, {}, 1);
        v.zoomExtents(anew.extents);
        for (double x = 0; x <= 800; x += 7) {
            const auto s = view::nearestSnap(l, items, snaps, v, {x, 300}, 10);
            const auto t = view::nearestSnap(anew, itemsAnew, snapsAnew, v, {x, 300}, 10);
            ASSERT_EQ(s.has_value(), t.has_value()) << x;
            if (s) expectAt(s->point, t->point, 0);
        }
    }
    // A reference changed over and over: the list updated for each change is built anew once
    // what it no longer uses outgrows what it uses, so that it does not grow without end.
    {
        auto d = readDrawing(lines, blocks);
        DisplayList l = build(*d);
        std::uint64_t built = d->revision;
        int anew = 0;
        for (int i = 0; i < 3000; ++i) {
            d->touch(*d->modelSpace()->entities[41]);  // the circle, of a hundred points and more
            std::vector<const drawing::Entity*> changed;
            std::vector<std::uint32_t> indexes;
            if (!(d->entitiesChangedSince(built, changed) &&
                  view::entitiesOfSpace(*d, *d->modelSpace(), changed, indexes) &&
                  view::updateDisplayList(l, *d, indexes, {kTolerance}))) {
                l = build(*d);
                ++anew;
            }
            built = d->revision;
            ASSERT_LE(l.points.size(), 3 * build(*d).points.size() + 3 * 4096) << i;
        }
        EXPECT_GT(anew, 0);
        EXPECT_EQ(drawnOf(l), drawnOf(build(*d)));
    }
    // Changes too far back to be told are left to a new build.
    auto doc = readDrawing(lines, blocks);
    for (int i = 0; i < 300; ++i)
        doc->createLayer("L" + std::to_string(i));
    std::vector<const drawing::Entity*> changed;
    EXPECT_FALSE(doc->entitiesChangedSince(0, changed));
    EXPECT_TRUE(doc->entitiesChangedSince(doc->revision - 10, changed));
}

// A drawing read for reading only keeps no records: what the database holds is still drawn,
// and nothing reads the text that is gone.
TEST(DisplayListTest, ADrawingReadForReadingOnlyDrawsWhatTheDatabaseHolds) {
    // A name of its own, as another run of the tests may be at work beside this one.
    const auto path =
        std::filesystem::temp_directory_path() /
        ("pinmark_view_read_only_" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".dxf");
    {
        auto doc = readDrawing("0 LINE|8 GREEN|62 1|10 0|20 0|11 1|21 0|0 POINT|8 0|10 0|20 0");
        dxf::DxfStore().save(*doc, path);
    }
    std::vector<std::string> repairs;
    auto doc = dxf::DxfStore::readOnly()->load(path, repairs);
    std::filesystem::remove(path);
    std::filesystem::remove(std::filesystem::path(path) += ".bak");
    EXPECT_EQ(doc->records, nullptr);
    const DisplayList l = build(*doc);
    ASSERT_EQ(l.items.size(), 1u);  // the line; the point's geometry went with the records
    EXPECT_EQ(l.items[0].color, kWhite);
}

// The space's own lines are read from the drawing, a run of them an item: one after another
// in the space, of one colour and near each other, at most 64.
TEST(DisplayListTest, LinesOfTheSpaceShareAnItemWhileTheyFollowEachOtherNearby) {
    std::string lines;
    auto add = [&](double x, double y, const char* colour = "") {
        lines += "0 LINE|8 0|" + std::string(colour) + "10 " + std::to_string(x) + "|20 " +
                 std::to_string(y) + "|30 1|11 " + std::to_string(x + 1) + "|21 " +
                 std::to_string(y) + "|31 2|";
    };
    for (int i = 0; i < 70; ++i)  // 0-69: 64 and 6
        add(i, 0);
    add(70, 0, "62 1|");                // 70: red
    add(71, 0);                         // 71
    lines += "0 POINT|8 0|10 0|20 0|";  // 72
    add(72, 0);                         // 73
    add(5000, 0);                       // 74: far away
    auto doc = readDrawing(lines);
    const DisplayList l = build(*doc);
    struct Want {
        ItemKind kind;
        std::uint32_t first, count;
    };
    const Want want[] = {{ItemKind::Lines, 0, 64}, {ItemKind::Lines, 64, 6},
                         {ItemKind::Lines, 70, 1}, {ItemKind::Lines, 71, 1},
                         {ItemKind::Point, 0, 1},  {ItemKind::Lines, 73, 1},
                         {ItemKind::Lines, 74, 1}};
    ASSERT_EQ(l.items.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l.items[i].kind, want[i].kind);
        EXPECT_EQ(l.items[i].count, want[i].count);
        if (want[i].kind == ItemKind::Lines) {
            EXPECT_EQ(l.items[i].first, want[i].first);
        }
    }
    EXPECT_EQ(l.items[2].color, kRed);
    EXPECT_DOUBLE_EQ(l.items[1].bounds.minX, 64);
    EXPECT_DOUBLE_EQ(l.items[1].bounds.maxX, 70);
    EXPECT_DOUBLE_EQ(l.extents.maxX, 5001);
    // Each line's ends and middle, exactly, with its Z and its own entity.
    const view::Segment s = lineOf(l, 1, 3);
    EXPECT_EQ(s.entity, 67u);
    expectAt(s.start, {67, 0, 1}, 0);
    std::vector<view::SnapPoint> snaps;
    view::itemSnaps(l, 1, snaps);
    ASSERT_EQ(snaps.size(), 18u);
    EXPECT_EQ(snaps[10].entity, 67u);
    expectAt(snaps[10].point, {68, 0, 2}, 0);
    expectAt(snaps[11].point, {67.5, 0, 1.5}, 0);
    // A line erased since the list was built is no longer drawn.
    doc->modelSpace()->entities[67]->erased = true;
    view::Segment gone;
    EXPECT_FALSE(l.lineOf(l.items[1], 3, gone));
    EXPECT_FALSE(l.lineOf(l.items[1], 6, gone));  // past the item's lines
}

// A drawing with a paper layout "Sheet" whose plot settings (the LAYOUT object's) are
// `settings`, and the paper space's entities.
std::unique_ptr<drawing::Document> readPaperDrawing(const std::string& settings,
                                                    std::string_view paperEntities = {}) {
    using view_test::tags;
    std::string text =
        tags("0 SECTION|2 TABLES|0 TABLE|2 LAYER|70 5|") + tags(view_test::kLayers) +
        tags(
            "0 ENDTAB|0 TABLE|2 BLOCK_RECORD|70 2|0 BLOCK_RECORD|5 1F|2 *Model_Space|"
            "0 BLOCK_RECORD|5 1E|2 *Paper_Space|0 ENDTAB|0 ENDSEC|"
            "0 SECTION|2 BLOCKS|0 BLOCK|5 20|8 0|2 *Model_Space|70 0|10 0|20 0|30 0|"
            "3 *Model_Space|0 ENDBLK|5 21|8 0|0 BLOCK|5 22|67 1|8 0|2 *Paper_Space|70 0|10 0|"
            "20 0|30 0|3 *Paper_Space|0 ENDBLK|5 23|67 1|8 0|0 ENDSEC|"
            "0 SECTION|2 ENTITIES|");
    if (!paperEntities.empty()) text += tags(paperEntities);
    text += tags(
        "0 ENDSEC|0 SECTION|2 OBJECTS|"
        "0 LAYOUT|5 40|100 AcDbPlotSettings|1 |44 0|45 0|100 AcDbLayout|1 Model|70 1|"
        "71 0|330 1F|"
        "0 LAYOUT|5 41|100 AcDbPlotSettings|1 |" +
        settings + "|100 AcDbLayout|1 Sheet|70 1|71 1|10 -1|20 -2|11 99|21 48|330 1E|" +
        "0 ENDSEC|0 EOF");
    std::vector<std::string> repairs;
    return dxf::DxfStore::read(text, "paper.dxf", repairs);
}

const drawing::BlockDefinition& sheetSpace(const drawing::Document& doc) {
    const drawing::Layout* sheet = doc.findLayout("Sheet");
    EXPECT_TRUE(sheet && sheet->block);
    return *sheet->block;
}

// The paper of a layout: its edge from the paper size, the margins and the plot origin,
// in the paper space's units, and within it the printable area.
TEST(DisplayListTest, APaperLayoutShowsItsPaperAndItsMargins) {
    struct Sheet {
        const char* name;
        const char* settings;
        Box edge, margins;  // margins empty: none drawn
    };
    const auto box = view_test::boxOf;
    const Sheet sheets[] = {
        {"A3 in millimetres, with margins",
         "40 7.5|41 20|42 7.5|43 20|44 420|45 297|46 0|47 0|72 1|73 0", box(-7.5, -20, 412.5, 277),
         box(0, 0, 405, 257)},
        {"moved by the plot offset", "40 5|41 5|42 5|43 5|44 297|45 210|46 10|47 -4|72 1|73 0",
         box(-15, -1, 282, 209), box(-10, 4, 277, 204)},
        {"letter in inches, no margins",
         "40 0|41 0|42 0|43 0|44 279.4|45 215.9|72 0",
         box(0, 0, 11, 8.5),
         {}},
        // A4 upright, margins left 1, bottom 2, right 3, top 4, turned with the plot.
        {"turned a quarter counter-clockwise", "40 1|41 2|42 3|43 4|44 210|45 297|72 1|73 1",
         box(-4, -1, 293, 209), box(0, 0, 297 - 4 - 2, 210 - 1 - 3)},
        {"turned half a turn", "40 1|41 2|42 3|43 4|44 210|45 297|72 1|73 2", box(-3, -4, 207, 293),
         box(0, 0, 210 - 3 - 1, 297 - 4 - 2)},
        {"turned a quarter clockwise", "40 1|41 2|42 3|43 4|44 210|45 297|72 1|73 3",
         box(-2, -3, 295, 207), box(0, 0, 297 - 2 - 4, 210 - 3 - 1)},
        {"no paper size: the layout's limits", "44 0|45 0|72 1", box(-1, -2, 99, 48), {}},
    };
    for (const Sheet& sheet : sheets) {
        SCOPED_TRACE(sheet.name);
        auto doc = readPaperDrawing(sheet.settings);
        const DisplayList l = view::buildDisplayList(*doc, sheetSpace(*doc), {kTolerance});
        ASSERT_EQ(l.items.size(), sheet.margins.empty() ? 1u : 2u);
        for (std::size_t i = 0; i < l.items.size(); ++i) {
            const Item& item = l.items[i];
            const Box& want = i == 0 ? sheet.edge : sheet.margins;
            EXPECT_EQ(item.kind, ItemKind::Polyline);
            EXPECT_TRUE(item.closed);
            EXPECT_EQ(item.count, 4u);
            EXPECT_EQ(item.entity, view::kNoEntity);
            EXPECT_NEAR(item.bounds.minX, want.minX, 1e-9);
            EXPECT_NEAR(item.bounds.minY, want.minY, 1e-9);
            EXPECT_NEAR(item.bounds.maxX, want.maxX, 1e-9);
            EXPECT_NEAR(item.bounds.maxY, want.maxY, 1e-9);
        }
        EXPECT_TRUE(l.snaps.empty());  // nothing to snap to on the paper's edge
    }
    // Model space has no paper.
    auto doc = readPaperDrawing("44 420|45 297");
    EXPECT_TRUE(build(*doc).items.empty());
}

// The real drawings' paper layouts: the paper drawn is where the CAD program that wrote them
// put the layout's limits (the paper's edges), turned sheets and sheets in inches among them.
TEST(DisplayListTest, TheSamplesPaperIsWhereTheirLayoutsLimitsAre) {
    int sheets = 0, allFrames = 0;
    for (const char* name :
         {"acadsharp_R2018_sample_AC1032_ascii.dxf", "dxfparser_R2013_extendeddata.dxf",
          "netdxf_R2018_sample_crlf.dxf", "ezdxf_R2018_text_attribs_crlf.dxf"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> repairs;
        auto doc = dxf::DxfStore().load(std::filesystem::path(PINMARK_SAMPLES_DIR) / name, repairs);
        for (const auto& layout : doc->layouts()) {
            if (layout->isModel() || !layout->block) continue;
            SCOPED_TRACE(layout->name);
            std::vector<drawing::SourceTag> tags;
            ASSERT_TRUE(doc->records->layoutTags(*layout, tags));
            Point3 lo, hi;
            bool inLayout = false;
            for (const auto& t : tags) {
                inLayout = inLayout || (t.code == 100 && t.value == "AcDbLayout");
                if (!inLayout) continue;
                if (t.code == 10) lo.x = std::stod(std::string(t.value));
                if (t.code == 20) lo.y = std::stod(std::string(t.value));
                if (t.code == 11) hi.x = std::stod(std::string(t.value));
                if (t.code == 21) hi.y = std::stod(std::string(t.value));
            }
            const DisplayList l = view::buildDisplayList(*doc, *layout->block, {0.01});
            ASSERT_FALSE(l.items.empty());
            const Item& paper = l.items[0];
            EXPECT_EQ(paper.entity, view::kNoEntity);
            EXPECT_NEAR(paper.bounds.minX, lo.x, 1e-4);
            EXPECT_NEAR(paper.bounds.minY, lo.y, 1e-4);
            EXPECT_NEAR(paper.bounds.maxX, hi.x, 1e-4);
            EXPECT_NEAR(paper.bounds.maxY, hi.y, 1e-4);
            // The viewports' frames follow, the sheet's own viewport not among them.
            int frames = 0, wanted = 0;
            for (const Item& item : l.items)
                frames += item.entity != view::kNoEntity &&
                          layout->block->entities[item.entity]->dxfType() == "VIEWPORT";
            for (const auto& e : layout->block->entities) {
                if (e->dxfType() != "VIEWPORT") continue;
                ASSERT_TRUE(doc->records->entityTags(*e, tags));
                for (const auto& t : tags)
                    wanted += t.code == 69 && std::stoi(std::string(t.value)) != 1;
            }
            EXPECT_EQ(frames, wanted);
            allFrames += frames;
            ++sheets;
        }
    }
    EXPECT_EQ(sheets, 3 + 1 + 1 + 2);
    EXPECT_GE(allFrames, 6);
}

TEST(DisplayListTest, APaperLayoutShowsItsViewportsFramesAfterThePaper) {
    auto doc = readPaperDrawing(
        "40 0|41 0|42 0|43 0|44 420|45 297|72 1",
        "0 VIEWPORT|5 50|67 1|8 0|10 210|20 148.5|30 0|40 420|41 297|68 1|69 1|"  // the sheet's
        "0 VIEWPORT|5 51|67 1|8 0|62 1|10 200|20 130|30 0|40 300|41 200|68 2|69 2|"
        "0 LINE|5 52|67 1|8 0|10 0|20 0|11 10|21 10");
    const drawing::BlockDefinition& space = sheetSpace(*doc);
    const DisplayList l = view::buildDisplayList(*doc, space, {kTolerance});
    ASSERT_EQ(l.items.size(), 3u);
    EXPECT_EQ(l.items[0].entity, view::kNoEntity);
    EXPECT_NEAR(l.items[0].bounds.maxX, 420, 1e-9);
    const Item& frame = l.items[1];
    EXPECT_EQ(frame.entity, 1u);
    EXPECT_EQ(frame.color, kRed);
    EXPECT_TRUE(frame.closed);
    EXPECT_NEAR(frame.bounds.minX, 50, 1e-9);
    EXPECT_NEAR(frame.bounds.minY, 30, 1e-9);
    EXPECT_NEAR(frame.bounds.maxX, 350, 1e-9);
    EXPECT_NEAR(frame.bounds.maxY, 230, 1e-9);
    EXPECT_EQ(l.items[2].kind, ItemKind::Lines);
    EXPECT_EQ(l.items[2].first, 2u);
}

// A drawing of a release before layouts: its paper space's sheet is the header's paper-space
// limits; those left at a new drawing's 0,0 to 12,9 only where the space's entities are of
// that size.
TEST(DisplayListTest, APaperSpaceWithoutALayoutShowsItsLimitsAsThePaper) {
    struct Sheet {
        const char* name;
        const char* header;  // $PLIMMIN and $PLIMMAX
        const char* entities;
        bool paper;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    const char* kSmall = "0 LINE|8 0|67 1|10 1|20 1|30 0|11 5|21 4|31 0|";
    const char* kLarge = "0 LINE|8 0|67 1|10 0|20 0|30 0|11 420|21 297|31 0|";
    const Sheet sheets[] = {
        {"limits set: an A4 sheet in inches", "10 -0.1667|20 -0.1667|", kLarge, true, -0.1667,
         -0.1667, 11.5262, 8.101},
        {"default limits, entities of their size", "10 0|20 0|", kSmall, true, 0, 0, 12, 9},
        {"default limits, an empty space", "10 0|20 0|", "", true, 0, 0, 12, 9},
        {"default limits, entities far larger", "10 0|20 0|", kLarge, false},
        {"no limits in the header", nullptr, kSmall, false},
    };
    for (const Sheet& sheet : sheets) {
        SCOPED_TRACE(sheet.name);
        using view_test::tags;
        std::string header = "0 SECTION|2 HEADER|9 $ACADVER|1 AC1009|9 $TILEMODE|70 0|";
        if (sheet.header) {
            header += std::string("9 $PLIMMIN|") + sheet.header;
            header +=
                sheet.x1 == 11.5262 ? "9 $PLIMMAX|10 11.5262|20 8.101|" : "9 $PLIMMAX|10 12|20 9|";
        }
        const std::string text = tags(
            header + "0 ENDSEC|0 SECTION|2 TABLES|0 TABLE|2 LAYER|70 1|" +
            "0 LAYER|2 0|70 0|62 7|6 CONTINUOUS|0 ENDTAB|0 ENDSEC|" + "0 SECTION|2 ENTITIES|" +
            sheet.entities + "0 LINE|8 0|10 0|20 0|30 0|11 1000|21 1000|31 0|" + "0 ENDSEC|0 EOF");
        std::vector<std::string> repairs;
        auto doc = dxf::DxfStore::read(text, "r12.dxf", repairs);
        ASSERT_TRUE(doc);
        const drawing::Layout* paperLayout = nullptr;
        for (const auto& l : doc->layouts())
            if (!l->isModel()) paperLayout = l.get();
        ASSERT_TRUE(paperLayout && paperLayout->block);
        EXPECT_EQ(doc->activeLayout, paperLayout);
        const DisplayList l = view::buildDisplayList(*doc, *paperLayout->block, {kTolerance});
        const std::size_t lines = std::string_view(sheet.entities).empty() ? 0 : 1;
        ASSERT_EQ(l.items.size(), lines + (sheet.paper ? 1 : 0));
        if (sheet.paper) {
            const Item& paper = l.items[0];
            EXPECT_EQ(paper.entity, view::kNoEntity);
            EXPECT_EQ(paper.kind, ItemKind::Polyline);
            EXPECT_TRUE(paper.closed);
            EXPECT_EQ(paper.count, 4u);
            EXPECT_NEAR(paper.bounds.minX, sheet.x0, 1e-9);
            EXPECT_NEAR(paper.bounds.minY, sheet.y0, 1e-9);
            EXPECT_NEAR(paper.bounds.maxX, sheet.x1, 1e-9);
            EXPECT_NEAR(paper.bounds.maxY, sheet.y1, 1e-9);
            EXPECT_TRUE(l.extents.contains(paper.bounds));
            // Whether it is shown depends on all of the space: a change builds it anew.
            DisplayList updated = l;
            if (lines) {
                EXPECT_FALSE(view::updateDisplayList(updated, *doc, {0}, {kTolerance}));
            }
        }
        if (lines) {
            // The space's line after it, still its own entity.
            EXPECT_EQ(l.items.back().kind, ItemKind::Lines);
            EXPECT_EQ(l.items.back().entity, 0u);
        }
        // Model space has no paper, whatever the limits.
        for (const Item& item : build(*doc).items)
            EXPECT_NE(item.entity, view::kNoEntity);
    }
}

TEST(DisplayListTest, ADrawingMadeInTheProgramIsDrawnInWhiteByLayer) {
    auto doc = drawing::newDrawing();
    auto line = std::make_unique<drawing::Line>();
    line->end = {3, 4, 0};
    doc->append(*doc->modelSpace(), std::move(line));
    const DisplayList l = build(*doc);
    ASSERT_EQ(l.items.size(), 1u);
    EXPECT_EQ(l.items[0].color, kWhite);
}

TEST(DisplayListTest, AciColoursFollowTheStandardTable) {
    struct Colour {
        int index;
        Rgb rgb;
    };
    for (const Colour& c :
         {Colour{1, {255, 0, 0}}, Colour{7, {255, 255, 255}}, Colour{8, {128, 128, 128}},
          Colour{10, {255, 0, 0}}, Colour{11, {255, 127, 127}}, Colour{21, {255, 159, 127}},
          Colour{30, {255, 127, 0}}, Colour{94, {0, 153, 0}}, Colour{140, {0, 191, 255}},
          Colour{250, {51, 51, 51}}, Colour{255, {255, 255, 255}}, Colour{0, {255, 255, 255}},
          Colour{256, {255, 255, 255}}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(view::aciColor(c.index), c.rgb);
    }
}

TEST(DisplayListTest, ArcSegmentsKeepChordsWithinTheToleranceAndWithinBounds) {
    EXPECT_EQ(view::arcSegments(1e9, 2 * std::numbers::pi, 1e-9), 1024);  // at most
    EXPECT_GE(view::arcSegments(1, 2 * std::numbers::pi, 10), 4);         // at least
    EXPECT_GE(view::arcSegments(0, 1, 0.1), 1);
    const int n = view::arcSegments(100, std::numbers::pi, 0.01);
    EXPECT_LE(100 * (1 - std::cos(std::numbers::pi / n / 2)), 0.01);
}

// Every real drawing's spaces are drawn without a fault, and most have something to draw.
TEST(DisplayListTest, TheSampleDrawingsAreDrawn) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files{fs::path(PINMARK_SOURCE_DIR) / "examples/site-plan.dxf"};
    for (const auto& entry : fs::directory_iterator(PINMARK_SAMPLES_DIR))
        if (entry.path().extension() == ".dxf") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    int drawn = 0;
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        dxf::DxfStore store;
        std::vector<std::string> repairs;
        std::unique_ptr<drawing::Document> doc;
        try {
            doc = store.load(file, repairs);
        } catch (const drawing::FileError&) {
            continue;  // the damaged samples: the reader's tests see to them
        }
        bool any = false;
        for (const auto& layout : doc->layouts()) {
            if (!layout->block) continue;
            const DisplayList l = view::buildDisplayList(*doc, *layout->block, {0.01});
            for (const Item& item : l.items) {
                ASSERT_FALSE(item.bounds.empty());
                ASSERT_TRUE(std::isfinite(item.bounds.minX) && std::isfinite(item.bounds.maxY));
                ASSERT_LE(item.first + item.count, item.kind == ItemKind::Lines
                                                       ? layout->block->entities.size()
                                                       : l.points.size());
            }
            any = any || !l.items.empty();
        }
        drawn += any;
    }
    EXPECT_GE(drawn, static_cast<int>(files.size()) * 3 / 4);
}

}  // namespace
