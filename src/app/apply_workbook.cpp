/*
 * Carries the edits of a workbook back to the marks in the drawings open in AutoCAD. Rows are
 * first sorted against the workbook alone; the edits that remain are grouped by drawing, the
 * drawing is searched anew, and a row is judged against that search before it is written.
 * PendingEdit points into the WorkbookRows, which must therefore outlive the triage. A failure
 * while a drawing is read or a mark is written becomes a report line, so the other rows still go
 * on.
 */
#include "app/apply_workbook.h"

#include "acad/block_kinds.h"
#include "acad/module_autocad.h"
#include "acad/xdata_record.h"
#include "controls/message_box.h"
#include "views/module_views.h"
#include "views/search.h"

namespace app {

namespace {

// The search's rows in the kept form.
class MarkCollector : public views::ResultRows {
  public:
    explicit MarkCollector(std::map<std::string, CurrentMark>& marks) : marks_(marks) {}

    // The result row has one leading column (the ID) where the kept form has two, hence the shift:
    // kept column 2 takes result column 1, kept column 10 takes result column 9. The texts are
    // moved out, so the caller must not read those cells afterwards.
    void add(std::span<std::string, views::ResultColumnCount> row,
             const acad::Entity& reference) override {
        MarkTexts texts;
        // The list's columns after the ID, in the kept order.
        texts[excel::KeptHandle] = reference.handle();
        for (std::size_t c = 2; c <= 10; ++c)
            texts[c] = std::move(row[c - 1]);
        // A copy, because texts is moved away in the same emplace call and the order in which
        // arguments are evaluated is not fixed. If a handle came twice, emplace would keep the
        // first mark.
        const std::string handle = texts[excel::KeptHandle];
        marks_.emplace(handle, CurrentMark{std::move(texts), reference});
    }

  private:
    // Borrowed: the map must outlive the collector.
    std::map<std::string, CurrentMark>& marks_;
};

}  // namespace

std::string failureText(const automation::Error& error) {
    return error.text().empty() ? std::string(error.what()) : error.text();
}

// "a" and "b" give "a; b"; no lines give an empty text.
std::string joinedLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += (out.empty() ? "" : "; ") + line;
    return out;
}

// Two passes: the first gathers the row numbers by key, so that the second can refuse every row of
// a repeated mark, the first one included. A row ends either as one report line or as one pending
// edit.
RowTriage triageRows(const WorkbookRows& rows, const numbers::NumberFormat& format) {
    RowTriage triage;
    std::vector<ReportLine>& report = triage.lines;
    std::map<MarkKey, std::vector<std::int32_t>> seen;
    for (const SheetRow& row : rows.rows)
        seen[row.key()].push_back(row.row);

    for (const SheetRow& row : rows.rows) {
        const MarkKey key = row.key();
        auto kept = rows.kept.find(key);
        const std::string layout = kept != rows.kept.end() ? kept->second[KeptLayout] : "";
        auto refuse = [&](std::string why) {
            report.push_back({Outcome::Refused, key.first.empty() ? "(no drawing)" : key.first,
                              layout, key.second, row.row, std::move(why)});
        };
        // Tested before the duplicates: several rows without a handle share one key and would
        // otherwise be reported as the same mark listed twice.
        if (key.first.empty() || key.second.empty()) {
            refuse(row.unmatched.empty() ? "the row has no drawing file name or no handle"
                                         : row.unmatched);
            continue;
        }
        // Rows 5 and 9 with the same key are both refused, with "(rows 5, 9)", since nothing tells
        // which of them holds the wanted values.
        const std::vector<std::int32_t>& at = seen[key];
        if (at.size() > 1) {
            std::string list;
            for (std::int32_t r : at)
                list += (list.empty() ? "" : ", ") + std::to_string(r);
            refuse("the sheet holds this mark more than once (rows " + list + ")");
            continue;
        }
        // Must stay ahead of planRow, which needs the kept values behind this iterator.
        if (kept == rows.kept.end()) {
            refuse(
                "the workbook was not written with this mark (a row added, or its drawing "
                "file name or handle changed)");
            continue;
        }
        RowPlan plan = planRow(row, kept->second, format);
        if (plan.kind == RowPlan::Kind::Refused) {
            refuse(joinedLines(plan.lines));
        } else if (plan.kind == RowPlan::Kind::Unchanged) {
            report.push_back({Outcome::Unchanged, key.first, layout, key.second, row.row,
                              "not changed in the workbook"});
        } else {
            // Stores addresses of the row and its kept values, not copies; they hold as long as
            // the caller's rows are neither changed nor destroyed.
            triage.byDrawing[key.first].push_back({&row, &kept->second, plan.edit, plan.lines});
        }
    }
    // Deleting a row from the sheet does not delete its mark: the kept row is reported with row
    // number 0 and nothing is queued for it.
    for (const auto& [key, texts] : rows.kept) {
        if (seen.count(key)) continue;
        report.push_back({Outcome::Unchanged, key.first, texts[KeptLayout], key.second, 0,
                          "no longer in the sheet: left as it is"});
    }
    return triage;
}

// Runs the same search that fills the main window's list, with a collector in the list's place, so
// that the current texts can be compared with the kept ones.
CurrentMarks readCurrentMarks(const acad::Application& application, const acad::Document& drawing,
                              const numbers::NumberFormat& format) {
    CurrentMarks current;
    MarkCollector collector(current.marks);
    // Module objects of its own, pointed at the given drawing, so the window's connection and
    // views are not used for this search.
    acad::ModuleAutoCAD acad;
    acad.AcadApp = application;
    acad.AcadDoc = drawing;
    views::ModuleVIEWS views;
    // What could not be read is said in the report, not in a message of its own.
    controls::ScriptedMessageBoxes messages;
    const views::SearchOutcome outcome = views::SearchBlocks(
        views, acad, views::SearchScope::ActiveDrawing, collector, messages, nullptr, format);
    current.unreadable = outcome.unreadable;
    return current;
}

// Expects a handle that the search did not list. The tests go from the handle to the object type,
// the block name and the attributes; the last answer is reached by elimination and would be wrong
// for a listed mark.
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
        return "the object of the handle cannot be read (" + failureText(error) + ")";
    }
    return "the annotation block lies in no layout (inside another block's definition)";
}

std::optional<CurrentMarks> readAllMarks(const acad::Application& application,
                                         const acad::Document& drawing,
                                         const numbers::NumberFormat& format,
                                         const std::function<void(const std::string&)>& refuseAll) {
    CurrentMarks current;
    try {
        current = readCurrentMarks(application, drawing, format);
    } catch (const automation::Error& error) {
        refuseAll("the drawing could not be read (" + failureText(error) + ")");
        return std::nullopt;
    }
    // A partial search is refused as a whole: a mark it had missed would look as if it were gone
    // from the drawing.
    if (!current.unreadable.empty()) {
        refuseAll("the drawing could not be read in full (" + joinedLines(current.unreadable) +
                  ")");
        return std::nullopt;
    }
    return current;
}

// The returned pointer leads into current.marks, so it is good only while `current` lives.
const CurrentMark* markToWrite(const PendingEdit& pending, const CurrentMarks& current,
                               const acad::Document& drawing, const PendingLine& line) {
    const std::string& handle = (*pending.kept)[excel::KeptHandle];
    auto found = current.marks.find(handle);
    if (found == current.marks.end()) {
        line(pending, Outcome::Refused, notAMark(drawing, handle), "");
        return nullptr;
    }
    MarkTexts now = found->second.texts;
    // The drawing was already matched by name, so its column is made equal and cannot count as a
    // difference.
    now[excel::KeptDrawing] = (*pending.kept)[excel::KeptDrawing];
    // judgeEdit may add conflict lines; working on a copy leaves pending.lines as the plain list
    // of wanted changes.
    std::vector<std::string> lines = pending.lines;
    const Outcome outcome = judgeEdit(pending.edit, *pending.kept, now, lines);
    if (outcome != Outcome::Applied) {
        line(pending, outcome, joinedLines(lines), now[KeptLayout]);
        return nullptr;
    }
    return &found->second;
}

void writeEdit(const acad::Entity& mark, const Edit& edit) {
    const acad::BlockReference reference(mark);
    // These tests ask whether a value is set, not what it is: an empty text, a number 0 and a
    // visibility of false are written too. There is no rollback, so a throw in a later step leaves
    // the earlier writes in the drawing.
    if (edit.attribute) {
        const acad::AttributeReference attribute = reference.firstAttribute();
        if (attribute.isNothing())
            throw automation::Error(0, "", "the annotation block has no attribute");
        attribute.setTextString(*edit.attribute);
    }
    if (edit.text || edit.real || edit.whole) {
        // The record is written whole, so it is read first; changing just the number would
        // otherwise lose the text and the initial value.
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

ReportLine pendingLine(const std::string& path, const PendingEdit& pending, Outcome outcome,
                       std::string what, const std::string& layout) {
    return {outcome,
            path,
            layout.empty() ? (*pending.kept)[KeptLayout] : layout,
            (*pending.kept)[excel::KeptHandle],
            pending.row->row,
            std::move(what)};
}

std::vector<ReportLine> applyToOpenDrawings(
    const WorkbookRows& rows, const acad::Application& application,
    const numbers::NumberFormat& format,
    const std::function<void(std::size_t, std::size_t, const std::string&)>& progress) {
    RowTriage triage = triageRows(rows, format);
    std::vector<ReportLine>& report = triage.lines;
    // Without edits AutoCAD is not asked for anything.
    if (triage.byDrawing.empty()) return report;

    // The open drawings by the name the list knows them by.
    std::map<std::string, acad::Document> open;
    // Where two open drawings give the same name, emplace keeps the first one listed.
    for (const acad::Document& drawing : application.documents().list())
        open.emplace(views::drawingPathName(drawing.fullName(), drawing.name()), drawing);

    std::size_t number = 0;
    for (auto& [path, pending] : triage.byDrawing) {
        if (progress) progress(++number, triage.byDrawing.size(), path);
        auto line = [&](const PendingEdit& p, Outcome outcome, std::string what,
                        const std::string& layout) {
            report.push_back(pendingLine(path, p, outcome, std::move(what), layout));
        };
        auto refuseAll = [&](const std::string& why) {
            for (const PendingEdit& p : pending)
                line(p, Outcome::Refused, why, "");
        };
        auto drawing = open.find(path);
        if (drawing == open.end()) {
            refuseAll("the drawing is not open in AutoCAD: open it and apply the workbook again");
            continue;
        }
        // One reading serves all rows of the drawing: triage has refused marks listed twice, so no
        // edit meets a mark that another row has just changed.
        const std::optional<CurrentMarks> current =
            readAllMarks(application, drawing->second, format, refuseAll);
        if (!current) continue;
        for (PendingEdit& p : pending) {
            const CurrentMark* mark = markToWrite(p, *current, drawing->second, line);
            if (!mark) continue;
            const std::string& layout = mark->texts[KeptLayout];
            // Each row is written on its own: one that fails leaves the others as they went.
            try {
                // The Applied line comes after the write has returned, so a throw leads to the
                // Refused line alone.
                writeEdit(mark->reference, p.edit);
                line(p, Outcome::Applied, joinedLines(p.lines), layout);
            } catch (const automation::Error& error) {
                line(p, Outcome::Refused,
                     "the mark could not be written in full (" + failureText(error) +
                         "); wanted: " + joinedLines(p.lines),
                     layout);
            }
        }
    }
    return report;
}

}  // namespace app
