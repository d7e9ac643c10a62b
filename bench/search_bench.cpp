// The search over one drawing holding N annotation references among 10 × N other entities,
// followed by a sort of the filled list by a text column. The cost per reference is reported
// for each N, and as a ratio against the smallest N of the same run: it should stay near 1.
// A bare walk of the same drawings (one ObjectName per entity, the least any search must ask)
// is measured beside it, so that what the memory of a larger drawing costs every walk alike
// can be told apart from the search's own steps.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "acad/block_kinds.h"
#include "acad/module_autocad.h"
#include "controls/image_list.h"
#include "controls/list_view.h"
#include "controls/message_box.h"
#include "controls/tree_view.h"
#include "drawing/document.h"
#include "host/drawing_host.h"
#include "views/list_procedures.h"
#include "views/search.h"
#include "views/tree_procedures.h"

namespace {

constexpr int OthersPerReference = 10;

// A host with one drawing of `references` annotation references, created once per size.
struct Setup {
    automation::InProcessRuntime runtime;
    std::shared_ptr<host::DrawingHost> host = host::DrawingHost::registerWith(runtime);
    controls::ScriptedMessageBoxes messages;
    acad::ModuleAutoCAD acad;
    acad::AcadEnvironment environment{runtime, messages, {}};

    explicit Setup(int references) {
        host->start(true);
        drawing::Document& doc = host->document(0);
        drawing::BlockDefinition& model = *doc.modelSpace();
        std::uint32_t scramble = 12345;
        for (int i = 0; i < references; ++i) {
            for (int k = 0; k < OthersPerReference; ++k) {
                auto line = std::make_unique<drawing::Line>();
                line->end = {double(i), double(k), 0};
                doc.append(model, std::move(line));
            }
            const acad::BlockKind& kind = acad::BlockKinds[i % acad::BlockKinds.size()];
            scramble = scramble * 1103515245u + 12345u;
            const std::string value = "P-" + std::to_string(scramble % 1000000u);
            auto reference = std::make_unique<drawing::BlockReference>();
            reference->name = std::string(kind.blockName);
            auto attribute = std::make_unique<drawing::Attribute>();
            attribute->tag = std::string(kind.tag);
            attribute->text = value;
            reference->attributes.push_back(std::move(attribute));
            drawing::XDataRecord record{acad::xDataApplicationName(kind.blockName), {}};
            record.items = {{1000, value}, {1000, "note"}, {1040, i * 0.5}, {1071, i}};
            reference->xdata.push_back(std::move(record));
            doc.append(model, std::move(reference));
        }
        acad::ConnectAcad(acad, environment, true);
        // The host numbers objects when their IDs are first asked for: not part of a search.
        acad.AcadDoc.layouts().item("Model").block().forEachEntity([](const acad::Entity& e) {
            if (e.objectName() == "AcDbBlockReference") e.objectId();
            return true;
        });
    }
};

Setup& setupFor(int references) {
    static std::map<int, std::unique_ptr<Setup>> setups;
    auto& setup = setups[references];
    if (!setup) setup = std::make_unique<Setup>(references);
    return *setup;
}

void BM_SearchAndSort(benchmark::State& state) {
    const int references = static_cast<int>(state.range(0));
    Setup& setup = setupFor(references);
    auto images = std::make_shared<controls::ImageList>();
    views::AddResultImages(*images);

    // One list and tree for the run, as the window keeps them: each search empties them first.
    views::ModuleVIEWS views;
    controls::ListView list;
    controls::TreeView tree;
    tree.setImageList(images);
    for (auto _ : state) {
        const views::SearchOutcome outcome = views::SearchBlocks(
            views, setup.acad, views::SearchScope::ActiveDrawing, list, tree, setup.messages);
        // A click on "Attr. Value": the list orders its rows by that text.
        views::SortByColumn(list, list.columnHeaders().item(3));
        benchmark::DoNotOptimize(list.listItems().item(1).text());
        if (outcome.found != references) state.SkipWithError("not every reference was found");
    }
    state.counters["refs"] = references;
    state.counters["per_ref"] = benchmark::Counter(
        references, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SearchAndSort)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_BareWalk(benchmark::State& state) {
    const int references = static_cast<int>(state.range(0));
    Setup& setup = setupFor(references);
    for (auto _ : state) {
        int blocks = 0;
        setup.acad.AcadDoc.layouts().item("Model").block().forEachEntity(
            [&](const acad::Entity& entity) {
                blocks += entity.objectName() == "AcDbBlockReference";
                return true;
            });
        if (blocks != references) state.SkipWithError("not every reference was walked");
    }
    state.counters["refs"] = references;
    state.counters["per_ref"] = benchmark::Counter(
        references, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareWalk)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

// Prints the per-reference cost of each size against the smallest size of this run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            const double refs = run.counters.at("refs");
            const std::string name = run.benchmark_name();
            auto& table = name.rfind("BM_BareWalk", 0) == 0 ? walk_ : search_;
            table.emplace_back(static_cast<int>(refs), run.GetAdjustedRealTime() / refs);
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (search_.empty()) return;
        const double first = search_.front().second;
        std::printf(
            "\nper-reference cost of search + sort, ratio against %d references, and "
            "against the bare walk of the same drawing:\n",
            search_.front().first);
        for (std::size_t i = 0; i < search_.size(); ++i) {
            const auto& [refs, cost] = search_[i];
            std::printf("  %7d references: %.3f us per reference, ratio %.2f", refs, cost * 1000.0,
                        cost / first);
            if (i < walk_.size() && walk_[i].first == refs && !walk_.empty()) {
                const double walkRatio = walk_[i].second / walk_.front().second;
                std::printf("; bare walk ratio %.2f; search / walk %.2f", walkRatio,
                            cost / walk_[i].second);
            }
            std::printf("\n");
        }
    }

  private:
    std::vector<std::pair<int, double>> search_;
    std::vector<std::pair<int, double>> walk_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
