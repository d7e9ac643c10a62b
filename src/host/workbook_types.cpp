#include "host/workbook_types.h"

namespace host::workbook_types {

namespace {

using automation::MemberDescription;
using enum automation::MemberKind;

constexpr MemberDescription ApplicationMembers[] = {
    {"Visible", Property},
    {"WindowState", Property},
    {"Workbooks", ReadOnlyProperty},
    {"ActiveWorkbook", ReadOnlyProperty},
    {"ActiveSheet", ReadOnlyProperty},
    {"Selection", ReadOnlyProperty},
    {"Name", ReadOnlyProperty},
    {"DisplayAlerts", Property},
    {"Sheets", ReadOnlyProperty},
    {"Worksheets", ReadOnlyProperty},
    {"Quit", Method},
};

constexpr MemberDescription WorkbooksMembers[] = {
    {"_Default", ReadOnlyProperty, "Index", true},
    {"Item", ReadOnlyProperty, "Index"},
    {"Count", ReadOnlyProperty},
    {"Add", Method, "[optional] Template"},
};

constexpr MemberDescription WorkbookMembers[] = {
    {"Activate", Method},
    {"ActiveSheet", ReadOnlyProperty},
    {"Sheets", ReadOnlyProperty},
    {"Worksheets", ReadOnlyProperty},
    {"Name", ReadOnlyProperty},
    {"FullName", ReadOnlyProperty},
    {"Path", ReadOnlyProperty},
    {"Saved", ReadOnlyProperty},
    {"SaveAs", Method,
     "[optional] Filename, [optional] FileFormat, [optional] Password, "
     "[optional] WriteResPassword, [optional] ReadOnlyRecommended, [optional] CreateBackup, "
     "[optional] AccessMode, [optional] ConflictResolution, [optional] AddToMru, "
     "[optional] TextCodepage, [optional] TextVisualLayout, [optional] Local"},
    {"Close", Method, "[optional] SaveChanges, [optional] Filename, [optional] RouteWorkbook"},
};

constexpr MemberDescription SheetsMembers[] = {
    {"_Default", ReadOnlyProperty, "Index", true},
    {"Item", ReadOnlyProperty, "Index"},
    {"Count", ReadOnlyProperty},
    {"Add", Method, "[optional] Before, [optional] After, [optional] Count, [optional] Type"},
};

constexpr MemberDescription WorksheetMembers[] = {
    {"Name", Property},
    {"Cells", ReadOnlyProperty},
    {"Range", ReadOnlyProperty, "Cell1, [optional] Cell2"},
    {"Columns", ReadOnlyProperty},
    {"Rows", ReadOnlyProperty},
    {"UsedRange", ReadOnlyProperty},
    {"Selection", ReadOnlyProperty},
    {"Activate", Method},
    {"Index", ReadOnlyProperty},
    {"Visible", Property},
};

constexpr MemberDescription RangeMembers[] = {
    {"_Default", Property, "[optional] RowIndex, [optional] ColumnIndex", true},
    {"Item", Property, "RowIndex, [optional] ColumnIndex"},
    {"Cells", ReadOnlyProperty},
    {"Value", Property, "[optional] RangeValueDataType"},
    {"Value2", Property},
    {"Text", ReadOnlyProperty},
    {"NumberFormat", Property},
    {"Select", Method},
    {"EntireColumn", ReadOnlyProperty},
    {"AutoFit", Method},
    {"Row", ReadOnlyProperty},
    {"Column", ReadOnlyProperty},
    {"Address", ReadOnlyProperty,
     "[optional] RowAbsolute, [optional] ColumnAbsolute, [optional] ReferenceStyle, "
     "[optional] External, [optional] RelativeTo"},
    {"ColumnWidth", ReadOnlyProperty},
    {"Rows", ReadOnlyProperty},
    {"Columns", ReadOnlyProperty},
    {"Count", ReadOnlyProperty},
};

}  // namespace

const automation::TypeDescription Application{"_Application", ApplicationMembers};
const automation::TypeDescription Workbooks{"Workbooks", WorkbooksMembers};
const automation::TypeDescription Workbook{"_Workbook", WorkbookMembers};
const automation::TypeDescription Sheets{"Sheets", SheetsMembers};
const automation::TypeDescription Worksheet{"_Worksheet", WorksheetMembers};
const automation::TypeDescription Range{"Range", RangeMembers};

}  // namespace host::workbook_types
