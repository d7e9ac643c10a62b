// The export of the results list into the built-in workbook host, against writing the same
// cells straight into the host's sheet (the cost of the cells themselves), in one run.

#include <benchmark/benchmark.h>

#include <string>

#include "automation/runtime.h"
#include "controls/list_view.h"
#include "controls/message_box.h"
#include "excel/module_excel.h"
#include "host/workbook_host.h"
#include "host/workbook_model.h"

namespace {

// Times two ways of moving generated list rows into a sheet, at three row counts. Both benchmarks
// fill the list before the timed loop. BM_ExportList then exports it through a new runtime, host
// and module in each iteration, while BM_DirectCells writes it cell by cell into a new sheet. Both
// count rows as items, so their rates compare directly.
constexpr int kColumns = 11;

// Column 0 is the item's own text and columns 1 to 10 are sub-items: row 1 holds "100001", then
// "Block_1_1" to "Block_1_10".
void fillList(controls::ListView& list, int rows) {
    for (int c = 0; c < kColumns; ++c)
        list.columnHeaders().add("Column " + std::to_string(c + 1), 1250);
    for (int r = 1; r <= rows; ++r) {
        controls::ListItem& item = list.listItems().add(std::to_string(100000 + r));
        for (int c = 1; c < kColumns; ++c)
            item.setSubItem(c, "Block_" + std::to_string(r) + "_" + std::to_string(c));
    }
}

void BM_ExportList(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    controls::ListView list;
    fillList(list, rows);
    controls::ScriptedMessageBoxes messages;
    for (auto _ : state) {
        // The host is registered before the module connects through the same runtime; this set-up
        // counts towards the time.
        automation::InProcessRuntime runtime;
        auto host = host::WorkbookHost::registerWith(runtime);
        excel::ModuleExcel module;
        excel::ConnectExcel(module, runtime);
        excel::ExportListToExcel(module, list, {messages, {}, {}});
        benchmark::DoNotOptimize(host->application()->activeWorkbook()->activeSheet()->lastRow());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_DirectCells(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    controls::ListView list;
    fillList(list, rows);
    for (auto _ : state) {
        host::Worksheet sheet("ACAD BLOCKS");
        sheet.setNumberFormat(host::Region::all(), "@");
        for (int k = 1; k <= rows; ++k) {
            controls::ListItem& item = list.listItems().item(k);
            // Sheet row 1 gets no values, so item 1 goes to row 2; column j takes sub-item j - 1,
            // ending with sub-item 10 in column 11.
            sheet.setValue(k + 1, 1, item.text());
            for (int j = 2; j <= kColumns; ++j)
                sheet.setValue(k + 1, j, item.subItem(j - 1));
        }
        benchmark::DoNotOptimize(sheet.lastRow());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

BENCHMARK(BM_ExportList)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectCells)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
