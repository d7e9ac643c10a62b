#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QTreeView>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "controls/tree_view.h"

namespace gui {

// The nodes of a portable tree view, for a Qt item view; each node is read from the tree
// when the view shows it.
class TreeViewModel : public QAbstractItemModel {
  public:
    explicit TreeViewModel(controls::TreeView& tree, QObject* parent = nullptr)
        : QAbstractItemModel(parent), tree_(tree) {}

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    bool refresh();
    void suspend();
    void acceptRevision() { revision_ = tree_.revision(); }

    QModelIndex indexOf(const controls::TreeNode* node) const;
    static controls::TreeNode* nodeOf(const QModelIndex& index) {
        return static_cast<controls::TreeNode*>(index.internalPointer());
    }

  private:
    const std::vector<controls::TreeNode*>& childrenOf(const controls::TreeNode* node) const;

    controls::TreeView& tree_;
    std::uint64_t revision_ = ~std::uint64_t{0};
    bool suspended_ = false;
    // Each node's place among its siblings (by its index), taken when the view was reset.
    std::vector<int> rows_;
    mutable std::map<std::string, QIcon> pictures_;
};

// The results tree on screen: nodes with their pictures, lines and buttons; expanding,
// collapsing and selecting go to the portable tree.
class TreeViewWidget : public QTreeView {
  public:
    TreeViewWidget(controls::TreeView& tree, QWidget* parent = nullptr);

    TreeViewModel& treeModel() { return model_; }
    void sync();
    void suspend() { model_.suspend(); }

  protected:
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

  private:
    controls::TreeView& tree_;
    TreeViewModel model_;
    bool applying_ = false;
};

}  // namespace gui
