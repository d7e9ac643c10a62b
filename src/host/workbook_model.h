#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "automation/variant.h"

namespace host {

// Sheet limits of an .xlsx workbook.
inline constexpr std::int32_t kMaxRows = 1048576;
inline constexpr std::int32_t kMaxColumns = 16384;
// Width of a column never sized, in characters of the standard font.
inline constexpr double kDefaultColumnWidth = 8.43;
inline constexpr double kMaxColumnWidth = 255.0;
// Characters a cell holds (UTF-16 code units, as the spreadsheet counts them).
inline constexpr std::size_t kMaxCellCharacters = 32767;

// The error number of a call the workbook application refuses.
inline constexpr std::int32_t kSheetError = 1004;

// Window states the workbook application takes (the spreadsheet's own constants).
inline constexpr std::int32_t kWindowMaximized = -4137;
inline constexpr std::int32_t kWindowMinimized = -4140;
inline constexpr std::int32_t kWindowNormal = -4143;

// A sheet's visibility (the spreadsheet's own constants): shown, hidden (the user may show it
// again) and very hidden (only a program may).
inline constexpr std::int32_t kSheetVisible = -1;
inline constexpr std::int32_t kSheetHidden = 0;
inline constexpr std::int32_t kSheetVeryHidden = 2;

// A rectangle of cells, rows and columns from 1, bounds included.
struct Region {
    std::int32_t firstRow = 1;
    std::int32_t firstColumn = 1;
    std::int32_t lastRow = 1;
    std::int32_t lastColumn = 1;

    static Region cell(std::int32_t row, std::int32_t column) { return {row, column, row, column}; }
    static Region all() { return {1, 1, kMaxRows, kMaxColumns}; }
    static Region columns(std::int32_t first, std::int32_t last) {
        return {1, first, kMaxRows, last};
    }
    bool wholeColumns() const { return firstRow == 1 && lastRow == kMaxRows; }
    bool wholeSheet() const {
        return wholeColumns() && firstColumn == 1 && lastColumn == kMaxColumns;
    }
    std::int64_t area() const {
        return std::int64_t(lastRow - firstRow + 1) * (lastColumn - firstColumn + 1);
    }
    friend bool operator==(const Region&, const Region&) = default;
};

// Reads an A1-style address: "B3", "$B$3", "A1:C4", "A:C". Throws automation::Error when the
// text is no address.
Region parseAddress(std::string_view address, std::string_view member);
// The column letters of a column number ("A" for 1, "AA" for 27).
std::string columnLetters(std::int32_t column);

// The error value a cell of a block written from a smaller array shows.
inline constexpr std::int32_t kErrorNotAvailable = 2042;  // #N/A

// One cell's content: nothing, a text, a number, a truth value or an error value. A date is a
// number whose cell has a date format.
struct Cell {
    enum class Kind : std::uint8_t { Empty, Text, Number, Bool, Error };
    Kind kind = Kind::Empty;
    bool boolean = false;
    double number = 0;
    std::int32_t error = 0;
    std::string text;

    // The cell as the sheet shows it in the standard format.
    std::string displayText() const;
    // Its value, a date as its serial number.
    automation::Variant value() const;
};

// Whether a number format shows a date or a time (it has day, month, year, hour or second
// codes outside quoted text).
bool isDateFormat(std::string_view format);
// A number shown in a date format: "m/d/yyyy", "d-mmm-yy", "h:mm:ss AM/PM" and the like.
std::string formatDate(double serial, std::string_view format);
// The text of an error value ("#N/A").
std::string errorText(std::int32_t code);

// A worksheet: cells by row and column, number formats, column widths and the selection.
class Worksheet {
  public:
    explicit Worksheet(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    // Only the owning workbook renames a sheet: it checks the name first.
    void rename(std::string name) { name_ = std::move(name); }

    // nullptr for a cell that holds nothing.
    const Cell* cell(std::int32_t row, std::int32_t column) const;
    // The cell as the sheet shows it: a date in its cell's format.
    std::string text(std::int32_t row, std::int32_t column) const;
    // The cell's value; a number in a date format is a date unless `datesAsNumbers`.
    automation::Variant value(std::int32_t row, std::int32_t column,
                              bool datesAsNumbers = false) const;
    // The values of a region as a table counted from 1, rows by columns (one value for a
    // single cell).
    automation::Variant values(const Region& region, bool datesAsNumbers = false) const;
    // Writes a value the way the spreadsheet takes typed input: into a text-formatted ("@")
    // cell a text stays text; elsewhere a text that reads as a number becomes that number.
    // A text keeps its first kMaxCellCharacters characters. A date is kept as its serial
    // number; a cell in the standard format takes a date format with it.
    void setValue(std::int32_t row, std::int32_t column, const automation::Variant& value);
    // One value fills every cell. An array fills the region from its top-left cell, a list
    // as one row: a single row or column is repeated down or across the region, cells beyond
    // the array show #N/A, and what lies beyond the region is left out. Nothing is written
    // when a value cannot be.
    void setValue(const Region& region, const automation::Variant& value);

    // The rectangle from the first to the last cell that holds a value or a format of its
    // own; A1 on an empty sheet.
    Region usedRegion() const;

    // "General" unless a format was set on the cell, its column or the whole sheet.
    const std::string& numberFormat(std::int32_t row, std::int32_t column) const;
    void setNumberFormat(const Region& region, const std::string& format);
    const std::string& sheetNumberFormat() const { return sheetFormat_; }
    const std::map<std::int32_t, std::string>& columnNumberFormats() const {
        return columnFormats_;
    }

    double columnWidth(std::int32_t column) const;
    const std::map<std::int32_t, double>& columnWidths() const { return widths_; }
    // Sizes each column of `region` to its longest shown text (whole columns only).
    void autoFit(const Region& region);

    const Region& selection() const { return selection_; }
    void select(const Region& region) { selection_ = region; }

    // kSheetVisible, kSheetHidden or kSheetVeryHidden; only the owning workbook changes it.
    std::int32_t visibility() const { return visibility_; }
    bool shown() const { return visibility_ == kSheetVisible; }
    void setVisibility(std::int32_t visibility) { visibility_ = visibility; }

    // Rows that hold cells, in row order: row number, then its cells from column 1.
    const std::map<std::int32_t, std::vector<Cell>>& rows() const { return rows_; }
    std::int32_t lastRow() const { return rows_.empty() ? 0 : rows_.rbegin()->first; }

  private:
    std::string name_;
    std::map<std::int32_t, std::vector<Cell>> rows_;
    std::string sheetFormat_ = "General";
    std::map<std::int32_t, std::string> columnFormats_;
    std::map<std::pair<std::int32_t, std::int32_t>, std::string> cellFormats_;
    std::map<std::int32_t, double> widths_;
    Region selection_ = Region::cell(1, 1);
    std::int32_t visibility_ = kSheetVisible;

    // The cell a value makes, and the date format it brings along (empty for none).
    Cell typedCell(std::int32_t row, std::int32_t column, const automation::Variant& value,
                   std::string& dateFormat) const;
    void store(std::int32_t row, std::int32_t column, Cell cell, const std::string& dateFormat);
};

// A workbook: its sheets, the active one, and where it was last saved.
class Workbook {
  public:
    explicit Workbook(std::string name);

    const std::string& name() const { return name_; }
    const std::string& fullName() const { return path_.empty() ? name_ : path_; }
    const std::string& path() const { return path_; }
    bool saved() const { return saved_; }
    void markChanged() { saved_ = false; }

    const std::vector<std::shared_ptr<Worksheet>>& sheets() const { return sheets_; }
    const std::shared_ptr<Worksheet>& activeSheet() const { return sheets_[active_]; }
    void activateSheet(const Worksheet& sheet);
    // A new sheet named as the application names one ("Sheet2", "Sheet3", ...), put at
    // `position` (0 for the first) and made the active one.
    std::shared_ptr<Worksheet> addSheet(std::size_t position);
    // Sheet names are 1 to 31 characters, without : \ / ? * [ ], unique in the workbook
    // (letter case ignored). Throws automation::Error otherwise.
    void renameSheet(Worksheet& sheet, const std::string& name);
    // Shows or hides a sheet (kSheetVisible, kSheetHidden, kSheetVeryHidden). One sheet at
    // least stays shown; a hidden active sheet hands its place to the next shown one.
    // Throws automation::Error for another value or for the last shown sheet.
    void setSheetVisibility(Worksheet& sheet, std::int32_t visibility);

    // Writes the workbook as .xlsx to `path` (".xlsx" added when the name has no extension),
    // replacing the file only once the new one is complete. Throws automation::Error when
    // it cannot.
    void saveAs(const std::string& path);
    // The file that saveAs(path) writes.
    static std::string savePath(const std::string& path);

  private:
    std::string name_;
    std::string path_;
    std::vector<std::shared_ptr<Worksheet>> sheets_;
    std::size_t active_ = 0;
    int nextSheet_ = 2;
    bool saved_ = true;
};

// One running instance of the workbook application.
class WorkbookApp {
  public:
    bool visible() const { return visible_; }
    void setVisible(bool visible);
    std::int32_t windowState() const { return windowState_; }
    // Whether the application asks before it does what cannot be undone (replacing a file).
    bool displayAlerts() const { return displayAlerts_; }
    void setDisplayAlerts(bool alerts) { displayAlerts_ = alerts; }
    // Asks the user whether the file at the path may be replaced. Without one, a file that
    // is there is replaced only when alerts are off.
    std::function<bool(const std::string& path)> askReplace;
    // Throws automation::Error for a value that is none of the three window states.
    void setWindowState(std::int32_t state);

    const std::vector<std::shared_ptr<Workbook>>& workbooks() const { return workbooks_; }
    // Adds a new workbook with one empty sheet and makes it the active one.
    std::shared_ptr<Workbook> addWorkbook();
    // nullptr when no workbook is open.
    std::shared_ptr<Workbook> activeWorkbook() const { return active_.lock(); }
    void activate(const std::shared_ptr<Workbook>& workbook) { active_ = workbook; }
    void close(const std::shared_ptr<Workbook>& workbook);

    // Ends the instance: its workbooks are gone, unsaved changes included.
    void quit();
    bool running() const { return running_; }

    // Told each time the application becomes visible.
    std::function<void(WorkbookApp&)> onShown;
    // Told once, when the instance ends.
    std::function<void(WorkbookApp&)> onQuit;

  private:
    bool visible_ = false;
    std::int32_t windowState_ = kWindowNormal;
    bool displayAlerts_ = true;
    std::vector<std::shared_ptr<Workbook>> workbooks_;
    std::weak_ptr<Workbook> active_;
    int nextBook_ = 1;
    bool running_ = true;
};

}  // namespace host
