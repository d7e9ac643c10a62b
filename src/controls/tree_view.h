#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace controls {

class ImageList;
class TreeView;

// A node of a tree view. Nodes live as long as the tree holds them (until Clear).
class TreeNode {
  public:
    TreeNode(TreeView& tree, int index) : tree_(&tree), index_(index) {}
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    // Position in the order of adding, from 1.
    int index() const { return index_; }

    const std::string& key() const { return key_; }
    // Throws automation::Error when another node of the tree already has this key. An empty
    // key means no key.
    void setKey(const std::string& key);

    const std::string& tag() const { return tag_; }
    void setTag(std::string tag);
    const std::string& text() const { return text_; }
    void setText(std::string text);

    // Index into the tree's image list, 0 for none.
    std::int16_t image() const { return image_; }
    // Throws automation::Error for an index the attached image list lacks, or when no image
    // list is attached; the node keeps its image then.
    void setImage(std::int16_t image);

    TreeNode* parent() const { return parent_; }
    // Moves the node, with everything under it, to the end of `parent`'s children. Throws
    // automation::Error when `parent` is the node itself or lies under it, or belongs to
    // another tree.
    void setParent(TreeNode& parent);

    // Number of children.
    int children() const { return static_cast<int>(children_.size()); }
    TreeNode* child() const { return children_.empty() ? nullptr : children_.front(); }
    // The children in their order, for a view that shows them by position.
    const std::vector<TreeNode*>& childNodes() const { return children_; }
    TreeNode& root();
    TreeNode& firstSibling();
    TreeNode& lastSibling();
    TreeNode* previous();
    TreeNode* next();

    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);
    bool selected() const { return selected_; }
    // Selecting a node clears the selection of the one selected before.
    void setSelected(bool selected);

  private:
    friend class TreeView;
    friend class TreeNodes;
    std::vector<TreeNode*>& siblings();
    std::size_t positionAmongSiblings();

    TreeView* tree_;
    int index_;
    std::string key_;
    std::string tag_;
    std::string text_;
    std::int16_t image_ = 0;
    TreeNode* parent_ = nullptr;
    std::vector<TreeNode*> children_;
    bool expanded_ = false;
    bool selected_ = false;
};

// The nodes of a tree view, by index from 1 in the order of adding.
class TreeNodes {
  public:
    explicit TreeNodes(TreeView& tree) : tree_(&tree) {}

    int count() const { return static_cast<int>(nodes_.size()); }
    // Removes every node.
    void clear();
    // Appends a node at the top level, with no key, text or image.
    TreeNode& add();
    // Throws automation::Error for an index outside 1 … count.
    TreeNode& item(int index);
    // The node with this key, or nullptr.
    TreeNode* find(const std::string& key) const;
    // The top-level nodes in their order.
    const std::vector<TreeNode*>& topLevel() const { return topLevel_; }

  private:
    friend class TreeView;
    friend class TreeNode;
    TreeView* tree_;
    std::vector<std::unique_ptr<TreeNode>> nodes_;
    std::vector<TreeNode*> topLevel_;
    std::unordered_map<std::string, TreeNode*> keys_;
};

// The model of a tree view: nodes, the attached image list and the selection.
class TreeView {
  public:
    TreeView() : nodes_(*this) {}
    TreeView(const TreeView&) = delete;
    TreeView& operator=(const TreeView&) = delete;

    TreeNodes& nodes() { return nodes_; }
    const TreeNodes& nodes() const { return nodes_; }

    void setImageList(std::shared_ptr<const ImageList> images) { images_ = std::move(images); }
    const std::shared_ptr<const ImageList>& imageList() const { return images_; }

    TreeNode* selectedItem() const { return selected_; }

    // Grows with every change of the tree, so that a view can tell when to redraw.
    std::uint64_t revision() const { return revision_; }

  private:
    friend class TreeNode;
    friend class TreeNodes;
    void changed() { ++revision_; }

    TreeNodes nodes_;
    std::shared_ptr<const ImageList> images_;
    TreeNode* selected_ = nullptr;
    std::uint64_t revision_ = 0;
};

}  // namespace controls
