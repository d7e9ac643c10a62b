// The results list and tree on screen (the Qt item models and views over the control
// models) filled with 100,000 rows and sorted by a text column, against filling and sorting
// the control models alone, in one run; the ratio is printed at the end.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <map>
#include <string>

#include "gui/look.h"
#include "gui/report_view.h"
#include "gui/tree_view_model.h"
#include "results_fill.h"

namespace {

using resultsbench::Controls;
using resultsbench::fillAndSort;
using resultsbench::kRows;

const views::Table& results() {
    static const views::Table table = resultsbench::makeResults();
    return table;
}

void BM_ControlModels(benchmark::State& state) {
    Controls controls;
    for (auto _ : state) {
        state.PauseTiming();
        views::Table table = results();
        controls.reset();
        state.ResumeTiming();
        benchmark::DoNotOptimize(fillAndSort(controls.list, controls.tree, table, [] {}));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_QtViews(benchmark::State& state) {
    Controls controls;
    QWidget window;
    window.resize(600, 680);
    auto* list = new gui::ReportView(
        controls.list, [](const std::function<void()>& handler) { handler(); }, &window);
    list->setGeometry(4, 448, 589, 197);
    auto* tree = new gui::TreeViewWidget(controls.tree, &window);
    tree->setGeometry(340, 4, 249, 417);
    window.show();
    QApplication::processEvents();
    // The window shows each state as the program does: the views take the new contents and
    // paint what is on screen.
    const auto shown = [&] {
        list->sync();
        tree->sync();
        list->repaint();
        tree->repaint();
    };
    for (auto _ : state) {
        state.PauseTiming();
        views::Table table = results();
        controls.reset();
        list->suspend();
        tree->suspend();
        state.ResumeTiming();
        benchmark::DoNotOptimize(fillAndSort(controls.list, controls.tree, table, shown));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_ControlModels)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QtViews)->Unit(benchmark::kMillisecond)->Iterations(5);

// Keeps each benchmark's time per iteration, to print the ratio after the table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> perIteration;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.iterations > 0) perIteration[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    gui::applyLook(application);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto qt = reporter.perIteration.find("BM_QtViews/iterations:5");
    const auto models = reporter.perIteration.find("BM_ControlModels/iterations:5");
    if (qt != reporter.perIteration.end() && models != reporter.perIteration.end() &&
        models->second > 0)
        std::printf("Qt views against the control models alone: ratio %.2f (limit 1.50)\n",
                    qt->second / models->second);
    benchmark::Shutdown();
    return 0;
}
