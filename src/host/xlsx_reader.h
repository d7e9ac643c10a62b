#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "automation/variant.h"

namespace host {

// One sheet of a workbook file as it was saved: its name, whether it is hidden, and its cells'
// values by row and column (both from 1): texts, numbers (dates as their serial numbers),
// truth values and error values; a formula's cell holds the result saved with it.
struct XlsxSheet {
    std::string name;
    bool hidden = false;
    std::map<std::int32_t, std::map<std::int32_t, automation::Variant>> rows;

    // nullptr for a cell that holds nothing.
    const automation::Variant* cell(std::int32_t row, std::int32_t column) const;
};

// The sheets of a workbook file, in the workbook's order.
struct XlsxBook {
    std::vector<XlsxSheet> sheets;
};

// Reads an .xlsx file as spreadsheet programs save it: texts shared or inline (rich text
// runs joined, the _xHHHH_ escapes read as the characters they stand for), cells with or
// without their references, rows in any order, zip archives with or without their 64-bit
// extensions. Throws std::runtime_error saying what is wrong with a file that is none.
XlsxBook readXlsx(const std::string& path);
XlsxBook readXlsxBytes(std::string_view bytes);

}  // namespace host
