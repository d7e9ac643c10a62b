// pinmark-apply of a workbook of 20,000 edited rows to the DXF benchmark's drawing (100,000
// annotation references and 1,000,000 lines) against an open and save of that drawing, in
// one run. The apply reads the workbook, opens the drawing, finds the marks, checks each row
// against its kept values, writes the 20,000 changes and saves the drawing with its .bak.
// Then the same workbook with every row's mark gone from the drawing (erased after the
// export): each row is looked up by its handle to say why it is refused, and nothing is saved.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "excel/kept_values.h"
#include "host/workbook_model.h"
#include "host/xlsx_writer.h"
#include "large_drawing.h"
#include "mean_times.h"
#include "tools/apply.h"
#include "tools/scan.h"

namespace {

namespace fs = std::filesystem;

constexpr int EditedRows = 20000;

fs::path gDrawing;   // the drawing as generated
fs::path gWorking;   // the copy each apply writes to
fs::path gWorkbook;  // the edited workbook
fs::path gGone;      // the same rows, their handles in the drawing no more

// The tab-separated lines of the scan's text, escapes left as they are (the benchmark's
// texts have none).
std::vector<std::vector<std::string>> linesOf(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::istringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            cells.push_back(cell);
        lines.push_back(std::move(cells));
    }
    return lines;
}

// The workbook an export of the working copy's first 20,000 marks writes, with every row's
// xData String and xData Long changed in the list's sheet; with `gone`, each row's handle
// (in both sheets) one that the drawing does not have.
void writeEditedWorkbook(const fs::path& path, bool gone) {
    std::ostringstream out;
    std::ostringstream err;
    const std::vector<std::string> args{"--handles", "--jobs", "1", gWorking.string()};
    if (tools::runScan(args, tools::ScanConsole{out, err, false}) != 0)
        throw std::runtime_error("the scan failed: " + err.str());
    const auto lines = linesOf(out.str());

    host::Workbook book("Book1");
    host::Worksheet& list = *book.activeSheet();
    book.renameSheet(list, "ACAD BLOCKS");
    list.setNumberFormat(host::Region::all(), "@");
    auto kept = book.addSheet(1);
    book.renameSheet(*kept, excel::kKeptSheetName);
    kept->setNumberFormat(host::Region::all(), "@");
    for (std::size_t c = 0; c < excel::KeptCaptions.size(); ++c)
        kept->setValue(host::Region::cell(1, static_cast<std::int32_t>(c + 1)),
                       automation::Variant(std::string(excel::KeptCaptions[c])));
    const std::vector<std::string>& header = lines.front();
    for (std::size_t c = 0; c < header.size(); ++c)
        list.setValue(host::Region::cell(1, static_cast<std::int32_t>(c + 1)),
                      automation::Variant(header[c]));
    for (int r = 1; r <= EditedRows && r < static_cast<int>(lines.size()); ++r) {
        std::vector<std::string> cells = lines[static_cast<std::size_t>(r)];
        if (gone) {
            char handle[24];
            std::snprintf(handle, sizeof handle, "F%09X", r);
            cells[11] = handle;
        }
        // ID, Block Name, Attr. Value, Initial value, xData String, xData Double, xData Long,
        // Layout, Layer, Visible, Drawing File Name, Handle.
        const std::vector<std::string> keptCells{cells[10], cells[11], cells[1], cells[2],
                                                 cells[3],  cells[4],  cells[5], cells[6],
                                                 cells[7],  cells[8],  cells[9]};
        for (std::size_t c = 0; c < keptCells.size(); ++c)
            kept->setValue(host::Region::cell(r + 1, static_cast<std::int32_t>(c + 1)),
                           automation::Variant(keptCells[c]));
        cells[4] = "edited " + std::to_string(r);
        cells[6] = std::to_string(-r);
        for (std::size_t c = 0; c < cells.size(); ++c)
            list.setValue(host::Region::cell(r + 1, static_cast<std::int32_t>(c + 1)),
                          automation::Variant(cells[c]));
    }
    book.activateSheet(list);
    book.setSheetVisibility(*kept, host::kSheetHidden);
    host::writeXlsx(book, path.string());
}

void freshCopy() {
    fs::copy_file(gDrawing, gWorking, fs::copy_options::overwrite_existing);
    fs::remove(gWorking.string() + ".bak");
}

// The reference: the drawing opened and saved, as the apply must at least.
void OpenAndSave(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        freshCopy();
        state.ResumeTiming();
        std::vector<std::string> repairs;
        auto doc = dxf::DxfStore().load(gWorking, repairs);
        doc->registerAppId("PinmarkBench");
        dxf::DxfStore().save(*doc, gWorking);
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

// The apply of `workbook`, which ends with `expected` (1: rows were refused).
void runApply(benchmark::State& state, const fs::path& workbook, int expected) {
    std::size_t reportBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        freshCopy();
        state.ResumeTiming();
        std::ostringstream out;
        std::ostringstream err;
        const int status = tools::runApply(std::vector<std::string>{workbook.string()},
                                           tools::ApplyConsole{out, err, false});
        if (status != expected) {
            state.SkipWithError(
                ("the apply failed: " + err.str() + out.str().substr(0, 2000)).c_str());
            break;
        }
        reportBytes = out.str().size();
    }
    state.counters["rows"] = EditedRows;
    state.counters["report_KB"] = static_cast<double>(reportBytes) / 1e3;
}

void Apply(benchmark::State& state) {
    runApply(state, gWorkbook, 0);
}

void ApplyMarksGone(benchmark::State& state) {
    runApply(state, gGone, 1);
}

}  // namespace

BENCHMARK(OpenAndSave)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Apply)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ApplyMarksGone)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    const fs::path dir =
        fs::temp_directory_path() / ("pinmark_apply_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    gDrawing = dir / "large.dxf";
    gWorking = dir / "working.dxf";
    gWorkbook = dir / "edited.xlsx";
    gGone = dir / "gone.xlsx";
    int status = 0;
    try {
        writeLargeDrawing(gDrawing);
        freshCopy();
        writeEditedWorkbook(gWorkbook, false);
        writeEditedWorkbook(gGone, true);
        benchmark::Initialize(&argc, argv);
        MeanTimesReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const double reference = reporter.seconds["OpenAndSave"];
        if (reference > 0) {
            std::printf("apply of %d edited rows / open and save of the drawing: %.2f (within 3)\n",
                        EditedRows, reporter.seconds["Apply"] / reference);
            std::printf(
                "apply of %d rows whose marks are gone / open and save of the drawing: %.2f "
                "(within 3)\n",
                EditedRows, reporter.seconds["ApplyMarksGone"] / reference);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "apply_bench: %s\n", error.what());
        status = 1;
    }
    fs::remove_all(dir);
    return status;
}
