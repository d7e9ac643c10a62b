#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "acad/object_model.h"
#include "app/apply_plan.h"
#include "automation/error.h"
#include "numbers/number_format.h"

namespace app {

// A row whose edit waits for its drawing.
struct PendingEdit {
    const SheetRow* row;
    const MarkTexts* kept;
    Edit edit;
    std::vector<std::string> lines;
};

// The rows sorted before any drawing is looked at: the lines decided by the workbook alone
// (no drawing or handle, a mark listed twice, a row added, a row refused by its cells, a row
// not changed, a kept row no longer in the sheet), and the edits by drawing.
struct RowTriage {
    std::vector<ReportLine> lines;
    std::map<std::string, std::vector<PendingEdit>> byDrawing;
};
RowTriage triageRows(const WorkbookRows& rows, const numbers::NumberFormat& format);

// A drawing's marks as the search lists them, by handle, in the kept form, with the references
// themselves (found again by handle, each would be a look-up of its own).
struct CurrentMark {
    MarkTexts texts;
    acad::Entity reference;
};
struct CurrentMarks {
    std::map<std::string, CurrentMark> marks;
    // What the search could not read of the drawing; empty when it read all of it.
    std::vector<std::string> unreadable;
};
// Throws automation::Error when the drawing does not answer.
CurrentMarks readCurrentMarks(const acad::Application& application, const acad::Document& drawing,
                              const numbers::NumberFormat& format);

// Why a handle that the search did not list names no mark to write.
std::string notAMark(const acad::Document& drawing, const std::string& handle);

// A report line of a pending row: its outcome, what it says, and the layout to name (the kept
// one where empty).
using PendingLine =
    std::function<void(const PendingEdit&, Outcome, std::string, const std::string& layout)>;

// The drawing's marks where all of it could be read; otherwise nothing, and `refuseAll` told
// why.
std::optional<CurrentMarks> readAllMarks(const acad::Application& application,
                                         const acad::Document& drawing,
                                         const numbers::NumberFormat& format,
                                         const std::function<void(const std::string&)>& refuseAll);

// The mark a pending row's edit is to be written to, the row judged against what the drawing
// holds now; nullptr, with the row's line given, where its handle names no mark or the row is
// unchanged or in conflict. The mark's texts name its layout.
const CurrentMark* markToWrite(const PendingEdit& pending, const CurrentMarks& current,
                               const acad::Document& drawing, const PendingLine& line);

// Writes the edit onto the mark: the attribute, the record (the values not edited as the
// drawing holds them) and the visibility. Throws automation::Error.
void writeEdit(const acad::Entity& mark, const Edit& edit);

// The layout column of the kept form.
inline constexpr std::size_t KeptLayout = 8;

// The report's line of a pending row of the drawing at `path`: the kept layout where `layout`
// is empty.
ReportLine pendingLine(const std::string& path, const PendingEdit& pending, Outcome outcome,
                       std::string what, const std::string& layout = {});

// The text of an automation failure, as the report quotes it.
std::string failureText(const automation::Error& error);

// Joins a row's lines into the report's one line.
std::string joinedLines(const std::vector<std::string>& lines);

// Applies the rows to the drawings open in the application, matched by the name the list
// knows each drawing by and the handle, through the automation members (attribute, record,
// visibility). Nothing is saved: the drawings are left open with their changes, as any edit
// from the main window leaves them. A drawing that is not open refuses its rows; a row whose
// write fails is refused with the reason, the others go on. `progress` is told before each
// drawing with edits: its place from 1, of how many.
std::vector<ReportLine> applyToOpenDrawings(
    const WorkbookRows& rows, const acad::Application& application,
    const numbers::NumberFormat& format,
    const std::function<void(std::size_t, std::size_t, const std::string&)>& progress = {});

}  // namespace app
