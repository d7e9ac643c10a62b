#pragma once

#include <cstdint>
#include <string>

#include "controls/image_list.h"
#include "controls/tree_view.h"

namespace views {

// Images of the results tree, as the main window's image list holds them.
inline constexpr std::int16_t DrawingImage = 1;
inline constexpr std::int16_t LayoutImage = 2;
inline constexpr std::int16_t BlockImage = 3;

// Puts the results tree's pictures into `images` at those places, each keyed by its name.
void AddResultImages(controls::ImageList& images);

// Adds a node, under `parent` when one is given, and numbers it in its tag: top-level nodes
// 01, 02 … in the order added (the number also leads their caption), children 01, 02 … under
// their parent. A key that the tree already holds is made unique; an image the tree's list
// lacks leaves the node without one.
controls::TreeNode& AddTreeNode(controls::TreeView& tree, const std::string& key,
                                const std::string& text, std::int16_t image,
                                controls::TreeNode* parent = nullptr);

// The "( + )" step: collapses every node and selects the first one; nothing on an empty tree.
void CollapseTree(controls::TreeView& tree);

// A running number with at least two digits ("01", "10", "100").
std::string twoDigitNumber(long long number);

}  // namespace views
