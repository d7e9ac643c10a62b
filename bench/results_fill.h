#pragma once

// The results list and tree filled as a search fills them and sorted by a column, on the
// control models, for the benches that compare the windows' lists with the models alone.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "controls/image_list.h"
#include "controls/list_view.h"
#include "controls/tree_view.h"
#include "views/list_procedures.h"
#include "views/search.h"
#include "views/tree_procedures.h"

namespace resultsbench {

inline constexpr int kRows = 100000;

// A results table as the search builds it, column-major, with varied attribute values.
inline views::Table makeResults() {
    std::mt19937 random(11);
    views::Table table = views::makeTable(views::ResultColumnCount, kRows + 1);
    for (std::size_t c = 0; c < views::ResultColumnCount; ++c)
        table[c][0] = automation::Variant(std::string(views::ResultColumns[c].caption));
    for (int r = 1; r <= kRows; ++r) {
        const auto row = static_cast<std::size_t>(r);
        table[0][row] = automation::Variant(std::to_string(4096 + r));
        table[1][row] = automation::Variant(std::string("Pos_Information"));
        table[2][row] = automation::Variant("P-" + std::to_string(random() % 1000000));
        table[3][row] = table[2][row];
        table[4][row] = automation::Variant("note " + std::to_string(r % 97));
        table[5][row] = automation::Variant(static_cast<double>(r % 1000) / 8);
        table[6][row] = automation::Variant(static_cast<std::int32_t>(r % 5000));
        table[7][row] = automation::Variant(std::string("Model"));
        table[8][row] = automation::Variant(std::string("0"));
        table[9][row] = automation::Variant(true);
        table[10][row] = automation::Variant(std::string("/drawings/site-plan.dxf"));
    }
    return table;
}

// What the search does to the two controls, and a sort by "Attr. Value"; `shown` is run after
// the fill and after the sort, as the window shows each. Returns the top row's text.
inline std::string fillAndSort(controls::ListView& list, controls::TreeView& tree,
                               views::Table& table, const std::function<void()>& shown) {
    tree.nodes().clear();
    controls::TreeNode& drawing =
        views::AddTreeNode(tree, "/drawings/site-plan.dxf", "site-plan.dxf", views::DrawingImage);
    controls::TreeNode& layout = views::AddTreeNode(tree, "/drawings/site-plan.dxfModel", "Model",
                                                    views::LayoutImage, &drawing);
    for (int r = 1; r <= kRows; ++r) {
        const auto row = static_cast<std::size_t>(r);
        views::AddTreeNode(tree, "site-plan.dxfModelPos_Information" + table[0][row].toText(),
                           "Pos_Information " + table[2][row].toText(), views::BlockImage, &layout);
    }
    std::array<std::int16_t, views::ResultColumnCount> widths{};
    for (std::size_t c = 0; c < widths.size(); ++c)
        widths[c] = views::ResultColumns[c].width;
    views::FillListView(list, kRows, static_cast<std::int32_t>(views::ResultColumnCount), widths,
                        table, views::White, views::Black, true, kRows);
    views::CollapseTree(tree);
    shown();
    list.columnClick(3);
    std::string top = list.listItems().item(1).text();
    shown();
    return top;
}

// The results list and tree models as the main window sets them up.
struct Controls {
    controls::ListView list;
    controls::TreeView tree;
    Controls() {
        auto images = std::make_shared<controls::ImageList>();
        views::AddResultImages(*images);
        tree.setImageList(images);
        views::SetListViewStyle(list, false, true, true, true, true, false, true);
        list.onColumnClick = [this](controls::ColumnHeader& header) {
            views::SortByColumn(list, header);
        };
    }
    // Unsorted again, for the next round.
    void reset() {
        list.setSorted(false);
        list.setSortKey(0);
    }
};

}  // namespace resultsbench
