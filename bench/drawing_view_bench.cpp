// Drawing the DXF benchmark's large drawing (1,000,000 lines and 100,000 annotation
// references, half of them in model space) against a plain walk of the same entities that
// only takes each of their points to pixels, in one run: the view zoomed to its extents, a
// view of 1% of the extents' area (a tenth of each side) and one of a ten-thousandth, each
// found through the spatial index and its points taken to pixels as a painter does; a snap
// query near the middle; building the display list, and updating it and its indexes for one
// reference inserted. The run ends with the ratios and the peak memory of an open followed
// by the display list and its indexes (in a fresh child process), against the file size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "drawing/document.h"
#include "dxf/dxf_store.h"
#include "large_drawing.h"
#include "mean_times.h"
#include "self_process.h"
#include "view/display_list.h"
#include "view/frame.h"
#include "view/spatial_index.h"
#include "view/view_transform.h"

namespace {

constexpr double kWidth = 1600, kHeight = 1000;  // the view, in pixels

std::filesystem::path gFile;
std::unique_ptr<drawing::Document> gDoc;
view::DisplayList gList;
view::ItemIndex gItems;
view::SnapIndex gSnaps;
view::ViewTransform gExtents;

view::BuildOptions options(const view::ViewTransform& v) {
    return {v.pixelSize()};
}

// The view zoomed to the extents, then by `factor` at its middle.
view::ViewTransform zoomed(double factor) {
    view::ViewTransform v = gExtents;
    v.zoomAt({kWidth / 2, kHeight / 2}, factor);
    return v;
}

// The reference: every model space entity's points taken to pixels, nothing else.
void PlainWalk(benchmark::State& state) {
    const view::ViewTransform& v = gExtents;
    for (auto _ : state) {
        double sum = 0;
        for (const auto& e : gDoc->modelSpace()->entities) {
            if (e->kind == drawing::EntityKind::Line) {
                const auto& l = static_cast<const drawing::Line&>(*e);
                const view::Vec2 a = v.toPixels(l.start.x, l.start.y),
                                 b = v.toPixels(l.end.x, l.end.y);
                sum += a.x + a.y + b.x + b.y;
            } else if (e->kind == drawing::EntityKind::BlockReference) {
                const auto& r = static_cast<const drawing::BlockReference&>(*e);
                const view::Vec2 a = v.toPixels(r.insertion.x, r.insertion.y);
                sum += a.x + a.y;
                for (const auto& attr : r.attributes) {
                    const view::Vec2 p = v.toPixels(attr->insertion.x, attr->insertion.y);
                    sum += p.x + p.y;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}

// What a painter is given for a frame: the items in view through the index, each one's
// points in pixels (a dot's middle for those below a pixel).
// `lines` and `dots` count what is painted: the lines, and the dots of items and parts.
double frame(const view::ViewTransform& v, std::size_t& items, std::size_t& lines,
             std::size_t& dots) {
    static std::vector<view::FrameItem> found;
    view::frameItems(gList, gItems, v, found);
    items = found.size();
    lines = dots = 0;
    double sum = 0;
    const view::Box visible = v.visible();
    const double scale = v.scale();
    for (const view::FrameItem& f : found) {
        const view::Item& item = gList.items[f.item];
        if (f.dot) {
            const view::Vec2 p = v.toPixels((item.bounds.minX + item.bounds.maxX) / 2,
                                            (item.bounds.minY + item.bounds.maxY) / 2);
            sum += p.x + p.y;
            ++dots;
            continue;
        }
        if (item.kind == view::ItemKind::Lines) {
            // As the painter does: the parts of the item in view, a dot each below a pixel,
            // else their lines, read from the drawing, that meet the view.
            view::visibleLines(
                gList, item, visible, scale,
                [&](const drawing::Line& l) {
                    const view::Vec2 p = v.toPixels(l.start.x, l.start.y),
                                     q = v.toPixels(l.end.x, l.end.y);
                    sum += p.x + p.y + q.x + q.y;
                    ++lines;
                },
                [&](double x, double y) {
                    const view::Vec2 p = v.toPixels(x, y);
                    sum += p.x + p.y;
                    ++dots;
                });
            continue;
        }
        if (item.kind == view::ItemKind::Text) {
            const auto& t = gList.texts[item.text];
            const view::Vec2 p = v.toPixels(t.position.x, t.position.y);
            sum += p.x + p.y;
            continue;
        }
        for (const drawing::Point3& p : gList.pointsOf(item)) {
            const view::Vec2 q = v.toPixels(p.x, p.y);
            sum += q.x + q.y;
        }
    }
    return sum;
}

void View(benchmark::State& state, double factor) {
    const view::ViewTransform v = zoomed(factor);
    std::size_t items = 0, lines = 0, dots = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(frame(v, items, lines, dots));
    state.counters["items"] = static_cast<double>(items);
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["dots"] = static_cast<double>(dots);
}
void FullView(benchmark::State& state) {
    View(state, 1);
}
void OnePercentView(benchmark::State& state) {
    View(state, 10);
}
void TenThousandthView(benchmark::State& state) {
    View(state, 100);
}

void Snap(benchmark::State& state) {
    const view::ViewTransform v = zoomed(100);
    int found = 0;
    double dx = 0;
    for (auto _ : state) {
        dx = dx > 50 ? -50 : dx + 1;
        const auto s =
            view::nearestSnap(gList, gItems, gSnaps, v, {kWidth / 2 + dx, kHeight / 2}, 10);
        found += s.has_value();
    }
    state.counters["found"] = found;
}

void Build(benchmark::State& state) {
    for (auto _ : state) {
        view::DisplayList list =
            view::buildDisplayList(*gDoc, *gDoc->modelSpace(), options(gExtents));
        view::ItemIndex items(list);
        view::SnapIndex snaps(list);
        benchmark::DoNotOptimize(list.items.data());
    }
}

// A reference inserted into model space, as placing a mark does, and the display list and
// its indexes updated for it as the drawing window does after the change.
void InsertUpdate(benchmark::State& state) {
    drawing::Document& doc = *gDoc;
    double x = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ref = doc.make<drawing::BlockReference>();
        ref->name = "Point_Elevation";
        ref->insertion = {x += 3.5, 1000, 1.25};
        auto attr = doc.make<drawing::Attribute>();
        attr->tag = "VALUE";
        attr->text = "+1.25";
        attr->insertion = ref->insertion;
        ref->attributes.push_back(std::move(attr));
        const std::uint64_t before = doc.revision;
        doc.append(*doc.modelSpace(), std::move(ref));
        state.ResumeTiming();
        std::vector<const drawing::Entity*> changed;
        std::vector<std::uint32_t> indexes;
        const std::size_t items = gList.items.size(), snaps = gList.snaps.size();
        view::UpdatedFrom from;
        if (!doc.entitiesChangedSince(before, changed) ||
            !view::entitiesOfSpace(doc, *doc.modelSpace(), changed, indexes) ||
            !view::updateDisplayList(gList, doc, indexes, options(gExtents), &from)) {
            state.SkipWithError("the list was not updated");
            break;
        }
        // As the drawing window does: added at the end, added to the indexes.
        if (from.item == items)
            gItems.append(gList);
        else
            gItems.build(gList);
        if (from.snap == snaps)
            gSnaps.append(gList);
        else
            gSnaps.build(gList);
        benchmark::DoNotOptimize(gList.items.data());
    }
}

double gOpenedPeak = 0;  // once the drawing is open, before its display list

void open(const std::filesystem::path& path) {
    std::vector<std::string> repairs;
    gDoc = dxf::DxfStore().load(path, repairs);
    gOpenedPeak = peakBytes();
    gExtents = view::ViewTransform(kWidth, kHeight, {}, 1);
    // The extents at a first guess of the scale, then the list at the scale they give.
    gList = view::buildDisplayList(*gDoc, *gDoc->modelSpace(), {1.0});
    gExtents.zoomExtents(gList.extents);
    gList = {};
    gList = view::buildDisplayList(*gDoc, *gDoc->modelSpace(), options(gExtents));
    gItems.build(gList);
    gSnaps.build(gList);
}

}  // namespace

BENCHMARK(PlainWalk)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(FullView)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(OnePercentView)->Unit(benchmark::kMillisecond)->Iterations(500);
BENCHMARK(TenThousandthView)->Unit(benchmark::kMillisecond)->Iterations(2000);
BENCHMARK(Snap)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(Build)->Unit(benchmark::kMillisecond)->Iterations(2);
// Last: it adds to the drawing.
BENCHMARK(InsertUpdate)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--generate") == 0) {
        writeLargeDrawing(argv[2]);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--peak") == 0) {
        open(argv[2]);
        std::printf("%.0f %.0f\n", gOpenedPeak, peakBytes());
        return 0;
    }
    gFile = std::filesystem::temp_directory_path() /
            ("pinmark_view_bench_" + std::to_string(getpid()) + ".dxf");
    child({"--generate", gFile.string()});
    if (!std::filesystem::exists(gFile)) {
        std::fprintf(stderr, "the benchmark drawing could not be generated\n");
        return 1;
    }
    open(gFile);
    benchmark::Initialize(&argc, argv);
    MeanTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double file = static_cast<double>(std::filesystem::file_size(gFile));
    gDoc.reset();
    gList = {};
    double opened = 0, peak = 0;
    std::sscanf(child({"--peak", gFile.string()}).c_str(), "%lf %lf", &opened, &peak);
    std::filesystem::remove(gFile);
    auto& s = reporter.seconds;
    if (s["PlainWalk"] > 0 && s["FullView"] > 0) {
        std::printf("full view / plain walk:        %.2f (goal 10)\n",
                    s["FullView"] / s["PlainWalk"]);
        std::printf("1%% view / full view:           %.3f (goal 0.1)\n",
                    s["OnePercentView"] / s["FullView"]);
        std::printf("1%% view / plain walk:          %.3f\n", s["OnePercentView"] / s["PlainWalk"]);
        std::printf("0.01%% view / full view:        %.4f\n",
                    s["TenThousandthView"] / s["FullView"]);
        std::printf("snap query:                    %.1f us (goal 1000)\n", s["Snap"] * 1e6);
        std::printf("display list build / plain walk: %.1f\n", s["Build"] / s["PlainWalk"]);
        if (s["InsertUpdate"] > 0)
            std::printf("reference inserted: update / build: %.4f (%.2f ms)\n",
                        s["InsertUpdate"] / s["Build"], s["InsertUpdate"] * 1e3);
    }
    std::printf(
        "peak memory / file size: %.2f once open, %.2f with the display list and its indexes "
        "(%.0f MB file)\n",
        opened / file, peak / file, file / 1e6);
    benchmark::Shutdown();
    return 0;
}
