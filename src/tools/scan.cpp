#include "tools/scan.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <ostream>
#include <system_error>
#include <thread>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "acad/module_autocad.h"
#include "automation/error.h"
#include "automation/runtime.h"
#include "controls/list_view.h"
#include "controls/message_box.h"
#include "drawing/thread_memory.h"
#include "dxf/dxf_store.h"
#include "excel/excel_objects.h"
#include "excel/module_excel.h"
#include "host/drawing_host.h"
#include "host/workbook_host.h"
#include "tools/drawing_files.h"
#include "tools/scan_arguments.h"
#include "views/module_views.h"
#include "views/search.h"

namespace tools {

namespace {

// Whether any of the eight bytes of `word` is `byte`.
constexpr bool hasByte(std::uint64_t word, unsigned char byte) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    const std::uint64_t x = word ^ (ones * byte);
    return ((x - ones) & ~x & (ones << 7)) != 0;
}

// The letter written after a backslash for each character that is written escaped; 0 for
// every character written as it is.
constexpr std::array<char, 256> EscapeLetters = [] {
    std::array<char, 256> letters{};
    letters['\\'] = '\\';
    letters['\t'] = 't';
    letters['\n'] = 'n';
    letters['\r'] = 'r';
    return letters;
}();

char* writeEscaped(char* out, char c) {
    const char letter = EscapeLetters[static_cast<unsigned char>(c)];
    if (letter == 0) {
        *out++ = c;
    } else {
        *out++ = '\\';
        *out++ = letter;
    }
    return out;
}

// Writes `text` escaped at `out`, which has room for twice its length, and returns the end.
// Most cells hold none of the four characters that are written escaped: they are looked for
// eight bytes at a time, and eight bytes without any are copied at once.
char* writeEscaped(char* out, std::string_view text) {
    const char* at = text.data();
    const char* const end = at + text.size();
    for (; end - at >= 8; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        if (!hasByte(word, '\\') && !hasByte(word, '\t') && !hasByte(word, '\n') &&
            !hasByte(word, '\r')) {
            std::memcpy(out, &word, sizeof word);
            out += sizeof word;
            continue;
        }
        for (int i = 0; i < 8; ++i)
            out = writeEscaped(out, at[i]);
    }
    for (; at < end; ++at)
        out = writeEscaped(out, *at);
    return out;
}

// Appends to `text` what `write` writes at the pointer it is given, which has room for
// `longest` characters; `write` returns the end of what it wrote.
template <class Write>
void appendWritten(std::string& text, std::size_t longest, Write write) {
    const std::size_t start = text.size();
    text.resize(start + longest);
    char* const begin = text.data() + start;
    text.resize(start + static_cast<std::size_t>(write(begin) - begin));
}

}  // namespace

std::string escapeCell(std::string_view text) {
    std::string out;
    appendWritten(out, 2 * text.size(), [&](char* at) { return writeEscaped(at, text); });
    return out;
}

void appendLine(std::string& text, std::span<const std::string> cells, const std::string* last) {
    // Room for every character escaped, the tabs and the line's end.
    std::size_t longest = 2;
    for (const std::string& cell : cells)
        longest += 2 * cell.size() + 1;
    if (last) longest += 2 * last->size();
    appendWritten(text, longest, [&](char* at) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c > 0) *at++ = '\t';
            at = writeEscaped(at, cells[c]);
        }
        if (last) {
            if (!cells.empty()) *at++ = '\t';
            at = writeEscaped(at, *last);
        }
        *at++ = '\n';
        return at;
    });
}

void appendFindingLine(std::string& text, const views::DriftFinding& finding) {
    const std::vector<std::string> cells = views::findingCells(finding);
    appendLine(text, cells);
}

namespace {

std::string errorText(const automation::Error& error) {
    return error.text().empty() ? std::string(error.what()) : error.text();
}

}  // namespace

namespace {

// The first object ID of each drawing's host: the drawings of a scan get ranges of 2^32 IDs
// one after the other, the first starting where a host's IDs start by default.
constexpr std::int64_t FirstObjectId = host::DrawingHost::DefaultFirstObjectId;

// One drawing's rows as the search finds them, written as lines of the text output or kept
// as cells, with the reference's handle last when asked for.
class RowWriter : public views::ResultRows {
  public:
    RowWriter(const ScanOptions& options, DrawingRows& out) : options_(options), out_(out) {}

    void add(std::span<std::string, views::ResultColumnCount> row,
             const acad::Entity& reference) override {
        std::string handle;
        if (options_.handles) {
            try {
                handle = reference.handle();
            } catch (const automation::Error& error) {
                if (unreadHandles_++ == 0) firstError_ = errorText(error);
            }
        }
        if (options_.asText) {
            appendLine(out_.text, row, options_.handles ? &handle : nullptr);
            return;
        }
        std::vector<std::string> cells;
        cells.reserve(row.size() + (options_.handles ? 1 : 0));
        for (std::string& cell : row)
            cells.push_back(std::move(cell));
        if (options_.handles) cells.push_back(std::move(handle));
        out_.rows.push_back(std::move(cells));
    }

    // The references whose handle could not be read, in one line after the search's own.
    void noteUnreadHandles(const std::string& name) {
        if (unreadHandles_ == 0) return;
        out_.problems.push_back(name + ": the handle of " + std::to_string(unreadHandles_) +
                                (unreadHandles_ == 1 ? " reference" : " references") +
                                " could not be read (" + firstError_ + ")");
        out_.read = false;
    }

  private:
    const ScanOptions& options_;
    DrawingRows& out_;
    int unreadHandles_ = 0;
    std::string firstError_;
};

// One drawing host with no drawing open, and what the main window's search needs beside it.
class DrawingScanner {
  public:
    DrawingScanner(std::int64_t firstObjectId, const ScanOptions& options)
        : host_(host::DrawingHost::registerWith(runtime_)) {
        // The drawings are never saved: the store lets go of what only saving needs, and
        // keeps of the entities only what the search and the drift check read.
        host_->setDocumentStore(options.everyEntity ? dxf::DxfStore::readOnly(options.spareCore)
                                                    : dxf::DxfStore::forListing(options.spareCore));
        host_->setFirstObjectId(firstObjectId);
        acad_.AcadApp = acad::Application(host_->start(false));
    }

    // With `leaveOpen`, the drawing stays open.
    void scan(const std::filesystem::path& path, const ScanOptions& options, DrawingRows& out,
              bool leaveOpen);

  private:
    // The opened drawing's rows, or its drift findings.
    void list(const acad::Document& drawing, const std::string& name, const ScanOptions& options,
              DrawingRows& out);
    void check(const acad::Document& drawing, const std::string& name, DrawingRows& out);

    automation::InProcessRuntime runtime_;
    std::shared_ptr<host::DrawingHost> host_;
    acad::ModuleAutoCAD acad_;
    views::ModuleVIEWS views_;
    controls::ScriptedMessageBoxes messages_;
};

void DrawingScanner::scan(const std::filesystem::path& path, const ScanOptions& options,
                          DrawingRows& out, bool leaveOpen) {
    const std::string name = path.string();
    acad::Document drawing;
    try {
        drawing = acad_.AcadApp.documents().open(name);
    } catch (const automation::Error& error) {
        out.problems.push_back(name + ": " + errorText(error));
        out.read = false;
        return;
    }

    if (options.check) {
        check(drawing, name, out);
    } else {
        list(drawing, name, options, out);
    }
    messages_.clear();
    if (leaveOpen) return;

    try {
        drawing.close();
    } catch (const automation::Error& error) {
        out.problems.push_back(name + ": could not be closed (" + errorText(error) + ")");
        out.read = false;
    }
    acad_.AcadDoc.release();
}

void DrawingScanner::list(const acad::Document& drawing, const std::string& name,
                          const ScanOptions& options, DrawingRows& out) {
    RowWriter rows(options, out);
    try {
        // The opened drawing is the only one open and the one the search looks into.
        acad_.AcadDoc = drawing;
        // No list, no tree and no table: each row is written as it is found.
        views::SearchOutcome outcome =
            views::SearchBlocks(views_, acad_, views::SearchScope::ActiveDrawing, rows, messages_,
                                nullptr, numbers::NumberFormat::point());
        for (std::string& line : outcome.unreadable)
            out.problems.push_back(std::move(line));
        if (!outcome.unreadable.empty()) out.read = false;
    } catch (const std::exception& error) {
        out.problems.push_back(name + ": the search stopped (" + error.what() + ")");
        out.read = false;
    }
    rows.noteUnreadHandles(name);
}

void DrawingScanner::check(const acad::Document& drawing, const std::string& name,
                           DrawingRows& out) {
    // The check reads what the read-only open keeps: the block definitions, each reference's
    // insertion point, attributes and record. It saves nothing, so it needs nothing of what
    // only saving needs: an open that could save would keep the file's text as well (about
    // 1.6 times the memory) for no gain in speed.
    // The program's own text of a level, with "." or with "," as the user's region had it.
    static const std::vector<numbers::NumberFormat> formats =
        views::elevationFormats(numbers::NumberFormat::point());
    views::DriftOutcome outcome;
    try {
        outcome = views::CheckDrift(drawing, formats);
    } catch (const std::exception& error) {
        outcome.unreadable.push_back(name + ": the check stopped (" + error.what() + ")");
    }
    for (const views::DriftFinding& finding : outcome.findings)
        appendFindingLine(out.text, finding);
    out.findings = outcome.findings.size();
    for (std::string& line : outcome.unreadable)
        out.problems.push_back(std::move(line));
    if (!outcome.unreadable.empty()) out.read = false;
}

// Each worker's allocations come from a heap of its own, which the allocator grows a page at
// a time, each step taking the process-wide lock on the address space that every page fault
// of the other workers needs too; while all workers open their first drawings, they queue on
// it. The heaps are grown in one step when a worker starts, and kept between drawings.
//
// Where the system has large pages (Linux's transparent huge pages), a worker's heap asks for
// them: every worker touches its heap afresh, a fault for each 4 KB page otherwise (about
// 40,000 in a folder of 64 drawings on 15 cores, against 11,000), and the process's end frees
// them in large pieces.
void tuneAllocatorForWorkers() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

constexpr std::size_t WorkerHeapBytes = std::size_t{24} << 20;

void growWorkerHeap() {
#ifdef __GLIBC__
    void* volatile block = std::malloc(WorkerHeapBytes);
#ifdef MADV_HUGEPAGE
    if (block) {
        const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        const auto begin = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
        const auto end = (reinterpret_cast<std::uintptr_t>(block) + WorkerHeapBytes) & ~(page - 1);
        // Only a hint: without large pages the heap stays as it is.
        if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#endif
    std::free(block);
#endif
}

}  // namespace

DrawingRows scanDrawing(const std::filesystem::path& path, std::size_t number,
                        const ScanOptions& options, bool leaveOpen) {
    DrawingRows out;
    const std::int64_t firstId = FirstObjectId + (static_cast<std::int64_t>(number) << 32);
    if (leaveOpen) {
        // Kept reachable until the process ends.
        static DrawingScanner* leftOpen = nullptr;
        leftOpen = new DrawingScanner(firstId, options);
        leftOpen->scan(path, options, out, true);
        return out;
    }
    DrawingScanner scanner(firstId, options);
    scanner.scan(path, options, out, false);
    return out;
}

void scanInOrder(const std::vector<std::filesystem::path>& drawings, unsigned jobs,
                 const ScanOptions& options, const std::function<void(std::size_t)>& starting,
                 const std::function<void(std::size_t, DrawingRows&)>& take) {
    const std::size_t total = drawings.size();
    if (jobs <= 1 || total <= 1) {
        // Names and memory kept from one drawing to the next.
        drawing::ThreadMemory memory;
        ScanOptions one = options;
        one.spareCore = jobs > 1;
        for (std::size_t k = 0; k < total; ++k) {
            starting(k);
            DrawingRows rows =
                scanDrawing(drawings[k], k, one, options.leaveLastOpen && k + 1 == total);
            take(k, rows);
        }
        return;
    }

    // Workers take the largest drawing not yet started, so that a large drawing left for last
    // does not keep the others waiting, and the calling thread hands the finished ones on in
    // order. At most `window` drawings are open or finished and waiting at once (no more than
    // `jobs` of them open); when only `jobs` places are left, the drawings are taken in order,
    // so that the next one to hand on is always among them. Once all drawings not yet handed
    // on fit in the window, none can wait for a place, and the rest of the scan goes largest
    // first to the end: the last drawings to start are the smallest, and the workers finish
    // close together.
    std::vector<std::uintmax_t> sizes(total);
    for (std::size_t k = 0; k < total; ++k) {
        std::error_code unknown;
        const std::uintmax_t size = std::filesystem::file_size(drawings[k], unknown);
        sizes[k] = unknown ? 0 : size;
    }
    std::vector<std::size_t> bySize(total);
    for (std::size_t k = 0; k < total; ++k)
        bySize[k] = k;
    std::stable_sort(bySize.begin(), bySize.end(),
                     [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });

    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t taken = 0;   // drawings taken by the workers so far
        std::size_t handed = 0;  // drawings handed on so far
        std::size_t cores = 0;   // taken by the drawings being scanned
        bool stop = false;
        std::vector<bool> started;
        std::vector<std::optional<DrawingRows>> done;
    } shared;
    shared.started.resize(total);
    shared.done.resize(total);
    const std::size_t window = 4 * static_cast<std::size_t>(jobs);
    std::size_t inOrder = 0;  // the first drawing not yet started, in order
    std::size_t largest = 0;  // the first place of bySize not yet started

    // The drawing to start next; called under the lock, with a place free in the window.
    auto pick = [&] {
        std::size_t k;
        if (total - shared.handed <= window || window - (shared.taken - shared.handed) > jobs) {
            while (shared.started[bySize[largest]])
                ++largest;
            k = bySize[largest];
        } else {
            while (shared.started[inOrder])
                ++inOrder;
            k = inOrder;
        }
        shared.started[k] = true;
        ++shared.taken;
        return k;
    };

    auto work = [&] {
        drawing::ThreadMemory memory;
        growWorkerHeap();
        ScanOptions mine = options;
        for (;;) {
            std::size_t k;
            {
                std::unique_lock lock(shared.mutex);
                shared.changed.wait(lock, [&] {
                    return shared.stop || shared.taken >= total ||
                           shared.taken - shared.handed < window;
                });
                if (shared.stop || shared.taken >= total) return;
                k = pick();
                // A second core for the read when the drawings being scanned and those still
                // to start leave one over.
                mine.spareCore = shared.cores + 2 + (total - shared.taken) <= jobs;
                shared.cores += mine.spareCore ? 2 : 1;
            }
            DrawingRows rows;
            try {
                rows = scanDrawing(drawings[k], k, mine, options.leaveLastOpen && k + 1 == total);
            } catch (const std::exception& error) {
                rows.problems.push_back(drawings[k].string() + ": the scan stopped (" +
                                        error.what() + ")");
                rows.read = false;
            }
            std::lock_guard lock(shared.mutex);
            shared.cores -= mine.spareCore ? 2 : 1;
            shared.done[k] = std::move(rows);
            shared.changed.notify_all();
        }
    };

    std::vector<std::thread> workers;
    auto finish = [&] {
        {
            std::lock_guard lock(shared.mutex);
            shared.stop = true;
        }
        shared.changed.notify_all();
        for (std::thread& worker : workers)
            worker.join();
    };
    const std::size_t count = std::min<std::size_t>(jobs, total);
    tuneAllocatorForWorkers();
    try {
        {
            // The workers wait until all have been started: starting a thread maps its stack,
            // which waits for the address space while the workers already started set up
            // their heaps and open their first drawings (a few milliseconds each time).
            std::lock_guard hold(shared.mutex);
            for (std::size_t w = 0; w < count; ++w)
                workers.emplace_back(work);
        }
        for (std::size_t k = 0; k < total; ++k) {
            starting(k);
            DrawingRows rows;
            {
                std::unique_lock lock(shared.mutex);
                shared.changed.wait(lock, [&] { return shared.done[k].has_value(); });
                rows = std::move(*shared.done[k]);
                shared.done[k].reset();
                shared.handed = k + 1;
            }
            shared.changed.notify_all();
            take(k, rows);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

namespace {

// The captions of the text's first line and of the workbook's header row.
std::vector<std::string> captions(bool handles) {
    std::vector<std::string> out;
    for (const views::ResultColumn& column : views::ResultColumns)
        out.emplace_back(column.caption);
    if (handles) out.emplace_back(HandleCaption);
    return out;
}

// The width of the Handle column in the list handed to the export.
constexpr std::int16_t HandleWidth = 1000;

// Gathers the rows of every drawing into one list, shaped as the results list (with the
// Handle column last when asked for), for the export.
class CombinedList {
  public:
    explicit CombinedList(bool handles) {
        for (const views::ResultColumn& column : views::ResultColumns)
            list_.columnHeaders().add(std::string(column.caption), column.width);
        if (handles) list_.columnHeaders().add(std::string(HandleCaption), HandleWidth);
    }

    void append(std::vector<std::vector<std::string>>& rows) {
        for (std::vector<std::string>& cells : rows) {
            controls::ListItem& to = list_.listItems().add(std::move(cells[0]));
            for (std::size_t c = 1; c < cells.size(); ++c)
                to.setSubItem(static_cast<int>(c), std::move(cells[c]));
        }
    }

    controls::ListView& list() { return list_; }

  private:
    controls::ListView list_;
};

// A list without rows is not exported; the workbook then holds the header row alone, as the
// text output does.
void writeHeaderOnly(excel::Application& app, const std::vector<std::string>& headers) {
    excel::Workbook book = app.workbooks().add();
    book.activate();
    excel::Worksheet sheet = book.activeSheet();
    sheet.cells().select();
    app.selection().setNumberFormat("@");
    sheet.setName(excel::kSheetName);
    int column = 1;
    for (const std::string& header : headers)
        sheet.cell(1, column++).setValue(header);
    sheet.range("A1").select();
}

// Rows of a worksheet, the header row included.
constexpr int SheetRows = 1048576;

// Exports the list into the workbook host and saves the new workbook. Returns false, having
// said why on `err`, when the workbook could not be made or written.
bool writeWorkbook(automation::InProcessRuntime& runtime, controls::ListView& list,
                   const std::string& path, ScanConsole& console) {
    host::WorkbookHost::registerWith(runtime);
    controls::ScriptedMessageBoxes messages;
    const int rows = list.listItems().count();
    int cutCells = 0;
    try {
        excel::ModuleExcel module;
        excel::ConnectExcel(module, runtime);
        excel::Application app(module.ExcelApp);
        if (!module.ExcelApp) throw automation::Error(0, "", excel::kExcelMissingMessage);
        const std::int32_t before = app.workbooks().count();

        if (rows == 0) {
            module.release();
            std::vector<std::string> headers;
            controls::ColumnHeaders& columns = list.columnHeaders();
            for (int c = 1; c <= columns.count(); ++c)
                headers.push_back(columns.item(c).text());
            writeHeaderOnly(app, headers);
        } else {
            excel::ExportWindow window{messages, {}, {}};
            if (console.progress) {
                window.progress = [&console](int done, int total) {
                    if (done % 10000 == 0 || done == total)
                        console.err << "exporting row " << done << " of " << total << '\n';
                };
            }
            cutCells = excel::ExportListToExcel(module, list, window).cutCells;
            // The one message of cut cells is said below, after the save.
            if (messages.shown().size() > (cutCells > 0 ? 1u : 0u))
                throw automation::Error(0, "", messages.shown().front().text);
        }
        if (app.workbooks().count() != before + 1)
            throw automation::Error(0, "", "the export made no new workbook");

        excel::Workbook book = app.activeWorkbook();
        // The file named on the command line is the one to write, whether it is there or not.
        app.setDisplayAlerts(false);
        book.saveAs(path);
        // The export cuts texts and passes over the rows a sheet cannot take; the user must
        // hear of them.
        bool complete = true;
        if (cutCells > 0) {
            console.err << "pinmark-scan: " << path << ": " << cutCells
                        << (cutCells == 1 ? " cell was" : " cells were")
                        << " longer than the 32,767 characters a cell holds and cut to that "
                           "length\n";
            complete = false;
        }
        if (rows > SheetRows - 1) {
            console.err << "pinmark-scan: " << path << ": the list has " << rows
                        << " rows, more than a sheet holds; the workbook has the first "
                        << SheetRows - 1 << "\n";
            complete = false;
        }
        if (!complete) return false;
    } catch (const automation::Error& error) {
        console.err << "pinmark-scan: " << path << ": the workbook could not be written ("
                    << errorText(error) << ")\n";
        return false;
    }
    return true;
}

}  // namespace

int runScan(std::span<const std::string> args, ScanConsole console) {
    ParsedArguments parsed = parseScanArguments(args);
    if (!parsed.usageError.empty()) {
        console.err << "pinmark-scan: " << parsed.usageError << '\n'
                    << ScanUsageLine << "\nTry 'pinmark-scan --help' for more.\n";
        return 2;
    }
    const ScanArguments& arguments = parsed.arguments;
    if (arguments.help) {
        console.out << scanHelpText();
        return 0;
    }
#ifndef PINMARK_HAVE_XLSX
    if (arguments.xlsx) {
        console.err << "pinmark-scan: this build cannot write workbooks (--xlsx); "
                       "use the text output instead\n";
        return 2;
    }
#endif

    bool failed = false;
    DrawingFiles files = findDrawings(arguments.paths);
    for (const std::string& problem : files.problems) {
        console.err << "pinmark-scan: " << problem << '\n';
        failed = true;
    }

    std::optional<CombinedList> combined;
    if (arguments.xlsx) {
        combined.emplace(arguments.handles);
    } else if (!arguments.check) {
        std::string header;
        appendLine(header, captions(arguments.handles));
        console.out << header;
    }

    const std::size_t total = files.drawings.size();
    ScanOptions options{arguments.handles, !arguments.xlsx, console.processEnds};
    options.check = arguments.check;
    bool drifted = false;
    scanInOrder(
        files.drawings, arguments.jobs.value_or(defaultJobs()), options,
        [&](std::size_t k) {
            if (console.progress)
                console.err << "drawing " << k + 1 << " of " << total << ": "
                            << files.drawings[k].string() << '\n';
        },
        [&](std::size_t, DrawingRows& drawing) {
            if (!drawing.read) failed = true;
            if (drawing.findings > 0) drifted = true;
            for (const std::string& problem : drawing.problems)
                console.err << "pinmark-scan: " << problem << '\n';
            if (combined) {
                combined->append(drawing.rows);
            } else {
                console.out << drawing.text;
            }
        });

    automation::InProcessRuntime runtime;
    if (combined && !writeWorkbook(runtime, combined->list(), *arguments.xlsx, console))
        failed = true;
    console.out.flush();
    if (!console.out) {
        console.err << "pinmark-scan: the list could not be written to standard output\n";
        failed = true;
    }
    return failed || drifted ? 1 : 0;
}

}  // namespace tools
