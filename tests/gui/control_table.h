#pragma once

// The controls of the two windows as the user sees them once a window has opened: kind,
// frame, place and size in twips (inside a frame relative to it), caption or text, and state.
// One table of data, so that every front-end's tests check against the same one.

#include <array>
#include <cstdint>
#include <string_view>

namespace control_table {

enum class Kind : std::uint8_t {
    Label,
    ComboBox,
    Frame,
    TreeView,
    ListView,
    Button,
    TextBox,
    CheckBox,
    OptionButton,
};

enum class Check : std::uint8_t { None, Unticked, Ticked, Selected, NotSelected };

struct Rgb {
    int red = 0, green = 0, blue = 0;
};

enum class Align : std::uint8_t { Left, Right, Centre };

struct Control {
    std::string_view window;     // "Form1" or "Form2"
    std::string_view name;
    Kind kind;
    std::string_view container;  // the frame, or empty for a control on the window
    int left, top, width, height;
    std::string_view caption;    // caption, or a text box's text after the window opened
    bool enabled = true;
    Check check = Check::None;
    bool locked = false;         // a read-only text box
    bool border = false;         // a label with a single border
    bool wordWrap = false;
    Rgb colour{};                // text colour
    Align align = Align::Left;
    bool bold = false;
};

inline constexpr std::string_view Form1Caption = "Create AutoCAD Block with Attibute & xData";
inline constexpr std::string_view Form2Caption = "Edit Object Information";
// The main window's outer sizes in twips, frame included.
inline constexpr int CompactWidth = 5190, CompactHeight = 7185;
inline constexpr int FullWidth = 9000, FullHeight = 10200;
// The dialog's inside in twips: its controls reach to 45 twips from its right and bottom.
inline constexpr int Form2Width = 5700, Form2Height = 1860;

inline constexpr std::string_view Add = "FrameAdd";
inline constexpr std::string_view Search = "FrameSearch";

inline constexpr std::array<std::string_view, 5> BlockNames{
    "Point_Elevation", "Pos_Information", "Linye_Information", "Custom_Information_01",
    "Custom_Information_02"};

using K = Kind;
using C = Check;

inline constexpr Control Controls[] = {
    // Directly on the main window.
    {"Form1", "Label1", K::Label, "", 60, 120, 1515, 255, "Default block name:"},
    {"Form1", "ComboBlkNames", K::ComboBox, "", 1620, 60, 3435, 315, "Point_Elevation"},
    {"Form1", "FrameAdd", K::Frame, "", 60, 420, 4995, 4635,
     "Add New Block To Active Layer And Layout"},
    {"Form1", "FrameSearch", K::Frame, "", 60, 5160, 4995, 1515, "Search Blocks In AutoCAD Files"},
    {"Form1", "TreeView1", K::TreeView, "", 5100, 60, 3735, 6255, ""},
    {"Form1", "Command4", K::Button, "", 5100, 6360, 435, 315, "( + )"},
    {"Form1", "Command1", K::Button, "", 5940, 6360, 1275, 315, "Hide Results"},
    {"Form1", "Command2", K::Button, "", 7200, 6360, 1635, 315, "Export List To Excel"},
    {"Form1", "ListView1", K::ListView, "", 60, 6720, 8835, 2955, ""},
    // In the add frame.
    {"Form1", "Label2", K::Label, Add, 120, 330, 1215, 255, "Attribute Value"},
    {"Form1", "TextAttributeValue", K::TextBox, Add, 1920, 330, 3015, 315,
     "Z value of picked point", true, C::None, true},
    {"Form1", "Label3", K::Label, Add, 120, 660, 1215, 255, "xData String"},
    {"Form1", "TextxDataString", K::TextBox, Add, 1920, 660, 3015, 315, ""},
    {"Form1", "Label4", K::Label, Add, 120, 990, 1215, 255, "xData Double"},
    {"Form1", "TextxDataDouble", K::TextBox, Add, 1920, 990, 3015, 315, ""},
    {"Form1", "Label5", K::Label, Add, 120, 1320, 1215, 255, "xData Long"},
    {"Form1", "TextxDataLong", K::TextBox, Add, 1920, 1320, 3015, 315, ""},
    {"Form1", "LabelxDataAttribute", K::Label, Add, 1920, 1680, 3015, 555,
     "Z value of picked point", true, C::None, false, true, true, {192, 0, 0}},
    {"Form1", "Label6", K::Label, Add, 120, 1800, 1575, 435,
     "xDataString            (Initial Attribute Value)", true, C::None, false, false, true},
    {"Form1", "Label7", K::Label, Add, 60, 2340, 1095, 255, "Active File"},
    {"Form1", "LabelActiveFile", K::Label, Add, 1200, 2340, 3735, 315, "-", true, C::None, false,
     true, false, {0, 192, 0}},
    {"Form1", "Label8", K::Label, Add, 60, 2640, 1095, 255, "Active Layout"},
    {"Form1", "LabelActiveLayout", K::Label, Add, 1200, 2640, 3735, 315, "-", true, C::None,
     false, true, false, {255, 128, 0}},
    {"Form1", "Label9", K::Label, Add, 60, 2940, 1095, 255, "Active Layer"},
    {"Form1", "LabelActiveLayer", K::Label, Add, 1200, 2940, 3735, 315, "-", true, C::None, false,
     true, false, {192, 0, 192}},
    {"Form1", "Label12", K::Label, Add, 60, 3240, 1095, 375, "Last Insertion Point"},
    {"Form1", "LabelLastPoint", K::Label, Add, 1200, 3240, 3735, 315, "-", true, C::None, false,
     true, false, {0, 0, 255}},
    {"Form1", "CheckIfExists", K::CheckBox, Add, 60, 3600, 4275, 255,
     "Warn if block with same attribute value exist in Drawing", true, C::Ticked},
    {"Form1", "CheckUnVisible", K::CheckBox, Add, 60, 3900, 1875, 255, "Make Block UnVisible",
     true, C::Unticked},
    {"Form1", "Label11", K::Label, Add, 60, 4260, 855, 255, "Block Scale"},
    {"Form1", "TextSCALE", K::TextBox, Add, 1020, 4260, 675, 285, "1.0", true, C::None, false,
     false, false, {}, Align::Right},
    {"Form1", "Label10", K::Label, Add, 2520, 4200, 315, 255, "?", true, C::None, false, false,
     false, {0, 0, 255}, Align::Centre, true},
    {"Form1", "CommandAddBlock", K::Button, Add, 3240, 4200, 1635, 315, "Add", false},
    // In the search frame.
    {"Form1", "OptionSearcActiveDWG", K::OptionButton, Search, 60, 240, 2655, 255,
     "Search only in Active Drawing", true, C::Selected},
    {"Form1", "OptionSearchWindow", K::OptionButton, Search, 60, 540, 2955, 255,
     "Search in all Windows", true, C::NotSelected},
    {"Form1", "OptionSearchFolder", K::OptionButton, Search, 60, 840, 2655, 255,
     "Search in folder and sub folders", false, C::NotSelected},
    {"Form1", "CheckSearchInDwg", K::CheckBox, Search, 3300, 180, 1155, 255, "DWG Files", false,
     C::Ticked},
    {"Form1", "CheckSearchInDxf", K::CheckBox, Search, 3300, 420, 1155, 255, "DXF Files", false,
     C::Unticked},
    {"Form1", "CommandBrowseFolder", K::Button, Search, 3000, 780, 1875, 315,
     "Browse For Folder...", false},
    {"Form1", "Command5", K::Button, Search, 120, 1140, 2835, 315, "Check AutoCAD - Refresh"},
    {"Form1", "Command3", K::Button, Search, 3000, 1140, 1875, 315, "SEARCH And LIST", false},
    // The Edit Object Information dialog ("Visible" as the edited block is: shown here).
    {"Form2", "ListView1", K::ListView, "", 60, 60, 5595, 1395, ""},
    {"Form2", "Check1", K::CheckBox, "", 120, 1500, 1035, 255, "Visible", true, C::Ticked},
    {"Form2", "Command1", K::Button, "", 3840, 1500, 1815, 315, "UPDATE"},
};

// The columns of the two lists: caption and width in twips, in index order.
struct Column {
    std::string_view caption;
    int width;
};
inline constexpr Column ResultColumns[] = {
    {"ID", 0},           {"Block Name", 2000},  {"Attr. Value", 1250}, {"Initial value", 1250},
    {"xData String", 1600}, {"xData Double", 1250}, {"xData Long", 1250}, {"Layout", 800},
    {"Layer", 800},      {"Visible", 800},      {"Drawing File Name", 8600},
};
inline constexpr Column ObjectInfoColumns[] = {{"Value", 3200}, {"Object Data", 2000}};
// The dialog's rows: labels, in order; the label column stands left of the values.
inline constexpr std::string_view ObjectInfoLabels[] = {"xData String", "xData Double",
                                                        "xData Long"};

}  // namespace control_table
