#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

#include "controls/list_view.h"
#include "scan_support.h"
#include "tools/scan_arguments.h"
#include "views/module_views.h"
#include "views/search.h"

namespace tools {
namespace {

namespace fs = std::filesystem;
using scan_test::Mark;
using testing::HasSubstr;

// A folder of drawings of different sizes, one of them unreadable, in the middle of the
// sorted order.
class ScanJobsTest : public ::testing::Test {
  protected:
    fs::path root = scan_test::scratchDir("jobs");
    fs::path folder = root / "plans";
    fs::path broken = folder / "d05 broken.dxf";
    static constexpr int Drawings = 12;

    void SetUp() override {
        const char* kinds[] = {"Point_Elevation", "Pos_Information", "Linye_Information",
                               "Custom_Information_01", "Custom_Information_02"};
        for (int d = 0; d < Drawings; ++d) {
            std::vector<Mark> marks;
            for (int m = 0; m < (d * 7) % 11; ++m)
                marks.push_back({kinds[(d + m) % 5],
                                 "v" + std::to_string(d) + "." + std::to_string(m),
                                 m % 3 == 2 ? "Layout1" : "Model"});
            std::ostringstream name;
            name << "d" << (d < 10 ? "0" : "") << d << ".dxf";
            if (d == 5) {
                scan_test::writeFile(broken, "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n");
                continue;
            }
            // Some drawings carry many other entities, so that the drawings finish out of order.
            scan_test::writeDrawing(folder / (d % 4 == 0 ? "big" : "") / name.str(), marks,
                                    [d](drawing::Document& doc) {
                                        for (int i = 0; i < (d % 3) * 20000; ++i) {
                                            auto line = std::make_unique<drawing::Line>();
                                            line->end = {double(i), 1, 0};
                                            doc.append(*doc.modelSpace(), std::move(line));
                                        }
                                    });
        }
    }
};

TEST_F(ScanJobsTest, EveryNumberOfJobsGivesTheSameTextMessagesAndStatus) {
    const std::string path = folder.string();
    const scan_test::Scan one = scan_test::scan({"--jobs", "1", path});
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.err, "pinmark-scan: " + broken.string() +
                           ": The drawing could not be opened: " + broken.string() +
                           ", line 7: the file ends inside section ENTITIES (ENDSEC missing)\n");
    const auto lines = scan_test::parseText(one.out);
    EXPECT_GT(lines.size(), 30u);
    std::set<std::string> ids;
    for (std::size_t r = 1; r < lines.size(); ++r)
        ids.insert(lines[r][0]);
    EXPECT_EQ(ids.size(), lines.size() - 1);  // no object ID twice, across drawings too

    for (const char* jobs : {"2", "8", "--jobs=3"}) {
        SCOPED_TRACE(jobs);
        const scan_test::Scan many = std::string(jobs).starts_with("--")
                                         ? scan_test::scan({jobs, path})
                                         : scan_test::scan({"--jobs", jobs, path});
        EXPECT_EQ(many.status, 1);
        EXPECT_EQ(many.out, one.out);
        EXPECT_EQ(many.err, one.err);
    }
    // The program's own default (every core), as its own process.
    const scan_test::Scan process = scan_test::runProcess("\"" + path + "\"", root);
    EXPECT_EQ(process.status, 1);
    EXPECT_EQ(process.out, one.out);
    EXPECT_EQ(process.err, one.err);
}

// Where `got` first differs from `expected`: the line's number and both lines.
std::string firstDifference(const std::string& expected, const std::string& got) {
    if (expected == got) return "the same";
    std::istringstream a(expected), b(got);
    std::string lineA, lineB;
    for (int number = 1;; ++number) {
        const bool moreA = bool(std::getline(a, lineA)), moreB = bool(std::getline(b, lineB));
        if (!moreA || !moreB || lineA != lineB)
            return "line " + std::to_string(number) + ": expected " +
                   (moreA ? "'" + lineA + "'" : "the end") + ", got " +
                   (moreB ? "'" + lineB + "'" : "the end") + " (" + std::to_string(got.size()) +
                   " bytes of " + std::to_string(expected.size()) + ")";
    }
}

// The program as its own process, run after run, over the folder and the sample drawings of
// other programs: at every number of jobs, each run gives the text of one job byte for byte.
// Each run starts and ends its worker threads afresh. PINMARK_SCAN_RUNS sets the runs of each
// number (3 unless told).
TEST_F(ScanJobsTest, TheProgramGivesTheSameTextAtEveryNumberOfJobsRunAfterRun) {
    // Some of the samples with marks put in, beside the folder.
    for (const char* sample :
         {"ezdxf_R12_POLI-ALL210_12.dxf", "acadsharp_R2000_sample_AC1015_binary.dxf",
          "netdxf_R2018_sample_crlf.dxf"})
        scan_test::writeDrawing(root / "marked" / sample,
                                {{"Point_Elevation", "+1.50"}, {"Pos_Information", "P-1"}}, {},
                                fs::path(PINMARK_SAMPLES_DIR) / sample);
    const std::string paths = "\"" + folder.string() + "\" \"" + (root / "marked").string() +
                              "\" \"" PINMARK_SAMPLES_DIR "\"";
    const scan_test::Scan one = scan_test::runProcess("--jobs 1 --handles " + paths, root);
    ASSERT_EQ(one.status, 1) << one.err;
    ASSERT_EQ(scan_test::parseText(one.out).size(), 60u)
        << one.err;  // the header, 53 and 6 references
    int runs = 3;
    if (const char* asked = std::getenv("PINMARK_SCAN_RUNS")) runs = std::max(1, std::atoi(asked));
    for (const char* jobs : {"2", "4", "8", "15"}) {
        for (int run = 1; run <= runs; ++run) {
            SCOPED_TRACE(std::string("--jobs ") + jobs + ", run " + std::to_string(run));
            const scan_test::Scan many =
                scan_test::runProcess(std::string("--jobs ") + jobs + " --handles " + paths, root);
            // Stopped at the first run that differs, with the first line that does.
            ASSERT_TRUE(many.status == one.status && many.out == one.out && many.err == one.err)
                << "exit status " << many.status << ", with one job " << one.status
                << "\ntext: " << firstDifference(one.out, many.out)
                << "\nmessages: " << firstDifference(one.err, many.err);
        }
    }
}

TEST_F(ScanJobsTest, ProgressAndMessagesComeInTheDrawingsOrder) {
    const std::vector<std::string> args{"--jobs", "8", folder.string()};
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(runScan(args, ScanConsole{out, err, true}), 1);
    std::istringstream lines(err.str());
    std::vector<std::string> progress;
    for (std::string line; std::getline(lines, line);)
        progress.push_back(line.substr(0, line.find(':')));
    ASSERT_EQ(progress.size(), std::size_t{Drawings} + 1);
    for (int k = 1; k <= Drawings; ++k)
        EXPECT_EQ(progress[k - 1 + (k > 7 ? 1 : 0)],
                  "drawing " + std::to_string(k) + " of " + std::to_string(Drawings));
    // The broken drawing is the seventh in sorted order (after the three in "big").
    EXPECT_THAT(err.str(), HasSubstr("drawing 7 of 12: " + broken.string() +
                                     "\npinmark-scan: " + broken.string() + ": "));
}

TEST(ScanJobsArguments, JobsAndHandlesAreReadAndBadCountsRefused) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
        std::optional<unsigned> jobs;
        bool handles;
    };
    const Case cases[] = {
        {{"plans"}, "", std::nullopt, false},
        {{"--jobs", "4", "--handles", "plans"}, "", 4u, true},
        {{"--jobs=1024", "plans"}, "", 1024u, false},
        {{"--jobs", "0", "plans"}, "from 1 to 1024: '0'", std::nullopt, false},
        {{"--jobs=1025", "plans"}, "from 1 to 1024", std::nullopt, false},
        {{"--jobs", "-2", "plans"}, "'-2'", std::nullopt, false},
        {{"--jobs", "2x", "plans"}, "'2x'", std::nullopt, false},
        {{"--jobs=", "plans"}, "''", std::nullopt, false},
        {{"plans", "--jobs"}, "--jobs needs a number", std::nullopt, false},
        {{"--jobs", "2", "--jobs", "3", "plans"}, "more than once", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ParsedArguments parsed = parseScanArguments(c.args);
        if (c.error.empty()) {
            EXPECT_EQ(parsed.usageError, "");
            EXPECT_EQ(parsed.arguments.jobs, c.jobs);
            EXPECT_EQ(parsed.arguments.handles, c.handles);
            EXPECT_EQ(parsed.arguments.paths, std::vector<std::string>{"plans"});
        } else {
            EXPECT_THAT(parsed.usageError, HasSubstr(c.error));
        }
    }
    EXPECT_GE(defaultJobs(), 1u);
}

#ifdef __linux__
// Held to some of the machine's cores (taskset, a container's CPU set), the scan runs on as
// many at once as it may use.
TEST(ScanJobs, TheDefaultIsTheCoresTheProcessMayRunOn) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    // The test's thread may run on every core it could before, whatever happens below.
    struct Restore {
        const cpu_set_t& set;
        ~Restore() { sched_setaffinity(0, sizeof set, &set); }
    } restore{before};
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &before)) cpus.push_back(cpu);
    EXPECT_EQ(defaultJobs(), std::min<unsigned>(static_cast<unsigned>(cpus.size()),
                                                std::thread::hardware_concurrency()));
    for (std::size_t held : {std::size_t{1}, std::size_t{2}}) {
        if (held > cpus.size()) break;
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t i = 0; i < held; ++i)
            CPU_SET(cpus[i], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(defaultJobs(), held);
    }
}
#endif

// Reads a drawing with ezdxf and prints, for every reference of the five kinds with
// attributes in a layout's own space, its handle, block name, attribute value and layout.
const char* EzdxfReferences = R"PY(
import sys, ezdxf
kinds = {"Point_Elevation", "Pos_Information", "Linye_Information",
         "Custom_Information_01", "Custom_Information_02"}
doc = ezdxf.readfile(sys.argv[1])
rows = []
for name in doc.layouts.names_in_taborder():
    for e in doc.layouts.get(name):
        if e.dxftype() == "INSERT" and e.dxf.name in kinds and e.attribs:
            rows.append("\t".join([e.dxf.handle, e.dxf.name, e.attribs[0].dxf.text, name]))
sys.stdout.write("".join(sorted(r + "\n" for r in rows)))
)PY";

TEST(ScanHandles, TheHandlesAreThoseAnIndependentReaderFindsForTheSameReferences) {
    const fs::path root = scan_test::scratchDir("handles");
    const fs::path script = root / "references.py";
    scan_test::writeFile(script, EzdxfReferences);
    const char* samples[] = {
        "ezdxf_R12_POLI-ALL210_12.dxf",              // R12
        "acadsharp_R2000_sample_AC1015_binary.dxf",  // binary
        "ezdxf_R2013_insert_bricscad_level_1.dxf",   // other blocks with attributes
        "netdxf_R2018_sample_crlf.dxf",              // CRLF line ends
    };
    for (const char* sample : samples) {
        SCOPED_TRACE(sample);
        const fs::path drawing = root / (std::string(sample) + ".marked.dxf");
        scan_test::writeDrawing(drawing,
                                {{"Point_Elevation", "+1.50"},
                                 {"Pos_Information", "P-1", "Layout1"},
                                 {"Custom_Information_02", "C2", "Model", "0", false},
                                 {"Linye_Information", "L9", "Layout1"}},
                                {}, fs::path(PINMARK_SAMPLES_DIR) / sample);

        const scan_test::Scan result = scan_test::scan({"--handles", drawing.string()});
        ASSERT_EQ(result.status, 0) << result.err;
        const auto lines = scan_test::parseText(result.out);
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[0].size(), 12u);
        EXPECT_EQ(lines[0].back(), "Handle");
        std::vector<std::string> ours;
        for (std::size_t r = 1; r < lines.size(); ++r) {
            const auto& row = lines[r];
            ASSERT_EQ(row.size(), 12u);
            ours.push_back(row[11] + "\t" + row[1] + "\t" + row[2] + "\t" + row[7] + "\n");
        }
        std::sort(ours.begin(), ours.end());

        const fs::path out = root / "references.txt";
        const std::string command = "/usr/bin/python3 \"" + script.string() + "\" \"" +
                                    drawing.string() + "\" >\"" + out.string() + "\" 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << scan_test::readFile(out);
        std::string theirs = scan_test::readFile(out);
        std::string joined;
        for (const std::string& row : ours)
            joined += row;
        EXPECT_EQ(joined, theirs);

        // Without the option, the text is the same but for the last column.
        const auto plain = scan_test::parseText(scan_test::scan({drawing.string()}).out);
        ASSERT_EQ(plain.size(), lines.size());
        for (std::size_t r = 0; r < plain.size(); ++r)
            EXPECT_EQ(plain[r], std::vector<std::string>(lines[r].begin(), lines[r].end() - 1));
    }
}

// A drawing that another program wrote: ezdxf (R2013), with the program's marks (their
// attribute and XData record) among lines, circles, polylines and texts on 20 layers, in model
// space and two paper layouts, beside references of another block and of a kind's name without
// an attribute; over a megabyte, so that a spare core reads it on two threads. The scan lists
// the rows that the desktop program's search lists after the ordinary open, cell for cell, on
// one thread and on two, and the references that ezdxf finds, by handle.
TEST(ScanOtherPrograms, ADrawingEzdxfWroteListsWhatTheFullOpenAndEzdxfFind) {
    const fs::path root = scan_test::scratchDir("ezdxf-written");
    const fs::path drawing = root / "ezdxf R2013.dxf";
    const fs::path log = root / "python.txt";
    const std::string make = "/usr/bin/python3 \"" PINMARK_EZDXF_DRAWING_SCRIPT "\" \"" +
                             drawing.string() + "\" 1000 12000 100 >\"" + log.string() + "\" 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << scan_test::readFile(log);
    ASSERT_GT(fs::file_size(drawing), std::uintmax_t{1} << 20);

    // The ordinary open in the drawing host, and the search of the desktop program's list.
    std::vector<std::vector<std::string>> full;
    {
        automation::InProcessRuntime runtime;
        auto host = host::DrawingHost::registerWith(runtime);
        host->setDocumentStore(std::make_shared<dxf::DxfStore>());
        acad::ModuleAutoCAD acad;
        acad.AcadApp = acad::Application(host->start(false));
        acad.AcadDoc = acad.AcadApp.documents().open(drawing.string());
        views::ModuleVIEWS views;
        controls::ListView list;
        for (const views::ResultColumn& column : views::ResultColumns)
            list.columnHeaders().add(std::string(column.caption), column.width);
        controls::ScriptedMessageBoxes messages;
        views::SearchBlocks(views, acad, views::SearchScope::ActiveDrawing, list, nullptr,
                            messages);
        EXPECT_TRUE(messages.shown().empty());
        for (int r = 1; r <= list.listItems().count(); ++r) {
            const controls::ListItem& item = list.listItems().item(r);
            std::vector<std::string> cells{item.text()};
            for (int c = 1; c < static_cast<int>(views::ResultColumnCount); ++c)
                cells.push_back(item.subItem(c));
            full.push_back(std::move(cells));
        }
    }
    ASSERT_EQ(full.size(), 1000u);
    std::set<std::string> layouts;
    for (const auto& row : full)
        layouts.insert(row[7]);
    EXPECT_EQ(layouts, (std::set<std::string>{"Model", "Layout1", "Layout2"}));

    std::vector<std::string> byHandle;
    for (const bool spareCore : {false, true}) {
        SCOPED_TRACE(spareCore ? "two threads" : "one thread");
        ScanOptions options;
        options.handles = true;
        options.spareCore = spareCore;
        DrawingRows rows = scanDrawing(drawing, 0, options);
        EXPECT_TRUE(rows.read);
        EXPECT_EQ(rows.problems, std::vector<std::string>{});
        ASSERT_EQ(rows.rows.size(), full.size());
        byHandle.clear();
        for (std::size_t r = 0; r < rows.rows.size(); ++r) {
            std::vector<std::string> cells = rows.rows[r];
            ASSERT_EQ(cells.size(), views::ResultColumnCount + 1);
            const std::string handle = cells.back();
            cells.pop_back();
            EXPECT_EQ(cells, full[r]) << "row " << r + 1;
            byHandle.push_back(handle + "\t" + cells[1] + "\t" + cells[2] + "\t" + cells[7] + "\n");
        }
    }

    const fs::path script = root / "references.py";
    scan_test::writeFile(script, EzdxfReferences);
    const fs::path out = root / "references.txt";
    const std::string command = "/usr/bin/python3 \"" + script.string() + "\" \"" +
                                drawing.string() + "\" >\"" + out.string() + "\" 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << scan_test::readFile(out);
    std::sort(byHandle.begin(), byHandle.end());
    std::string ours;
    for (const std::string& row : byHandle)
        ours += row;
    EXPECT_EQ(ours, scan_test::readFile(out));
}

// An R12 drawing written without handles ($HANDLING 0): a definition of a kind, two of its
// references with their attributes and a line, none with a handle.
std::string drawingWithoutHandles() {
    std::string s =
        "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  9\n$HANDLING\n 70\n     0\n"
        "  0\nENDSEC\n  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n 70\n     1\n"
        "  0\nLAYER\n  2\n0\n 70\n     0\n 62\n     7\n  6\nCONTINUOUS\n  0\nENDTAB\n"
        "  0\nENDSEC\n  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  8\n0\n  2\nPos_Information\n"
        " 70\n     2\n 10\n0.0\n 20\n0.0\n 30\n0.0\n  3\nPos_Information\n  0\nATTDEF\n  8\n0\n"
        " 10\n0.0\n 20\n0.0\n 30\n0.0\n 40\n2.5\n  1\n-\n  3\nValue:\n  2\nTAG\n 70\n     8\n"
        "  0\nENDBLK\n  8\n0\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
    for (const char* value : {"P-1", "P-2"}) {
        s += std::string("  0\nINSERT\n  8\n0\n 66\n     1\n  2\nPos_Information\n 10\n1.0\n") +
             " 20\n2.0\n 30\n0.0\n  0\nATTRIB\n  8\n0\n 10\n1.0\n 20\n2.0\n 30\n0.0\n 40\n2.5\n" +
             "  1\n" + value + "\n  2\nTAG\n 70\n     8\n  0\nSEQEND\n  8\n0\n";
    }
    s += "  0\nLINE\n  8\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n1.0\n 21\n1.0\n 31\n0.0\n"
         "  0\nENDSEC\n  0\nEOF\n";
    return s;
}

// A drawing without handles gets them when it is read: unique, the same at every scan, and
// the same again once the program has placed marks in it, changed one of its references and
// saved it, where ezdxf finds them too. Saved with nothing changed, the file stays as it was.
TEST(ScanHandles, ADrawingWithoutHandlesGetsTheSameOnesAtEveryReadAndKeepsThemWhenSaved) {
    const fs::path root = scan_test::scratchDir("no-handles");
    const fs::path original = root / "original.dxf";
    scan_test::writeFile(original, drawingWithoutHandles());
    // Handle, block name and attribute value of every row.
    auto rows = [](const fs::path& drawing) {
        const scan_test::Scan result = scan_test::scan({"--handles", drawing.string()});
        EXPECT_EQ(result.status, 0) << result.err;
        std::vector<std::string> out;
        const auto lines = scan_test::parseText(result.out);
        for (std::size_t r = 1; r < lines.size(); ++r)
            out.push_back(lines[r].back() + "\t" + lines[r][1] + "\t" + lines[r][2]);
        return out;
    };
    const auto first = rows(original);
    ASSERT_EQ(first.size(), 2u);
    std::set<std::string> handles;
    for (const std::string& row : first)
        handles.insert(row.substr(0, row.find('\t')));
    EXPECT_EQ(handles.size(), 2u);
    EXPECT_EQ(handles.count("0"), 0u);
    EXPECT_EQ(rows(original), first);

    const fs::path unchanged = root / "unchanged.dxf";
    {
        dxf::DxfStore store;
        std::vector<std::string> repairs;
        auto doc = store.load(original, repairs);
        EXPECT_TRUE(repairs.empty());
        store.save(*doc, unchanged);
    }
    EXPECT_EQ(scan_test::readFile(unchanged), drawingWithoutHandles());

    const fs::path marked = root / "marked.dxf";
    // Marks placed, and one reference of the file changed (hidden), as an edit leaves it.
    scan_test::writeDrawing(
        marked, {{"Point_Elevation", "+1.50"}, {"Pos_Information", "P-3"}},
        [](drawing::Document& doc) {
            drawing::Entity& p1 = *doc.modelSpace()->entities.front();
            p1.visible = false;
            doc.touch(p1);
        },
        original);
    const auto after = rows(marked);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 2), first);
    handles.clear();
    for (const std::string& row : after)
        handles.insert(row.substr(0, row.find('\t')));
    EXPECT_EQ(handles.size(), 4u);
    EXPECT_EQ(rows(marked), after);

    const fs::path script = root / "references.py";
    scan_test::writeFile(script, EzdxfReferences);
    const fs::path out = root / "references.txt";
    const std::string command = "/usr/bin/python3 \"" + script.string() + "\" \"" +
                                marked.string() + "\" >\"" + out.string() + "\" 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << scan_test::readFile(out);
    std::vector<std::string> ours;
    for (const std::string& row : after)
        ours.push_back(row + "\tModel\n");
    std::sort(ours.begin(), ours.end());
    std::string joined;
    for (const std::string& row : ours)
        joined += row;
    EXPECT_EQ(scan_test::readFile(out), joined);
}

}  // namespace
}  // namespace tools
