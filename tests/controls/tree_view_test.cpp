#include "controls/tree_view.h"

#include <gtest/gtest.h>

#include <memory>

#include "automation/error.h"
#include "controls/collection_errors.h"
#include "controls/image_list.h"

namespace {

using controls::TreeNode;
using controls::TreeView;

TEST(TreeView, ParentMovesTheNodeUnderItAsLastChild) {
    TreeView tree;
    auto& nodes = tree.nodes();
    TreeNode& d1 = nodes.add();
    TreeNode& l1 = nodes.add();
    l1.setParent(d1);
    TreeNode& l2 = nodes.add();
    EXPECT_EQ(&l2.firstSibling(), &d1);  // top level until it gets a parent
    l2.setParent(d1);
    TreeNode& b1 = nodes.add();
    b1.setParent(l1);
    TreeNode& d2 = nodes.add();

    EXPECT_EQ(nodes.count(), 5);
    EXPECT_EQ(d2.index(), 5);
    EXPECT_EQ(d1.children(), 2);
    EXPECT_EQ(d1.child(), &l1);
    EXPECT_EQ(l2.parent(), &d1);
    EXPECT_EQ(&l2.firstSibling(), &l1);
    EXPECT_EQ(&l1.lastSibling(), &l2);
    EXPECT_EQ(l2.previous(), &l1);
    EXPECT_EQ(l1.previous(), nullptr);
    EXPECT_EQ(l1.next(), &l2);
    EXPECT_EQ(d2.previous(), &d1);
    EXPECT_EQ(&b1.root(), &d1);
    EXPECT_EQ(d1.parent(), nullptr);

    // A node moves with everything under it; the indices stay in the order of adding.
    l1.setParent(d2);
    EXPECT_EQ(d1.children(), 1);
    EXPECT_EQ(&l2.firstSibling(), &l2);
    EXPECT_EQ(&b1.root(), &d2);
    EXPECT_EQ(nodes.item(2).index(), 2);
    EXPECT_EQ(&nodes.item(2), &l1);

    // A node cannot go under itself or its own descendants.
    EXPECT_THROW(d2.setParent(b1), automation::Error);
    EXPECT_THROW(d2.setParent(d2), automation::Error);
    EXPECT_EQ(d2.parent(), nullptr);

    EXPECT_THROW(nodes.item(6), automation::Error);
    EXPECT_THROW(nodes.item(0), automation::Error);
}

TEST(TreeView, KeysAreUniqueAndADuplicateFails) {
    TreeView tree;
    TreeNode& a = tree.nodes().add();
    TreeNode& b = tree.nodes().add();
    a.setKey("C:\\plans\\site.dwg");
    try {
        b.setKey("C:\\plans\\site.dwg");
        FAIL() << "duplicate key accepted";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.number(), controls::errors::KeyNotUnique);
    }
    EXPECT_EQ(b.key(), "");
    EXPECT_EQ(tree.nodes().find("C:\\plans\\site.dwg"), &a);

    // A renamed node frees its old key; unkeyed nodes do not collide.
    a.setKey("other");
    b.setKey("C:\\plans\\site.dwg");
    EXPECT_EQ(tree.nodes().find("other"), &a);
    tree.nodes().add();
    tree.nodes().add();

    tree.nodes().clear();
    EXPECT_EQ(tree.nodes().count(), 0);
    EXPECT_EQ(tree.nodes().find("other"), nullptr);
    tree.nodes().add().setKey("other");
}

TEST(TreeView, ImageMustExistInTheAttachedList) {
    TreeView tree;
    TreeNode& node = tree.nodes().add();
    EXPECT_THROW(node.setImage(1), automation::Error);  // no image list attached
    node.setImage(0);

    auto images = std::make_shared<controls::ImageList>();
    for (const char* picture : {"drawing", "layout", "block"})
        images->listImages().add(picture);
    tree.setImageList(images);
    node.setImage(3);
    EXPECT_EQ(node.image(), 3);
    for (int bad : {4, -1}) {
        EXPECT_THROW(node.setImage(static_cast<std::int16_t>(bad)), automation::Error) << bad;
        EXPECT_EQ(node.image(), 3);
    }
    node.setImage(0);
    EXPECT_EQ(node.image(), 0);
}

TEST(TreeView, ExpandedAndSingleSelection) {
    TreeView tree;
    TreeNode& a = tree.nodes().add();
    TreeNode& b = tree.nodes().add();
    b.setParent(a);
    EXPECT_FALSE(a.expanded());
    a.setExpanded(true);
    EXPECT_TRUE(a.expanded());

    b.setSelected(true);
    a.setSelected(true);
    EXPECT_FALSE(b.selected());
    EXPECT_EQ(tree.selectedItem(), &a);
    a.setTag("01");
    a.setText("01 site.dwg");
    EXPECT_EQ(a.tag(), "01");
    EXPECT_EQ(a.text(), "01 site.dwg");

    tree.nodes().clear();
    EXPECT_EQ(tree.selectedItem(), nullptr);
}

TEST(ImageList, ImagesByIndexFromOne) {
    controls::ImageList images;
    images.listImages().add("drawing");
    images.listImages().add("layout", "L");
    EXPECT_EQ(images.listImages().count(), 2);
    EXPECT_EQ(images.listImages().item(2).index(), 2);
    EXPECT_EQ(images.listImages().item(2).picture(), "layout");
    EXPECT_EQ(images.listImages().item(2).key(), "L");
    EXPECT_THROW(images.listImages().item(3), automation::Error);
    EXPECT_THROW(images.listImages().item(0), automation::Error);
}

}  // namespace
