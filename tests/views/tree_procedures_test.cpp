/*
 * Checks the numbers, captions, keys and pictures AddTreeNode gives to nodes, the state
 * CollapseTree leaves a tree in, and the padding of twoDigitNumber. The expected numbers follow
 * from the order of the calls, so adding or moving a call shifts the ones after it. Several tests
 * keep references to returned nodes while further nodes are added, and so rely on a node staying
 * at its address.
 */
#include "views/tree_procedures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls/image_list.h"

namespace views {
namespace {

using controls::TreeNode;

// GoogleTest builds a new fixture for each TEST_F, so every test starts with an empty tree and its
// first drawing is "01".
class TreeProceduresTest : public ::testing::Test {
  protected:
    void SetUp() override {
        views::AddResultImages(*images);
        tree.setImageList(images);
    }
    std::shared_ptr<controls::ImageList> images = std::make_shared<controls::ImageList>();
    controls::TreeView tree;
};

TEST_F(TreeProceduresTest, NumbersDrawingsAcrossTheTreeAndChildrenUnderTheirParent) {
    TreeNode& first = AddTreeNode(tree, "C:\\a.dwg", "a.dwg", DrawingImage);
    EXPECT_EQ(first.tag(), "01");
    EXPECT_EQ(first.text(), "01 a.dwg");
    EXPECT_EQ(first.key(), "C:\\a.dwg");
    EXPECT_EQ(first.image(), DrawingImage);

    TreeNode* thirdLayout = nullptr;
    // Each layout is numbered among its siblings, so Layout2 becomes "03", while the one block
    // under each layout starts again at "01".
    for (const char* layout : {"Model", "Layout1", "Layout2"}) {
        TreeNode& node =
            AddTreeNode(tree, std::string("C:\\a.dwg") + layout, layout, LayoutImage, &first);
        AddTreeNode(tree, std::string("a.dwg") + layout + "Pos_Information1", "Pos_Information P1",
                    BlockImage, &node);
        thirdLayout = &node;
    }
    ASSERT_NE(thirdLayout, nullptr);
    EXPECT_EQ(thirdLayout->tag(), "03");
    EXPECT_EQ(thirdLayout->text(), "Layout2");  // no number in child captions
    EXPECT_EQ(thirdLayout->child()->tag(), "01");
    EXPECT_EQ(thirdLayout->child()->text(), "Pos_Information P1");
    EXPECT_EQ(thirdLayout->child()->image(), BlockImage);

    // Three layouts and three blocks were added since the first drawing, yet this one is "02":
    // only top-level nodes count here.
    TreeNode& second = AddTreeNode(tree, "Drawing1.dwg", "Drawing1.dwg", DrawingImage);
    EXPECT_EQ(second.tag(), "02");
    EXPECT_EQ(second.text(), "02 Drawing1.dwg");

    // Tenth and hundredth drawings, and the hundredth child of one node.
    TreeNode* last = &second;
    // Starts at 3 because two drawings exist already, which keeps n equal to the expected tag.
    for (int n = 3; n <= 100; ++n) {
        last = &AddTreeNode(tree, "d" + std::to_string(n), "d", DrawingImage);
        if (n == 10) {
            EXPECT_EQ(last->tag(), "10");
        }
    }
    EXPECT_EQ(last->tag(), "100");
    EXPECT_EQ(last->text(), "100 d");
    TreeNode* child = nullptr;
    for (int n = 1; n <= 100; ++n)
        child = &AddTreeNode(tree, "c" + std::to_string(n), "c", BlockImage, last);
    EXPECT_EQ(child->tag(), "100");
}

TEST_F(TreeProceduresTest, ImageZeroOrMissingLeavesTheNodeWithoutOne) {
    TreeNode& none = AddTreeNode(tree, "k1", "no image", 0);
    // A picture number the list does not hold ends as 0, but the node is still added and takes
    // number "02".
    TreeNode& missing = AddTreeNode(tree, "k2", "image 9", 9);
    EXPECT_EQ(none.image(), 0);
    EXPECT_EQ(missing.image(), 0);
    EXPECT_EQ(missing.text(), "02 image 9");
    EXPECT_EQ(tree.nodes().count(), 2);

    controls::TreeView bare;  // no image list attached
    EXPECT_EQ(AddTreeNode(bare, "k", "t", DrawingImage).image(), 0);
}

TEST_F(TreeProceduresTest, DuplicateKeyIsMadeUniqueAndTheNodeKeepsItsText) {
    // The same file open twice: both drawings are listed.
    TreeNode& first = AddTreeNode(tree, "C:\\a.dwg", "a.dwg", DrawingImage);
    TreeNode& second = AddTreeNode(tree, "C:\\a.dwg", "a.dwg", DrawingImage);
    TreeNode& third = AddTreeNode(tree, "C:\\a.dwg", "a.dwg", DrawingImage);
    EXPECT_EQ(first.key(), "C:\\a.dwg");
    // All three pairs are compared, since a third key equal to either earlier one would also be a
    // clash.
    EXPECT_NE(second.key(), first.key());
    EXPECT_NE(third.key(), second.key());
    EXPECT_NE(third.key(), first.key());
    EXPECT_EQ(second.text(), "02 a.dwg");
    EXPECT_EQ(third.tag(), "03");
}

TEST_F(TreeProceduresTest, CollapseClosesEveryNodeAndSelectsTheFirst) {
    CollapseTree(tree);  // empty: nothing happens
    EXPECT_EQ(tree.selectedItem(), nullptr);

    TreeNode& d1 = AddTreeNode(tree, "a", "a", DrawingImage);
    TreeNode& l1 = AddTreeNode(tree, "aModel", "Model", LayoutImage, &d1);
    TreeNode& d2 = AddTreeNode(tree, "b", "b", DrawingImage);
    for (TreeNode* node : {&d1, &l1, &d2})
        node->setExpanded(true);
    // Selects a node other than the first, so that the checks below prove the selection moved.
    d2.setSelected(true);

    CollapseTree(tree);
    for (TreeNode* node : {&d1, &l1, &d2})
        EXPECT_FALSE(node->expanded());
    EXPECT_EQ(tree.selectedItem(), &d1);
    EXPECT_FALSE(d2.selected());
}

// Two digits are a minimum width: 1 gains a zero, while 1234 is neither cut nor padded.
TEST(TwoDigitNumber, PadsToTwoDigits) {
    EXPECT_EQ(twoDigitNumber(1), "01");
    EXPECT_EQ(twoDigitNumber(0), "00");
    EXPECT_EQ(twoDigitNumber(99), "99");
    EXPECT_EQ(twoDigitNumber(1234), "1234");
}

}  // namespace
}  // namespace views
