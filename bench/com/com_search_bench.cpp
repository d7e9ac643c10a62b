// The search of the active drawing over COM against pinmark-com-server and in-process, in one
// run, on drawings of 1,000 marks among 0, 10,000 and 100,000 other entities (lines) and on one
// with neither: the automation calls each mark costs (what a mark adds to the drawing without
// marks), those of all the other entities together (what the lines add), what crosses the
// process boundary for them (Invoke, GetIDsOfNames, GetTypeInfo, IEnumVARIANT::Next) and the
// time of a search; over COM with the server's type information on every drawing, and
// without it (the server told to give none) on the drawings without lines. Then an export of
// 20,000 rows of the results list to a new workbook, in-process and over COM, with its calls
// per row. Run it under Wine with the server registered (pinmark-com-server register);
// `pinmark-com-bench search` runs the search alone, `pinmark-com-bench export` the export.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../large_drawing.h"
#include "acad/module_autocad.h"
#include "automation/interceptor.h"
#include "com/com_runtime.h"
#include "controls/image_list.h"
#include "controls/list_view.h"
#include "controls/message_box.h"
#include "controls/tree_view.h"
#include "excel/module_excel.h"
#include "host/drawing_host.h"
#include "host/workbook_host.h"
#include "views/search.h"
#include "views/tree_procedures.h"

namespace {

struct Counting : automation::Interceptor {
    std::size_t calls = 0;
    void before(const automation::CallInfo&) override { ++calls; }
};

struct Measure {
    std::size_t calls = 0;  // automation calls of one search
    double seconds = 0;     // per search: the median of the rounds
    // What crossed the process boundary during one search (over COM only).
    com::ClientContext::Counts crossing;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Opens `path` in the application behind `runtime`, connects and searches it `rounds` times;
// `started` runs once the application was started, `context` is the COM client's (counted).
Measure searchOf(automation::Runtime& runtime, const std::string& path, int references, int rounds,
                 const std::function<void()>& started = {},
                 const com::ClientContext* context = nullptr) {
    auto counting = std::make_shared<Counting>();
    automation::InterceptingRuntime counted(runtime, counting);
    controls::ScriptedMessageBoxes messages;
    acad::ModuleAutoCAD acad;
    acad::AcadEnvironment environment{counted, messages, {}};
    acad::Application application(runtime.create(acad::ProgId));
    if (started) started();
    application.documents().open(path);
    acad::ConnectAcad(acad, environment, true);
    auto images = std::make_shared<controls::ImageList>();
    views::AddResultImages(*images);
    views::ModuleVIEWS views;
    controls::ListView list;
    controls::TreeView tree;
    tree.setImageList(images);
    Measure m;
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        counting->calls = 0;
        const com::ClientContext::Counts before =
            context ? context->counts : com::ClientContext::Counts{};
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = views::SearchBlocks(views, acad, views::SearchScope::ActiveDrawing,
                                                 list, tree, messages);
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (outcome.found != references) {
            std::fprintf(stderr, "found %d of %d references\n", int(outcome.found), references);
            std::exit(1);
        }
        m.calls = counting->calls;
        if (context) {
            const auto& after = context->counts;
            m.crossing.invokes = after.invokes - before.invokes;
            m.crossing.nameLookups = after.nameLookups - before.nameLookups;
            m.crossing.typeLookups = after.typeLookups - before.typeLookups;
            m.crossing.enumFetches = after.enumFetches - before.enumFetches;
        }
    }
    m.seconds = median(times);
    return m;
}

std::size_t crossings(const com::ClientContext::Counts& c) {
    return c.invokes + c.nameLookups + c.typeLookups + c.enumFetches;
}

}  // namespace

// Exports a results list of `rows` rows to a new workbook of the spreadsheet behind
// `runtime`: its automation calls and time.
Measure exportOf(automation::Runtime& runtime, int rows) {
    controls::ListView list;
    const char* captions[] = {"Block Name",   "Attr. Value", "Initial value", "xData String",
                              "xData Double", "xData Long",  "Layer",         "Layout",
                              "Object ID",    "File",        "Visible"};
    for (const char* caption : captions)
        list.columnHeaders().add(caption, 1250);
    for (int r = 0; r < rows; ++r) {
        controls::ListItem& item = list.listItems().add("Point_Elevation");
        const std::string n = std::to_string(r);
        const std::string cells[] = {"+" + n + ".50",
                                     "+" + n + ".50",
                                     "pipe " + n,
                                     "12.75",
                                     "3",
                                     "SURVEY",
                                     "Model",
                                     "12" + n,
                                     "C:\\plans\\site-plan.dxf",
                                     "True"};
        for (int c = 0; c < 10; ++c)
            item.setSubItem(c + 1, cells[c]);
    }
    auto counting = std::make_shared<Counting>();
    automation::InterceptingRuntime counted(runtime, counting);
    controls::ScriptedMessageBoxes messages;
    excel::ModuleExcel module;
    excel::ConnectExcel(module, counted);
    const std::size_t connecting = counting->calls;
    const auto start = std::chrono::steady_clock::now();
    excel::ExportListToExcel(module, list, {messages, {}, {}});
    Measure m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.calls = counting->calls - connecting;
    return m;
}

void exportBench() {
    constexpr int rows = 20000;
    automation::InProcessRuntime inProcess;
    auto host = host::WorkbookHost::registerWith(inProcess);
    const Measure local = exportOf(inProcess, rows);
    host->stop();
    com::ComRuntime comRuntime;
    const Measure remote = exportOf(comRuntime, rows);
    // The exported workbook left the application shown: it ends on Quit only.
    try {
        comRuntime.getActive("Pinmark.WorkbookHostControl")->call("Quit");
    } catch (const automation::Error&) {
    }
    std::printf("export of %d rows of 11 columns to a new workbook\n", rows);
    std::printf("automation calls: %zu in-process, %zu over COM; per row %.4f\n", local.calls,
                remote.calls, double(remote.calls) / rows);
    std::printf("time: %.3f s in-process, %.3f s over COM\n", local.seconds, remote.seconds);
}

constexpr int Marks = 1000;
constexpr int OtherSizes[] = {0, 10000, 100000};

// One way of reaching the drawing application: the search of each drawing, the drawing without
// marks first.
struct Series {
    int rounds = 1;
    Measure none;                     // no marks, no lines
    std::vector<Measure> withOthers;  // 1,000 marks among each of OtherSizes (as many as measured)
};

void printSeries(const char* name, const Series& s, bool overCom) {
    const Measure& bare = s.withOthers.front();
    const double perMark = (double(bare.calls) - double(s.none.calls)) / Marks;
    std::printf("%s: %zu calls without marks; per mark %.2f calls", name, s.none.calls, perMark);
    if (overCom) {
        auto per = [&](std::size_t a, std::size_t b) { return (double(a) - double(b)) / Marks; };
        const auto& c = bare.crossing;
        const auto& n = s.none.crossing;
        std::printf(
            ", crossing as %.2f (Invoke %.2f, GetIDsOfNames %.2f, GetTypeInfo %.2f, "
            "IEnumVARIANT::Next %.3f)",
            per(crossings(c), crossings(n)), per(c.invokes, n.invokes),
            per(c.nameLookups, n.nameLookups), per(c.typeLookups, n.typeLookups),
            per(c.enumFetches, n.enumFetches));
    }
    std::printf("\n");
    if (s.withOthers.size() > 1) {
        std::printf("  all other entities together:");
        for (std::size_t i = 1; i < s.withOthers.size(); ++i) {
            const Measure& m = s.withOthers[i];
            std::printf("%s %lld calls", i > 1 ? ";" : "",
                        (long long)m.calls - (long long)bare.calls);
            if (overCom)
                std::printf(" and %lld crossings",
                            (long long)crossings(m.crossing) - (long long)crossings(bare.crossing));
            std::printf(" among %d", OtherSizes[i]);
        }
        std::printf("\n");
    }
    std::printf("  time per search (median of %d): %.2f ms without marks", s.rounds,
                s.none.seconds * 1e3);
    for (std::size_t i = 0; i < s.withOthers.size(); ++i)
        std::printf("; %.2f ms among %d", s.withOthers[i].seconds * 1e3, OtherSizes[i]);
    std::printf("\n");
}

void searchBench() {
    const auto dir = std::filesystem::temp_directory_path() / "pinmark-com-bench";
    std::filesystem::create_directories(dir);
    const auto none = dir / "search-0-0.dxf";
    writeLargeDrawing(none, 0, 0);
    std::vector<std::filesystem::path> drawings;
    for (int others : OtherSizes) {
        drawings.push_back(dir / ("search-1000-" + std::to_string(others) + ".dxf"));
        writeLargeDrawing(drawings.back(), Marks, others);
    }

    Series local;
    local.rounds = 21;
    {
        automation::InProcessRuntime inProcess;
        auto host = host::DrawingHost::registerWith(inProcess);
        host->setDocumentStore(std::make_shared<dxf::DxfStore>());
        local.none = searchOf(inProcess, none.string(), 0, local.rounds);
        host->quit();
        for (const auto& path : drawings) {
            local.withOthers.push_back(searchOf(inProcess, path.string(), Marks, local.rounds));
            host->quit();
        }
    }

    // Over COM, a client of its own for each search, which learns the types it meets, with the
    // server's type information (typed) or without (the server told to give none, as before it
    // had any).
    constexpr int remoteRounds = 3;
    auto remote = [&](const std::filesystem::path& path, int marks, bool typed, int rounds) {
        com::ComRuntime comRuntime;
        auto started = [&] {
            comRuntime.getActive("Pinmark.DrawingHostControl")->put("TypeInformation", typed);
        };
        const Measure m =
            searchOf(comRuntime, path.string(), marks, rounds, started, &comRuntime.context());
        for (int i = 0; i < 4; ++i) {
            try {
                comRuntime.getActive("Pinmark.DrawingHostControl")->call("Quit");
                Sleep(200);
            } catch (const automation::Error&) {
                break;
            }
        }
        return m;
    };
    Series typed, untyped;
    typed.rounds = remoteRounds;
    typed.none = remote(none, 0, true, remoteRounds);
    for (const auto& path : drawings)
        typed.withOthers.push_back(remote(path, Marks, true, remoteRounds));
    untyped.none = remote(none, 0, false, 1);
    untyped.withOthers.push_back(remote(drawings.front(), Marks, false, 1));

    std::printf(
        "search of the active drawing: %d marks among 0, %d and %d other entities "
        "(lines), and a drawing with neither\n",
        Marks, OtherSizes[1], OtherSizes[2]);
    printSeries("in-process", local, false);
    printSeries("over COM with type information", typed, true);
    printSeries("over COM without type information", untyped, true);
    const Measure& localBare = local.withOthers.front();
    const Measure& remoteBare = typed.withOthers.front();
    const double localPerCall = localBare.seconds / double(localBare.calls);
    const double remotePerCall = remoteBare.seconds / double(crossings(remoteBare.crossing));
    std::printf("time per call: %.2f us in-process, %.2f us per crossing over COM; ratio %.0f\n",
                localPerCall * 1e6, remotePerCall * 1e6, remotePerCall / localPerCall);
}

int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    if (only.empty() || only == "search") searchBench();
    if (only.empty() || only == "export") exportBench();
    return 0;
}
