#include "views/tree_procedures.h"

#include <charconv>

#include "automation/error.h"
#include "controls/collection_errors.h"

namespace views {

std::string twoDigitNumber(long long number) {
    std::string text = std::to_string(number < 0 ? -number : number);
    if (text.size() < 2) text.insert(0, 2 - text.size(), '0');
    return number < 0 ? "-" + text : text;
}

namespace {

long long tagNumber(const std::string& tag) {
    long long value = 0;
    std::from_chars(tag.data(), tag.data() + tag.size(), value);
    return value;
}

// Sets the key, or when a node holds it already the first of "key (2)", "key (3)" … that no
// node holds: the same file open twice lists both drawings.
void setUniqueKey(controls::TreeNodes& nodes, controls::TreeNode& node, const std::string& key) {
    try {
        node.setKey(key);
        return;
    } catch (const automation::Error& error) {
        if (error.number() != controls::errors::KeyNotUnique) throw;
    }
    for (long long n = 2;; ++n) {
        std::string candidate = key + " (" + std::to_string(n) + ")";
        if (!nodes.find(candidate)) {
            node.setKey(candidate);
            return;
        }
    }
}

}  // namespace

controls::TreeNode& AddTreeNode(controls::TreeView& tree, const std::string& key,
                                const std::string& text, std::int16_t image,
                                controls::TreeNode* parent) {
    controls::TreeNodes& nodes = tree.nodes();
    controls::TreeNode& node = nodes.add();
    if (parent) node.setParent(*parent);
    setUniqueKey(nodes, node, key);

    if (nodes.count() == 1) {
        node.setTag("01");
    } else if (&node.firstSibling() == &nodes.item(1)) {
        controls::TreeNode* before = node.previous();
        node.setTag(twoDigitNumber((before ? tagNumber(before->tag()) : 0) + 1));
    } else {
        node.setTag(twoDigitNumber(node.parent() ? node.parent()->children() : 1));
    }

    node.setText(parent ? text : node.tag() + " " + text);

    if (image != 0) {
        try {
            node.setImage(image);
        } catch (const automation::Error&) {
            // No such picture: the node stays without one.
        }
    }
    return node;
}

void CollapseTree(controls::TreeView& tree) {
    controls::TreeNodes& nodes = tree.nodes();
    const int count = nodes.count();
    if (count == 0) return;
    for (int index = 1; index <= count; ++index)
        nodes.item(index).setExpanded(false);
    nodes.item(1).setSelected(true);
}

void AddResultImages(controls::ImageList& images) {
    for (const char* picture : {"drawing", "layout", "block"})
        images.listImages().add(picture, picture);
}

}  // namespace views
