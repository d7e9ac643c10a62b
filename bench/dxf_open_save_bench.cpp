// Opening and saving a large drawing against a plain scan of the same file, in one run:
// 100,000 annotation references (five kinds, an attribute and XData each, model and paper
// space) and 1,000,000 other entities.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>

#include "drawing/document.h"
#include "dxf/atomic_file.h"
#include "dxf/dxf_store.h"
#include "dxf/tags.h"

namespace {

// Builds one drawing file on first use, then times scanning, loading and saving it. bigDrawing()
// keeps the path in a function-local static, so the first caller pays for the build, before its
// timed loop begins, and later callers reuse the file. PlainScan and Open read that file afresh in
// each iteration, while Save loads it once and writes the changed document to a second path.
const std::filesystem::path& bigDrawing() {
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() / "pinmark_dxf_bench.dxf";
        auto doc = drawing::newDrawing();
        const char* kinds[] = {"Point_Elevation", "Pos_Information", "Linye_Information",
                               "Custom_Information_01", "Custom_Information_02"};
        // The references added further down use these block names and application ids, so both are
        // set up first.
        for (const char* kind : kinds) {
            auto& def = doc->createBlock(kind, {});
            auto attdef = std::make_unique<drawing::AttributeDefinition>();
            attdef->tag = "VALUE";
            doc->append(def, std::move(attdef));
            doc->registerAppId(std::string("xDataOf") + kind);
        }
        drawing::BlockDefinition* paper = doc->layouts()[1]->block;
        for (int i = 0; i < 1000000; ++i) {
            auto line = std::make_unique<drawing::Line>();
            line->start = {i * 0.5, i * 0.25, 0};
            line->end = {i * 0.5 + 1, i * 0.25 + 1, 0};
            doc->append(*doc->modelSpace(), std::move(line));
        }
        for (int i = 0; i < 100000; ++i) {
            auto ref = std::make_unique<drawing::BlockReference>();
            // As 5 and 2 share no factor, every kind lands in both spaces: i = 2 puts kinds[2] in
            // model space and i = 7 puts it in paper space.
            ref->name = kinds[i % 5];
            ref->insertion = {i * 1.5, i * 0.75, 1.25};
            auto attr = std::make_unique<drawing::Attribute>();
            attr->tag = "VALUE";
            attr->text = "+" + std::to_string(i);
            ref->attributes.push_back(std::move(attr));
            // In DXF XData, 1000 marks a string, 1040 a real and 1071 a 32-bit integer, so each
            // value's type has to match its code.
            ref->xdata.push_back({std::string("xDataOf") + kinds[i % 5],
                                  {{1000, std::string("+1.25")},
                                   {1000, std::string("note")},
                                   {1040, 2.5},
                                   {1071, std::int32_t{i}}}});
            doc->append(i % 2 ? *paper : *doc->modelSpace(), std::move(ref));
        }
        dxf::DxfStore().save(*doc, p);
        return p;
    }();
    return path;
}

// The reference: one read of the file, then every group code and value walked.
void PlainScan(benchmark::State& state) {
    const auto& path = bigDrawing();
    for (auto _ : state) {
        const std::string text = dxf::readWholeFile(path.string());
        dxf::TagScanner scanner(text);
        dxf::Tag tag;
        std::size_t codes = 0;
        // A tag with code 10 and value "1.5" adds 13; passing the sum to DoNotOptimize keeps the
        // walk from being dropped.
        while (scanner.next(tag))
            codes += static_cast<std::size_t>(tag.code) + tag.value.size();
        benchmark::DoNotOptimize(codes);
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

void Open(benchmark::State& state) {
    const auto& path = bigDrawing();
    for (auto _ : state) {
        // Both locals die inside the iteration, so freeing the document counts towards the time.
        std::vector<std::string> repairs;
        auto doc = dxf::DxfStore().load(path, repairs);
        benchmark::DoNotOptimize(doc.get());
    }
    // ru_maxrss is the whole process's high-water mark, in kilobytes on Linux, and never falls, so
    // building the drawing can set it too.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_RSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1e3;
}

void Save(benchmark::State& state) {
    const auto& path = bigDrawing();
    std::vector<std::string> repairs;
    auto doc = dxf::DxfStore().load(path, repairs);
    // One change, so that the save is not a plain copy.
    doc->registerAppId("PinmarkBench");
    const auto out = std::filesystem::temp_directory_path() / "pinmark_dxf_bench_out.dxf";
    for (auto _ : state)
        dxf::DxfStore().save(*doc, out);
}

}  // namespace

BENCHMARK(PlainScan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Open)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Save)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
