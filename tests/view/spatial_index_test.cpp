/*
 * Checks box queries, frame building, sliced painting and snapping against either a plain scan
 * over all items or drawings small enough to work out by hand. Input comes by two routes: display
 * lists filled directly with seeded random items, or DXF text read into a document and turned into
 * a list by buildDisplayList. An index is then built from the list, and both go together into each
 * query, frame or snap call, so the list an index was built from has to stay alongside it. Items
 * are identified by their position in the list, which is also their drawing order.
 */
#include "view/spatial_index.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <random>
#include <string>

#include "view/drawing_text.h"
#include "view/frame.h"

namespace {

using view::Box;
using view::DisplayList;
using view::ItemIndex;
using view::SnapIndex;
using view::SnapKind;
using view::ViewTransform;

// The box grows from an empty one, so equal corners give a box of no size at that point. That
// differs from Box{}, which holds no point and finds nothing.
Box box(double x0, double y0, double x1, double y1) {
    Box b;
    b.add(x0, y0);
    b.add(x1, y1);
    return b;
}

// Items spread as a drawing's are: many small ones along a diagonal, a few across all of it,
// points of no size, and a far outlier that stretches the extents.
DisplayList scatteredItems(unsigned seed) {
    // A fixed seed repeats the same list on each run, so a failing query can be reproduced.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> along(0, 1000), small(0, 2), large(0, 600);
    DisplayList list;
    for (int i = 0; i < 5000; ++i) {
        view::Item item;
        const double t = along(rng);
        const double x = t + small(rng) * 10, y = t / 2 + small(rng) * 10;
        // The test for 97 comes first, so 0 and 485, multiples of both numbers, become large items
        // and not points. Only the chosen branch draws a random number, so changing a condition
        // shifts all the items after it.
        const double size = i % 97 == 0 ? large(rng) : i % 5 == 0 ? 0.0 : small(rng);
        item.bounds = box(x, y, x + size, y + size * 0.5);
        list.items.push_back(item);
    }
    view::Item far;
    // The other items end below 1620 in x, so this one stretches the extents several hundredfold
    // and leaves nearly everything crowded in one corner.
    far.bounds = box(1e6, -1e6, 1e6 + 1, -1e6 + 1);
    list.items.push_back(far);
    return list;
}

TEST(SpatialIndexTest, QueriesFindExactlyWhatABruteForceFilterFinds) {
    for (unsigned seed : {1u, 2u, 3u, 11u, 12u}) {
        DisplayList list = scatteredItems(seed);
        ItemIndex index(list);
        // Seeds 1 to 3 test the index as built, 11 and 12 the same index after an append.
        if (seed > 10) {
            // Items added at the end after the index was built, within its extents and far
            // beyond them (and one of no size), taken aside by it.
            for (int i = 0; i < 150; ++i) {
                view::Item item;
                // Every third item starts at x 5000 to 5147 and y 2500 or more, above the
                // scattered ones, which reach 820 at most. The others run along the diagonal from
                // 7 to 1043. Every fourth has no width but is one unit high.
                const double x = i % 3 == 0 ? 5000.0 + i : 7.0 * i;
                item.bounds = box(x, x / 2, x + (i % 4 == 0 ? 0 : 3), x / 2 + 1);
                list.items.push_back(item);
            }
            // The append has to follow the pushes and come before the first query, since the
            // expected result below is taken from the longer list.
            index.append(list);
        }
        std::mt19937 rng(seed * 7);
        std::uniform_real_distribution<double> where(-100, 1100), size(0, 300);
        std::vector<std::uint32_t> found;
        std::vector<Box> queries{box(-1e9, -1e9, 1e9, 1e9),    // all of it
                                 box(4990, 2490, 5200, 2600),  // what was added beyond it
                                 box(2000, 2000, 3000, 3000),  // beside everything
                                 box(1e6, -1e6, 1e6, -1e6),    // a point on the outlier
                                 box(500, 250, 500, 250)};     // a point inside
        for (int i = 0; i < 200; ++i) {
            // Starting points reach 100 units outside the diagonal's range in x, and y is halved
            // to follow its slope, so queries fall on crowded, sparse and empty places.
            const double x = where(rng), y = where(rng) / 2;
            queries.push_back(box(x, y, x + size(rng), y + size(rng) / (i % 3 + 1)));
        }
        for (const Box& q : queries) {
            // The same vector serves all queries, so each query has to replace what the last one
            // left.
            index.query(list, q, found);
            // The scan collects positions in ascending order, so the comparison also demands that
            // the index returns them sorted and without duplicates.
            std::vector<std::uint32_t> want;
            for (std::uint32_t i = 0; i < list.items.size(); ++i)
                if (list.items[i].bounds.intersects(q)) want.push_back(i);
            ASSERT_EQ(found, want) << q.minX << "," << q.minY << " " << q.maxX << "," << q.maxY;
        }
    }
}

TEST(SpatialIndexTest, AnEmptyListAndAnEmptyBoxFindNothing) {
    DisplayList empty;
    const ItemIndex index(empty);
    // The leftover 7 shows that a query with no result still clears the vector.
    std::vector<std::uint32_t> found{7};
    index.query(empty, box(0, 0, 1, 1), found);
    EXPECT_TRUE(found.empty());
    const DisplayList list = scatteredItems(4);
    const ItemIndex full(list);
    full.query(list, Box{}, found);
    EXPECT_TRUE(found.empty());
}

TEST(FrameTest, ItemsInViewInDrawingOrderThoseBelowAPixelAsDots) {
    auto doc = view_test::readDrawing(
        "0 LINE|8 0|10 0|20 0|11 100|21 0|"        // across the view
        "0 CIRCLE|8 0|10 50|20 10|40 0.05|"        // a tenth of a unit: below a pixel
        "0 LINE|8 0|10 500|20 500|11 501|21 501|"  // out of view
        "0 POINT|8 0|10 20|20 20");
    const DisplayList list = view::buildDisplayList(*doc, *doc->modelSpace(), {0.01});
    const ItemIndex index(list);
    // The view spans x 0 to 100 and y -15 to 35. The circle is 0.1 units wide, thus 0.2 pixels,
    // and becomes a dot. The first line has no height but is 200 pixels long, so it is drawn in
    // full.
    const ViewTransform view(200, 100, {50, 10}, 2);  // half a unit a pixel
    std::vector<view::FrameItem> frame;
    view::frameItems(list, index, view, frame);
    ASSERT_EQ(frame.size(), 3u);
    EXPECT_EQ(frame[0].item, 0u);
    EXPECT_FALSE(frame[0].dot);
    EXPECT_EQ(frame[1].item, 1u);
    EXPECT_TRUE(frame[1].dot);
    // The item out of view is left out, but the numbers stay positions in the list, hence 3 after
    // 1.
    EXPECT_EQ(frame[2].item, 3u);
    EXPECT_TRUE(frame[2].dot);
}

// A frame painted in slices paints what the whole frame would, each item once and in drawing
// order, a slice ending once its budget is spent, and always going on.
TEST(FrameTest, ACursorPaintsTheFrameInSlicesResumingWhereItStopped) {
    const DisplayList list = scatteredItems(7);
    const ItemIndex index(list);
    // At scale 1 the view covers 400 by 300 units, at scale 4 only 100 by 75, so the two frames
    // differ in length and in which items shrink to dots.
    for (const ViewTransform& view :
         {ViewTransform(400, 300, {500, 250}, 1), ViewTransform(400, 300, {300, 150}, 4)}) {
        std::vector<view::FrameItem> whole;
        view::frameItems(list, index, view, whole);
        // A frame this long needs at least 15 slices of 7, so resuming is really put to the test.
        ASSERT_GT(whole.size(), 100u);
        view::FrameCursor cursor;
        cursor.start(list, index, view);
        std::vector<std::uint32_t> painted;
        int slices = 0;
        auto paint = [&](const view::FrameItem& f) { painted.push_back(f.item); };
        while (!cursor.done()) {
            const std::size_t before = painted.size();
            cursor.step(paint, 7, std::chrono::hours(1));  // a work of one an item here
            // With an hour to spend, only the work budget ends a slice: 7 items each time, and
            // what remains in the last.
            ASSERT_EQ(painted.size() - before, std::min<std::size_t>(7, whole.size() - before));
            EXPECT_EQ(cursor.painted(), painted.size());
            ++slices;
        }
        // The division rounds up: 101 items would take (101 + 6) / 7 = 15 slices, the last with 3.
        EXPECT_EQ(slices, static_cast<int>((whole.size() + 6) / 7));
        ASSERT_EQ(painted.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i)
            ASSERT_EQ(painted[i], whole[i].item);
        // A finished cursor reports true and leaves the painter uncalled.
        EXPECT_TRUE(cursor.step(paint, 7, std::chrono::hours(1)));  // nothing left
        EXPECT_EQ(painted.size(), whole.size());

        // Out of time at once: one item a slice all the same. A new start begins again.
        cursor.start(list, index, view);
        painted.clear();
        // At least one item per slice guarantees that repeated calls finish even with no time at
        // all. The result is false because more than 100 items were waiting.
        EXPECT_FALSE(cursor.step(paint, 1000000, std::chrono::nanoseconds(0)));
        EXPECT_EQ(painted.size(), 1u);
    }
    // A cursor never started counts as done, and its step must not call the painter, which would
    // fail the test.
    view::FrameCursor none;
    EXPECT_TRUE(none.done());
    EXPECT_TRUE(none.step([](const view::FrameItem&) { FAIL(); }, 1, std::chrono::hours(1)));
}

TEST(FrameTest, AnItemsWorkIsWhatItsPainterDraws) {
    std::string lines;
    for (int i = 0; i < 100; ++i)
        lines +=
            "0 LINE|8 0|10 " + std::to_string(i) + "|20 0|11 " + std::to_string(i + 1) + "|21 0|";
    auto doc = view_test::readDrawing(lines + "0 TEXT|8 0|10 0|20 5|40 2|1 AB|" +
                                      "0 CIRCLE|8 0|10 50|20 50|40 10");
    const DisplayList list = view::buildDisplayList(*doc, *doc->modelSpace(), {0.01});
    ASSERT_EQ(list.items.size(), 4u);  // 64 lines, 36 lines, the text, the circle
    EXPECT_EQ(view::itemWork(list, {0, false}), 64u);
    EXPECT_EQ(view::itemWork(list, {1, false}), 36u);
    EXPECT_EQ(view::itemWork(list, {2, false}), 20u);
    EXPECT_EQ(view::itemWork(list, {3, false}), list.items[3].count);
    // The same run that costs 64 in full costs 1 as a dot, since the work follows what is painted
    // and not what the item holds.
    EXPECT_EQ(view::itemWork(list, {0, true}), 1u);  // a dot
    // A budget of 70: the first two items, then the rest.
    const ItemIndex index(list);
    view::FrameCursor cursor;
    // The view spans about -17 to 117 units both ways, so all four items are in it and only the
    // budget can hold some back.
    cursor.start(list, index, ViewTransform(400, 400, {50, 50}, 3));
    std::vector<std::uint32_t> painted;
    // After the first item 64 of 70 is spent, so the second still starts and is painted whole,
    // bringing the work to 100. The budget is checked between items and may be overrun by the last
    // one.
    cursor.step([&](const view::FrameItem& f) { painted.push_back(f.item); }, 70,
                std::chrono::hours(1));
    EXPECT_EQ(painted, (std::vector<std::uint32_t>{0, 1}));
}

// A run of lines is painted by its parts: those out of view not read, those below a pixel a
// dot, the others' lines that meet the view exactly as they are.
TEST(FrameTest, ARunOfLinesIsPaintedByItsPartsInView) {
    // 64 lines along x at odd places (one part far up), a run of them.
    std::string lines;
    std::vector<std::array<double, 4>> all;
    for (int i = 0; i < 64; ++i) {
        const double x = i * 0.37 + 0.011 * (i % 7), y = (i >= 48 && i < 56) ? 9.3 : 0.1 * (i % 5);
        all.push_back({x, y, x + 0.5, y + 0.25});
        // The start's z carries the line's number, which the painter reads back below to tell
        // which line it got. The end's z is 0, so a line with swapped ends would show. Coordinates
        // have at most three decimals, so the six that to_string writes lose nothing.
        lines += "0 LINE|8 0|10 " + std::to_string(x) + "|20 " + std::to_string(y) + "|30 " +
                 std::to_string(i) + "|11 " + std::to_string(x + 0.5) + "|21 " +
                 std::to_string(y + 0.25) + "|31 0|";
    }
    auto doc = view_test::readDrawing(lines);
    const DisplayList l = view::buildDisplayList(*doc, *doc->modelSpace(), {0.01});
    ASSERT_EQ(l.items.size(), 1u);
    const view::Item& run = l.items[0];
    ASSERT_EQ(l.partsOf(run).size(), 4u);
    // Each part's box holds its lines.
    for (std::size_t k = 0; k < 64; ++k) {
        // A part's box is stored relative to the run, and within turns it into drawing
        // coordinates. It must not be too small, or lines in view would be skipped along with
        // their part.
        const Box b = l.partsOf(run)[k / view::kLinesPerQuarter].within(run.bounds);
        const drawing::Line* line = l.lineAt(run, static_cast<std::uint32_t>(k));
        ASSERT_TRUE(line);
        // Each line ends to the right of and above its start, so the start alone is held against
        // the minimum and the end against the maximum.
        EXPECT_TRUE(b.minX <= line->start.x && line->end.x <= b.maxX && b.minY <= line->start.y &&
                    line->end.y <= b.maxY)
            << k;
    }
    struct View {
        const char* name;
        Box visible;
        double scale;
        std::size_t dots;
    };
    const auto box = view_test::boxOf;
    // The run is about 23.8 units wide. At scale 0.05 it covers 1.2 pixels but each half only 0.6,
    // giving 2 dots. At 0.1 a half still covers 1.2 pixels and a quarter 0.6, giving 4. In the
    // edge case the view ends at x 0.2 and the second half starts near 11.9, so one dot remains.
    const View views[] = {
        {"all of it, large", box(-100, -100, 100, 100), 100, 0},
        {"a window through its middle", box(5, -1, 12, 1), 100, 0},
        {"a window on the part far up", box(17, 9, 21, 10), 100, 0},
        {"all of it, each half below a pixel", box(-100, -100, 100, 100), 0.05, 2},
        {"all of it, each quarter below a pixel", box(-100, -100, 100, 100), 0.1, 4},
        {"a half at the edge, below a pixel", box(-100, -100, 0.2, 100), 0.05, 1},
        {"none of it", box(50, 50, 60, 60), 100, 0},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        std::vector<std::size_t> drawn, wanted;
        std::size_t dots = 0;
        view::visibleLines(
            l, run, v.visible, v.scale,
            [&](const drawing::Line& line) {
                drawn.push_back(static_cast<std::size_t>(line.start.z));  // its number
                EXPECT_EQ(line.end.z, 0);
            },
            [&](double x, double y) {
                ++dots;
                EXPECT_TRUE(run.bounds.contains(box(x, y, x, y)));
            });
        // Where dots are expected the wanted list stays empty, so the check also proves that no
        // line was drawn besides them.
        if (v.dots == 0)
            for (std::size_t i = 0; i < all.size(); ++i)
                if (v.visible.meetsSegmentBox(all[i][0], all[i][1], all[i][2], all[i][3]))
                    wanted.push_back(i);
        EXPECT_EQ(drawn, wanted);
        EXPECT_EQ(dots, v.dots);
    }
    // A line erased since is no longer painted.
    doc->modelSpace()->entities[3]->erased = true;
    std::size_t painted = 0;
    view::visibleLines(
        l, run, box(-100, -100, 100, 100), 100, [&](const drawing::Line&) { ++painted; },
        [](double, double) {});
    EXPECT_EQ(painted, 63u);
}

TEST(SnapTest, TheNearestSnapPointWithinTheRadiusKeepsItsZ) {
    auto doc = view_test::readDrawing(
        "0 POINT|8 0|10 10|20 10|30 12.5|"
        "0 LINE|8 0|10 0|20 0|30 3|11 20|21 0|31 4|"
        "0 POINT|8 OFF|10 10.1|20 10|30 99");  // hidden: no snap
    // The list is built from visible layers, so the point on OFF never enters it. It lies one
    // pixel from the visible point and would otherwise win in the case 9 pixels off.
    const DisplayList list = view::buildDisplayList(*doc, *doc->modelSpace(), {0.01});
    const ItemIndex items(list);
    const SnapIndex index(list);
    const ViewTransform view(400, 400, {10, 10}, 10);  // ten pixels a unit
    struct Case {
        const char* what;
        view::Vec2 cursor;
        bool found;
        drawing::Point3 point;
        SnapKind kind;
    };
    const view::Vec2 pointPixel = view.toPixels(10, 10), endPixel = view.toPixels(20, 0);
    // The radius is 10 pixels, one unit here. The cursor near the end is 5 pixels away (3 and 4),
    // the one near the middle about 3.6. The middle's z of 3.5 is halfway between 3 and 4. From
    // (5, 5) the nearest snap point is some 70 pixels off.
    const Case cases[] = {
        {"on the point", pointPixel, true, {10, 10, 12.5}, SnapKind::Node},
        {"9 pixels off the point",
         {pointPixel.x + 9, pointPixel.y},
         true,
         {10, 10, 12.5},
         SnapKind::Node},
        {"11 pixels off it", {pointPixel.x, pointPixel.y + 11}, false, {}, SnapKind::Node},
        {"near the line's end", {endPixel.x - 3, endPixel.y + 4}, true, {20, 0, 4}, SnapKind::End},
        {"near its middle", view.toPixels(10.3, 0.2), true, {10, 0, 3.5}, SnapKind::Middle},
        {"in the middle of nowhere", view.toPixels(5, 5), false, {}, SnapKind::Node},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto snap = view::nearestSnap(list, items, index, view, c.cursor, 10);
        ASSERT_EQ(snap.has_value(), c.found);
        // Cases that find nothing carry placeholder values for point and kind, which are not
        // compared.
        if (!snap) continue;
        EXPECT_EQ(snap->point, c.point);
        EXPECT_EQ(snap->kind, c.kind);
    }
}

TEST(SnapTest, AgreesWithABruteForceSearch) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> where(0, 1000), z(-50, 50);
    DisplayList list;
    for (int i = 0; i < 20000; ++i) {
        const drawing::Point3 p{where(rng), where(rng), z(rng)};
        list.snaps.push_back({p, SnapKind::Node, static_cast<std::uint32_t>(i)});
    }
    // Lines, whose ends and middles their items carry.
    for (int i = 0; i < 5000; ++i) {
        view::Item line;
        // The first index has to be taken before the two points are pushed, as it marks where they
        // will begin.
        line.first = static_cast<std::uint32_t>(list.points.size());
        line.count = 2;
        line.lineSnaps = true;
        // Line numbers start after the 20000 points, so an entity number names one point or one
        // line and the comparison below can't confuse them.
        line.entity = static_cast<std::uint32_t>(20000 + i);
        for (int k = 0; k < 2; ++k) {
            list.points.push_back({where(rng), where(rng), z(rng)});
            line.bounds.add(list.points.back().x, list.points.back().y);
        }
        list.items.push_back(line);
    }
    // This is a copy, so the line snaps added to it stay out of the list. The search has to find
    // those through the items' index and the points through the snap index.
    std::vector<view::SnapPoint> all = list.snaps;
    for (std::uint32_t i = 0; i < list.items.size(); ++i)
        view::itemSnaps(list, i, all);
    const ItemIndex items(list);
    const SnapIndex index(list);
    // Ten pixels reach 100 units at scale 0.1, 10 units at 1 and 0.4 units at 25, so the cases run
    // from crowded candidates to mostly none.
    for (double scale : {0.1, 1.0, 25.0}) {
        ViewTransform view(800, 600, {500, 500}, scale);
        for (int i = 0; i < 300; ++i) {
            const view::Vec2 cursor{where(rng) * 0.8, where(rng) * 0.6};
            const auto snap = view::nearestSnap(list, items, index, view, cursor, 10);
            const view::SnapPoint* best = nullptr;
            double bestDistance = 10;
            for (const auto& s : all) {
                const view::Vec2 p = view.toPixels(s.point.x, s.point.y);
                const double d = std::hypot(p.x - cursor.x, p.y - cursor.y);
                // A snap at exactly 10 pixels still counts while nothing is found yet. Among equal
                // distances the earlier one stays.
                if (d < bestDistance || (d == bestDistance && !best)) {
                    best = &s;
                    bestDistance = d;
                }
            }
            // This has to stop the test on a mismatch, because the lines below read snap whenever
            // the scan found something.
            ASSERT_EQ(snap.has_value(), best != nullptr);
            if (best) {
                EXPECT_EQ(snap->entity, best->entity);
                EXPECT_EQ(snap->point, best->point);
            }
        }
    }
}

}  // namespace
