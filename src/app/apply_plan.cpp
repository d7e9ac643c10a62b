/*
 * Compares an edited workbook with the values it was written with and decides what may go back
 * into the drawings. readWorkbookRows picks the list sheet and the kept sheet and returns the
 * list's rows beside the kept texts, keyed by drawing and handle. planRow turns a row's
 * differences from its kept texts into an edit or into refusals, and judgeEdit then sets that edit
 * against the drawing's present texts. reportText words the outcomes. No function here writes to a
 * drawing; they hand back plans, verdicts and text.
 */
#include "app/apply_plan.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "automation/error.h"
#include "numbers/numeric_text.h"

namespace app {

namespace {

using automation::Variant;
using automation::VarType;

// The kept columns, by their place in excel::KeptCaptions.
constexpr std::size_t BlockName = 2;
constexpr std::size_t Attribute = 3;
constexpr std::size_t InitialValue = 4;
constexpr std::size_t Text = 5;
constexpr std::size_t Real = 6;
constexpr std::size_t Whole = 7;
constexpr std::size_t Layout = 8;
constexpr std::size_t Layer = 9;
constexpr std::size_t Visible = 10;

std::string caption(std::size_t column) {
    return std::string(excel::KeptCaptions[column]);
}

// Changes A to Z alone; the bytes of other letters pass through, so two names differing in the
// case of an accented letter stay different.
std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A cell as text: a text as it is, a number in the program's number text, a truth value as
// the list shows one.
std::string textOf(const Variant& cell) {
    switch (cell.type()) {
        case VarType::Empty:
            return "";
        case VarType::Bool:
            return cell.toBool() ? "True" : "False";
        case VarType::Double:
            return numbers::numberText(cell.toDouble());
        // An error cell reads like an empty one, so a caller that must tell them apart looks at
        // the type, as planRow and the blank-row test in readWorkbookRows do.
        case VarType::Error:
            return "";
        default:
            return cell.toText();
    }
}

std::string errorName(const Variant& cell) {
    static const std::pair<std::int32_t, const char*> names[] = {
        {2000, "#NULL!"}, {2007, "#DIV/0!"}, {2015, "#VALUE!"}, {2023, "#REF!"},
        {2029, "#NAME?"}, {2036, "#NUM!"},   {2042, "#N/A"},
    };
    // The cell must be of type Error, because the pointer from getIf is used as it comes. A code
    // outside the table gets the general wording below.
    const std::int32_t code = cell.getIf<automation::ErrorValue>()->code;
    for (const auto& [number, name] : names)
        if (number == code) return name;
    return "an error";
}

// A real as kept or listed, in one form whatever the decimal separator it was listed with.
std::string realForm(std::string text) {
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

// The text of a real by the program's rules, and by the region's decimal separator where
// that is another; nullopt for a text that is no number.
std::optional<double> readReal(std::string text, const numbers::NumberFormat& format) {
    // Kept so that the regional attempt starts from the text as it was given, whatever the first
    // check does with its argument.
    const std::string original = text;
    if (numbers::IsValidDouble(text)) return numbers::checkedToDouble(text);
    // Tried only for a text without a point, where the separator can't be confused with digit
    // grouping. With "," as separator "1,5" becomes "1.5"; "1.234,5" is not retried. Just the
    // first separator is replaced, so "1,2,3" becomes "1.2,3" and the check decides on that.
    if (format.decimalSeparator != "." && original.find('.') == std::string::npos) {
        std::string regional = original;
        const std::size_t at = regional.find(format.decimalSeparator);
        if (at != std::string::npos) regional.replace(at, format.decimalSeparator.size(), ".");
        if (numbers::IsValidDouble(regional)) return numbers::checkedToDouble(regional);
    }
    return std::nullopt;
}

std::optional<std::int32_t> readWhole(const Variant& cell, const numbers::NumberFormat& format) {
    if (cell.type() == VarType::Double) {
        const double value = cell.toDouble();
        // Tested before the cast, which is undefined for a value out of range. 3.0 gives 3, 2.5
        // fails the floor test, infinity fails the range test, and a NaN fails because it is
        // unequal to itself. The bounds are symmetric, so -2147483648 is refused, as planRow's
        // message says.
        if (std::floor(value) != value || std::fabs(value) > 2147483647.0) return std::nullopt;
        return static_cast<std::int32_t>(value);
    }
    std::string text = textOf(cell);
    if (!numbers::IsValidLong(text, format)) return std::nullopt;
    return numbers::checkedToLong(text);
}

std::optional<bool> readVisible(const Variant& cell) {
    if (cell.type() == VarType::Bool) return cell.toBool();
    // Text counts in any mix of case, but a number does not stand for a truth value: a cell
    // holding 1 reads as "1" and gives nullopt.
    const std::string text = lowered(textOf(cell));
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

std::string visibleText(bool visible) {
    return visible ? "True" : "False";
}

// Which sheet is which: the kept sheet by its name, or by its header row where it was renamed.
bool headerIs(const host::XlsxSheet& sheet, std::size_t column, std::string_view caption) {
    // Sheet rows and columns count from 1, and row 1 is the header. A cell that is absent matches
    // no caption.
    const Variant* cell = sheet.cell(1, static_cast<std::int32_t>(column));
    return cell && textOf(*cell) == caption;
}

bool isKeptSheet(const host::XlsxSheet& sheet) {
    // The captions must stand in their kept order from the first column on; one that is missing or
    // moved rules the sheet out.
    for (std::size_t c = 0; c < excel::KeptCaptions.size(); ++c)
        if (!headerIs(sheet, c + 1, excel::KeptCaptions[c])) return false;
    return true;
}

// The header row's columns by caption (the first of equal captions).
std::map<std::string, std::int32_t> headerColumns(const host::XlsxSheet& sheet) {
    std::map<std::string, std::int32_t> columns;
    auto row = sheet.rows.find(1);
    // Without a header row the map stays empty, which makes isListSheet turn the sheet down.
    if (row == sheet.rows.end()) return columns;
    for (const auto& [column, cell] : row->second)
        columns.emplace(textOf(cell), column);
    return columns;
}

// The caption of the list's object IDs, by which the main window's list names its marks.
constexpr const char* IdCaption = "ID";

bool isListSheet(const host::XlsxSheet& sheet, bool byId) {
    const auto columns = headerColumns(sheet);
    // The ID column can replace the handles only when the caller has a way to turn an ID into a
    // handle; otherwise its rows could not be matched to a mark.
    return columns.count(caption(excel::KeptDrawing)) &&
           (columns.count(caption(excel::KeptHandle)) || (byId && columns.count(IdCaption)));
}

}  // namespace

// A column the list lacks, or an empty cell, gives an empty part of the key. For a list without
// handles readWorkbookRows has already filled in the handle cell, so this works alike for both
// sorts of list.
MarkKey SheetRow::key() const {
    auto text = [&](std::size_t c) { return cells[c] ? textOf(*cells[c]) : std::string(); };
    return {text(excel::KeptDrawing), text(excel::KeptHandle)};
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Goes from the kept sheet to the ID pairs, then to the list sheet, its rows and last the kept
// texts; the list test needs to know first whether IDs can be resolved. Throws std::runtime_error
// when no single list sheet can be settled on, or when a list with rows has no kept sheet.
WorkbookRows readWorkbookRows(const host::XlsxBook& book, const IdToHandle& idToHandle) {
    const host::XlsxSheet* kept = nullptr;
    for (const host::XlsxSheet& sheet : book.sheets)
        if (lowered(sheet.name) == lowered(excel::kKeptSheetName)) kept = &sheet;
    // The header search is a fallback for a renamed sheet, so a sheet found by name wins even if
    // another has the same captions.
    if (!kept)
        for (const host::XlsxSheet& sheet : book.sheets)
            if (!kept && isKeptSheet(sheet)) kept = &sheet;

    // The kept rows' object IDs, which pair a list without handles with its kept rows.
    std::map<MarkKey, std::string> keptHandleOfId;
    // The ID column is optional and stands directly after the last kept caption.
    const bool keptIds =
        kept && headerIs(*kept, excel::KeptCaptions.size() + 1, excel::kKeptIdCaption);
    if (keptIds) {
        const auto idColumn = static_cast<std::int32_t>(excel::KeptCaptions.size() + 1);
        for (const auto& [number, cells] : kept->rows) {
            if (number == 1) continue;
            auto cellText = [&](std::int32_t column) {
                auto it = cells.find(column);
                return it == cells.end() ? std::string() : textOf(it->second);
            };
            const std::string handle = cellText(excel::KeptHandle + 1);
            const std::string id = cellText(idColumn);
            // Rows lacking either part cannot form a pair. Where a drawing and ID occur twice,
            // emplace keeps the first handle.
            if (!handle.empty() && !id.empty())
                keptHandleOfId.emplace(MarkKey{cellText(excel::KeptDrawing + 1), id}, handle);
        }
    }
    // IDs can be resolved by the workbook's own pairs or by the caller's function; either is
    // enough to accept a list without handles.
    const bool byId = keptIds || static_cast<bool>(idToHandle);

    std::vector<const host::XlsxSheet*> lists;
    // The kept sheet is passed over because its own drawing and handle captions would make it look
    // like a list.
    for (const host::XlsxSheet& sheet : book.sheets)
        if (&sheet != kept && isListSheet(sheet, byId)) lists.push_back(&sheet);
    if (lists.size() > 1) {
        const auto named = std::find_if(lists.begin(), lists.end(),
                                        [](const auto* s) { return s->name == "ACAD BLOCKS"; });
        if (named != lists.end()) {
            // The pointer is copied into the braced list before the vector is replaced, so it does
            // not matter that `named` points into `lists` itself.
            lists = {*named};
        } else {
            std::string names;
            for (const auto* s : lists)
                names += (names.empty() ? "" : ", ") + quoted(s->name);
            throw std::runtime_error("the sheets " + names +
                                     " all hold a list with drawings and handles; keep only "
                                     "the one to apply");
        }
    }
    if (lists.empty())
        throw std::runtime_error(
            "no sheet of the workbook has the columns \"Drawing File Name\" and \"Handle\": "
            "it was not written by \"pinmark-scan --xlsx OUT.xlsx --handles\" or by \"Export "
            "List To Excel\", or those columns were removed");
    // A list without rows asks for nothing, kept values or not.
    if (!kept && lists.front()->rows.upper_bound(1) == lists.front()->rows.end()) {
        // upper_bound(1) looks for a row after the header. Finding none ends the work before the
        // kept sheet is demanded, with no rows, no kept texts and no missing columns reported.
        WorkbookRows none;
        none.listSheet = lists.front()->name;
        return none;
    }
    if (!kept)
        throw std::runtime_error(std::string("the workbook has no sheet \"") +
                                 excel::kKeptSheetName +
                                 "\" (hidden), which holds the values it was written with; "
                                 "without them no change can be checked against the drawings. "
                                 "Write the list again with \"pinmark-scan --xlsx OUT.xlsx "
                                 "--handles\" and make the changes there");

    WorkbookRows out;
    const host::XlsxSheet& list = *lists.front();
    out.listSheet = list.name;
    const auto columns = headerColumns(list);
    // The list's columns are found by caption, so the user may have moved them. Place 0 means
    // absent, which is free for that use because sheet columns count from 1.
    std::array<std::int32_t, excel::KeptCaptions.size()> places{};
    for (std::size_t c = 0; c < excel::KeptCaptions.size(); ++c) {
        auto it = columns.find(caption(c));
        if (it != columns.end())
            places[c] = it->second;
        else
            out.missingColumns.push_back(caption(c));
    }
    // Without handles, the rows are named by their object IDs.
    std::int32_t idPlace = 0;
    // A handle column takes precedence; the IDs are consulted only where it is absent.
    if (places[excel::KeptHandle] == 0 && byId) {
        auto id = columns.find(IdCaption);
        if (id != columns.end()) idPlace = id->second;
    }
    for (const auto& [number, cells] : list.rows) {
        if (number == 1) continue;
        SheetRow row;
        row.row = number;
        bool any = false;
        // An error cell counts as content although its text is empty, so that its row is not
        // dropped as blank.
        for (const auto& [column, cell] : cells)
            if (textOf(cell) != "" || cell.type() == VarType::Error) any = true;
        if (!any) continue;
        for (std::size_t c = 0; c < excel::KeptCaptions.size(); ++c) {
            if (places[c] == 0) continue;
            auto it = cells.find(places[c]);
            // An empty cell in a column that exists is stored as an empty Variant, which planRow
            // reads as "" and so as a cleared value. A column that does not exist leaves the entry
            // without a value, and planRow skips it. Merging the two cases would turn a deleted
            // column into a request to clear every mark.
            row.cells[c] = it == cells.end() ? Variant() : it->second;
        }
        if (idPlace != 0) {
            auto id = cells.find(idPlace);
            const std::string drawing =
                row.cells[excel::KeptDrawing] ? textOf(*row.cells[excel::KeptDrawing]) : "";
            const std::string idText = id == cells.end() ? "" : textOf(id->second);
            std::string handle;
            if (!drawing.empty() && !idText.empty()) {
                // The pairs kept in the workbook go before the caller's function when both exist.
                if (keptIds) {
                    auto found = keptHandleOfId.find(MarkKey{drawing, idText});
                    if (found != keptHandleOfId.end()) handle = found->second;
                } else {
                    // The function is set here: idPlace is nonzero only when byId held, and
                    // without kept IDs that means idToHandle was given.
                    handle = idToHandle(drawing, idText);
                }
            }
            // Stored as if the list had a handle column, so that key() finds it. An unresolved ID
            // leaves it empty, with the reason in `unmatched` if the row names a drawing.
            row.cells[excel::KeptHandle] = Variant(handle);
            if (handle.empty() && !drawing.empty())
                row.unmatched =
                    keptIds ? "the row's ID " + quoted(idText) +
                                  " is not among the rows the workbook was written with (the row "
                                  "was added, or its ID or drawing changed)"
                            : "the row's ID " + quoted(idText) +
                                  " names no mark of the open drawings (the drawing is not open, "
                                  "the mark was erased, or the workbook was written in another "
                                  "session of AutoCAD)";
        }
        out.rows.push_back(std::move(row));
    }
    for (const auto& [number, cells] : kept->rows) {
        if (number == 1) continue;
        MarkTexts texts;
        for (std::size_t c = 0; c < excel::KeptCaptions.size(); ++c) {
            // Unlike the list, the kept sheet is read by position: caption c stands in column c +
            // 1.
            auto it = cells.find(static_cast<std::int32_t>(c + 1));
            if (it != cells.end()) texts[c] = textOf(it->second);
        }
        if (texts[excel::KeptHandle].empty()) continue;
        // The key copies its two strings before emplace moves `texts`, since std::move by itself
        // moves nothing. Of two kept rows with the same key the first stays.
        out.kept.emplace(MarkKey{texts[excel::KeptDrawing], texts[excel::KeptHandle]},
                         std::move(texts));
    }
    return out;
}

// Looks at each column in turn and gathers changes and refusals side by side, so the user learns
// of all refused cells of a row at once.
RowPlan planRow(const SheetRow& row, const MarkTexts& kept, const numbers::NumberFormat& format) {
    RowPlan plan;
    std::vector<std::string> refusals;
    for (std::size_t c = BlockName; c < excel::KeptCaptions.size(); ++c) {
        if (!row.cells[c]) continue;
        const Variant& cell = *row.cells[c];
        // Must come before the text comparison: textOf gives "" for an error, which would pass for
        // a cell the user cleared.
        if (cell.type() == VarType::Error) {
            refusals.push_back(caption(c) + " holds the error value " + errorName(cell));
            continue;
        }
        const std::string text = textOf(cell);
        // Equal text settles most cells cheaply. Different text is not yet a change for the real,
        // whole and visible columns, which compare again by value below.
        if (text == kept[c]) continue;
        switch (c) {
            case Attribute:
                plan.edit.attribute = text;
                plan.lines.push_back(caption(c) + " " + quoted(kept[c]) + " -> " + quoted(text));
                break;
            case Text:
                plan.edit.text = text;
                plan.lines.push_back(caption(c) + " " + quoted(kept[c]) + " -> " + quoted(text));
                break;
            case Real: {
                // A numeric cell is taken as it is; only a typed text depends on the region's
                // separator.
                const std::optional<double> value = cell.type() == VarType::Double
                                                        ? std::optional<double>(cell.toDouble())
                                                        : readReal(text, format);
                if (!value) {
                    refusals.push_back(caption(c) + " " + quoted(text) + " is no number");
                    break;
                }
                // A kept "2,5" and a numeric cell 2.5 differ as texts, yet both come to "2.5"
                // here, so no edit is made.
                if (numbers::numberText(*value) == realForm(kept[c])) break;
                plan.edit.real = *value;
                plan.lines.push_back(caption(c) + " " + kept[c] + " -> " +
                                     numbers::numberText(*value));
                break;
            }
            case Whole: {
                const std::optional<std::int32_t> value = readWhole(cell, format);
                if (!value) {
                    refusals.push_back(caption(c) + " " + quoted(text) +
                                       " is no whole number from -2147483647 to 2147483647");
                    break;
                }
                // Compares the number's plain form, so another spelling of the kept number that
                // the check accepts is no change.
                if (std::to_string(*value) == kept[c]) break;
                plan.edit.whole = *value;
                plan.lines.push_back(caption(c) + " " + kept[c] + " -> " + std::to_string(*value));
                break;
            }
            case Visible: {
                const std::optional<bool> value = readVisible(cell);
                if (!value) {
                    refusals.push_back(caption(c) + " " + quoted(text) +
                                       " is neither True nor False");
                    break;
                }
                // A typed "TRUE" against a kept "True" ends here without an edit.
                if (lowered(visibleText(*value)) == lowered(kept[c])) break;
                plan.edit.visible = *value;
                plan.lines.push_back(caption(c) + " " + kept[c] + " -> " + visibleText(*value));
                break;
            }
            // Columns such as the layer or the layout have no field in the edit. A change there is
            // refused openly, since ignoring it would let the user believe it was applied.
            default:
                refusals.push_back(caption(c) +
                                   " is not written back to the drawing, yet it was "
                                   "changed from " +
                                   quoted(kept[c]) + " to " + quoted(text));
                break;
        }
    }
    // One refusal stops the whole row. If the attribute went from "A" to "B" and the real holds
    // "abc", the edit is emptied and the attribute's line gives way to the refusal, so a row is
    // never half applied.
    if (!refusals.empty()) {
        plan.kind = RowPlan::Kind::Refused;
        plan.edit = {};
        plan.lines = std::move(refusals);
    } else {
        plan.kind = plan.edit.any() ? RowPlan::Kind::Edit : RowPlan::Kind::Unchanged;
    }
    return plan;
}

// Expects in `lines` the change lines of the row's plan and rewrites them to fit the verdict.
// Applied means that the edit may go ahead; the writing is left to the caller.
Outcome judgeEdit(const Edit& edit, const MarkTexts& kept, const MarkTexts& current,
                  std::vector<std::string>& lines) {
    // Asked before the conflict test, so that repeating a finished run is harmless: kept "1", edit
    // "2" and current "2" is Unchanged, though kept and current differ. A field the edit leaves
    // unset counts as met.
    const bool already =
        (!edit.attribute || *edit.attribute == current[Attribute]) &&
        (!edit.text || *edit.text == current[Text]) &&
        (!edit.real || numbers::numberText(*edit.real) == realForm(current[Real])) &&
        (!edit.whole || std::to_string(*edit.whole) == current[Whole]) &&
        (!edit.visible || lowered(visibleText(*edit.visible)) == lowered(current[Visible]));
    if (already) {
        lines = {"the drawing already holds the workbook's values"};
        return Outcome::Unchanged;
    }
    std::vector<std::string> differences;
    // All columns from the block name on are compared, not just the edited ones: a mark moved to
    // another layer since the workbook was written makes even an edit of its text a conflict.
    for (std::size_t c = BlockName; c < excel::KeptCaptions.size(); ++c) {
        const bool same = c == Real      ? realForm(kept[c]) == realForm(current[c])
                          : c == Visible ? lowered(kept[c]) == lowered(current[c])
                                         : kept[c] == current[c];
        if (!same)
            differences.push_back(caption(c) + ": the workbook was written with " +
                                  quoted(kept[c]) + ", the drawing now holds " +
                                  quoted(current[c]));
    }
    // The change lines stay as planRow wrote them.
    if (differences.empty()) return Outcome::Applied;
    // The differences come first as the reason, followed by the changes that were held back.
    for (std::string& line : lines)
        line = "not applied: " + line;
    differences.insert(differences.end(), lines.begin(), lines.end());
    lines = std::move(differences);
    return Outcome::Conflict;
}

std::string reportText(const std::vector<ReportLine>& lines, bool dryRun) {
    struct Section {
        Outcome outcome;
        const char* title;
        const char* one;
        const char* many;
    };
    // The order here is the order of the report. A dry run changes the wording of the first
    // section alone.
    const Section sections[] = {
        {Outcome::Applied, dryRun ? "To be applied" : "Applied", dryRun ? "to apply" : "applied",
         dryRun ? "to apply" : "applied"},
        {Outcome::Unchanged, "Unchanged", "unchanged", "unchanged"},
        {Outcome::Conflict, "Conflicts (left as they are in the drawing)", "conflict", "conflicts"},
        {Outcome::Refused, "Refused", "refused", "refused"},
    };
    std::string text;
    std::string counts;
    for (const Section& section : sections) {
        std::size_t n = 0;
        std::string body;
        // One pass over the lines for each section keeps their given order within it. An unknown
        // layout or handle shows as "?", and a row number of 0 or less is left out.
        for (const ReportLine& line : lines) {
            if (line.outcome != section.outcome) continue;
            ++n;
            body += "  " + line.drawing + ", layout " + (line.layout.empty() ? "?" : line.layout) +
                    ", handle " + (line.handle.empty() ? "?" : line.handle) +
                    (line.row > 0 ? ", row " + std::to_string(line.row) : std::string()) + ": " +
                    line.what + "\n";
        }
        if (n > 0) text += std::string(section.title) + " (" + std::to_string(n) + "):\n" + body;
        // Counts are listed even at zero, while an empty section gets no heading. Two applied
        // lines and one conflict end in "2 applied, 0 unchanged, 1 conflict, 0 refused".
        counts += (counts.empty() ? "" : ", ") + std::to_string(n) + " " +
                  (n == 1 ? section.one : section.many);
    }
    return text + counts + "\n";
}

}  // namespace app
