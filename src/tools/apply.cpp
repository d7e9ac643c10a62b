#include "tools/apply.h"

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

constexpr std::size_t LayoutColumn = 8;

std::string errorText(const automation::Error& error) {
    return error.text().empty() ? std::string(error.what()) : error.text();
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += (out.empty() ? "" : "; ") + line;
    return out;
}

// A row waiting for its drawing.
struct Pending {
    const SheetRow* row;
    const MarkTexts* kept;
    Edit edit;
    std::vector<std::string> lines;
};

// The marks of one drawing as the search lists them, by handle, in the kept form, with the
// references themselves (found again by handle, each would be a look-up of its own).
struct CurrentMark {
    MarkTexts texts;
    acad::Entity reference;
};

class CurrentMarks : public views::ResultRows {
  public:
    void add(std::span<std::string, views::ResultColumnCount> row,
             const acad::Entity& reference) override {
        MarkTexts texts;
        // The list's columns after the ID, in the kept order.
        texts[excel::KeptHandle] = reference.handle();
        texts[2] = std::move(row[1]);
        texts[3] = std::move(row[2]);
        texts[4] = std::move(row[3]);
        texts[5] = std::move(row[4]);
        texts[6] = std::move(row[5]);
        texts[7] = std::move(row[6]);
        texts[8] = std::move(row[7]);
        texts[9] = std::move(row[8]);
        texts[10] = std::move(row[9]);
        const std::string handle = texts[excel::KeptHandle];
        marks.emplace(handle, CurrentMark{std::move(texts), reference});
    }
    std::map<std::string, CurrentMark> marks;
};

// Why a handle that the search did not list names no mark to write.
std::string notAMark(const acad::Document& drawing, const std::string& handle) {
    acad::Entity entity;
    try {
        entity = drawing.handleToObject(handle);
    } catch (const automation::Error&) {
        return "the handle is gone from the drawing (the mark was erased)";
    }
    try {
        const std::string type = entity.objectName();
        if (type != "AcDbBlockReference")
            return "the handle is now a " + type + ", not an annotation block";
        const acad::BlockReference reference(entity);
        const std::string name = reference.name();
        if (!acad::findBlockKind(name))
            return "the handle is a reference of the block " + quoted(name) +
                   ", not an annotation block";
        if (!reference.hasAttributes()) return "the annotation block has no attribute";
    } catch (const automation::Error& error) {
        return "the object of the handle cannot be read (" + errorText(error) + ")";
    }
    return "the annotation block lies in no layout (inside another block's definition)";
}

// Writes the edit onto the mark: the attribute, the record (the values not edited as the
// drawing holds them) and the visibility.
void writeEdit(const acad::Entity& mark, const Edit& edit) {
    const acad::BlockReference reference(mark);
    if (edit.attribute) {
        const acad::AttributeReference attribute = reference.firstAttribute();
        if (attribute.isNothing())
            throw automation::Error(0, "", "the annotation block has no attribute");
        attribute.setTextString(*edit.attribute);
    }
    if (edit.text || edit.real || edit.whole) {
        std::optional<acad::RecordValues> values = acad::readRecord(reference);
        if (!values)
            throw automation::Error(0, "", "the mark has no xData record of the program's layout");
        if (edit.text) values->text = *edit.text;
        if (edit.real) values->real = *edit.real;
        if (edit.whole) values->whole = *edit.whole;
        acad::writeRecord(reference, *values);
    }
    if (edit.visible) reference.setVisible(*edit.visible);
}

bool readOnlyFile(const fs::path& path) {
    std::error_code error;
    const fs::perms perms = fs::status(path, error).permissions();
    return !error && (perms & fs::perms::owner_write) == fs::perms::none;
}

// Applies the pending rows of one drawing and adds their lines.
void applyDrawing(const std::string& path, std::vector<Pending>& pending,
                  const ApplyOptions& options, std::vector<ReportLine>& report) {
    auto lineOf = [&](const Pending& p, Outcome outcome, std::string what,
                      const std::string& layout) {
        report.push_back({outcome, path, layout.empty() ? (*p.kept)[LayoutColumn] : layout,
                          (*p.kept)[excel::KeptHandle], p.row->row, std::move(what)});
    };
    auto refuseAll = [&](const std::string& why) {
        for (const Pending& p : pending)
            lineOf(p, Outcome::Refused, why, "");
    };
    std::error_code missing;
    if (!fs::is_regular_file(path, missing)) {
        refuseAll("the drawing is missing");
        return;
    }
    if (readOnlyFile(path)) {
        refuseAll("the drawing is read-only");
        return;
    }

    automation::InProcessRuntime runtime;
    std::shared_ptr<host::DrawingHost> host = host::DrawingHost::registerWith(runtime);
    host->setDocumentStore(std::make_shared<dxf::DxfStore>());
    acad::ModuleAutoCAD acad;
    acad::Document drawing;
    try {
        acad.AcadApp = acad::Application(host->start(false));
        drawing = acad.AcadApp.documents().open(path);
    } catch (const automation::Error& error) {
        refuseAll("the drawing could not be opened (" + errorText(error) + ")");
        return;
    }
    acad.AcadDoc = drawing;

    CurrentMarks current;
    views::ModuleVIEWS views;
    controls::ScriptedMessageBoxes messages;
    try {
        const views::SearchOutcome outcome =
            views::SearchBlocks(views, acad, views::SearchScope::ActiveDrawing, current, messages,
                                nullptr, options.format);
        if (!outcome.unreadable.empty()) {
            refuseAll("the drawing could not be read in full (" + joined(outcome.unreadable) + ")");
            return;
        }
    } catch (const automation::Error& error) {
        refuseAll("the drawing could not be read (" + errorText(error) + ")");
        return;
    }

    struct Written {
        const Pending* pending;
        std::string layout;
    };
    std::vector<Written> written;
    std::string failure;
    for (Pending& p : pending) {
        const std::string& handle = (*p.kept)[excel::KeptHandle];
        auto found = current.marks.find(handle);
        if (found == current.marks.end()) {
            lineOf(p, Outcome::Refused, notAMark(drawing, handle), "");
            continue;
        }
        MarkTexts now = found->second.texts;
        now[excel::KeptDrawing] = (*p.kept)[excel::KeptDrawing];
        std::vector<std::string> lines = p.lines;
        const Outcome outcome = judgeEdit(p.edit, *p.kept, now, lines);
        if (outcome != Outcome::Applied) {
            lineOf(p, outcome, joined(lines), now[LayoutColumn]);
            continue;
        }
        if (!options.dryRun && failure.empty()) {
            try {
                writeEdit(found->second.reference, p.edit);
            } catch (const automation::Error& error) {
                failure = "row " + std::to_string(p.row->row) + " could not be written (" +
                          errorText(error) + ")";
            }
        }
        written.push_back({&p, now[LayoutColumn]});
    }

    if (!written.empty() && !options.dryRun && failure.empty()) {
        try {
            drawing.save();
        } catch (const automation::Error& error) {
            failure = "the drawing could not be saved (" + errorText(error) + ")";
        }
    }
    for (const Written& w : written) {
        if (failure.empty())
            lineOf(*w.pending, Outcome::Applied, joined(w.pending->lines), w.layout);
        else
            lineOf(*w.pending, Outcome::Refused,
                   failure + ", so nothing of this drawing was changed; wanted: " +
                       joined(w.pending->lines),
                   w.layout);
    }
    try {
        drawing.close();
    } catch (const automation::Error&) {
    }
}

}  // namespace

std::vector<ReportLine> applyRows(const WorkbookRows& rows, const ApplyOptions& options) {
    std::vector<ReportLine> report;
    std::map<MarkKey, std::vector<std::int32_t>> seen;
    for (const SheetRow& row : rows.rows)
        seen[row.key()].push_back(row.row);

    std::map<std::string, std::vector<Pending>> byDrawing;
    for (const SheetRow& row : rows.rows) {
        const MarkKey key = row.key();
        auto kept = rows.kept.find(key);
        const std::string layout = kept != rows.kept.end() ? kept->second[LayoutColumn] : "";
        auto refuse = [&](std::string why) {
            report.push_back({Outcome::Refused, key.first.empty() ? "(no drawing)" : key.first,
                              layout, key.second, row.row, std::move(why)});
        };
        if (key.first.empty() || key.second.empty()) {
            refuse("the row has no drawing file name or no handle");
            continue;
        }
        const std::vector<std::int32_t>& at = seen[key];
        if (at.size() > 1) {
            std::string list;
            for (std::int32_t r : at)
                list += (list.empty() ? "" : ", ") + std::to_string(r);
            refuse("the sheet holds this mark more than once (rows " + list + ")");
            continue;
        }
        if (kept == rows.kept.end()) {
            refuse(
                "the workbook was not written with this mark (a row added, or its drawing "
                "file name or handle changed)");
            continue;
        }
        RowPlan plan = planRow(row, kept->second, options.format);
        if (plan.kind == RowPlan::Kind::Refused) {
            refuse(joined(plan.lines));
        } else if (plan.kind == RowPlan::Kind::Unchanged) {
            report.push_back({Outcome::Unchanged, key.first, layout, key.second, row.row,
                              "not changed in the workbook"});
        } else {
            byDrawing[key.first].push_back({&row, &kept->second, plan.edit, plan.lines});
        }
    }
    for (const auto& [key, texts] : rows.kept) {
        if (seen.count(key)) continue;
        report.push_back({Outcome::Unchanged, key.first, texts[LayoutColumn], key.second, 0,
                          "no longer in the sheet: left as it is"});
    }

    std::size_t number = 0;
    for (auto& [path, pending] : byDrawing) {
        if (options.progress) options.progress(++number, byDrawing.size(), path);
        applyDrawing(path, pending, options, report);
    }
    return report;
}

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

int runApply(std::span<const std::string> args, ApplyConsole console) {
    ApplyOptions options;
    std::vector<std::string> paths;
    bool optionsEnd = false;
    for (const std::string& arg : args) {
        if (!optionsEnd && (arg == "--help" || arg == "-h")) {
            console.out << applyHelpText();
            return 0;
        }
        if (!optionsEnd && arg == "--dry-run") {
            options.dryRun = true;
        } else if (!optionsEnd && arg == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
            console.err << "pinmark-apply: unknown option " << arg << '\n'
                        << ApplyUsageLine << "\nTry 'pinmark-apply --help' for more.\n";
            return 2;
        } else {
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
    bool clean = true;
    for (const ReportLine& line : report)
        if (line.outcome == Outcome::Conflict || line.outcome == Outcome::Refused) clean = false;
    return clean ? 0 : 1;
}

}  // namespace tools
