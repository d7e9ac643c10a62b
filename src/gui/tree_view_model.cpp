/*
 * Presents a portable tree to Qt as a one-column model and keeps the widget and the tree in step.
 * Each model index carries its node's pointer, and the row numbers needed to find parents are
 * tabulated by refresh(). The widget's sync() resets the model when the tree's revision has moved,
 * then puts expansion and selection back; user actions go the other way, into the nodes. Between
 * suspend() and the next refresh() the model reports no rows and its lookups follow no node
 * pointer, so the tree can be rebuilt meanwhile.
 */
#include "gui/tree_view_model.h"

#include <QHeaderView>
#include <QPainter>

#include "controls/image_list.h"
#include "gui/look.h"

namespace gui {

namespace {
const std::vector<controls::TreeNode*> noNodes;
}

const std::vector<controls::TreeNode*>& TreeViewModel::childrenOf(
    const controls::TreeNode* node) const {
    if (suspended_) return noNodes;
    return node ? node->childNodes() : tree_.nodes().topLevel();
}

QModelIndex TreeViewModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    const auto& children = childrenOf(parent.isValid() ? nodeOf(parent) : nullptr);
    if (row >= static_cast<int>(children.size())) return {};
    return createIndex(row, 0, children[static_cast<std::size_t>(row)]);
}

// Takes the row from the table instead of searching the siblings. Node indexes count from 1, so
// slot 0 stays unused, and a node numbered beyond the last refresh gets an invalid index. So does
// a null node, and Qt reads an invalid parent as the root.
QModelIndex TreeViewModel::indexOf(const controls::TreeNode* node) const {
    if (!node || suspended_) return {};
    const auto at = static_cast<std::size_t>(node->index());
    if (at >= rows_.size()) return {};
    return createIndex(rows_[at], 0, const_cast<controls::TreeNode*>(node));
}

QModelIndex TreeViewModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || suspended_) return {};
    return indexOf(nodeOf(child)->parent());
}

int TreeViewModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) return 0;
    return static_cast<int>(childrenOf(parent.isValid() ? nodeOf(parent) : nullptr).size());
}

int TreeViewModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant TreeViewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || suspended_) return {};
    const controls::TreeNode* node = nodeOf(index);
    if (role == Qt::DisplayRole) return qText(node->text());
    if (role == Qt::DecorationRole) {
        const auto& images = tree_.imageList();
        if (node->image() == 0 || !images || !images->listImages().contains(node->image()))
            return {};
        const std::string& picture = images->listImages().item(node->image()).picture();
        auto it = pictures_.find(picture);
        if (it == pictures_.end()) it = pictures_.emplace(picture, treePicture(picture)).first;
        return it->second;
    }
    return {};
}

bool TreeViewModel::refresh() {
    // A suspended model is reset even at an unchanged revision, since the view still shows it
    // empty.
    if (!suspended_ && revision_ == tree_.revision()) return false;
    beginResetModel();
    suspended_ = false;
    rows_.assign(static_cast<std::size_t>(tree_.nodes().count()) + 1, 0);
    // Nodes indexed 1 and 4 at the top, with 2 and 3 under node 1, give rows_[1] = 0, rows_[4] =
    // 1, rows_[2] = 0 and rows_[3] = 1.
    const auto number = [this](const std::vector<controls::TreeNode*>& siblings) {
        int row = 0;
        for (const controls::TreeNode* node : siblings)
            rows_[static_cast<std::size_t>(node->index())] = row++;
    };
    number(tree_.nodes().topLevel());
    for (int i = 1; i <= tree_.nodes().count(); ++i)
        number(tree_.nodes().item(i).childNodes());
    revision_ = tree_.revision();
    endResetModel();
    return true;
}

void TreeViewModel::suspend() {
    if (suspended_) return;
    beginResetModel();
    suspended_ = true;
    rows_.clear();
    endResetModel();
}

TreeViewWidget::TreeViewWidget(controls::TreeView& tree, QWidget* parent)
    : QTreeView(parent), tree_(tree), model_(tree) {
    // setModel() creates the selection model, so it must come before the currentChanged connection
    // below.
    setModel(&model_);
    header()->hide();
    setUniformRowHeights(true);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setExpandsOnDoubleClick(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIndentation(19);
    setIconSize(QSize(16, 16));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    // Writes a user's expand or collapse to the node. Accepting the revision afterwards keeps the
    // next sync() from resetting the view for a change it already shows; applying_ shuts out the
    // signals that sync() itself causes.
    const auto expandedHere = [this](const QModelIndex& index, bool expanded) {
        if (applying_) return;
        if (controls::TreeNode* node = TreeViewModel::nodeOf(index)) node->setExpanded(expanded);
        model_.acceptRevision();
    };
    connect(this, &QTreeView::expanded, this,
            [expandedHere](const QModelIndex& index) { expandedHere(index, true); });
    connect(this, &QTreeView::collapsed, this,
            [expandedHere](const QModelIndex& index) { expandedHere(index, false); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (applying_ || !current.isValid()) return;
                TreeViewModel::nodeOf(current)->setSelected(true);
                model_.acceptRevision();
            });
    sync();
}

// The reset drops the view's expansion and current item, so both are restored from the nodes.
// applying_ is set meanwhile, or each restored item would be written back to the tree as a user's
// action.
void TreeViewWidget::sync() {
    if (!model_.refresh()) return;
    applying_ = true;
    for (int i = 1; i <= tree_.nodes().count(); ++i) {
        const controls::TreeNode& node = tree_.nodes().item(i);
        if (node.expanded()) setExpanded(model_.indexOf(&node), true);
    }
    if (const controls::TreeNode* selected = tree_.selectedItem())
        setCurrentIndex(model_.indexOf(selected));
    applying_ = false;
}

// Dotted lines from each node to its siblings and parent, and a boxed plus or minus where a
// node has children, as a tree with lines and buttons shows them.
void TreeViewWidget::drawBranches(QPainter* painter, const QRect& rect,
                                  const QModelIndex& index) const {
    painter->save();
    QPen dotted(QColor(128, 128, 128));
    dotted.setStyle(Qt::DotLine);
    const int step = indentation();
    // The levels of the node, innermost last.
    std::vector<QModelIndex> chain;
    for (QModelIndex up = index; up.isValid(); up = up.parent())
        chain.insert(chain.begin(), up);
    const int midY = rect.top() + rect.height() / 2;
    for (std::size_t level = 0; level < chain.size(); ++level) {
        const QModelIndex& at = chain[level];
        // With a step of 19 and rect.left() at 0, level 0 is centred at x = 9 and level 1 at x =
        // 28.
        const int x = rect.left() + static_cast<int>(level) * step + step / 2;
        const bool last = at.row() + 1 >= model_.rowCount(at.parent());
        painter->setPen(dotted);
        if (level + 1 == chain.size()) {
            const bool first = at.row() == 0 && !at.parent().isValid();
            // On the node's own level the line starts at the middle for the very first top-level
            // node and ends there for a last sibling, so nothing sticks out above or below the
            // tree.
            painter->drawLine(x, first ? midY : rect.top(), x, last ? midY : rect.bottom());
            painter->drawLine(x, midY, x + step / 2 + 1, midY);
            if (model_.rowCount(at) > 0) {
                // Painted after the lines so that the white fill covers them where they cross the
                // box.
                const QRect box(x - 4, midY - 4, 8, 8);
                painter->setPen(QColor(128, 128, 128));
                painter->fillRect(box, Qt::white);
                painter->drawRect(box);
                painter->setPen(Qt::black);
                painter->drawLine(x - 2, midY, x + 2, midY);
                if (!isExpanded(at)) painter->drawLine(x, midY - 2, x, midY + 2);
            }
        } else if (!last) {
            // An outer level gets a line only while that ancestor has siblings further down to
            // join.
            painter->drawLine(x, rect.top(), x, rect.bottom());
        }
    }
    painter->restore();
}

}  // namespace gui
