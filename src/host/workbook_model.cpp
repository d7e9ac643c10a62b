#include "host/workbook_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "automation/error.h"
#ifdef PINMARK_HAVE_XLSX
#include "host/file_names.h"
#include "host/xlsx_writer.h"
#endif

namespace host {

namespace {

[[noreturn]] void refuse(std::string_view member, const std::string& why) {
    throw automation::Error(kSheetError, std::string(member), why);
}

void checkCell(std::int32_t row, std::int32_t column, std::string_view member) {
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
        refuse(member, "Cell (" + std::to_string(row) + ", " + std::to_string(column) +
                           ") is outside the sheet");
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool sameCaseless(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// Characters, not bytes, of a UTF-8 text.
std::size_t characters(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// One "B3" / "$B$3" / "B" / "3" part of an address. Zero for a part left out.
bool parsePart(std::string_view text, std::int32_t& row, std::int32_t& column) {
    std::size_t i = 0;
    auto skipDollar = [&] {
        if (i < text.size() && text[i] == '$') ++i;
    };
    skipDollar();
    std::int64_t col = 0;
    std::size_t letters = 0;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
        col = col * 26 + (upper(text[i]) - 'A' + 1);
        if (++letters > 3) return false;
        ++i;
    }
    skipDollar();
    std::int64_t r = 0;
    std::size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        r = r * 10 + (text[i] - '0');
        if (++digits > 7) return false;
        ++i;
    }
    if (i != text.size() || (letters == 0 && digits == 0)) return false;
    if (col > kMaxColumns || r > kMaxRows || (digits > 0 && r == 0)) return false;
    row = static_cast<std::int32_t>(r);
    column = static_cast<std::int32_t>(col);
    return true;
}

}  // namespace

Region parseAddress(std::string_view address, std::string_view member) {
    auto colon = address.find(':');
    std::string_view first = address.substr(0, colon);
    std::string_view second = colon == std::string_view::npos ? first : address.substr(colon + 1);
    std::int32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    bool ok = parsePart(first, r1, c1) && parsePart(second, r2, c2);
    // Both parts name a cell, or both whole columns ("A:C"), or both whole rows ("2:4").
    if (ok && (r1 == 0) != (r2 == 0)) ok = false;
    if (ok && (c1 == 0) != (c2 == 0)) ok = false;
    if (ok && colon == std::string_view::npos && (r1 == 0 || c1 == 0)) ok = false;
    if (!ok) refuse(member, "Not a cell address: " + std::string(address));
    Region region{r1 == 0 ? 1 : std::min(r1, r2), c1 == 0 ? 1 : std::min(c1, c2),
                  r1 == 0 ? kMaxRows : std::max(r1, r2), c1 == 0 ? kMaxColumns : std::max(c1, c2)};
    return region;
}

std::string columnLetters(std::int32_t column) {
    std::string out;
    while (column > 0) {
        int digit = (column - 1) % 26;
        out.insert(out.begin(), char('A' + digit));
        column = (column - 1) / 26;
    }
    return out;
}

std::string Cell::displayText() const {
    switch (kind) {
        case Kind::Empty:
            return {};
        case Kind::Text:
            return text;
        case Kind::Number:
            return automation::numberText(number);
        case Kind::Bool:
            return boolean ? "TRUE" : "FALSE";
        case Kind::Error:
            return errorText(error);
    }
    return {};
}

automation::Variant Cell::value() const {
    switch (kind) {
        case Kind::Empty:
            return {};
        case Kind::Text:
            return text;
        case Kind::Number:
            return number;
        case Kind::Bool:
            return boolean;
        case Kind::Error:
            return automation::ErrorValue{error};
    }
    return {};
}

std::string errorText(std::int32_t code) {
    switch (code) {
        case 2000:
            return "#NULL!";
        case 2007:
            return "#DIV/0!";
        case 2015:
            return "#VALUE!";
        case 2023:
            return "#REF!";
        case 2029:
            return "#NAME?";
        case 2036:
            return "#NUM!";
        case kErrorNotAvailable:
            return "#N/A";
    }
    return "#N/A";
}

bool isDateFormat(std::string_view format) {
    if (format == "General" || format == "@") return false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '"') {
            i = std::min(format.find('"', i + 1), format.size());
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // the next character is shown as it is
        } else if (c == '[') {
            // [h], [mm], [ss] count elapsed time; [Red] or [$-409] say nothing of dates.
            const std::size_t end = std::min(format.find(']', i), format.size());
            if (i + 1 < end && std::strchr("hHmMsS", format[i + 1])) return true;
            i = end;
        } else if (std::strchr("dDmMyYhHsS", c)) {
            return true;
        }
    }
    return false;
}

namespace {

constexpr const char* MonthNames[] = {"January",   "February", "March",    "April",
                                      "May",       "June",     "July",     "August",
                                      "September", "October",  "November", "December"};
constexpr const char* DayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                    "Thursday", "Friday", "Saturday"};

std::string twoDigits(int n) {
    return std::string(1, char('0' + n / 10 % 10)) + char('0' + n % 10);
}

}  // namespace

std::string formatDate(double serial, std::string_view format) {
    const automation::DateParts p = automation::dateParts(automation::Date{serial});
    // Codes first, then each m or mm decided: minutes after an hour or before a second.
    struct Token {
        char code;  // y m d h s a (AM/PM), p (A/P), or 0 for literal text
        std::size_t length;
        std::string text;
    };
    std::vector<Token> tokens;
    bool twelveHour = false;
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i];
        const char lower = char(std::tolower(static_cast<unsigned char>(c)));
        if (c == '"') {
            const std::size_t end = std::min(format.find('"', i + 1), format.size());
            tokens.push_back({0, 0, std::string(format.substr(i + 1, end - i - 1))});
            i = end + 1;
        } else if (c == '\\' && i + 1 < format.size()) {
            tokens.push_back({0, 0, std::string(1, format[i + 1])});
            i += 2;
        } else if (c == '[') {
            i = std::min(format.find(']', i), format.size()) + 1;
        } else if (c == ';') {
            break;  // a date shows in the first section
        } else if (format.substr(i, 5) == "AM/PM" || format.substr(i, 5) == "am/pm") {
            tokens.push_back({'a', 5, {}});
            twelveHour = true;
            i += 5;
        } else if (format.substr(i, 3) == "A/P" || format.substr(i, 3) == "a/p") {
            tokens.push_back({'p', 3, {}});
            twelveHour = true;
            i += 3;
        } else if (std::strchr("ymdhs", lower)) {
            std::size_t n = 0;
            while (i + n < format.size() &&
                   std::tolower(static_cast<unsigned char>(format[i + n])) == lower)
                ++n;
            tokens.push_back({lower, n, {}});
            i += n;
        } else {
            tokens.push_back({0, 0, std::string(1, c)});
            ++i;
        }
    }
    std::string out;
    char previous = 0;  // the last code seen
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        const Token& token = tokens[t];
        switch (token.code) {
            case 0:
                out += token.text;
                continue;
            case 'y':
                out += token.length <= 2 ? twoDigits(p.year % 100) : std::to_string(p.year);
                break;
            case 'm': {
                bool minutes = false;
                if (token.length <= 2) {
                    minutes = previous == 'h';
                    for (std::size_t n = t + 1; !minutes && n < tokens.size(); ++n) {
                        if (tokens[n].code == 's') minutes = true;
                        if (tokens[n].code && tokens[n].code != 's') break;
                    }
                }
                const int value = minutes ? p.minute : p.month;
                if (token.length == 1)
                    out += std::to_string(value);
                else if (token.length == 2)
                    out += twoDigits(value);
                else if (token.length == 3)
                    out += std::string(MonthNames[p.month - 1]).substr(0, 3);
                else if (token.length == 5)
                    out += MonthNames[p.month - 1][0];
                else
                    out += MonthNames[p.month - 1];
                break;
            }
            case 'd': {
                const double day = std::floor(serial);
                const int weekday = int(std::fmod(std::fmod(day + 6, 7) + 7, 7));
                if (token.length == 1)
                    out += std::to_string(p.day);
                else if (token.length == 2)
                    out += twoDigits(p.day);
                else if (token.length == 3)
                    out += std::string(DayNames[weekday]).substr(0, 3);
                else
                    out += DayNames[weekday];
                break;
            }
            case 'h': {
                int hour = p.hour;
                if (twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
                out += token.length == 1 ? std::to_string(hour) : twoDigits(hour);
                break;
            }
            case 's':
                out += token.length == 1 ? std::to_string(p.second) : twoDigits(p.second);
                break;
            case 'a':
                out += p.hour < 12 ? "AM" : "PM";
                break;
            case 'p':
                out += p.hour < 12 ? "A" : "P";
                break;
        }
        previous = token.code;
    }
    return out;
}

// --- Worksheet ---

const Cell* Worksheet::cell(std::int32_t row, std::int32_t column) const {
    auto it = rows_.find(row);
    if (it == rows_.end() || column < 1 || column > static_cast<std::int32_t>(it->second.size()))
        return nullptr;
    const Cell& c = it->second[static_cast<std::size_t>(column - 1)];
    return c.kind == Cell::Kind::Empty ? nullptr : &c;
}

std::string Worksheet::text(std::int32_t row, std::int32_t column) const {
    const Cell* c = cell(row, column);
    if (!c) return {};
    if (c->kind == Cell::Kind::Number) {
        const std::string& format = numberFormat(row, column);
        if (isDateFormat(format)) return formatDate(c->number, format);
    }
    return c->displayText();
}

automation::Variant Worksheet::value(std::int32_t row, std::int32_t column,
                                     bool datesAsNumbers) const {
    const Cell* c = cell(row, column);
    if (!c) return {};
    if (!datesAsNumbers && c->kind == Cell::Kind::Number &&
        isDateFormat(numberFormat(row, column))) {
        // A number that is no date (beyond the year 9999) stays a number, as it does there.
        try {
            return automation::Variant(c->number).toDate();
        } catch (const automation::Error&) {
            return c->number;
        }
    }
    return c->value();
}

automation::Variant Worksheet::values(const Region& region, bool datesAsNumbers) const {
    if (region.area() == 1) return value(region.firstRow, region.firstColumn, datesAsNumbers);
    if (region.area() > 1'000'000) refuse("Value", "The range is too large to read");
    const auto rows = static_cast<std::size_t>(region.lastRow - region.firstRow + 1);
    const auto columns = static_cast<std::size_t>(region.lastColumn - region.firstColumn + 1);
    std::vector<automation::Variant> items;
    items.reserve(rows * columns);
    for (std::int32_t r = region.firstRow; r <= region.lastRow; ++r)
        for (std::int32_t c = region.firstColumn; c <= region.lastColumn; ++c)
            items.push_back(value(r, c, datesAsNumbers));
    return automation::Variant::table(automation::VarType::Variant, rows, columns,
                                      std::move(items));
}

Region Worksheet::usedRegion() const {
    std::int32_t firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
    auto take = [&](std::int32_t r, std::int32_t c) {
        if (firstRow == 0) {
            firstRow = lastRow = r;
            firstColumn = lastColumn = c;
            return;
        }
        firstRow = std::min(firstRow, r);
        lastRow = std::max(lastRow, r);
        firstColumn = std::min(firstColumn, c);
        lastColumn = std::max(lastColumn, c);
    };
    for (const auto& [row, cells] : rows_)
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (cells[i].kind != Cell::Kind::Empty) take(row, static_cast<std::int32_t>(i + 1));
    for (const auto& [at, format] : cellFormats_)
        take(at.first, at.second);
    if (firstRow == 0) return Region::cell(1, 1);
    return {firstRow, firstColumn, lastRow, lastColumn};
}

void Worksheet::setValue(std::int32_t row, std::int32_t column, const automation::Variant& value) {
    std::string dateFormat;
    Cell next = typedCell(row, column, value, dateFormat);
    store(row, column, std::move(next), dateFormat);
}

Cell Worksheet::typedCell(std::int32_t row, std::int32_t column, const automation::Variant& value,
                          std::string& dateFormat) const {
    checkCell(row, column, "Value");
    Cell next;
    switch (value.type()) {
        case automation::VarType::Empty:
            break;
        case automation::VarType::Bool:
            next.kind = Cell::Kind::Bool;
            next.boolean = value.toBool();
            break;
        case automation::VarType::Text: {
            const std::string& text = *value.getIf<std::string>();
            double number = 0;
            if (text.empty()) break;
            if (numberFormat(row, column) != "@" && automation::parseNumber(text, number)) {
                next.kind = Cell::Kind::Number;
                next.number = number;
            } else {
                next.kind = Cell::Kind::Text;
                next.text = automation::utf16Prefix(text, kMaxCellCharacters);
            }
            break;
        }
        case automation::VarType::Date: {
            next.kind = Cell::Kind::Number;
            next.number = value.toDouble();
            // A date in a cell of the standard format shows as a date, with its time of day
            // when it has one, and a time alone as a time.
            if (numberFormat(row, column) == "General") {
                const double whole = std::trunc(next.number);
                if (whole == 0 && next.number != 0)
                    dateFormat = "h:mm:ss AM/PM";
                else if (whole != next.number)
                    dateFormat = "m/d/yyyy h:mm";
                else
                    dateFormat = "m/d/yyyy";
            }
            break;
        }
        case automation::VarType::Error:
            next.kind = Cell::Kind::Error;
            next.error = value.getIf<automation::ErrorValue>()->code;
            break;
        case automation::VarType::Object:
        case automation::VarType::Array:
            throw automation::Error(automation::errors::TypeMismatch, "Value",
                                    "Type mismatch: a cell takes a text, a number, a date or a truth value");
        default:
            next.kind = Cell::Kind::Number;
            next.number = value.toDouble();
            break;
    }
    return next;
}

void Worksheet::store(std::int32_t row, std::int32_t column, Cell next,
                      const std::string& dateFormat) {
    if (!dateFormat.empty()) cellFormats_[{row, column}] = dateFormat;
    if (next.kind == Cell::Kind::Empty) {
        auto it = rows_.find(row);
        if (it != rows_.end() && column <= static_cast<std::int32_t>(it->second.size()))
            it->second[static_cast<std::size_t>(column - 1)] = Cell{};
        return;
    }
    auto& cells = rows_[row];
    if (static_cast<std::int32_t>(cells.size()) < column)
        cells.resize(static_cast<std::size_t>(column));
    cells[static_cast<std::size_t>(column - 1)] = std::move(next);
}

void Worksheet::setValue(const Region& region, const automation::Variant& value) {
    if (region.area() > 1'000'000) refuse("Value", "The range is too large to fill");
    const automation::Array* array = value.isArray() ? &value.toArray() : nullptr;
    // A list is one row of values.
    const std::size_t arrayRows = !array ? 1 : array->table ? array->rows : 1;
    const std::size_t arrayColumns = !array         ? 1
                                     : array->table ? array->columns
                                                    : array->items.size();
    const automation::Variant notAvailable(automation::ErrorValue{kErrorNotAvailable});
    auto valueAt = [&](std::int32_t r, std::int32_t c) -> const automation::Variant& {
        if (!array) return value;
        const auto i = arrayRows == 1 ? 0 : static_cast<std::size_t>(r - region.firstRow);
        const auto j = arrayColumns == 1 ? 0 : static_cast<std::size_t>(c - region.firstColumn);
        if (i >= arrayRows || j >= arrayColumns) return notAvailable;
        return array->table ? array->at(i, j) : array->items[j];
    };
    // Every cell is made before any is stored, so that a value no cell takes leaves the
    // sheet as it was.
    struct Made {
        Cell cell;
        std::string dateFormat;
    };
    std::vector<Made> made;
    made.reserve(static_cast<std::size_t>(region.area()));
    for (std::int32_t r = region.firstRow; r <= region.lastRow; ++r)
        for (std::int32_t c = region.firstColumn; c <= region.lastColumn; ++c) {
            Made m;
            m.cell = typedCell(r, c, valueAt(r, c), m.dateFormat);
            made.push_back(std::move(m));
        }
    std::size_t k = 0;
    for (std::int32_t r = region.firstRow; r <= region.lastRow; ++r)
        for (std::int32_t c = region.firstColumn; c <= region.lastColumn; ++c, ++k)
            store(r, c, std::move(made[k].cell), made[k].dateFormat);
}

const std::string& Worksheet::numberFormat(std::int32_t row, std::int32_t column) const {
    if (!cellFormats_.empty()) {
        auto it = cellFormats_.find({row, column});
        if (it != cellFormats_.end()) return it->second;
    }
    if (!columnFormats_.empty()) {
        auto it = columnFormats_.find(column);
        if (it != columnFormats_.end()) return it->second;
    }
    return sheetFormat_;
}

void Worksheet::setNumberFormat(const Region& region, const std::string& format) {
    if (region.wholeSheet()) {
        sheetFormat_ = format;
        columnFormats_.clear();
        cellFormats_.clear();
        return;
    }
    if (region.wholeColumns()) {
        for (std::int32_t c = region.firstColumn; c <= region.lastColumn; ++c)
            columnFormats_[c] = format;
        std::erase_if(cellFormats_, [&](const auto& entry) {
            return entry.first.second >= region.firstColumn &&
                   entry.first.second <= region.lastColumn;
        });
        return;
    }
    if (region.area() > 1'000'000) refuse("NumberFormat", "The range is too large to format");
    for (std::int32_t r = region.firstRow; r <= region.lastRow; ++r)
        for (std::int32_t c = region.firstColumn; c <= region.lastColumn; ++c)
            cellFormats_[{r, c}] = format;
}

double Worksheet::columnWidth(std::int32_t column) const {
    auto it = widths_.find(column);
    return it == widths_.end() ? kDefaultColumnWidth : it->second;
}

void Worksheet::autoFit(const Region& region) {
    if (!region.wholeColumns()) refuse("AutoFit", "AutoFit method of Range class failed");
    std::map<std::int32_t, std::size_t> longest;
    for (const auto& [row, cells] : rows_) {
        auto last =
            std::min<std::int32_t>(region.lastColumn, static_cast<std::int32_t>(cells.size()));
        for (std::int32_t c = region.firstColumn; c <= last; ++c) {
            const Cell& cell = cells[static_cast<std::size_t>(c - 1)];
            if (cell.kind == Cell::Kind::Empty) continue;
            std::size_t n = characters(text(row, c));
            auto& best = longest[c];
            best = std::max(best, n);
        }
    }
    // Columns left empty go back to the standard width.
    std::erase_if(widths_, [&](const auto& entry) {
        return entry.first >= region.firstColumn && entry.first <= region.lastColumn;
    });
    for (const auto& [column, n] : longest) {
        if (n == 0) continue;
        widths_[column] = std::min(kMaxColumnWidth, 1.1 * static_cast<double>(n) + 1.0);
    }
}

// --- Workbook ---

Workbook::Workbook(std::string name) : name_(std::move(name)) {
    sheets_.push_back(std::make_shared<Worksheet>("Sheet1"));
}

std::shared_ptr<Worksheet> Workbook::addSheet(std::size_t position) {
    // The next number no sheet's name takes yet.
    std::string name;
    for (bool taken = true; taken;) {
        name = "Sheet" + std::to_string(nextSheet_++);
        taken = std::any_of(sheets_.begin(), sheets_.end(),
                            [&](const auto& s) { return sameCaseless(s->name(), name); });
    }
    position = std::min(position, sheets_.size());
    auto sheet = std::make_shared<Worksheet>(name);
    sheets_.insert(sheets_.begin() + static_cast<std::ptrdiff_t>(position), sheet);
    active_ = position;
    markChanged();
    return sheet;
}

std::string Workbook::savePath(const std::string& path) {
    std::filesystem::path target = pathOf(path);
    if (!target.has_extension()) target += ".xlsx";
    return textOf(target);
}

void Workbook::activateSheet(const Worksheet& sheet) {
    for (std::size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i].get() == &sheet) active_ = i;
}

void Workbook::renameSheet(Worksheet& sheet, const std::string& name) {
    if (name.empty() || characters(name) > 31)
        refuse("Name", "A sheet name must have 1 to 31 characters");
    if (name.find_first_of(":\\/?*[]") != std::string::npos)
        refuse("Name", "A sheet name cannot contain : \\ / ? * [ or ]");
    for (const auto& other : sheets_)
        if (other.get() != &sheet && sameCaseless(other->name(), name))
            refuse("Name", "That sheet name is already taken: " + name);
    sheet.rename(name);
    markChanged();
}

void Workbook::setSheetVisibility(Worksheet& sheet, std::int32_t visibility) {
    if (visibility != kSheetVisible && visibility != kSheetHidden && visibility != kSheetVeryHidden)
        refuse("Visible", "Unable to set the Visible property of the Worksheet class");
    if (visibility == sheet.visibility()) return;
    if (visibility != kSheetVisible) {
        const auto shown = std::count_if(sheets_.begin(), sheets_.end(),
                                         [](const auto& s) { return s->shown(); });
        if (sheet.shown() && shown <= 1)
            refuse("Visible", "A workbook must contain at least one visible worksheet");
    }
    sheet.setVisibility(visibility);
    if (!sheet.shown() && sheets_[active_].get() == &sheet) {
        for (std::size_t step = 1; step < sheets_.size(); ++step) {
            const std::size_t next = (active_ + step) % sheets_.size();
            if (sheets_[next]->shown()) {
                active_ = next;
                break;
            }
        }
    }
    markChanged();
}

void Workbook::saveAs(const std::string& path) {
    if (path.empty()) refuse("SaveAs", "No file name given");
    const std::string targetText = savePath(path);
    std::filesystem::path target = pathOf(targetText);
#ifdef PINMARK_HAVE_XLSX
    std::filesystem::path partial = target;
    partial += ".partial";
    try {
        writeXlsx(*this, textOf(partial));
    } catch (const std::exception& e) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        refuse("SaveAs", "Cannot save " + targetText + ": " + e.what());
    }
    std::error_code error;
    std::filesystem::rename(partial, target, error);
    if (error) {
        std::filesystem::remove(partial, error);
        refuse("SaveAs", "Cannot save " + targetText + ": " + error.message());
    }
    path_ = textOf(std::filesystem::absolute(target));
    name_ = textOf(target.filename());
    saved_ = true;
#else
    refuse("SaveAs", "Saving workbooks is not available in this build: " + targetText);
#endif
}

// --- WorkbookApp ---

void WorkbookApp::setVisible(bool visible) {
    bool shown = visible && !visible_;
    visible_ = visible;
    if (shown && onShown) onShown(*this);
}

void WorkbookApp::setWindowState(std::int32_t state) {
    if (state != kWindowMaximized && state != kWindowMinimized && state != kWindowNormal)
        refuse("WindowState", "Unable to set the WindowState property: " + std::to_string(state));
    windowState_ = state;
}

std::shared_ptr<Workbook> WorkbookApp::addWorkbook() {
    auto book = std::make_shared<Workbook>("Book" + std::to_string(nextBook_++));
    workbooks_.push_back(book);
    active_ = book;
    return book;
}

void WorkbookApp::quit() {
    const bool wasRunning = running_;
    running_ = false;
    visible_ = false;
    workbooks_.clear();
    active_.reset();
    if (wasRunning && onQuit) onQuit(*this);
}

void WorkbookApp::close(const std::shared_ptr<Workbook>& workbook) {
    std::erase(workbooks_, workbook);
    if (activeWorkbook() == workbook || !activeWorkbook())
        active_ = workbooks_.empty() ? std::weak_ptr<Workbook>() : workbooks_.back();
}

}  // namespace host
