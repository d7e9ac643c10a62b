/*
 * Checks the main window as it opens, before it has a connection to AutoCAD: sizes, captions,
 * places, colours and which controls are enabled. It also covers the rules that work without
 * AutoCAD. Choosing a block kind, or leaving the kind selector, resets the attribute box, and the
 * red label repeats that box's text. Controls that are disabled ignore clicks. The form gets a
 * runtime in which no AutoCAD is registered, so opening the window must not need one.
 */
#include <gtest/gtest.h>

#include "app/form1.h"
#include "automation/runtime.h"

namespace app {
namespace {

// The window as it opens; no AutoCAD is registered, and none is needed before a refresh.
class Form1StartupTest : public ::testing::Test {
  protected:
    // Declared before the form, which is handed both this and the message boxes, so they exist
    // before it and outlive it.
    automation::InProcessRuntime runtime;
    controls::ScriptedMessageBoxes messages;
    Form1 form{{runtime, messages, numbers::NumberFormat::point(), {}}};
};

TEST_F(Form1StartupTest, OpensCompactAtTopLeftWithElevationSelectedAndNothingConnected) {
    EXPECT_EQ(form.caption(), "Create AutoCAD Block with Attibute & xData");
    EXPECT_EQ(form.place(), (controls::Rect{0, 0, 5190, 7185}));
    // The selector counts from 0, and these positions are the kind numbers used in the tests
    // below: 0 is the elevation, 1 the position mark.
    std::vector<std::string> kinds;
    for (int i = 0; i < form.ComboBlkNames.listCount(); ++i)
        kinds.push_back(form.ComboBlkNames.list(i));
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"Point_Elevation", "Pos_Information", "Linye_Information",
                                        "Custom_Information_01", "Custom_Information_02"}));
    EXPECT_EQ(form.ComboBlkNames.listIndex(), 0);
    // Not the designed "Z Value Of Picked Point": the kind rule has run.
    EXPECT_EQ(form.TextAttributeValue.text(), "Z value of picked point");
    EXPECT_TRUE(form.TextAttributeValue.locked());
    EXPECT_EQ(form.LabelxDataAttribute.caption(), "Z value of picked point");
    // Adding and searching need a connected drawing, so both buttons wait for the first successful
    // refresh.
    EXPECT_FALSE(form.CommandAddBlock.enabled());
    EXPECT_FALSE(form.Command3.enabled());
    for (const controls::Label* label :
         {&form.LabelActiveFile, &form.LabelActiveLayout, &form.LabelActiveLayer}) {
        EXPECT_EQ(label->caption(), "-");
    }
    // The scale has its working value from the start, in line with the "1.0" in its text box,
    // while the drawing count stays 0 until a refresh.
    EXPECT_EQ(form.acadState().BlockScale, 1.0);
    EXPECT_EQ(form.acadState().AcadDocCount, 0);
    // The tree has to use the window's own picture list, because its nodes name their pictures by
    // number.
    EXPECT_EQ(form.TreeView1.imageList(), form.ImageList1);
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(Form1StartupTest, WindowHasTwoSizes) {
    form.setFullSize();
    EXPECT_EQ(form.place(), (controls::Rect{0, 0, 9000, 10200}));
    form.setCompactSize();
    EXPECT_EQ(form.place(), (controls::Rect{0, 0, 5190, 7185}));
    // The results controls lie outside the compact area without being hidden.
    EXPECT_TRUE(form.Command2.visible());
}

TEST_F(Form1StartupTest, KindRuleSetsTheAttributeBoxWhateverItHeld) {
    struct Case {
        int kind;
        bool locked;
        std::string text;
    };
    // Kind 0 comes last because the window opens with it: after the others, choosing it has to
    // bring back both the lock and the fixed text.
    const Case cases[] = {{1, false, ""},
                          {2, false, ""},
                          {3, false, ""},
                          {4, false, ""},
                          {0, true, "Z value of picked point"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Text from before the choice must not survive it. For kinds 1 to 4 the box is emptied,
        // and for kind 0 the fixed text replaces it.
        form.TextAttributeValue.setText("typed before");
        form.ComboBlkNames.choose(c.kind);
        EXPECT_EQ(form.TextAttributeValue.locked(), c.locked);
        EXPECT_EQ(form.TextAttributeValue.text(), c.text);
        // The label shows the attribute's first value as it will go into the xData, so it has to
        // follow the box on each change.
        EXPECT_EQ(form.LabelxDataAttribute.caption(), c.text);
    }
}

TEST_F(Form1StartupTest, ValueTypedForAPositionMarkIsEmptiedWhenTheSelectorLosesFocus) {
    form.ComboBlkNames.choose(1);
    // The box is unlocked for kind 1, so typing is accepted and the label follows at once.
    ASSERT_TRUE(form.TextAttributeValue.type("P-12"));
    EXPECT_EQ(form.LabelxDataAttribute.caption(), "P-12");
    // Leaving the selector applies the kind rule again although the kind is still 1, and the rule
    // empties the box. A value therefore has to be typed after the selector has been left.
    EXPECT_TRUE(form.ComboBlkNames.loseFocus());
    EXPECT_EQ(form.TextAttributeValue.text(), "");
    EXPECT_EQ(form.LabelxDataAttribute.caption(), "");
}

TEST_F(Form1StartupTest, ElevationValueCannotBeTyped) {
    // With kind 0 the box is locked: typing is refused, reported by false, and the text stays.
    EXPECT_FALSE(form.TextAttributeValue.type("5"));
    EXPECT_EQ(form.TextAttributeValue.text(), "Z value of picked point");
}

TEST_F(Form1StartupTest, FolderSearchControlsStayGreyedAndNeverReact) {
    // These four controls are disabled, so their clicks must change neither a value nor the chosen
    // search range.
    form.OptionSearchFolder.click();
    form.CheckSearchInDwg.click();
    form.CheckSearchInDxf.click();
    form.CommandBrowseFolder.click();
    EXPECT_FALSE(form.OptionSearchFolder.value());
    EXPECT_TRUE(form.OptionSearcActiveDWG.value());
    // Checked from the start. A click that got through would have cleared it, just as the click on
    // the DXF box would have set that one.
    EXPECT_EQ(form.CheckSearchInDwg.value(), controls::CheckBox::Checked);
    EXPECT_FALSE(form.CheckSearchInDwg.enabled());
    EXPECT_EQ(form.CheckSearchInDxf.value(), controls::CheckBox::Unchecked);
    // An enabled option still works as one of a group: choosing it clears the one chosen before.
    form.OptionSearchWindow.click();
    EXPECT_TRUE(form.OptionSearchWindow.value());
    EXPECT_FALSE(form.OptionSearcActiveDWG.value());
}

// The caption (the text of a box, the selected entry of a list) of a plain control, whatever its
// type.
std::string captionOf(const controls::Control& control) {
    // A dynamic_cast to a pointer gives null when the control is of another type, so the first
    // cast that fits supplies the text.
    if (auto* c = dynamic_cast<const controls::TextBox*>(&control)) return c->text();
    if (auto* c = dynamic_cast<const controls::Label*>(&control)) return c->caption();
    if (auto* c = dynamic_cast<const controls::Frame*>(&control)) return c->caption();
    if (auto* c = dynamic_cast<const controls::Button*>(&control)) return c->caption();
    if (auto* c = dynamic_cast<const controls::CheckBox*>(&control)) return c->caption();
    if (auto* c = dynamic_cast<const controls::OptionButton*>(&control)) return c->caption();
    if (auto* c = dynamic_cast<const controls::ComboBox*>(&control)) return c->text();
    // No row expects this text, so a control of a type not covered above fails its comparison with
    // a readable reason.
    return "<no caption>";
}

TEST_F(Form1StartupTest, EveryControlHasItsCaptionPlaceFrameAndEnabledState) {
    // After start-up: the attribute box already holds the kind rule's text.
    struct Row {
        const controls::Control& control;
        // The name of the containing frame; empty for a control that sits directly on the window.
        const char* frame;
        std::string caption;
        // Left, top, width and height, counted from the corner of the containing frame. Label2 has
        // top 330 in FrameAdd, which itself starts at 420, so the label lies 750 below the
        // window's top.
        controls::Rect place;
        // Six rows expect false: the add and search buttons, which a refresh enables, and the four
        // controls of the folder search.
        bool enabled;
    };
    // clang-format off
    const Row rows[] = {
        {form.Label1, "", "Default block name:", {60, 120, 1515, 255}, true},
        {form.ComboBlkNames, "", "Point_Elevation", {1620, 60, 3435, 315}, true},
        {form.FrameAdd, "", "Add New Block To Active Layer And Layout", {60, 420, 4995, 4635}, true},
        {form.FrameSearch, "", "Search Blocks In AutoCAD Files", {60, 5160, 4995, 1515}, true},
        {form.Command4, "", "( + )", {5100, 6360, 435, 315}, true},
        {form.Command1, "", "Hide Results", {5940, 6360, 1275, 315}, true},
        {form.Command2, "", "Export List To Excel", {7200, 6360, 1635, 315}, true},
        {form.Label2, "FrameAdd", "Attribute Value", {120, 330, 1215, 255}, true},
        {form.TextAttributeValue, "FrameAdd", "Z value of picked point", {1920, 330, 3015, 315}, true},
        {form.Label3, "FrameAdd", "xData String", {120, 660, 1215, 255}, true},
        {form.TextxDataString, "FrameAdd", "", {1920, 660, 3015, 315}, true},
        {form.Label4, "FrameAdd", "xData Double", {120, 990, 1215, 255}, true},
        {form.TextxDataDouble, "FrameAdd", "", {1920, 990, 3015, 315}, true},
        {form.Label5, "FrameAdd", "xData Long", {120, 1320, 1215, 255}, true},
        {form.TextxDataLong, "FrameAdd", "", {1920, 1320, 3015, 315}, true},
        {form.LabelxDataAttribute, "FrameAdd", "Z value of picked point", {1920, 1680, 3015, 555}, true},
        {form.Label6, "FrameAdd", "xDataString            (Initial Attribute Value)", {120, 1800, 1575, 435}, true},
        {form.Label7, "FrameAdd", "Active File", {60, 2340, 1095, 255}, true},
        {form.LabelActiveFile, "FrameAdd", "-", {1200, 2340, 3735, 315}, true},
        {form.Label8, "FrameAdd", "Active Layout", {60, 2640, 1095, 255}, true},
        {form.LabelActiveLayout, "FrameAdd", "-", {1200, 2640, 3735, 315}, true},
        {form.Label9, "FrameAdd", "Active Layer", {60, 2940, 1095, 255}, true},
        {form.LabelActiveLayer, "FrameAdd", "-", {1200, 2940, 3735, 315}, true},
        {form.Label12, "FrameAdd", "Last Insertion Point", {60, 3240, 1095, 375}, true},
        {form.LabelLastPoint, "FrameAdd", "-", {1200, 3240, 3735, 315}, true},
        {form.CheckIfExists, "FrameAdd", "Warn if block with same attribute value exist in Drawing", {60, 3600, 4275, 255}, true},
        {form.CheckUnVisible, "FrameAdd", "Make Block UnVisible", {60, 3900, 1875, 255}, true},
        {form.Label11, "FrameAdd", "Block Scale", {60, 4260, 855, 255}, true},
        {form.TextSCALE, "FrameAdd", "1.0", {1020, 4260, 675, 285}, true},
        {form.Label10, "FrameAdd", "?", {2520, 4200, 315, 255}, true},
        {form.CommandAddBlock, "FrameAdd", "Add", {3240, 4200, 1635, 315}, false},
        {form.OptionSearcActiveDWG, "FrameSearch", "Search only in Active Drawing", {60, 240, 2655, 255}, true},
        {form.OptionSearchWindow, "FrameSearch", "Search in all Windows", {60, 540, 2955, 255}, true},
        {form.OptionSearchFolder, "FrameSearch", "Search in folder and sub folders", {60, 840, 2655, 255}, false},
        {form.CheckSearchInDwg, "FrameSearch", "DWG Files", {3300, 180, 1155, 255}, false},
        {form.CheckSearchInDxf, "FrameSearch", "DXF Files", {3300, 420, 1155, 255}, false},
        {form.CommandBrowseFolder, "FrameSearch", "Browse For Folder...", {3000, 780, 1875, 315}, false},
        {form.Command5, "FrameSearch", "Check AutoCAD - Refresh", {120, 1140, 2835, 315}, true},
        {form.Command3, "FrameSearch", "SEARCH And LIST", {3000, 1140, 1875, 315}, false},
    };
    // clang-format on
    for (const Row& row : rows) {
        // Adds the control's name to a failure message, since the loop runs the same checks on all
        // rows.
        SCOPED_TRACE(row.control.name());
        EXPECT_EQ(row.control.container(), row.frame);
        EXPECT_EQ(captionOf(row.control), row.caption);
        EXPECT_EQ(row.control.place(), row.place);
        EXPECT_EQ(row.control.enabled(), row.enabled);
        // Holds for the controls beyond the compact width too, which are cut off by the window's
        // edge and not hidden.
        EXPECT_TRUE(row.control.visible());
    }
    // The tree ends at 5100 + 3735 = 8835, inside the full width of 9000, and the list ends at
    // 6720 + 2955 = 9675, inside the full height of 10200.
    EXPECT_EQ(Form1::TreeView1Place, (controls::Rect{5100, 60, 3735, 6255}));
    EXPECT_EQ(Form1::ListView1Place, (controls::Rect{60, 6720, 8835, 2955}));
    // The looks the window's logic keeps.
    EXPECT_EQ(form.LabelxDataAttribute.foreColor(), (controls::Color{192, 0, 0}));
    EXPECT_TRUE(form.LabelxDataAttribute.singleBorder() && form.LabelxDataAttribute.wordWrap());
    EXPECT_TRUE(form.Label6.wordWrap());
    // Drawing, layout, layer and last point have a colour each, so the user can tell the four
    // values apart at a glance.
    EXPECT_EQ(form.LabelActiveFile.foreColor(), (controls::Color{0, 192, 0}));
    EXPECT_EQ(form.LabelActiveLayout.foreColor(), (controls::Color{255, 128, 0}));
    EXPECT_EQ(form.LabelActiveLayer.foreColor(), (controls::Color{192, 0, 192}));
    EXPECT_EQ(form.LabelLastPoint.foreColor(), (controls::Color{0, 0, 255}));
    for (const controls::Label* label : {&form.LabelActiveFile, &form.LabelActiveLayout,
                                         &form.LabelActiveLayer, &form.LabelLastPoint})
        EXPECT_TRUE(label->singleBorder()) << label->name();
    EXPECT_EQ(form.Label10.foreColor(), (controls::Color{0, 0, 255}));
    EXPECT_TRUE(form.Label10.bold());
    EXPECT_EQ(form.Label10.alignment(), controls::TextAlignment::Center);
}

TEST_F(Form1StartupTest, ControlsSitInTheirFrames) {
    EXPECT_EQ(form.CommandAddBlock.container(), "FrameAdd");
    EXPECT_EQ(form.CommandAddBlock.place(), (controls::Rect{3240, 4200, 1635, 315}));
    EXPECT_EQ(form.Command5.container(), "FrameSearch");
    EXPECT_EQ(form.Command5.caption(), "Check AutoCAD - Refresh");
    EXPECT_EQ(form.ComboBlkNames.container(), "");
    // The warning about an existing attribute value is on at the start and the invisible block is
    // off, so both have to be chosen by the user to be otherwise.
    EXPECT_EQ(form.CheckIfExists.value(), controls::CheckBox::Checked);
    EXPECT_EQ(form.CheckUnVisible.value(), controls::CheckBox::Unchecked);
    EXPECT_EQ(form.TextSCALE.alignment(), controls::TextAlignment::Right);
}

}  // namespace
}  // namespace app
