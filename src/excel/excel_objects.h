#pragma once

#include <cstdint>
#include <string>

#include "automation/object.h"
#include "automation/runtime.h"

namespace excel {

inline constexpr const char* kProgId = "Excel.Application";
// The application's "maximised" window state.
inline constexpr std::int32_t xlMaximized = -4137;
// A sheet hidden from view, which the user may show again.
inline constexpr std::int32_t xlSheetHidden = 0;

// Typed views of the spreadsheet's automation objects. Each call is one automation call and
// throws automation::Error when it fails; a view of no object fails every call with 424.

class Range {
  public:
    explicit Range(automation::ObjectRef object) : object_(std::move(object)) {}
    const automation::ObjectRef& object() const { return object_; }

    void select();
    void setNumberFormat(const std::string& format);
    void setValue(const std::string& text);
    // A block of values in one call: a table of the range's rows and columns.
    void setValues(const automation::Variant& table);
    Range entireColumn();
    void autoFit();

  private:
    automation::ObjectRef object_;
};

class Worksheet {
  public:
    explicit Worksheet(automation::ObjectRef object) : object_(std::move(object)) {}
    const automation::ObjectRef& object() const { return object_; }

    // All cells, or the cell at a row and column counted from 1.
    Range cells();
    Range cell(std::int32_t row, std::int32_t column);
    void setName(const std::string& name);
    Range range(const std::string& address);
    Range columns(const std::string& address);
    void activate();
    // xlSheetHidden and the application's other sheet states.
    void setVisible(std::int32_t visibility);

  private:
    automation::ObjectRef object_;
};

class Sheets {
  public:
    explicit Sheets(automation::ObjectRef object) : object_(std::move(object)) {}

    // A new sheet right after `sheet`, which becomes the active one.
    Worksheet addAfter(const Worksheet& sheet);

  private:
    automation::ObjectRef object_;
};

class Workbook {
  public:
    explicit Workbook(automation::ObjectRef object) : object_(std::move(object)) {}
    const automation::ObjectRef& object() const { return object_; }

    void activate();
    Worksheet activeSheet();
    std::int32_t sheetCount();
    Sheets worksheets();
    // Writes the workbook to the file at `path`.
    void saveAs(const std::string& path);

  private:
    automation::ObjectRef object_;
};

class Workbooks {
  public:
    explicit Workbooks(automation::ObjectRef object) : object_(std::move(object)) {}

    std::int32_t count();
    Workbook add();

  private:
    automation::ObjectRef object_;
};

class Application {
  public:
    explicit Application(automation::ObjectRef object) : object_(std::move(object)) {}
    const automation::ObjectRef& object() const { return object_; }

    // The running instance (throws 429 when none runs) or a new one.
    static Application attach(automation::Runtime& runtime);
    static Application start(automation::Runtime& runtime);

    void setVisible(bool visible);
    void setWindowState(std::int32_t state);
    // Off, the application replaces a file without asking first.
    void setDisplayAlerts(bool alerts);
    Workbooks workbooks();
    Workbook activeWorkbook();
    // The selection of the sheet in front.
    Range selection();

  private:
    automation::ObjectRef object_;
};

}  // namespace excel
