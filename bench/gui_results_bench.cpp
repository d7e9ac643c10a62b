// The results list and tree on screen (the Qt item models and views over the control
// models) filled with 100,000 rows and sorted by a text column, against filling and sorting
// the control models alone, in one run; the ratio is printed at the end.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "controls/image_list.h"
#include "controls/list_view.h"
#include "controls/tree_view.h"
#include "gui/look.h"
#include "gui/report_view.h"
#include "gui/tree_view_model.h"
#include "views/list_procedures.h"
#include "views/search.h"
#include "views/tree_procedures.h"

namespace {

constexpr int kRows = 100000;

// A results table as the search builds it, column-major, with varied attribute values.
views::Table makeResults() {
    std::mt19937 random(11);
    views::Table table = views::makeTable(views::ResultColumnCount, kRows + 1);
    for (std::size_t c = 0; c < views::ResultColumnCount; ++c)
        table[c][0] = automation::Variant(std::string(views::ResultColumns[c].caption));
    for (int r = 1; r <= kRows; ++r) {
        const auto row = static_cast<std::size_t>(r);
        table[0][row] = automation::Variant(std::to_string(4096 + r));
        table[1][row] = automation::Variant(std::string("Pos_Information"));
        table[2][row] = automation::Variant("P-" + std::to_string(random() % 1000000));
        table[3][row] = table[2][row];
        table[4][row] = automation::Variant("note " + std::to_string(r % 97));
        table[5][row] = automation::Variant(static_cast<double>(r % 1000) / 8);
        table[6][row] = automation::Variant(static_cast<std::int32_t>(r % 5000));
        table[7][row] = automation::Variant(std::string("Model"));
        table[8][row] = automation::Variant(std::string("0"));
        table[9][row] = automation::Variant(true);
        table[10][row] = automation::Variant(std::string("/drawings/site-plan.dxf"));
    }
    return table;
}

const views::Table& results() {
    static const views::Table table = makeResults();
    return table;
}

std::array<std::int16_t, views::ResultColumnCount> widths() {
    std::array<std::int16_t, views::ResultColumnCount> out{};
    for (std::size_t c = 0; c < out.size(); ++c)
        out[c] = views::ResultColumns[c].width;
    return out;
}

// What the search does to the two controls, and a sort by "Attr. Value".
void fillAndSort(controls::ListView& list, controls::TreeView& tree, views::Table& table,
                 const std::function<void()>& shown) {
    tree.nodes().clear();
    controls::TreeNode& drawing =
        views::AddTreeNode(tree, "/drawings/site-plan.dxf", "site-plan.dxf", views::DrawingImage);
    controls::TreeNode& layout = views::AddTreeNode(tree, "/drawings/site-plan.dxfModel", "Model",
                                                    views::LayoutImage, &drawing);
    for (int r = 1; r <= kRows; ++r) {
        const auto row = static_cast<std::size_t>(r);
        views::AddTreeNode(tree, "site-plan.dxfModelPos_Information" + table[0][row].toText(),
                           "Pos_Information " + table[2][row].toText(), views::BlockImage, &layout);
    }
    const auto w = widths();
    views::FillListView(list, kRows, static_cast<std::int32_t>(views::ResultColumnCount), w, table,
                        views::White, views::Black, true, kRows);
    views::CollapseTree(tree);
    shown();
    list.columnClick(3);
    benchmark::DoNotOptimize(list.listItems().item(1).text());
    shown();
}

struct Controls {
    controls::ListView list;
    controls::TreeView tree;
    Controls() {
        auto images = std::make_shared<controls::ImageList>();
        views::AddResultImages(*images);
        tree.setImageList(images);
        views::SetListViewStyle(list, false, true, true, true, true, false, true);
        list.onColumnClick = [this](controls::ColumnHeader& header) {
            views::SortByColumn(list, header);
        };
    }
};

void BM_ControlModels(benchmark::State& state) {
    Controls controls;
    for (auto _ : state) {
        state.PauseTiming();
        views::Table table = results();
        controls.list.onColumnClick = [&controls](controls::ColumnHeader& header) {
            views::SortByColumn(controls.list, header);
        };
        controls.list.setSorted(false);
        controls.list.setSortKey(0);
        state.ResumeTiming();
        fillAndSort(controls.list, controls.tree, table, [] {});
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
        controls.list.setSorted(false);
        controls.list.setSortKey(0);
        list->suspend();
        tree->suspend();
        state.ResumeTiming();
        fillAndSort(controls.list, controls.tree, table, shown);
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
