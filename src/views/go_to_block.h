#pragma once

#include <functional>

#include "acad/module_autocad.h"
#include "controls/list_view.h"
#include "controls/message_box.h"
#include "views/module_views.h"

namespace views {

// Shows the Edit Object Information dialog modally over EditBlockRef, ObjectInfoTable and
// ObjectInfoWidths, and returns when it has closed.
using ShowEditDialog = std::function<void()>;

// The double-click of the results list: finds the selected row's drawing among the open
// ones, makes it active, fetches the block by the row's object ID, prepares the editor's
// table and shows the editor; afterwards AcadDoc is made active again. Nothing happens
// without a selected row or when the row's drawing is no longer open. A block that cannot
// be reached (erased, drawing reopened, AutoCAD gone) shows one message and nothing is
// written. Returns true when the editor was shown.
bool GoToListedBlock(ModuleVIEWS& views, const acad::ModuleAutoCAD& acad, controls::ListView& list,
                     controls::MessageBoxes& messages, const ShowEditDialog& showEditDialog);

// The editor's table of one record, column-major: values (column 0) and labels (column 1),
// captions in row 0; items 2, 3 and 4 of `values` (empty cells where there are none).
Table objectInfoTable(const std::vector<automation::Variant>& values);

}  // namespace views
