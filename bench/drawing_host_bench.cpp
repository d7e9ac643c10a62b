// The search's walk over a drawing of 1,000,000 entities: every entity of every layout, its
// ObjectName read through the automation seam, against the same walk directly over the
// drawing database. Prints the ratio of the two.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "automation/runtime.h"
#include "drawing/document.h"
#include "host/drawing_host.h"

namespace {

// Times two walks that should count the same block references in one shared in-memory drawing. The
// generated store builds the drawing when the fixture's host opens a document, and the fixture
// keeps both a direct pointer to it and the application object reached through the runtime. Each
// benchmark passes its walk to a common timing function, which leaves the mean seconds in a
// global. After the run, main divides the two globals, so both benchmarks must have run for a
// ratio to be printed.
constexpr std::size_t EntityCount = 1'000'000;

// Hands out one generated drawing: model space and two paper spaces, mostly entities the
// host does not model, some lines and circles, and one annotation reference in fifty.
class GeneratedStore : public drawing::DocumentStore {
  public:
    // Ignores the path and builds the drawing in memory, so no file has to exist and no parsing is
    // involved.
    std::unique_ptr<drawing::Document> load(const std::filesystem::path&,
                                            std::vector<std::string>&) override {
        auto doc = drawing::newDrawing();
        drawing::BlockDefinition& mark = doc->createBlock("Pos_Information", {});
        auto att = std::make_unique<drawing::AttributeDefinition>();
        att->tag = "POS";
        att->text = "-";
        doc->append(mark, std::move(att));
        std::vector<drawing::BlockDefinition*> spaces;
        for (const auto& layout : doc->layouts())
            spaces.push_back(layout->block);
        for (std::size_t i = 0; i < EntityCount; ++i) {
            // Eight in ten entities go to the first layout's block. The rest split by parity: i =
            // 18 goes to spaces[1] and i = 19 to spaces[2], so the drawing needs at least three
            // layouts.
            drawing::BlockDefinition& space = *spaces[i % 10 < 8 ? 0 : 1 + i % 2];
            std::unique_ptr<drawing::Entity> e;
            // Per fifty entities: one reference, three lines, one circle and 45 others, which
            // makes 20,000 references in the million. Cases 0 to 4 also have i % 10 below 8, so
            // the two other layouts receive only OtherEntity objects.
            switch (i % 50) {
                case 0: {
                    auto ref = std::make_unique<drawing::BlockReference>();
                    ref->name = "Pos_Information";
                    ref->attributes.push_back(std::make_unique<drawing::Attribute>());
                    e = std::move(ref);
                    break;
                }
                case 1:
                case 2:
                case 3:
                    e = std::make_unique<drawing::Line>();
                    break;
                case 4:
                    e = std::make_unique<drawing::Circle>();
                    break;
                default:
                    e = std::make_unique<drawing::OtherEntity>(i % 2 ? "LWPOLYLINE" : "MTEXT");
                    break;
            }
            // The entity goes straight into the space's list, so its handle and owner are set here
            // by hand.
            e->handle = doc->newHandle();
            e->owner = space.handle;
            space.entities.push_back(std::move(e));
        }
        return doc;
    }
    void save(drawing::Document&, const std::filesystem::path&) override {}
};

struct Fixture {
    // Declared before the host, whose initializer registers with it; members are destroyed in
    // reverse order, so the runtime outlives both app and host.
    automation::InProcessRuntime runtime;
    std::shared_ptr<host::DrawingHost> host = host::DrawingHost::registerWith(runtime);
    drawing::Document* doc = nullptr;
    automation::ObjectRef app;

    Fixture() {
        // The store must be set before openDocument, whose file name is only a label here.
        host->setDocumentStore(std::make_shared<GeneratedStore>());
        host->start(false);
        doc = &host->openDocument("generated.dxf");
        app = runtime.getActive("AutoCAD.Application");
    }
};

Fixture& fixture() {
    // Built on the first call and shared by both benchmarks, so they walk the same entities.
    static Fixture f;
    return f;
}

// Mean seconds per walk; zero means that the benchmark has not run.
double directSeconds = 0;
double seamSeconds = 0;

// What the search looks at directly: each entity's type, block references counted.
std::size_t walkDirect(const drawing::Document& doc) {
    std::size_t references = 0;
    for (const auto& layout : doc.layouts()) {
        for (const auto& e : layout->block->entities) {
            if (e->erased) continue;
            if (e->dxfType() == "INSERT") ++references;
        }
    }
    return references;
}

// Fetches the document and layouts anew on each walk, but that cost is spread over a million
// entities, each with its own ObjectName read. Returning true from the callbacks keeps the
// enumeration going.
std::size_t walkSeam(const automation::ObjectRef& app) {
    std::size_t references = 0;
    automation::ObjectRef doc = app->get("ActiveDocument").toObject();
    automation::ObjectRef layouts = doc->get("Layouts").toObject();
    layouts->forEach([&](const automation::Variant& layout) {
        automation::ObjectRef block = layout.toObject()->get("Block").toObject();
        block->forEach([&](const automation::Variant& item) {
            automation::Variant name = item.toObject()->get("ObjectName");
            if (*name.getIf<std::string>() == "AcDbBlockReference") ++references;
            return true;
        });
        return true;
    });
    return references;
}

// Keeps its own clock because main needs the mean after the run. The library may call a benchmark
// several times while settling the iteration count; each call overwrites `seconds`, so the last
// one stands.
template <class Walk>
void measure(benchmark::State& state, double& seconds, Walk walk) {
    std::size_t found = 0;
    auto start = std::chrono::steady_clock::now();
    std::size_t runs = 0;
    for (auto _ : state) {
        found = walk();
        benchmark::DoNotOptimize(found);
        ++runs;
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
              double(runs);
    state.counters["references"] = double(found);
    state.counters["entities"] = double(EntityCount);
}

void BM_WalkDirect(benchmark::State& state) {
    const drawing::Document& doc = *fixture().doc;
    measure(state, directSeconds, [&] { return walkDirect(doc); });
}

void BM_WalkThroughSeam(benchmark::State& state) {
    const auto& app = fixture().app;
    measure(state, seamSeconds, [&] { return walkSeam(app); });
}

BENCHMARK(BM_WalkDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkThroughSeam)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    fixture();  // the drawing is made once, outside the measured walks
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A benchmark filter can leave either time at zero, and then no ratio is printed. With a
    // million entities, a walk of 0.05 s comes out as 50 ns per entity.
    if (directSeconds > 0 && seamSeconds > 0)
        std::printf(
            "seam walk / direct walk: %.1f (%.1f ns per entity through the seam, %.1f directly)\n",
            seamSeconds / directSeconds, seamSeconds * 1e9 / double(EntityCount),
            directSeconds * 1e9 / double(EntityCount));
    return 0;
}
