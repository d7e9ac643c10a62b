#include "host/xlsx_writer.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

namespace host {

namespace {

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
                    check(worksheet_write_string(out, r, col(column), cell.text.c_str(), f));
                    break;
                case Cell::Kind::Number:
                    check(worksheet_write_number(out, r, col(column), cell.number, f));
                    break;
                case Cell::Kind::Bool:
                    check(worksheet_write_boolean(out, r, col(column), cell.boolean ? 1 : 0, f));
                    break;
            }
        }
    }
}

}  // namespace

void writeXlsx(const Workbook& workbook, const std::string& path) {
    XlsxFile file(path);
    for (const auto& sheet : workbook.sheets())
        writeSheet(file, *sheet, sheet == workbook.activeSheet());
    file.close();
}

}  // namespace host
