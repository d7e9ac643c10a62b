#include "host/xlsx_writer.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#endif

namespace host {

namespace {

// Creates the file named `path` in UTF-8 for writing; on Windows by its UTF-16 name, as the
// library opens it, so that any folder's name can be given.
std::FILE* openFile(const std::string& path) {
#ifdef _WIN32
    const int n =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
    if (n <= 0) {
        errno = EILSEQ;
        return nullptr;
    }
    std::wstring name(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, name.data(), n);
    return ::_wfopen(name.c_str(), L"wb");
#else
    return std::fopen(path.c_str(), "wb");
#endif
}

class XlsxFile {
  public:
    explicit XlsxFile(const std::string& path) {
        lxw_workbook_options options{};
        // Rows are written in order, so the writer need not keep the sheet in memory.
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        book_ = workbook_new_opt(path.c_str(), &options);
        if (!book_) throw std::runtime_error("cannot create the file");
    }
    ~XlsxFile() {
        if (book_) workbook_close(book_);
    }
    XlsxFile(const XlsxFile&) = delete;
    XlsxFile& operator=(const XlsxFile&) = delete;

    lxw_workbook* book() { return book_; }

    // The cell format of a number format; nullptr for the standard one.
    lxw_format* format(const std::string& numberFormat) {
        if (numberFormat == "General") return nullptr;
        auto it = formats_.find(numberFormat);
        if (it != formats_.end()) return it->second;
        lxw_format* f = workbook_add_format(book_);
        format_set_num_format(f, numberFormat.c_str());
        formats_.emplace(numberFormat, f);
        return f;
    }

    void close() {
        lxw_error error = workbook_close(book_);
        book_ = nullptr;
        if (error != LXW_NO_ERROR) throw std::runtime_error(lxw_strerror(error));
    }

  private:
    lxw_workbook* book_ = nullptr;
    std::map<std::string, lxw_format*> formats_;
};

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether an escape begins at `at`: "_x", hex digits and "_". The file format's escape has
// four digits; some readers (LibreOffice) also take one to three, so those are escaped too.
bool opensEscape(const std::string& text, std::size_t at) {
    if (text.compare(at, 2, "_x") != 0) return false;
    std::size_t digits = 0;
    std::size_t i = at + 2;
    while (i < text.size() && digits < 4 && isHexDigit(text[i])) {
        ++digits;
        ++i;
    }
    return digits > 0 && i < text.size() && text[i] == '_';
}

// Spreadsheet programs read "_x" + four hex digits + "_" in a text as the character it names.
// The underscore that opens such a sequence is written as its own escape, "_x005F_", so that
// every text reads back exactly as it was written.
std::string escapedText(const std::string& text) {
    if (text.find("_x") == std::string::npos) return text;
    std::string out;
    out.reserve(text.size() + 7);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (opensEscape(text, i))
            out += "_x005F_";
        else
            out += text[i];
    }
    return out;
}

// Characters as the file writer counts them against the cell limit: code points.
std::size_t codePoints(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The text as the sheet stores it. The writer holds the stored form to the cell limit, and
// the escapes make it longer than the text: a text at the limit loses as many characters
// at its end as its escapes take, rather than the workbook being refused.
std::string storedText(const std::string& text) {
    std::string stored = escapedText(text);
    std::string_view kept = text;
    auto dropLastCharacter = [&kept] {
        while (!kept.empty()) {
            const auto c = static_cast<unsigned char>(kept.back());
            kept.remove_suffix(1);
            if ((c & 0xC0) != 0x80) break;  // its first byte
        }
    };
    while (codePoints(stored) > kMaxCellCharacters) {
        for (std::size_t excess = codePoints(stored) - kMaxCellCharacters;
             excess > 0 && !kept.empty(); --excess)
            dropLastCharacter();
        stored = escapedText(std::string(kept));
    }
    return stored;
}

void check(lxw_error error) {
    if (error != LXW_NO_ERROR) throw std::runtime_error(lxw_strerror(error));
}

lxw_col_t col(std::int32_t column) {
    return static_cast<lxw_col_t>(column - 1);
}

void writeColumns(XlsxFile& file, lxw_worksheet* out, const Worksheet& sheet) {
    std::set<std::int32_t> special;
    for (const auto& [c, width] : sheet.columnWidths())
        special.insert(c);
    for (const auto& [c, format] : sheet.columnNumberFormats())
        special.insert(c);
    lxw_format* sheetFormat = file.format(sheet.sheetNumberFormat());
    // Columns without their own settings carry the sheet's format, in runs between the others.
    std::int32_t next = 1;
    auto fillTo = [&](std::int32_t last) {
        if (sheetFormat && next <= last)
            check(
                worksheet_set_column(out, col(next), col(last), kDefaultColumnWidth, sheetFormat));
    };
    for (std::int32_t c : special) {
        fillTo(c - 1);
        auto format = sheet.columnNumberFormats().find(c);
        lxw_format* f =
            format == sheet.columnNumberFormats().end() ? sheetFormat : file.format(format->second);
        check(worksheet_set_column(out, col(c), col(c), sheet.columnWidth(c), f));
        next = c + 1;
    }
    // Only as far as the sheet is used: a format on every column would make the file claim
    // all 16,384 columns, which readers then walk row by row.
    std::int32_t used = special.empty() ? 0 : *special.rbegin();
    for (const auto& [row, cells] : sheet.rows())
        used = std::max(used, static_cast<std::int32_t>(cells.size()));
    fillTo(used);
}

void writeSheet(XlsxFile& file, const Worksheet& sheet, bool active) {
    lxw_worksheet* out = workbook_add_worksheet(file.book(), sheet.name().c_str());
    if (!out) throw std::runtime_error("cannot add the sheet " + sheet.name());
    if (active) worksheet_activate(out);
    // The file format's very hidden state is not written by the library: such a sheet is
    // saved hidden.
    if (!sheet.shown()) worksheet_hide(out);
    writeColumns(file, out, sheet);
    for (const auto& [row, cells] : sheet.rows()) {
        auto r = static_cast<lxw_row_t>(row - 1);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const Cell& cell = cells[i];
            auto column = static_cast<std::int32_t>(i + 1);
            lxw_format* f = file.format(sheet.numberFormat(row, column));
            switch (cell.kind) {
                case Cell::Kind::Empty:
                    break;
                case Cell::Kind::Text:
                    check(worksheet_write_string(out, r, col(column), storedText(cell.text).c_str(),
                                                 f));
                    break;
                case Cell::Kind::Number:
                    check(worksheet_write_number(out, r, col(column), cell.number, f));
                    break;
                case Cell::Kind::Bool:
                    check(worksheet_write_boolean(out, r, col(column), cell.boolean ? 1 : 0, f));
                    break;
                case Cell::Kind::Error: {
                    // The writer has no error cells: the error constant as the cell's formula,
                    // with the error as its result, reads back as that error.
                    const std::string error = errorText(cell.error);
                    check(worksheet_write_formula_str(out, r, col(column), ("=" + error).c_str(), f,
                                                      error.c_str()));
                    break;
                }
            }
        }
    }
}

}  // namespace

void writeXlsx(const Workbook& workbook, const std::string& path) {
    // The library would tell the terminal itself that it cannot create the file; the caller
    // tells the user, once.
    if (std::FILE* probe = openFile(path)) {
        std::fclose(probe);
    } else {
        throw std::runtime_error(std::string("cannot create the file (") + std::strerror(errno) +
                                 ")");
    }
    XlsxFile file(path);
    for (const auto& sheet : workbook.sheets())
        writeSheet(file, *sheet, sheet == workbook.activeSheet());
    file.close();
}

}  // namespace host
