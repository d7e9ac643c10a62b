/*
 * Forwards typed calls to Excel's automation objects by member name. Each method on a view passes
 * its object through one helper, which rejects an empty reference and marks failures as Excel's.
 * Objects that come back are wrapped in the next view, so callers walk from the application
 * through workbooks and sheets to ranges. The views cache nothing, so each question goes to Excel
 * again.
 */
#include "excel/excel_objects.h"

#include "automation/error.h"

namespace excel {

namespace {

// The calls on the object; Excel's failures come out marked as Excel's.
automation::SourcedCalls use(const automation::ObjectRef& object, const char* member) {
    // Checked before the dereference below; member only names the failed call in the error.
    if (!object)
        throw automation::Error(automation::errors::ObjectRequired, member, "Object required");
    return automation::SourcedCalls(*object, "Excel");
}

}  // namespace

// Excel selects a range only on the active sheet, so the sheet must be in front first.
void Range::select() {
    use(object_, "Select").call("Select");
}

// The order matters to callers: with "@" set beforehand, a text such as 007 put later is not
// turned into a number.
void Range::setNumberFormat(const std::string& format) {
    use(object_, "NumberFormat").put("NumberFormat", format);
}

void Range::setValue(const std::string& text) {
    use(object_, "Value").put("Value", text);
}

// The table should have the range's shape; Excel fills cells beyond a larger array with #N/A.
void Range::setValues(const automation::Variant& table) {
    use(object_, "Value").put("Value", table);
}

Range Range::entireColumn() {
    return Range(use(object_, "EntireColumn").get("EntireColumn").toObject());
}

// Excel accepts this only on whole columns or rows, hence entireColumn before it.
void Range::autoFit() {
    use(object_, "AutoFit").call("AutoFit");
}

Range Worksheet::cells() {
    return Range(use(object_, "Cells").get("Cells").toObject());
}

// Row comes first: cell(2, 3) is C2.
Range Worksheet::cell(std::int32_t row, std::int32_t column) {
    return Range(use(object_, "Cells").get("Cells", {row, column}).toObject());
}

// Excel refuses a name that another sheet of the workbook bears or one over 31 characters.
void Worksheet::setName(const std::string& name) {
    use(object_, "Name").put("Name", name);
}

Range Worksheet::range(const std::string& address) {
    return Range(use(object_, "Range").get("Range", {address}).toObject());
}

Range Worksheet::columns(const std::string& address) {
    return Range(use(object_, "Columns").get("Columns", {address}).toObject());
}

void Worksheet::activate() {
    use(object_, "Activate").call("Activate");
}

// Excel will not hide the last visible sheet of a workbook.
void Worksheet::setVisible(std::int32_t visibility) {
    use(object_, "Visible").put("Visible", visibility);
}

// Add takes its arguments by position, so sheet must stay second to count as After.
Worksheet Sheets::addAfter(const Worksheet& sheet) {
    // Before is left out.
    return Worksheet(
        use(object_, "Add").call("Add", {automation::Variant(), sheet.object()}).toObject());
}

Sheets Workbook::worksheets() {
    return Sheets(use(object_, "Worksheets").get("Worksheets").toObject());
}

void Workbook::activate() {
    use(object_, "Activate").call("Activate");
}

Worksheet Workbook::activeSheet() {
    return Worksheet(use(object_, "ActiveSheet").get("ActiveSheet").toObject());
}

// Sheets counts chart sheets too, which Worksheets leaves out.
std::int32_t Workbook::sheetCount() {
    return use(object_, "Sheets").get("Sheets").toObject()->get("Count").toInt32();
}

void Workbook::saveAs(const std::string& path) {
    use(object_, "SaveAs").call("SaveAs", {path});
}

std::int32_t Workbooks::count() {
    return use(object_, "Count").get("Count").toInt32();
}

Workbook Workbooks::add() {
    return Workbook(use(object_, "Add").call("Add").toObject());
}

// No object exists yet for the helper to check, so fromSource marks the failure instead.
Application Application::attach(automation::Runtime& runtime) {
    return Application(automation::fromSource("Excel", [&] { return runtime.getActive(kProgId); }));
}

// Excel started this way stays hidden until setVisible(true).
Application Application::start(automation::Runtime& runtime) {
    return Application(automation::fromSource("Excel", [&] { return runtime.create(kProgId); }));
}

void Application::setVisible(bool visible) {
    use(object_, "Visible").put("Visible", visible);
}

void Application::setWindowState(std::int32_t state) {
    use(object_, "WindowState").put("WindowState", state);
}

void Application::setDisplayAlerts(bool alerts) {
    use(object_, "DisplayAlerts").put("DisplayAlerts", alerts);
}

Workbooks Application::workbooks() {
    return Workbooks(use(object_, "Workbooks").get("Workbooks").toObject());
}

// ConnectExcel asks for this only once the count shows an open workbook.
Workbook Application::activeWorkbook() {
    return Workbook(use(object_, "ActiveWorkbook").get("ActiveWorkbook").toObject());
}

Range Application::selection() {
    return Range(use(object_, "Selection").get("Selection").toObject());
}

}  // namespace excel
