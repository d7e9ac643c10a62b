#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "acad/module_autocad.h"
#include "acad/placement.h"
#include "app/form2.h"
#include "app/long_work.h"
#include "automation/runtime.h"
#include "controls/button.h"
#include "controls/combo_box.h"
#include "controls/image_list.h"
#include "controls/label.h"
#include "controls/list_view.h"
#include "controls/message_box.h"
#include "controls/text_box.h"
#include "controls/tree_view.h"
#include "excel/module_excel.h"
#include "numbers/number_format.h"
#include "views/module_views.h"
#include "views/search.h"

namespace app {

// What the main window needs from the program around it.
struct Form1Environment {
    automation::Runtime& runtime;
    controls::MessageBoxes& messages;
    numbers::NumberFormat numberFormat;
    // Ends the program (AutoCAD could be neither attached nor started). The desktop
    // program quits; tests observe it.
    std::function<void()> endProgram;
};

// The main window: every control with its caption, place and state, the start-up, the kind
// rule, the connection and the add-block command. The desktop program shows it; tests drive
// it through the controls' user-side entry points (click, choose, type, loseFocus).
class Form1 : public acad::PickWindow {
  public:
    static constexpr std::string_view Caption = "Create AutoCAD Block with Attibute & xData";
    static constexpr std::int32_t CompactWidth = 5190;
    static constexpr std::int32_t CompactHeight = 7185;
    static constexpr std::int32_t FullWidth = 9000;
    static constexpr std::int32_t FullHeight = 10200;
    static constexpr std::string_view MessageTitle = "Tarvel Tools";
    static constexpr std::string_view ElevationPlaceholder = "Z value of picked point";
    static constexpr std::string_view InvalidValueText = "ENTER VALID VALUE";
    static constexpr std::string_view ApplyTitle = "Apply Workbook";
    // Said in the report of an apply that changed a drawing.
    static constexpr std::string_view AppliedUnsavedText =
        "The changed drawings are open in AutoCAD with their changes, not saved: save them "
        "there to keep the changes, or close them without saving to drop them.";
    static constexpr std::string_view NoMailProgramText =
        "The feedback mail could not be opened: no mail program is set up for \"mailto:\" "
        "links.";

    // Creates the window and runs its start-up. No AutoCAD call is made.
    explicit Form1(Form1Environment environment);
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    // --- the window ---
    std::string_view caption() const { return Caption; }
    const controls::Rect& place() const { return place_; }
    void setCompactSize();
    void setFullSize();
    bool visible() const { return visible_; }
    void hide() override {
        visible_ = false;
        if (visibilityChanged) visibilityChanged();
    }
    void show() override {
        visible_ = true;
        if (visibilityChanged) visibilityChanged();
    }
    // Told when the window hides for a pick in AutoCAD and shows again, while the command
    // runs: a front-end shows it at once, so that the user can pick in AutoCAD's window.
    std::function<void()> visibilityChanged;
    // True once the program has been ended; the window then reacts to nothing.
    bool ended() const { return ended_; }

    // --- handlers ---
    // Connects to AutoCAD (or starts it) and shows the active drawing, layout and layer.
    // Returns false, after one message, when the names could not be read.
    bool RefreshAcad();
    // Writes the XData record onto a reference inserted just now.
    void AttachXDataToBlock(const acad::BlockReference& reference);

    // --- module state ---
    acad::ModuleAutoCAD& acadState() { return acad_; }
    const acad::ModuleAutoCAD& acadState() const { return acad_; }
    views::ModuleVIEWS& viewsState() { return views_; }

    // The modal loop of the Edit Object Information dialog, run after it has loaded: the
    // desktop program shows it until it closes; tests script it.
    DialogRunner runEditDialog;
    // Brings the keyboard focus back to this window once an export has shown Excel: the
    // desktop program raises its window; tests observe it.
    std::function<void()> focusMainWindow;
    // Opens the feedback mail's "mailto:" link with the desktop's mail handler; false when
    // there is none. Without it the user is told that no mail program could be opened.
    std::function<bool(const std::string& link)> openMailLink;
    // Told which drawing and layout a search is at, and asked whether the user cancelled.
    views::SearchProgress* searchProgress = nullptr;
    // After each search, the rows whose marks drifted (moved or edited since they were placed,
    // their record or block definition not the program's) are marked, with the findings as
    // their tool tips. Off unless the front-end shows the marks.
    bool markDriftedRows = false;
    // Told how far an export has written the list; shown once the export has run for about
    // a second (exportPace).
    ExportProgress* exportProgress = nullptr;
    ProgressPace& exportPace() { return exportPace_; }
    // Asks the user for the workbook to apply (an .xlsx file); nullopt when the user cancels.
    // Without it nothing is applied.
    std::function<std::optional<std::string>()> chooseWorkbook;
    // Shows the report of an apply in a window of its own (title, text), read-only, until the
    // user closes it; without it the report is a message box.
    std::function<void(const std::string& title, const std::string& text)> showReport;
    // Told which drawing an apply is at; shown once the apply has run for about a second.
    ApplyProgress* applyProgress = nullptr;
    ProgressPace& applyPace() { return applyPace_; }
    // Shows the wait cursor (true) during a search and an export, and the normal one again
    // (false) when they end, however they end, and before any message they show.
    std::function<void(bool)> busy;

    // --- controls directly on the window ---
    controls::Label Label1{"Label1", {60, 120, 1515, 255}, "Default block name:"};
    controls::ComboBox ComboBlkNames{"ComboBlkNames", {1620, 60, 3435, 315}};
    controls::Frame FrameAdd{
        "FrameAdd", {60, 420, 4995, 4635}, "Add New Block To Active Layer And Layout"};
    controls::Frame FrameSearch{
        "FrameSearch", {60, 5160, 4995, 1515}, "Search Blocks In AutoCAD Files"};
    controls::TreeView TreeView1;
    static constexpr controls::Rect TreeView1Place{5100, 60, 3735, 6255};
    controls::Button Command4{"Command4", {5100, 6360, 435, 315}, "( + )"};
    controls::Button Command1{"Command1", {5940, 6360, 1275, 315}, "Hide Results"};
    controls::Button Command2{"Command2", {7200, 6360, 1635, 315}, "Export List To Excel"};
    // Applies an edited workbook of an export to the open drawings: a command of the export
    // button's menu, so it has no place of its own on the window.
    controls::Button MenuApplyWorkbook{"MenuApplyWorkbook", {}, "Apply Workbook..."};
    controls::ListView ListView1;
    static constexpr controls::Rect ListView1Place{60, 6720, 8835, 2955};
    std::shared_ptr<controls::ImageList> ImageList1 = std::make_shared<controls::ImageList>();

    // --- in the add frame ---
    controls::Label Label2{"Label2", {120, 330, 1215, 255}, "Attribute Value"};
    controls::TextBox TextAttributeValue{
        "TextAttributeValue", {1920, 330, 3015, 315}, "Z Value Of Picked Point"};
    controls::Label Label3{"Label3", {120, 660, 1215, 255}, "xData String"};
    controls::TextBox TextxDataString{"TextxDataString", {1920, 660, 3015, 315}};
    controls::Label Label4{"Label4", {120, 990, 1215, 255}, "xData Double"};
    controls::TextBox TextxDataDouble{"TextxDataDouble", {1920, 990, 3015, 315}};
    controls::Label Label5{"Label5", {120, 1320, 1215, 255}, "xData Long"};
    controls::TextBox TextxDataLong{"TextxDataLong", {1920, 1320, 3015, 315}};
    controls::Label LabelxDataAttribute{"LabelxDataAttribute", {1920, 1680, 3015, 555}, "-"};
    controls::Label Label6{
        "Label6", {120, 1800, 1575, 435}, "xDataString            (Initial Attribute Value)"};
    controls::Label Label7{"Label7", {60, 2340, 1095, 255}, "Active File"};
    controls::Label LabelActiveFile{"LabelActiveFile", {1200, 2340, 3735, 315}, "-"};
    controls::Label Label8{"Label8", {60, 2640, 1095, 255}, "Active Layout"};
    controls::Label LabelActiveLayout{"LabelActiveLayout", {1200, 2640, 3735, 315}, "-"};
    controls::Label Label9{"Label9", {60, 2940, 1095, 255}, "Active Layer"};
    controls::Label LabelActiveLayer{"LabelActiveLayer", {1200, 2940, 3735, 315}, "-"};
    controls::Label Label12{"Label12", {60, 3240, 1095, 375}, "Last Insertion Point"};
    controls::Label LabelLastPoint{"LabelLastPoint", {1200, 3240, 3735, 315}, "-"};
    controls::CheckBox CheckIfExists{"CheckIfExists",
                                     {60, 3600, 4275, 255},
                                     "Warn if block with same attribute value exist in Drawing",
                                     controls::CheckBox::Checked};
    controls::CheckBox CheckUnVisible{
        "CheckUnVisible", {60, 3900, 1875, 255}, "Make Block UnVisible"};
    controls::Label Label11{"Label11", {60, 4260, 855, 255}, "Block Scale"};
    controls::TextBox TextSCALE{"TextSCALE", {1020, 4260, 675, 285}, "1.0"};
    controls::Label Label10{"Label10", {2520, 4200, 315, 255}, "?"};
    controls::Button CommandAddBlock{"CommandAddBlock", {3240, 4200, 1635, 315}, "Add"};

    // --- in the search frame ---
    controls::OptionButton OptionSearcActiveDWG{
        "OptionSearcActiveDWG", {60, 240, 2655, 255}, "Search only in Active Drawing"};
    controls::OptionButton OptionSearchWindow{
        "OptionSearchWindow", {60, 540, 2955, 255}, "Search in all Windows"};
    controls::OptionButton OptionSearchFolder{
        "OptionSearchFolder", {60, 840, 2655, 255}, "Search in folder and sub folders"};
    controls::CheckBox CheckSearchInDwg{
        "CheckSearchInDwg", {3300, 180, 1155, 255}, "DWG Files", controls::CheckBox::Checked};
    controls::CheckBox CheckSearchInDxf{"CheckSearchInDxf", {3300, 420, 1155, 255}, "DXF Files"};
    controls::Button CommandBrowseFolder{
        "CommandBrowseFolder", {3000, 780, 1875, 315}, "Browse For Folder..."};
    controls::Button Command5{"Command5", {120, 1140, 2835, 315}, "Check AutoCAD - Refresh"};
    controls::Button Command3{"Command3", {3000, 1140, 1875, 315}, "SEARCH And LIST"};

  private:
    void setUpControls();
    void applyKindRule();
    void Command5_Click();
    void CommandAddBlock_Click();
    void Command3_Click();
    void Command4_Click();
    void Command1_Click();
    void Command2_Click();
    void MenuApplyWorkbook_Click();
    void ListView1_ColumnClick(controls::ColumnHeader& header);
    void ListView1_DblClick();
    void Label10_Click();

    // Step 8 of "Add": false when the user declined to place a duplicate.
    bool confirmDuplicate(const std::string& blockName, const std::string& value);
    acad::PlacementContext placementContext();
    // Runs a handler unless the program has ended; stops it quietly when it ends inside,
    // and with one message when an AutoCAD failure reaches it.
    void handle(const std::function<void()>& handler);
    void showFailure(std::string_view what, const automation::Error& error);

    // Every message of the window goes through these, so that none shows under the wait
    // cursor.
    WaitCursorMessages messages_;
    Form1Environment environment_;
    acad::ModuleAutoCAD acad_;
    views::ModuleVIEWS views_;
    excel::ModuleExcel excel_;
    acad::AcadEnvironment acadEnvironment_;
    ProgressPace exportPace_;
    ProgressPace applyPace_;
    controls::Rect place_;
    bool visible_ = true;
    bool ended_ = false;
};

}  // namespace app
