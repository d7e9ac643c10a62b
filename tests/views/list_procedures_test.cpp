#include "views/list_procedures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/list_view_display.h"
#include "views/list_contents.h"

namespace views {
namespace {

using automation::Variant;

using views_test::captions;

std::vector<std::vector<std::string>> rows(controls::ListView& list) {
    return views_test::listRows(list);
}

// Three columns, two data rows, column-major as the callers build it.
Table threeByTwo() {
    Table table = makeTable(3, 3);
    table[0] = {Variant("ID"), Variant(std::int64_t{4294968000}), Variant(std::int64_t{7})};
    table[1] = {Variant("Real"), Variant(1234.5), Variant(0.1)};
    table[2] = {Variant("Shown"), Variant(true), Variant(false)};
    return table;
}

TEST(FillListView, ShowsTheTableAndLeavesItRowMajor) {
    controls::ListView list;
    Table table = threeByTwo();
    const std::int16_t widths[] = {0, 1250, 800};
    FillListView(list, 2, 3, widths, table, White, Black, true, 2);

    EXPECT_EQ(captions(list), (std::vector<std::string>{"ID", "Real", "Shown"}));
    EXPECT_EQ(list.columnHeaders().item(1).width(), 0);  // hidden, yet the item text is the ID
    EXPECT_EQ(list.columnHeaders().item(2).width(), 1250);
    EXPECT_EQ(rows(list), (std::vector<std::vector<std::string>>{{"4294968000", "1234.5", "True"},
                                                                 {"7", "0.1", "False"}}));
    EXPECT_EQ(list.selectedItem(), nullptr);
    EXPECT_EQ(list.backColor(), White);
    EXPECT_EQ(list.foreColor(), Black);

    // Row-major now: (r, c) holds what (c, r) held.
    ASSERT_EQ(table.size(), 3u);
    for (const auto& row : table)
        ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(table[0][1], Variant("Real"));
    EXPECT_EQ(table[2][0], Variant(std::int64_t{7}));
    EXPECT_EQ(table[1][2], Variant(true));
}

TEST(FillListView, ReplacesEverythingAnEarlierFillShowed) {
    controls::ListView list;
    Table wide = threeByTwo();
    const std::int16_t widths[] = {100, 200, 300};
    FillListView(list, 2, 3, widths, wide, White, Black, true, 2);

    struct Case {
        const char* what;
        std::int32_t rowCount;
        std::int32_t columnCount;
        std::vector<std::string> captions;
        std::vector<std::vector<std::string>> rows;
    };
    const Case cases[] = {
        {"nothing found: headers only", 0, 3, {"ID", "Real", "Shown"}, {}},
        {"one column: no sub-items", 2, 1, {"ID"}, {{"4294968000"}, {"7"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Table table = threeByTwo();
        FillListView(list, c.rowCount, c.columnCount, widths, table, Black, White, true,
                     c.rowCount);
        EXPECT_EQ(captions(list), c.captions);
        EXPECT_EQ(rows(list), c.rows);
        EXPECT_EQ(list.backColor(), Black);
    }
}

TEST(FillListView, RealsReadAsTheChecksAcceptThem) {
    // Whatever the region, a real offered for editing is in the "." form; large ones carry
    // the exponent the checks refuse.
    EXPECT_EQ(cellText(Variant(2.5)), "2.5");
    EXPECT_EQ(cellText(Variant(-1234.5)), "-1234.5");
    EXPECT_EQ(cellText(Variant(1e20)), "1E+20");
    EXPECT_EQ(cellText(Variant()), "");
    EXPECT_EQ(cellText(Variant(std::int32_t{-12})), "-12");
}

TEST(SetListViewStyle, SetsTheOptionsByDispatchIdAsGiven) {
    controls::ListView results;
    SetListViewStyle(results, false, true, true, true, true, false, true);
    controls::ListView dialog;
    SetListViewStyle(dialog, false, false, false, true, false, false, false);

    const std::pair<int, Variant> expected[] = {
        {5, Variant(false)},
        {12, Variant(true)},
        {26, Variant(true)},
        {27, Variant(true)},
        {28, Variant(true)},
        {29, Variant(false)},
        {18, Variant(std::int32_t{3})},
        {1, Variant(std::int32_t{0})},
        {8, Variant(std::int32_t{1})},
    };
    for (const auto& [id, value] : expected) {
        SCOPED_TRACE(id);
        ASSERT_NE(results.displayOption(id), nullptr);
        EXPECT_EQ(*results.displayOption(id), value);
    }
    EXPECT_EQ(*dialog.displayOption(12), Variant(false));
    EXPECT_EQ(*dialog.displayOption(27), Variant(true));
    EXPECT_EQ(dialog.displayOption(8), nullptr);  // only with the final flag
}

TEST(SetListViewStyle, TheTwoListsAsAWindowShowsThem) {
    // The results list: rows selected across every column, grid lines, hot tracking; the
    // dialog's: grid lines only. Both in report view, edited only when the program says so.
    controls::ListView results;
    SetListViewStyle(results, false, true, true, true, true, false, true);
    controls::ListView dialog;
    SetListViewStyle(dialog, false, false, false, true, false, false, true);
    controls::ListViewDisplay shownResults;
    shownResults.hideSelection = false;
    shownResults.multiSelect = true;
    shownResults.fullRowSelect = true;
    shownResults.gridLines = true;
    shownResults.hotTracking = true;
    shownResults.reportView = true;
    shownResults.manualLabelEdit = true;
    EXPECT_EQ(controls::displayOf(results), shownResults);
    controls::ListViewDisplay shownDialog;
    shownDialog.hideSelection = false;
    shownDialog.gridLines = true;
    shownDialog.reportView = true;
    shownDialog.manualLabelEdit = true;
    EXPECT_EQ(controls::displayOf(dialog), shownDialog);
    // A list never styled shows as a plain list.
    EXPECT_EQ(controls::displayOf(controls::ListView{}), controls::ListViewDisplay{});
}

TEST(SortByColumn, SameColumnFlipsAnotherSortsAscending) {
    controls::ListView list;
    Table table = makeTable(2, 4);
    table[0] = {Variant("Name"), Variant("b"), Variant("C"), Variant("a")};
    table[1] = {Variant("Long"), Variant(std::int32_t{9}), Variant(std::int32_t{10}),
                Variant(std::int32_t{2})};
    const std::int16_t widths[] = {100, 100};
    FillListView(list, 3, 2, widths, table, White, Black, true, 3);

    auto firstColumn = [&] {
        std::vector<std::string> out;
        for (const auto& row : rows(list))
            out.push_back(row[0]);
        return out;
    };
    struct Click {
        int header;
        int sortKey;
        int sortOrder;
        std::vector<std::string> order;
    };
    // The whole numbers compare as text: "10" before "2" before "9".
    const Click clicks[] = {
        {2, 1, 0, {"C", "a", "b"}}, {2, 1, 1, {"b", "a", "C"}}, {2, 1, 0, {"C", "a", "b"}},
        {1, 0, 0, {"a", "b", "C"}}, {1, 0, 1, {"C", "b", "a"}},
    };
    for (const Click& click : clicks) {
        SCOPED_TRACE(click.header);
        SortByColumn(list, list.columnHeaders().item(click.header));
        EXPECT_TRUE(list.sorted());
        EXPECT_EQ(list.sortKey(), click.sortKey);
        EXPECT_EQ(list.sortOrder(), click.sortOrder);
        EXPECT_EQ(firstColumn(), click.order);
    }

    // A later fill keeps the sort setting and comes in sorted order.
    Table again = makeTable(2, 3);
    again[0] = {Variant("Name"), Variant("x"), Variant("y")};
    again[1] = {Variant("Long"), Variant("1"), Variant("2")};
    FillListView(list, 2, 2, widths, again, White, Black, true, 2);
    EXPECT_EQ(firstColumn(), (std::vector<std::string>{"y", "x"}));
}

}  // namespace
}  // namespace views
