#include "controls/list_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/error.h"

namespace {

using controls::ListItem;
using controls::ListView;

// A list with `columns` columns and one row per entry of `rows` (item text, sub-items...).
void fill(ListView& list, int columns, const std::vector<std::vector<std::string>>& rows) {
    for (int c = 1; c <= columns; ++c)
        list.columnHeaders().add("Col" + std::to_string(c), 1000);
    for (const auto& row : rows) {
        ListItem& item = list.listItems().add(row[0]);
        for (std::size_t c = 1; c < row.size(); ++c)
            item.setSubItem(static_cast<int>(c), row[c]);
    }
}

std::vector<std::string> column(ListView& list, int c) {
    std::vector<std::string> out;
    for (int i = 1; i <= list.listItems().count(); ++i) {
        ListItem& item = list.listItems().item(i);
        EXPECT_EQ(item.index(), i);
        out.push_back(c == 0 ? item.text() : item.subItem(c));
    }
    return out;
}

TEST(ListViewColumns, AddRemoveAndPositionsKeepIndicesConsecutive) {
    ListView list;
    auto& headers = list.columnHeaders();
    headers.add("A", 0);
    headers.add("B", 2000);
    headers.add("C", 1250);
    EXPECT_EQ(headers.count(), 3);
    EXPECT_EQ(headers.item(2).text(), "B");
    EXPECT_EQ(headers.item(2).width(), 2000);
    EXPECT_EQ(headers.item(1).width(), 0);

    // Moving C to the left edge shifts A and B right, their order kept.
    headers.item(3).setPosition(1);
    EXPECT_EQ(headers.item(1).position(), 2);
    EXPECT_EQ(headers.item(2).position(), 3);
    EXPECT_EQ(headers.item(3).position(), 1);

    headers.remove(1);
    ASSERT_EQ(headers.count(), 2);
    EXPECT_EQ(headers.item(1).text(), "B");
    EXPECT_EQ(headers.item(1).index(), 1);
    EXPECT_EQ(headers.item(2).index(), 2);
    EXPECT_EQ(headers.item(1).position(), 2);
    EXPECT_EQ(headers.item(2).position(), 1);

    EXPECT_THROW(headers.remove(3), automation::Error);
    EXPECT_THROW(headers.remove(0), automation::Error);
    EXPECT_THROW(headers.item(1).setPosition(3), automation::Error);
}

// A removed column takes its cells along; the columns right of it keep theirs.
TEST(ListViewColumns, RemovingAColumnMovesTheCellsWithTheirColumns) {
    struct Case {
        int removed;
        std::vector<std::vector<std::string>> rows;  // afterwards, by column
    };
    const Case cases[] = {
        {3, {{"a", "a1", "a3"}, {"b", "b1", ""}}},
        {2, {{"a", "a2", "a3"}, {"b", "", ""}}},
        {4, {{"a", "a1", "a2"}, {"b", "b1", ""}}},
        // The item texts stay with the rows when the first column goes, as in the control.
        {1, {{"a", "a1", "a2"}, {"b", "b1", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        ListView list;
        fill(list, 4, {{"a", "a1", "a2", "a3"}, {"b", "b1"}});
        list.listItems().item(1).listSubItem(3).setBold(true);
        list.columnHeaders().remove(c.removed);
        ASSERT_EQ(list.columnHeaders().count(), 3);
        for (int at = 0; at < 3; ++at) {
            std::vector<std::string> expected;
            for (const auto& row : c.rows)
                expected.push_back(row[static_cast<std::size_t>(at)]);
            EXPECT_EQ(column(list, at), expected) << at;
        }
        if (c.removed == 2 || c.removed == 3) {
            EXPECT_TRUE(list.listItems().item(1).listSubItem(2).bold());
        }
    }
}

TEST(ListViewItems, SubItemsToolTipsAndBoldCells) {
    ListView list;
    fill(list, 3, {{"a", "a1", "a2"}, {"b"}});
    ListItem& b = list.listItems().item(2);
    EXPECT_EQ(b.index(), 2);
    EXPECT_EQ(b.subItem(2), "");  // never set
    EXPECT_EQ(list.listItems().item(1).subItem(2), "a2");

    auto cell = b.listSubItem(1);
    cell.setText("b1");
    cell.setBold(true);
    EXPECT_EQ(b.subItem(1), "b1");
    EXPECT_TRUE(b.listSubItem(1).bold());
    EXPECT_FALSE(b.listSubItem(2).bold());
    b.setToolTipText("Changed");
    EXPECT_EQ(b.toolTipText(), "Changed");

    // Sub-items exist for the columns after the first only.
    for (int bad : {0, 3, -1}) {
        EXPECT_THROW(b.setSubItem(bad, "x"), automation::Error) << bad;
        EXPECT_THROW((void)b.subItem(bad), automation::Error) << bad;
    }
    EXPECT_THROW(list.listItems().item(3), automation::Error);
    EXPECT_THROW(list.listItems().item(0), automation::Error);

    list.listItems().clear();
    EXPECT_EQ(list.listItems().count(), 0);
}

TEST(ListViewItems, SingleSelection) {
    ListView list;
    fill(list, 1, {{"a"}, {"b"}});
    EXPECT_EQ(list.selectedItem(), nullptr);
    ListItem& a = list.listItems().item(1);
    ListItem& b = list.listItems().item(2);
    a.setSelected(true);
    b.setSelected(true);
    EXPECT_FALSE(a.selected());
    EXPECT_EQ(list.selectedItem(), &b);
    b.setSelected(false);
    EXPECT_EQ(list.selectedItem(), nullptr);
    list.setSelectedItem(&a);
    EXPECT_TRUE(a.selected());
    list.listItems().clear();
    EXPECT_EQ(list.selectedItem(), nullptr);
}

struct SortCase {
    const char* name;
    std::int16_t key;
    std::int32_t order;
    std::vector<std::vector<std::string>> rows;
    int column;  // column whose texts are expected
    std::vector<std::string> expected;
};

class ListViewSort : public testing::TestWithParam<SortCase> {};

TEST_P(ListViewSort, OrdersRowsByTheSortColumnText) {
    const SortCase& c = GetParam();
    ListView list;
    fill(list, 3, c.rows);
    list.setSortKey(c.key);
    list.setSortOrder(c.order);
    list.setSorted(true);
    EXPECT_EQ(column(list, c.column), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListViewSort,
    testing::Values(
        SortCase{"ItemTextAscending", 0, 0, {{"b"}, {"c"}, {"a"}}, 0, {"a", "b", "c"}},
        SortCase{"ItemTextDescending", 0, 1, {{"b"}, {"c"}, {"a"}}, 0, {"c", "b", "a"}},
        SortCase{
            "LetterCaseIgnored", 0, 0, {{"b"}, {"B2"}, {"A"}, {"a1"}}, 0, {"A", "a1", "b", "B2"}},
        SortCase{"NumbersCompareAsText",
                 0,
                 0,
                 {{"9"}, {"10"}, {"100"}, {"-1"}},
                 0,
                 {"-1", "10", "100", "9"}},
        SortCase{"TiesKeepTheirOrder",
                 1,
                 0,
                 {{"r1", "x"}, {"r2", "A"}, {"r3", "X"}, {"r4", "a"}},
                 0,
                 {"r2", "r4", "r1", "r3"}},
        SortCase{"TiesKeepTheirOrderDescending",
                 1,
                 1,
                 {{"r1", "x"}, {"r2", "A"}, {"r3", "X"}, {"r4", "a"}},
                 0,
                 {"r1", "r3", "r2", "r4"}},
        SortCase{"BySubItem",
                 2,
                 0,
                 {{"r1", "", "c"}, {"r2", "", "a"}, {"r3", "", "b"}},
                 0,
                 {"r2", "r3", "r1"}},
        SortCase{"EmptyCellsFirst",
                 2,
                 0,
                 {{"r1", "", "b"}, {"r2"}, {"r3", "", "a"}},
                 0,
                 {"r2", "r3", "r1"}},
        SortCase{"KeyBeyondColumnsKeepsOrder", 7, 0, {{"b"}, {"a"}}, 0, {"b", "a"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ListViewSorting, SortedListKeepsRowsInOrderAsTheyAreAddedAndEdited) {
    ListView list;
    fill(list, 2, {{"r1", "m"}});
    list.setSortKey(1);
    list.setSorted(true);
    // Rows are added the way the list is filled: the item, then its sub-items.
    for (auto [text, cell] : {std::pair{"r2", "z"}, {"r3", "a"}, {"r4", "M"}})
        list.listItems().add(text).setSubItem(1, cell);
    EXPECT_EQ(column(list, 0), (std::vector<std::string>{"r3", "r1", "r4", "r2"}));

    ListItem& r2 = list.listItems().item(4);
    r2.setSubItem(1, "0");
    EXPECT_EQ(r2.index(), 1);

    // Switching sorting off keeps the present order; later rows go to the end.
    list.setSorted(false);
    list.listItems().add("r5").setSubItem(1, "0");
    EXPECT_EQ(column(list, 0), (std::vector<std::string>{"r2", "r3", "r1", "r4", "r5"}));

    // Rows added while sorting was on keep their places when it is switched off before
    // anyone looked at the order; only the rows added afterwards go to the end.
    list.listItems().clear();
    list.setSorted(true);
    for (auto [text, cell] : {std::pair{"s1", "b"}, {"s2", "a"}})
        list.listItems().add(text).setSubItem(1, cell);
    list.setSorted(false);
    list.listItems().add("s3").setSubItem(1, "0");
    EXPECT_EQ(column(list, 0), (std::vector<std::string>{"s2", "s1", "s3"}));
}

// A whole row at once, as the search fills the list: the cells are taken, a sorted list puts
// the row in its place, and a row wider than the columns is refused with nothing added. The
// rows stay readable after many more have been added and after the list was emptied.
TEST(ListViewSorting, WholeRowsTakeTheirCellsAndTheirPlaces) {
    ListView list;
    fill(list, 3, {{"r1", "m", "x"}});
    list.setSortKey(1);
    list.setSorted(true);
    std::vector<std::string> row{"r2", "a long sub-item beyond the short text", ""};
    ListItem& added = list.listItems().addRow(row);
    EXPECT_EQ(added.subItem(1), "a long sub-item beyond the short text");
    EXPECT_EQ(added.subItem(2), "");
    EXPECT_EQ(column(list, 0), (std::vector<std::string>{"r2", "r1"}));

    std::vector<std::string> wide{"r3", "b", "c", "d"};
    EXPECT_THROW(list.listItems().addRow(wide), automation::Error);
    EXPECT_EQ(list.listItems().count(), 2);

    list.setSorted(false);
    for (int i = 0; i < 5000; ++i) {
        std::vector<std::string> more{"n" + std::to_string(i), std::string(40, 'v'), "w"};
        list.listItems().addRow(more);
    }
    EXPECT_EQ(list.listItems().item(1).text(), "r2");
    EXPECT_EQ(list.listItems().item(5002).text(), "n4999");
    EXPECT_EQ(list.listItems().item(5002).subItem(1), std::string(40, 'v'));
    list.listItems().clear();
    std::vector<std::string> last{"z"};
    EXPECT_EQ(list.listItems().addRow(last).index(), 1);
}

TEST(ListViewSorting, RejectsInvalidKeyAndOrder) {
    ListView list;
    EXPECT_THROW(list.setSortKey(-1), automation::Error);
    EXPECT_THROW(list.setSortOrder(2), automation::Error);
    EXPECT_THROW(list.setSortOrder(-1), automation::Error);
    EXPECT_EQ(list.sortKey(), 0);
    EXPECT_EQ(list.sortOrder(), 0);
}

TEST(ListViewLabelEdit, EndRaisesTheEventAndTakesTheTextUnlessCancelled) {
    ListView list;
    fill(list, 2, {{"one"}, {"two"}});
    std::vector<std::string> seen;
    bool veto = false;
    list.onAfterLabelEdit = [&](controls::AfterLabelEdit& e) {
        seen.push_back(e.item.text() + ">" + e.newText + (e.cancelledByUser ? " (esc)" : ""));
        e.cancel = veto;
    };

    EXPECT_FALSE(list.startLabelEdit());  // nothing selected
    list.endLabelEdit("ignored");
    EXPECT_TRUE(seen.empty());

    ListItem& two = list.listItems().item(2);
    two.setSelected(true);
    ASSERT_TRUE(list.startLabelEdit());
    EXPECT_EQ(list.editingItem(), &two);
    list.endLabelEdit("2");
    EXPECT_EQ(two.text(), "2");
    EXPECT_EQ(list.editingItem(), nullptr);

    list.startLabelEdit();
    list.endLabelEdit("2");  // unchanged text still ends an edit

    list.startLabelEdit();
    list.cancelLabelEdit();

    veto = true;
    list.startLabelEdit();
    list.endLabelEdit("vetoed");
    EXPECT_EQ(two.text(), "2");

    EXPECT_EQ(seen, (std::vector<std::string>{"two>2", "2>2", "2>2 (esc)", "2>vetoed"}));
}

TEST(ListViewEvents, ForwardsHeaderClicksAndKeys) {
    ListView list;
    fill(list, 3, {});
    std::vector<std::string> seen;
    list.onColumnClick = [&](controls::ColumnHeader& h) {
        seen.push_back("header " + std::to_string(h.index()) + " " + h.text());
    };
    list.onClick = [&] { seen.push_back("click"); };
    list.onDoubleClick = [&] { seen.push_back("double"); };
    list.onKeyUp = [&](int code) { seen.push_back("key " + std::to_string(code)); };
    list.onRepaint = [&] { seen.push_back("repaint"); };

    list.columnClick(2);
    list.click();
    list.doubleClick();
    list.keyUp(113);
    list.refresh();
    EXPECT_THROW(list.columnClick(4), automation::Error);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"header 2 Col2", "click", "double", "key 113", "repaint"}));
}

TEST(ListViewOptions, DisplayOptionsAndColoursAreKeptAsGiven) {
    ListView list;
    EXPECT_EQ(list.displayOption(18), nullptr);
    list.setDisplayOption(12, true);
    list.setDisplayOption(18, std::int32_t{3});
    list.setDisplayOption(12, false);
    ASSERT_NE(list.displayOption(12), nullptr);
    EXPECT_EQ(*list.displayOption(12), automation::Variant(false));
    EXPECT_EQ(*list.displayOption(18), automation::Variant(std::int32_t{3}));

    list.setBackColor(0);
    list.setForeColor(0xFFFFFF);
    EXPECT_EQ(list.backColor(), 0);
    EXPECT_EQ(list.foreColor(), 0xFFFFFF);
}

}  // namespace
