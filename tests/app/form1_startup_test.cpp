#include <gtest/gtest.h>

#include "app/form1.h"
#include "automation/runtime.h"

namespace app {
namespace {

// The window as it opens; no AutoCAD is registered, and none is needed before a refresh.
class Form1StartupTest : public ::testing::Test {
  protected:
    automation::InProcessRuntime runtime;
    controls::ScriptedMessageBoxes messages;
    Form1 form{{runtime, messages, numbers::NumberFormat::point(), {}}};
};

TEST_F(Form1StartupTest, OpensCompactAtTopLeftWithElevationSelectedAndNothingConnected) {
    EXPECT_EQ(form.caption(), "Create AutoCAD Block with Attibute & xData");
    EXPECT_EQ(form.place(), (controls::Rect{0, 0, 5190, 7185}));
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
    EXPECT_FALSE(form.CommandAddBlock.enabled());
    EXPECT_FALSE(form.Command3.enabled());
    for (const controls::Label* label :
         {&form.LabelActiveFile, &form.LabelActiveLayout, &form.LabelActiveLayer}) {
        EXPECT_EQ(label->caption(), "-");
    }
    EXPECT_EQ(form.acadState().BlockScale, 1.0);
    EXPECT_EQ(form.acadState().AcadDocCount, 0);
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
    const Case cases[] = {{1, false, ""},
                          {2, false, ""},
                          {3, false, ""},
                          {4, false, ""},
                          {0, true, "Z value of picked point"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        form.TextAttributeValue.setText("typed before");
        form.ComboBlkNames.choose(c.kind);
        EXPECT_EQ(form.TextAttributeValue.locked(), c.locked);
        EXPECT_EQ(form.TextAttributeValue.text(), c.text);
        EXPECT_EQ(form.LabelxDataAttribute.caption(), c.text);
    }
}

TEST_F(Form1StartupTest, ValueTypedForAPositionMarkIsEmptiedWhenTheSelectorLosesFocus) {
    form.ComboBlkNames.choose(1);
    ASSERT_TRUE(form.TextAttributeValue.type("P-12"));
    EXPECT_EQ(form.LabelxDataAttribute.caption(), "P-12");
    EXPECT_TRUE(form.ComboBlkNames.loseFocus());
    EXPECT_EQ(form.TextAttributeValue.text(), "");
    EXPECT_EQ(form.LabelxDataAttribute.caption(), "");
}

TEST_F(Form1StartupTest, ElevationValueCannotBeTyped) {
    EXPECT_FALSE(form.TextAttributeValue.type("5"));
    EXPECT_EQ(form.TextAttributeValue.text(), "Z value of picked point");
}

TEST_F(Form1StartupTest, FolderSearchControlsStayGreyedAndNeverReact) {
    form.OptionSearchFolder.click();
    form.CheckSearchInDwg.click();
    form.CheckSearchInDxf.click();
    form.CommandBrowseFolder.click();
    EXPECT_FALSE(form.OptionSearchFolder.value());
    EXPECT_TRUE(form.OptionSearcActiveDWG.value());
    EXPECT_EQ(form.CheckSearchInDwg.value(), controls::CheckBox::Checked);
    EXPECT_FALSE(form.CheckSearchInDwg.enabled());
    EXPECT_EQ(form.CheckSearchInDxf.value(), controls::CheckBox::Unchecked);
    form.OptionSearchWindow.click();
    EXPECT_TRUE(form.OptionSearchWindow.value());
    EXPECT_FALSE(form.OptionSearcActiveDWG.value());
}

TEST_F(Form1StartupTest, ControlsSitInTheirFrames) {
    EXPECT_EQ(form.CommandAddBlock.container(), "FrameAdd");
    EXPECT_EQ(form.CommandAddBlock.place(), (controls::Rect{3240, 4200, 1635, 315}));
    EXPECT_EQ(form.Command5.container(), "FrameSearch");
    EXPECT_EQ(form.Command5.caption(), "Check AutoCAD - Refresh");
    EXPECT_EQ(form.ComboBlkNames.container(), "");
    EXPECT_EQ(form.CheckIfExists.value(), controls::CheckBox::Checked);
    EXPECT_EQ(form.CheckUnVisible.value(), controls::CheckBox::Unchecked);
    EXPECT_EQ(form.TextSCALE.alignment(), controls::TextAlignment::Right);
}

}  // namespace
}  // namespace app
