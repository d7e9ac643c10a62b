#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "automation/variant.h"
#include "excel/kept_values.h"
#include "host/xlsx_reader.h"
#include "numbers/number_format.h"

namespace app {

// The decisions of an apply of an edited workbook to the drawings, without files: which rows
// of the list's sheet belong to which kept rows, what the user changed, whether the drawing
// still holds what the workbook was written with, and the report's lines.

// A mark's values in the kept sheet's form: the texts of excel::KeptCaptions, in order.
using MarkTexts = std::array<std::string, excel::KeptCaptions.size()>;

// A mark's place: drawing and handle, the key by which rows meet their kept values.
using MarkKey = std::pair<std::string, std::string>;

// One row of the list's sheet: its number and its values by kept column (only the columns
// the sheet has; an empty cell is an empty value).
struct SheetRow {
    std::int32_t row = 0;
    std::array<std::optional<automation::Variant>, excel::KeptCaptions.size()> cells;
    // Set when the row's object ID named no mark: why it has no handle.
    std::string unmatched;
    MarkKey key() const;
};

// What a workbook holds for an apply.
struct WorkbookRows {
    std::string listSheet;
    std::vector<SheetRow> rows;
    std::map<MarkKey, MarkTexts> kept;
    // The kept columns the list's sheet lacks: their values are taken as unchanged.
    std::vector<std::string> missingColumns;
};

// Finds the list's sheet (the one named "ACAD BLOCKS", or else the one sheet whose header row
// holds "Drawing File Name" and "Handle"), and the kept sheet (by its name, or else by its
// header row), and reads their rows. Throws std::runtime_error with a message for the user
// when the workbook holds no such sheets.
//
// A list written by the main window has no Handle column: with `idToHandle`, such a list's
// rows are matched by the handle of the mark that their drawing and object ID ("ID") name in
// the open drawings (empty when they name none).
using IdToHandle = std::function<std::string(const std::string& drawing, const std::string& id)>;
WorkbookRows readWorkbookRows(const host::XlsxBook& book, const IdToHandle& idToHandle = {});

// The values a row asks for, for the columns the apply writes back.
struct Edit {
    std::optional<std::string> attribute;
    std::optional<std::string> text;
    std::optional<double> real;
    std::optional<std::int32_t> whole;
    std::optional<bool> visible;
    bool any() const { return attribute || text || real || whole || visible; }
};

// What a row asks for against its kept values: nothing, an edit, or nothing it may ask for.
struct RowPlan {
    enum class Kind { Unchanged, Edit, Refused };
    Kind kind = Kind::Unchanged;
    Edit edit;
    // The changes, as the report says them ("xData Double 1.5 -> 2"), or why the row is
    // refused.
    std::vector<std::string> lines;
};

// The row against its kept values. A number column whose cell no longer holds a number of
// its kind, a visibility that is neither true nor false, an error value, and a change to a
// column that is not written back (block name, initial value, layout, layer) refuse the row.
// Numbers are read by the program's own rules ("." point, "," grouping) and, where `format`'s
// decimal separator is another, by that one as well.
RowPlan planRow(const SheetRow& row, const MarkTexts& kept, const numbers::NumberFormat& format);

// The outcome of one row.
enum class Outcome { Applied, Unchanged, Conflict, Refused };

// An edit against what the drawing holds now (`current`, in the kept form): Unchanged when
// it already holds what the row asks for, Conflict (with a line for each value that differs
// from the kept one) when it no longer holds what the workbook was written with, Applied
// otherwise.
Outcome judgeEdit(const Edit& edit, const MarkTexts& kept, const MarkTexts& current,
                  std::vector<std::string>& lines);

// One line of the report.
struct ReportLine {
    Outcome outcome = Outcome::Unchanged;
    std::string drawing;
    std::string layout;
    std::string handle;
    std::int32_t row = 0;  // the sheet's row; 0 for a kept row no longer in the sheet
    std::string what;
};

// The whole report: a section per outcome with its lines (drawing, layout, handle, the
// sheet's row and what), and a closing count. `dryRun` says "would be applied".
std::string reportText(const std::vector<ReportLine>& lines, bool dryRun);

// A value as the report quotes it.
std::string quoted(const std::string& text);

}  // namespace app
