/*
 * Writes the edited rows of a workbook back into the drawings they belong to. The command line
 * entry reads the workbook, the rows are sorted by drawing, and each drawing is then opened in a
 * host of its own, compared with its rows, changed and saved once. What happens to a row is
 * collected as a report line, and automation errors become refused lines, so one drawing that
 * fails this way does not stop the next. The exit status is worked out from those lines at the
 * end.
 */
#include "tools/apply.h"

#include "app/apply_workbook.h"

#include <filesystem>
#include <map>
#include <ostream>
#include <set>

#include "acad/block_kinds.h"
#include "acad/module_autocad.h"
#include "acad/xdata_record.h"
#include "automation/error.h"
#include "automation/runtime.h"
#include "controls/message_box.h"
#include "dxf/dxf_store.h"
#include "host/drawing_host.h"
#include "views/module_views.h"
#include "views/search.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

using app::CurrentMarks;
using app::PendingEdit;

constexpr std::size_t LayoutColumn = app::KeptLayout;

// Only the owner's write bit counts: mode 0444 is read-only, 0644 is not. A status that cannot be
// read answers false, which leaves the verdict to the attempt to open the drawing.
bool readOnlyFile(const fs::path& path) {
    std::error_code error;
    const fs::perms perms = fs::status(path, error).permissions();
    return !error && (perms & fs::perms::owner_write) == fs::perms::none;
}

// Applies the pending rows of one drawing and adds their lines.
void applyDrawing(const std::string& path, std::vector<PendingEdit>& pending,
                  const ApplyOptions& options, std::vector<ReportLine>& report) {
    auto lineOf = [&](const PendingEdit& p, Outcome outcome, std::string what,
                      const std::string& layout) {
        report.push_back(app::pendingLine(path, p, outcome, std::move(what), layout));
    };
    // For reasons that hold for the whole drawing. The layout stays empty because no mark is at
    // hand to take it from.
    auto refuseAll = [&](const std::string& why) {
        for (const PendingEdit& p : pending)
            lineOf(p, Outcome::Refused, why, "");
    };
    std::error_code missing;
    // The error_code overload does not throw: a folder, or a path that cannot be examined, counts
    // as missing too.
    if (!fs::is_regular_file(path, missing)) {
        refuseAll("the drawing is missing");
        return;
    }
    if (readOnlyFile(path)) {
        refuseAll("the drawing is read-only");
        return;
    }

    // Declared before the host, the application and the drawing, so that it is destroyed after
    // them. Each drawing gets a new runtime and shares no open documents with the one before.
    automation::InProcessRuntime runtime;
    std::shared_ptr<host::DrawingHost> host = host::DrawingHost::registerWith(runtime);
    host->setDocumentStore(std::make_shared<dxf::DxfStore>());
    acad::ModuleAutoCAD acad;
    acad::Document drawing;
    try {
        acad.AcadApp = acad::Application(host->start(false));
        drawing = acad.AcadApp.documents().open(path);
    } catch (const automation::Error& error) {
        refuseAll("the drawing could not be opened (" + app::failureText(error) + ")");
        return;
    }
    acad.AcadDoc = drawing;

    // Read once, before the first write, so every row is compared with the drawing as it was
    // opened.
    const std::optional<CurrentMarks> current =
        app::readAllMarks(acad.AcadApp, drawing, options.format, refuseAll);
    if (!current) return;

    // Points into the pending vector, which must not grow or shrink while these entries are in
    // use.
    struct Written {
        const PendingEdit* pending;
        std::string layout;
    };
    // Rows wait here without a report line, since whether they were applied is known only after
    // the save.
    std::vector<Written> written;
    std::string failure;
    for (PendingEdit& p : pending) {
        const app::CurrentMark* mark = app::markToWrite(p, *current, drawing, lineOf);
        if (!mark) continue;
        // The first failure stops further writing, but later rows are still checked and collected.
        // If the third of five writable rows fails, the last two are not written, the save is
        // skipped and all five are reported as refused.
        if (!options.dryRun && failure.empty()) {
            try {
                app::writeEdit(mark->reference, p.edit);
            } catch (const automation::Error& error) {
                failure = "row " + std::to_string(p.row->row) + " could not be written (" +
                          app::failureText(error) + ")";
            }
        }
        written.push_back({&p, mark->texts[LayoutColumn]});
    }

    // The file changes only here, with all rows or none. A dry run skips both the writes and the
    // save, so its failure text stays empty and its rows are reported as applied.
    if (!written.empty() && !options.dryRun && failure.empty()) {
        try {
            drawing.save();
        } catch (const automation::Error& error) {
            failure = "the drawing could not be saved (" + app::failureText(error) + ")";
        }
    }
    for (const Written& w : written) {
        if (failure.empty())
            lineOf(*w.pending, Outcome::Applied, app::joinedLines(w.pending->lines), w.layout);
        else
            lineOf(*w.pending, Outcome::Refused,
                   failure + ", so nothing of this drawing was changed; wanted: " +
                       app::joinedLines(w.pending->lines),
                   w.layout);
    }
    // The report lines are already settled, so an error on closing alters none of them.
    try {
        drawing.close();
    } catch (const automation::Error&) {
    }
}

}  // namespace

// Lines settled by the triage come first, followed by those of each drawing in turn.
std::vector<ReportLine> applyRows(const WorkbookRows& rows, const ApplyOptions& options) {
    app::RowTriage triage = app::triageRows(rows, options.format);
    std::vector<ReportLine> report = std::move(triage.lines);
    std::size_t number = 0;
    for (auto& [path, pending] : triage.byDrawing) {
        // Called before the drawing is opened, counting from 1.
        if (options.progress) options.progress(++number, triage.byDrawing.size(), path);
        applyDrawing(path, pending, options, report);
    }
    return report;
}

// The exit statuses described here are the values runApply returns, so the two must change
// together.
std::string applyHelpText() {
    return std::string(ApplyUsageLine) +
           "\n\n"
           "Writes the changes made in a workbook of annotation blocks back to the drawings.\n"
           "The workbook is one that \"pinmark-scan --xlsx OUT.xlsx --handles\" or the main\n"
           "window's \"Export List To Excel\" wrote, edited and saved in a spreadsheet program.\n"
           "Its rows are matched to the drawings' blocks by \"Drawing File Name\" and \"Handle\",\n"
           "and what was changed in \"Attr. Value\", \"xData String\", \"xData Double\",\n"
           "\"xData Long\" and \"Visible\" is written to the block. A row is written only where\n"
           "the drawing still holds the values the workbook was written with (kept on its\n"
           "hidden sheet); otherwise it is a conflict and left alone. Each changed drawing is\n"
           "saved with its previous file kept as .bak.\n"
           "\n"
           "  --dry-run   report what would be changed, and change nothing\n"
           "  -h, --help  show this text\n"
           "\n"
           "The report lists the rows applied, unchanged, in conflict and refused, with drawing,\n"
           "layout, handle and sheet row. Exit status: 0 when every row was applied or\n"
           "unchanged, 1 when any was a conflict or refused or the workbook could not be read,\n"
           "2 for a wrong command line.\n";
}

// The report goes to the output stream, while errors, warnings and progress go to the error
// stream, so redirected output holds the report alone.
int runApply(std::span<const std::string> args, ApplyConsole console) {
    ApplyOptions options;
    std::vector<std::string> paths;
    bool optionsEnd = false;
    for (const std::string& arg : args) {
        // Arguments are judged from left to right: help before an unknown option returns 0, after
        // it the unknown option has already returned 2.
        if (!optionsEnd && (arg == "--help" || arg == "-h")) {
            console.out << applyHelpText();
            return 0;
        }
        if (!optionsEnd && arg == "--dry-run") {
            options.dryRun = true;
        } else if (!optionsEnd && arg == "--") {
            // Later arguments are paths even with a leading dash, as in "-- -marks.xlsx".
            optionsEnd = true;
        } else if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
            console.err << "pinmark-apply: unknown option " << arg << '\n'
                        << ApplyUsageLine << "\nTry 'pinmark-apply --help' for more.\n";
            return 2;
        } else {
            // A lone "-" also lands here, as a path.
            paths.push_back(arg);
        }
    }
    if (paths.size() != 1) {
        console.err << "pinmark-apply: "
                    << (paths.empty() ? "no workbook given" : "give one workbook only") << '\n'
                    << ApplyUsageLine << "\nTry 'pinmark-apply --help' for more.\n";
        return 2;
    }
    const std::string& path = paths.front();

    WorkbookRows rows;
    try {
        rows = readWorkbookRows(host::readXlsx(path));
    } catch (const std::exception& error) {
        console.err << "pinmark-apply: " << path << ": " << error.what() << '\n';
        return 1;
    }
    // The drawing and handle columns are left out of this warning because they identify a row and
    // hold no value that could be taken as unchanged.
    for (const std::string& column : rows.missingColumns)
        if (column != excel::KeptCaptions[excel::KeptDrawing] &&
            column != excel::KeptCaptions[excel::KeptHandle])
            console.err << "pinmark-apply: the sheet " << quoted(rows.listSheet)
                        << " has no column " << quoted(column)
                        << ": its values are taken as unchanged\n";
    if (console.progress)
        options.progress = [&console](std::size_t k, std::size_t n, const std::string& drawing) {
            console.err << "drawing " << k << " of " << n << ": " << drawing << '\n';
        };

    const std::vector<ReportLine> report = applyRows(rows, options);
    console.out << reportText(report, options.dryRun);
    console.out.flush();
    // One conflict or refusal is enough for status 1, in a dry run as well; an empty report gives
    // 0.
    bool clean = true;
    for (const ReportLine& line : report)
        if (line.outcome == Outcome::Conflict || line.outcome == Outcome::Refused) clean = false;
    return clean ? 0 : 1;
}

}  // namespace tools
