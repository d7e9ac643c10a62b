#include "controls/tree_view.h"

#include <algorithm>

#include "automation/error.h"
#include "controls/collection_errors.h"
#include "controls/image_list.h"

namespace controls {

void TreeNode::setKey(const std::string& key) {
    auto& keys = tree_->nodes_.keys_;
    if (key == key_) return;
    if (!key.empty()) {
        if (keys.count(key) != 0)
            throw automation::Error(errors::KeyNotUnique, "Key",
                                    "Key is not unique in collection: " + key);
        keys.emplace(key, this);
    }
    if (!key_.empty()) keys.erase(key_);
    key_ = key;
    tree_->changed();
}

void TreeNode::setTag(std::string tag) {
    tag_ = std::move(tag);
    tree_->changed();
}

void TreeNode::setText(std::string text) {
    text_ = std::move(text);
    tree_->changed();
}

void TreeNode::setImage(std::int16_t image) {
    if (image != 0) {
        const auto& images = tree_->imageList();
        if (!images)
            throw automation::Error(errors::ImageListNotInitialized, "Image",
                                    "ImageList must be initialized before it can be used");
        if (!images->listImages().contains(image)) throwIndexOutOfBounds("Image", image);
    }
    image_ = image;
    tree_->changed();
}

std::vector<TreeNode*>& TreeNode::siblings() {
    return parent_ ? parent_->children_ : tree_->nodes_.topLevel_;
}

// Nodes are mostly asked about just after they were appended, so search from the end.
std::size_t TreeNode::positionAmongSiblings() {
    auto& list = siblings();
    auto it = std::find(list.rbegin(), list.rend(), this);
    return static_cast<std::size_t>(list.rend() - it) - 1;
}

void TreeNode::setParent(TreeNode& parent) {
    if (parent.tree_ != tree_)
        throw automation::Error(errors::InvalidPropertyValue, "Parent",
                                "The node belongs to another tree");
    for (TreeNode* up = &parent; up; up = up->parent_) {
        if (up == this)
            throw automation::Error(errors::WouldIntroduceCycle, "Parent",
                                    "This would introduce a cycle");
    }
    auto& from = siblings();
    from.erase(from.begin() + static_cast<std::ptrdiff_t>(positionAmongSiblings()));
    parent_ = &parent;
    parent.children_.push_back(this);
    tree_->changed();
}

TreeNode& TreeNode::root() {
    TreeNode* node = this;
    while (node->parent_)
        node = node->parent_;
    return *node;
}

TreeNode& TreeNode::firstSibling() {
    return *siblings().front();
}
TreeNode& TreeNode::lastSibling() {
    return *siblings().back();
}

TreeNode* TreeNode::previous() {
    std::size_t at = positionAmongSiblings();
    return at == 0 ? nullptr : siblings()[at - 1];
}

TreeNode* TreeNode::next() {
    std::size_t at = positionAmongSiblings();
    auto& list = siblings();
    return at + 1 < list.size() ? list[at + 1] : nullptr;
}

void TreeNode::setExpanded(bool expanded) {
    expanded_ = expanded;
    tree_->changed();
}

void TreeNode::setSelected(bool selected) {
    TreeNode*& current = tree_->selected_;
    if (selected) {
        if (current && current != this) current->selected_ = false;
        current = this;
    } else if (current == this) {
        current = nullptr;
    }
    selected_ = selected;
    tree_->changed();
}

void TreeNodes::clear() {
    tree_->selected_ = nullptr;
    keys_.clear();
    topLevel_.clear();
    nodes_.clear();
    tree_->changed();
}

TreeNode& TreeNodes::add() {
    nodes_.push_back(std::make_unique<TreeNode>(*tree_, count() + 1));
    topLevel_.push_back(nodes_.back().get());
    tree_->changed();
    return *nodes_.back();
}

TreeNode& TreeNodes::item(int index) {
    if (index < 1 || index > count()) throwIndexOutOfBounds("Nodes", index);
    return *nodes_[static_cast<std::size_t>(index - 1)];
}

TreeNode* TreeNodes::find(const std::string& key) const {
    auto it = keys_.find(key);
    return it == keys_.end() ? nullptr : it->second;
}

}  // namespace controls
