#pragma once

// The decisions of an apply live with the main window's command, which applies a workbook to
// the open drawings; pinmark-apply takes the same ones by their names here.
#include "app/apply_plan.h"

namespace tools {

using app::Edit;
using app::judgeEdit;
using app::MarkKey;
using app::MarkTexts;
using app::Outcome;
using app::planRow;
using app::quoted;
using app::readWorkbookRows;
using app::ReportLine;
using app::reportText;
using app::RowPlan;
using app::SheetRow;
using app::WorkbookRows;

}  // namespace tools
