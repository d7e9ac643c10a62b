#pragma once

#include <string>

#include "host/workbook_model.h"

namespace host {

// Writes `workbook` as an .xlsx file at `path`: every sheet under its name, texts as texts,
// numbers as numbers, the number formats and the column widths. Throws std::runtime_error
// when the file cannot be written.
void writeXlsx(const Workbook& workbook, const std::string& path);

}  // namespace host
