/*
 * Puts an object tree for automation calls over the workbook model: application, workbooks,
 * sheets, ranges. A call arrives at an object's invoke with a kind, a member and its arguments;
 * invoke first checks through Place that the target is still open, then picks the member by hash
 * and reads the model, changes it or returns a new object for the next step. The objects hold
 * shared pointers and coordinates, not cell contents, so two of them on one sheet see each other's
 * writes. A Put carries its new value as the last argument, which has to be split off before the
 * index arguments are counted.
 */
#include "host/workbook_objects.h"

#include <filesystem>
#include <limits>
#include <string>

#include "automation/error.h"
#include "host/file_names.h"
#include "host/workbook_host.h"
#include "host/workbook_types.h"

namespace host {

namespace {

using automation::CallKind;
using automation::Member;
using automation::ObjectRef;
using automation::Variant;
using automation::operator""_member;

// Raises the application's own error number, 1004, under the member's name. Being noreturn, it can
// end a branch of a function or lambda that must otherwise return a value.
[[noreturn]] void refuse(Member member, const std::string& why) {
    throw automation::Error(kSheetError, std::string(member.name()), why);
}

// The arguments of a call, less the new value of a Put.
std::span<Variant> indexArgs(CallKind kind, std::span<Variant> args) {
    // Cells(2, 3) = 5 arrives as {2, 3, 5} and leaves {2, 3}. An empty Put passes through as it
    // is, because size() - 1 would wrap around at zero. The result is a view into the same
    // arguments, not a copy.
    return kind == CallKind::Put && !args.empty() ? args.first(args.size() - 1) : args;
}

// Callers pass the index arguments, already without a new value, so the count in the message is
// the count of indexes given.
void expectArgs(Member member, std::span<Variant> args, std::size_t n) {
    if (args.size() != n)
        automation::throwBadArguments(
            member,
            "expected " + std::to_string(n) + " argument(s), got " + std::to_string(args.size()));
}

// The reference points into the caller's arguments, so it holds only for the length of the call. A
// Get, or a Put without arguments, is refused before back() could read an empty span.
const Variant& newValue(Member member, CallKind kind, std::span<Variant> args) {
    if (kind != CallKind::Put || args.empty()) automation::throwBadArguments(member, "no value");
    return args.back();
}

// The Variant shares ownership of the new object, so it outlives the invoke that made it for as
// long as the caller keeps the value.
template <class T, class... A>
Variant object(A&&... a) {
    return Variant(ObjectRef(std::make_shared<T>(std::forward<A>(a)...)));
}

// Where a range, sheet or workbook lives, to check what it may still do.
struct Place {
    // Must not be null: checkOpen reads it without a test.
    std::shared_ptr<WorkbookApp> app;
    // Null in objects that stand above a single workbook, the application and its list of
    // workbooks; checkOpen then looks only at the application.
    std::shared_ptr<Workbook> book;
    // Null down to the workbook level. Range and worksheet objects use it untested, so a Place
    // handed to them must have it set.
    std::shared_ptr<Worksheet> sheet;

    // The shared pointers keep a closed workbook in memory, so a live pointer does not prove it is
    // open. What counts is whether the application still lists this very workbook, compared by
    // pointer and not by name. Each invoke calls this before it touches the model.
    void checkOpen(Member member) const {
        if (!app->running()) refuse(member, "The application has ended");
        if (book) {
            bool open = false;
            for (const auto& b : app->workbooks())
                open = open || b == book;
            if (!open) refuse(member, "The workbook was closed");
        }
    }
};

// What a range's Count counts: its cells, or its rows or columns (Rows, Columns).
enum class Counted : std::uint8_t { Cells, Rows, Columns };

// "$A$1", "$A$1:$C$3", whole columns "$A:$C" and whole rows "$2:$4", as the address of a
// range reads.
std::string addressOf(const Region& region) {
    const auto columnPart = [](std::int32_t c) { return "$" + columnLetters(c); };
    const auto rowPart = [](std::int32_t r) { return "$" + std::to_string(r); };
    // The whole sheet also spans whole columns, but is left to the next test and reads as rows,
    // "$1:$1048576".
    if (region.wholeColumns() && !region.wholeSheet())
        return columnPart(region.firstColumn) + ":" + columnPart(region.lastColumn);
    if (region.firstColumn == 1 && region.lastColumn == kMaxColumns)
        return rowPart(region.firstRow) + ":" + rowPart(region.lastRow);
    std::string first = columnPart(region.firstColumn) + rowPart(region.firstRow);
    // A single cell has no second corner: B3 gives "$B$3", while B3:C3 has an area of 2 and gives
    // "$B$3:$C$3".
    if (region.area() == 1) return first;
    return first + ":" + columnPart(region.lastColumn) + rowPart(region.lastRow);
}

// A rectangle on one sheet, fixed when the object is made. Members that lead to other cells return
// a new object with the same Place, and values are read from the sheet at each call, so a range
// kept by the caller shows later changes.
class RangeObject : public automation::Object {
  public:
    RangeObject(Place place, Region region, Counted counted = Counted::Cells)
        : place_(std::move(place)), region_(region), counted_(counted) {}
    const automation::TypeDescription* description() const override {
        return &workbook_types::Range;
    }

    Variant invoke(CallKind kind, Member member, std::span<Variant> args) override {
        place_.checkOpen(member);
        Worksheet& sheet = *place_.sheet;
        auto index = indexArgs(kind, args);
        switch (member.hash()) {
            // The arguments go on whole, new value included, because the member called next splits
            // it off again itself.
            case ""_member:
                // A range's own value; given an index, the cell it names.
                return invoke(kind, index.empty() ? "Value" : "Item", args);
            case "Item"_member:
            case "Cells"_member: {
                if (index.empty() && member.is("Cells"))
                    return object<RangeObject>(place_, region_);
                expectArgs(member, index, 2);
                // Indexes count from the range's top-left cell, not from A1: on C5:D8, Item(2, 3)
                // gives row 5 + 2 - 1 = 6 and column 3 + 3 - 1 = 5, which is E6. That lies outside
                // the range and is still allowed; the limits tested are those of the sheet, so
                // Item(0, 1) gives C4.
                std::int32_t row = region_.firstRow + index[0].toInt32() - 1;
                std::int32_t column = region_.firstColumn + index[1].toInt32() - 1;
                if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
                    refuse(member, "The cell lies outside the sheet");
                Region cell = Region::cell(row, column);
                // Two index arguments under a Put mean three arguments in all, so args.back() is
                // sure to be the new value here.
                if (kind == CallKind::Put) {
                    sheet.setValue(cell, args.back());
                    // Marked only after setValue has returned: a value that is refused throws
                    // first and leaves the saved state as it was.
                    place_.book->markChanged();
                    return {};
                }
                return object<RangeObject>(place_, cell);
            }
            case "Value"_member:
            case "Value2"_member:
                if (kind == CallKind::Put) {
                    sheet.setValue(region_, newValue(member, kind, args));
                    place_.book->markChanged();
                    return {};
                }
                // One cell gives its value, more a table of them; Value2 gives dates as
                // their serial numbers.
                return sheet.values(region_, member.is("Value2"));
            // Reads the top-left cell alone, however large the range, as NumberFormat and
            // ColumnWidth do when read.
            case "Text"_member:
                return sheet.text(region_.firstRow, region_.firstColumn);
            case "Rows"_member:
            case "Columns"_member: {
                const bool rows = member.is("Rows");
                // Without an index the rectangle stays the same and only what Count counts
                // changes: for B3:D6, Rows.Count is 4, Columns.Count is 3 and Cells.Count is 12.
                if (index.empty())
                    return object<RangeObject>(place_, region_,
                                               rows ? Counted::Rows : Counted::Columns);
                expectArgs(member, index, 1);
                // The n-th row or column of the range.
                const std::int32_t n = index[0].toInt32();
                // On B3:D6, Rows(2) starts at 3 + 2 - 1 = 4 and gives B4:D4. The number may run
                // past the range, so Rows(10) gives row 12, but unlike in Item it may not be below
                // 1.
                const std::int32_t first = (rows ? region_.firstRow : region_.firstColumn) + n - 1;
                if (n < 1 || first > (rows ? kMaxRows : kMaxColumns))
                    refuse(member, "The row or column lies outside the sheet");
                Region part = region_;
                (rows ? part.firstRow : part.firstColumn) = first;
                (rows ? part.lastRow : part.lastColumn) = first;
                // The part goes back to counting cells, so the Count of B4:D4 is 3, not 1.
                return object<RangeObject>(place_, part);
            }
            // Held in 64 bits because the result must fit a 32-bit integer: 2047 whole columns
            // have 2146435072 cells and pass, 2048 have 2147483648 and overflow. Rows and columns
            // stay far below that, so Rows.Count works on the whole sheet where Cells.Count
            // throws.
            case "Count"_member: {
                const std::int64_t count =
                    counted_ == Counted::Rows      ? region_.lastRow - region_.firstRow + 1
                    : counted_ == Counted::Columns ? region_.lastColumn - region_.firstColumn + 1
                                                   : region_.area();
                if (count > std::numeric_limits<std::int32_t>::max())
                    throw automation::Error(automation::errors::Overflow, "Count",
                                            "Overflow: the range has " + std::to_string(count) +
                                                " cells");
                return static_cast<std::int32_t>(count);
            }
            case "NumberFormat"_member:
                if (kind == CallKind::Put) {
                    sheet.setNumberFormat(region_, newValue(member, kind, args).toText());
                    place_.book->markChanged();
                    return {};
                }
                return sheet.numberFormat(region_.firstRow, region_.firstColumn);
            // Two things must be in front, the workbook in the application and the sheet in its
            // workbook. Activating a worksheet sets only the second, so a range in another
            // workbook needs that workbook's Activate as well.
            case "Select"_member:
                // Only cells of the sheet in front can be selected.
                if (place_.app->activeWorkbook() != place_.book ||
                    place_.book->activeSheet() != place_.sheet)
                    refuse(member, "Select method of Range class failed");
                sheet.select(region_);
                return true;
            // Stretches the range to full height, B2:C5 to B:C, which is the form autoFit works
            // on.
            case "EntireColumn"_member:
                return object<RangeObject>(
                    place_, Region::columns(region_.firstColumn, region_.lastColumn));
            case "AutoFit"_member:
                sheet.autoFit(region_);
                place_.book->markChanged();
                return true;
            case "Row"_member:
                return region_.firstRow;
            case "Column"_member:
                return region_.firstColumn;
            case "Address"_member:
                return addressOf(region_);
            case "ColumnWidth"_member:
                return sheet.columnWidth(region_.firstColumn);
        }
        automation::throwNoSuchMember(member);
    }

  private:
    Place place_;
    Region region_;
    Counted counted_;
};

// One sheet of an open workbook. Calls that concern cells are turned into a RangeObject, while
// renaming, activating and hiding go through the workbook, which has to weigh the sheet against
// its others.
class WorksheetObject : public automation::Object {
  public:
    explicit WorksheetObject(Place place) : place_(std::move(place)) {}
    const automation::TypeDescription* description() const override {
        return &workbook_types::Worksheet;
    }

    // Each access makes a new wrapper, so the wrapper's own address says nothing. The model
    // sheet's address is the same for all of them, and Sheets.Add relies on it to find the sheet
    // it is given.
    const void* identity() const override { return place_.sheet.get(); }

    Variant invoke(CallKind kind, Member member, std::span<Variant> args) override {
        place_.checkOpen(member);
        auto index = indexArgs(kind, args);
        switch (member.hash()) {
            case "Name"_member:
                if (kind == CallKind::Put) {
                    place_.book->renameSheet(*place_.sheet, newValue(member, kind, args).toText());
                    return {};
                }
                return place_.sheet->name();
            case "Cells"_member: {
                Variant all = object<RangeObject>(place_, Region::all());
                // Cells = 5 without an index does not fill the sheet: it goes on to Item, which
                // asks for two indexes and throws.
                if (index.empty() && kind != CallKind::Put) return all;
                return all.toObject()->invoke(kind, "Item", args);
            }
            case "Range"_member: {
                // Reached only with no argument or more than two, so the count test against 1 is
                // bound to throw.
                if (index.empty() || index.size() > 2) expectArgs(member, index, 1);
                Region region = parseAddress(index[0].toText(), member.name());
                if (index.size() == 2) {
                    Region last = parseAddress(index[1].toText(), member.name());
                    region.lastRow = std::max(region.lastRow, last.lastRow);
                    region.lastColumn = std::max(region.lastColumn, last.lastColumn);
                }
                Variant range = object<RangeObject>(place_, region);
                // Assigning to Range("A1:C4") is assigning to its Value, so filling the region and
                // marking the workbook changed stay in one place.
                if (kind == CallKind::Put) range.toObject()->put("Value", args.back());
                return range;
            }
            case "UsedRange"_member:
                return object<RangeObject>(place_, place_.sheet->usedRegion());
            case "Rows"_member: {
                if (index.empty()) return object<RangeObject>(place_, Region::all(), Counted::Rows);
                expectArgs(member, index, 1);
                const std::int32_t r = index[0].toInt32();
                if (r < 1 || r > kMaxRows) refuse(member, "No such row");
                // A row picked by number counts its cells, 16384 of them, while Rows without an
                // index counts rows.
                return object<RangeObject>(place_, Region{r, 1, r, kMaxColumns});
            }
            case "Columns"_member: {
                if (index.empty())
                    return object<RangeObject>(place_, Region::all(), Counted::Columns);
                expectArgs(member, index, 1);
                Region region;
                // A column comes as a number or as letters. "C" is doubled to "C:C" so that it
                // parses as a whole column, and "A:C" is parsed as it stands. "B3" becomes
                // "B3:B3", a valid address but no whole column, and is refused afterwards.
                if (index[0].isNumeric()) {
                    std::int32_t c = index[0].toInt32();
                    if (c < 1 || c > kMaxColumns) refuse(member, "No such column");
                    region = Region::columns(c, c);
                } else {
                    std::string text = index[0].toText();
                    region =
                        parseAddress(text.find(':') == std::string::npos ? text + ":" + text : text,
                                     member.name());
                    if (!region.wholeColumns()) refuse(member, "Not a column address: " + text);
                }
                return object<RangeObject>(place_, region);
            }
            case "Selection"_member:
                return object<RangeObject>(place_, place_.sheet->selection());
            case "Activate"_member:
                place_.book->activateSheet(*place_.sheet);
                return {};
            case "Visible"_member:
                if (kind == CallKind::Put) {
                    const Variant& value = newValue(member, kind, args);
                    // True and False stand for shown and hidden, as the spreadsheet takes them.
                    const std::int32_t visibility =
                        value.type() == automation::VarType::Bool
                            ? (value.toBool() ? kSheetVisible : kSheetHidden)
                            : value.toInt32();
                    // Numbers pass on unchanged, so 2 for very hidden gets through; the workbook
                    // refuses other values and the hiding of its last shown sheet.
                    place_.book->setSheetVisibility(*place_.sheet, visibility);
                    return {};
                }
                return place_.sheet->visibility();
            // Found by search at each call, since adding a sheet in front moves the others: the
            // sheet stored at 0 is Index 1.
            case "Index"_member: {
                const auto& sheets = place_.book->sheets();
                for (std::size_t i = 0; i < sheets.size(); ++i)
                    if (sheets[i] == place_.sheet) return static_cast<std::int32_t>(i + 1);
                return {};
            }
        }
        automation::throwNoSuchMember(member);
    }

  private:
    Place place_;
};

// The sheets of one workbook as a collection. It reads the workbook's own list at each call, so a
// sheet added through one such object shows up in the others.
class SheetsObject : public automation::Object {
  public:
    explicit SheetsObject(Place place) : place_(std::move(place)) {}
    const automation::TypeDescription* description() const override {
        return &workbook_types::Sheets;
    }

    Variant invoke(CallKind kind, Member member, std::span<Variant> args) override {
        place_.checkOpen(member);
        const auto& sheets = place_.book->sheets();
        switch (member.hash()) {
            case "Count"_member:
                return static_cast<std::int32_t>(sheets.size());
            case ""_member:
                return invoke(kind, "Item", args);
            case "Add"_member:
                return add(member, args);
            case "Item"_member: {
                auto index = indexArgs(kind, args);
                expectArgs(member, index, 1);
                for (std::size_t i = 0; i < sheets.size(); ++i) {
                    // A number is a position from 1, anything else a name: with the sheets Sheet1
                    // and Data, Item(2) and Item("Data") find the same one. Item(0) and Item(3)
                    // match nothing and end in the subscript error.
                    bool match = index[0].isNumeric()
                                     ? index[0].toInt32() == static_cast<std::int32_t>(i + 1)
                                     : Member(sheets[i]->name()).is(index[0].toText());
                    if (match) return sheet(sheets[i]);
                }
                throw automation::Error(automation::errors::SubscriptOutOfRange,
                                        std::string(member.name()), "Subscript out of range");
            }
        }
        automation::throwNoSuchMember(member);
    }

    void forEach(const automation::Visitor& visit) override {
        for (const auto& s : place_.book->sheets())
            if (!visit(sheet(s))) return;
    }

  private:
    Variant sheet(const std::shared_ptr<Worksheet>& s) {
        return object<WorksheetObject>(Place{place_.app, place_.book, s});
    }

    // Add(Before, After, Count): new sheets before the active one unless a sheet of this
    // workbook is given before or after which they go; the last one added is active and
    // returned.
    Variant add(Member member, std::span<Variant> args) {
        // An argument left out before a later one has to arrive as an empty value, so Add(, sheet)
        // counts as After alone.
        const auto given = [&](std::size_t i) { return i < args.size() && !args[i].isEmpty(); };
        if (given(0) && given(1))
            refuse(member, "Add method of Sheets class failed: give Before or After, not both");
        const auto& sheets = place_.book->sheets();
        // Compares identities, not names, so a sheet of the same name in another workbook is
        // refused and not mistaken for this one's.
        const auto positionOf = [&](const Variant& target) {
            const void* identity = target.toObject()->identity();
            for (std::size_t i = 0; i < sheets.size(); ++i)
                if (sheets[i].get() == identity) return i;
            refuse(member,
                   "Add method of Sheets class failed: the sheet given is not one of "
                   "this workbook");
        };
        std::size_t position = 0;
        if (given(0)) {
            position = positionOf(args[0]);
        } else if (given(1)) {
            // After the third of three sheets gives 2 + 1 = 3, the size of the list, which puts
            // the new sheet at the end.
            position = positionOf(args[1]) + 1;
        } else {
            for (std::size_t i = 0; i < sheets.size(); ++i)
                if (sheets[i] == place_.book->activeSheet()) position = i;
        }
        const std::int32_t count = given(2) ? args[2].toInt32() : 1;
        if (count < 1 || count > 255)
            refuse(member, "Add method of Sheets class failed: Count must be 1 to 255");
        // Several go in one after another, each before the one added last: the last added
        // stands first, as the application adds them.
        std::shared_ptr<Worksheet> added;
        // With sheets A and B, position 1 and a count of 2, the first pass gives A, Sheet2, B and
        // the second A, Sheet3, Sheet2, B; Sheet3 is returned. The lower limit on the count
        // ensures that there is a sheet to return.
        for (std::int32_t i = 0; i < count; ++i)
            added = place_.book->addSheet(position);
        return sheet(added);
    }

    Place place_;
};

// One workbook. Its Place has no sheet, so members that lead to one build a new Place with the
// sheet filled in.
class WorkbookObject : public automation::Object {
  public:
    explicit WorkbookObject(Place place) : place_(std::move(place)) {}
    const automation::TypeDescription* description() const override {
        return &workbook_types::Workbook;
    }

    const void* identity() const override { return place_.book.get(); }

    Variant invoke(CallKind kind, Member member, std::span<Variant> args) override {
        place_.checkOpen(member);
        Workbook& book = *place_.book;
        switch (member.hash()) {
            case "Activate"_member:
                place_.app->activate(place_.book);
                return {};
            case "ActiveSheet"_member:
                return object<WorksheetObject>(Place{place_.app, place_.book, book.activeSheet()});
            case "Sheets"_member:
            case "Worksheets"_member: {
                Variant sheets = object<SheetsObject>(place_);
                auto index = indexArgs(kind, args);
                if (index.empty()) return sheets;
                // Sent as a Get because the new value is already gone from the index; under a Put,
                // Item would split off the last argument again and lose the index itself.
                return sheets.toObject()->invoke(CallKind::Get, "Item", index);
            }
            case "Name"_member:
                return book.name();
            case "FullName"_member:
                return book.fullName();
            case "Path"_member:
                return book.path();
            case "Saved"_member:
                return book.saved();
            case "SaveAs"_member: {
                if (args.empty()) automation::throwBadArguments(member, "no file name");
                const std::string path = args[0].toText();
                // Replacing a file is asked first while alerts are on; with nobody to ask,
                // the file stays.
                std::error_code ignored;
                // The test must look at the file that will be written: "report" is saved as
                // "report.xlsx", so that is the name to look for and to ask about.
                const std::string target = Workbook::savePath(path);
                // An empty path is not asked about and goes straight to saveAs. The error code
                // keeps exists from throwing; when the disk cannot be read it answers false, and
                // saving goes ahead without a question.
                if (!path.empty() && place_.app->displayAlerts() &&
                    std::filesystem::exists(pathOf(target), ignored)) {
                    if (!place_.app->askReplace)
                        refuse(member, "A file named " + target +
                                           " already exists, and no one can be asked here "
                                           "whether to replace it; set DisplayAlerts to False "
                                           "to replace it");
                    if (!place_.app->askReplace(target))
                        refuse(member, "Method 'SaveAs' of object 'Workbook' failed: " + target +
                                           " was not replaced");
                }
                // Both refusals above throw, so this point is reached only when no question was
                // needed or the answer was yes.
                book.saveAs(path);
                return {};
            }
            case "Close"_member:
                // Closing never asks: what was not saved is discarded, as with SaveChanges false.
                place_.app->close(place_.book);
                return {};
        }
        automation::throwNoSuchMember(member);
    }

  private:
    Place place_;
};

// The open workbooks of one application, found by position from 1 or by name as sheets are.
class WorkbooksObject : public automation::Object {
  public:
    explicit WorkbooksObject(std::shared_ptr<WorkbookApp> app) : app_(std::move(app)) {}
    const automation::TypeDescription* description() const override {
        return &workbook_types::Workbooks;
    }

    Variant invoke(CallKind kind, Member member, std::span<Variant> args) override {
        Place{app_, nullptr, nullptr}.checkOpen(member);
        const auto& books = app_->workbooks();
        switch (member.hash()) {
            case "Count"_member:
                return static_cast<std::int32_t>(books.size());
            case ""_member:
                return invoke(kind, "Item", args);
            case "Add"_member:
                return book(app_->addWorkbook());
            case "Item"_member: {
                auto index = indexArgs(kind, args);
                expectArgs(member, index, 1);
                for (std::size_t i = 0; i < books.size(); ++i) {
                    bool match = index[0].isNumeric()
                                     ? index[0].toInt32() == static_cast<std::int32_t>(i + 1)
                                     : Member(books[i]->name()).is(index[0].toText());
                    if (match) return book(books[i]);
                }
                throw automation::Error(automation::errors::SubscriptOutOfRange,
                                        std::string(member.name()), "Subscript out of range");
            }
        }
        automation::throwNoSuchMember(member);
    }

    void forEach(const automation::Visitor& visit) override {
        // A copy of the list, so a visitor that closes or adds a workbook does not disturb the
        // loop. A workbook closed on the way is still visited, but its members then refuse.
        auto books = app_->workbooks();
        for (const auto& b : books)
            if (!visit(book(b))) return;
    }

  private:
    Variant book(std::shared_ptr<Workbook> b) {
        return object<WorkbookObject>(Place{app_, std::move(b), nullptr});
    }
    std::shared_ptr<WorkbookApp> app_;
};

// The root of the tree. Its shortcuts to sheets and selection look up the active workbook at each
// call, so their target changes when another workbook is activated.
class ApplicationObject : public automation::Object {
  public:
    explicit ApplicationObject(std::shared_ptr<WorkbookApp> app) : app_(std::move(app)) {}
    const automation::TypeDescription* description() const override {
        return &workbook_types::Application;
    }

    const void* identity() const override { return app_.get(); }

    Variant invoke(CallKind kind, Member member, std::span<Variant> args) override {
        Place{app_, nullptr, nullptr}.checkOpen(member);
        switch (member.hash()) {
            case "Visible"_member:
                if (kind == CallKind::Put) {
                    app_->setVisible(newValue(member, kind, args).toBool());
                    return {};
                }
                return app_->visible();
            case "WindowState"_member:
                if (kind == CallKind::Put) {
                    app_->setWindowState(newValue(member, kind, args).toInt32());
                    return {};
                }
                return app_->windowState();
            case "DisplayAlerts"_member:
                if (kind == CallKind::Put) {
                    app_->setDisplayAlerts(newValue(member, kind, args).toBool());
                    return {};
                }
                return app_->displayAlerts();
            case "Sheets"_member:
            case "Worksheets"_member: {
                // The active workbook's.
                auto book = app_->activeWorkbook();
                if (!book) refuse(member, "No workbook is open");
                // The kind and the full arguments go on together, so the workbook object can still
                // tell the index from a new value.
                return object<WorkbookObject>(Place{app_, book, nullptr})
                    .toObject()
                    ->invoke(kind, member, args);
            }
            case "Workbooks"_member:
                return automation::applyToDefault(member, object<WorkbooksObject>(app_), args);
            case "ActiveWorkbook"_member: {
                auto book = app_->activeWorkbook();
                // With no workbook open this gives an empty object reference that the caller can
                // test, whereas Sheets above throws because it has nothing to look in.
                if (!book) return Variant(ObjectRef());
                return object<WorkbookObject>(Place{app_, book, nullptr});
            }
            case "ActiveSheet"_member: {
                auto book = app_->activeWorkbook();
                if (!book) return Variant(ObjectRef());
                return object<WorksheetObject>(Place{app_, book, book->activeSheet()});
            }
            case "Selection"_member: {
                auto book = app_->activeWorkbook();
                if (!book) return Variant(ObjectRef());
                return object<RangeObject>(Place{app_, book, book->activeSheet()},
                                           book->activeSheet()->selection());
            }
            case "Name"_member:
                return WorkbookHost::kApplicationName;
            case "Quit"_member:
                // Objects the caller still holds stay valid in memory, but once the application no
                // longer runs checkOpen refuses their members, a second Quit included.
                app_->quit();
                return {};
        }
        automation::throwNoSuchMember(member);
    }

  private:
    std::shared_ptr<WorkbookApp> app_;
};

}  // namespace

// The way in from outside: the other objects are reached from this one and share ownership of the
// same application. The pointer must not be null, as the first call already reads through it.
automation::ObjectRef applicationObject(std::shared_ptr<WorkbookApp> app) {
    return std::make_shared<ApplicationObject>(std::move(app));
}

}  // namespace host
