/*
 * Follows search results through the window: a search enlarges it and fills the list and the tree,
 * header clicks sort the list, Command4 collapses the tree, Command1 returns to the compact size,
 * and Command2 writes the list to Excel. The two drawings hold one reference each, with values
 * that tell the sort rules apart. A refresh with Command5 has to come first, as it enables the
 * search.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/form1.h"
#include "automation/interceptor.h"
#include "host/workbook_host.h"
#include "host/workbook_model.h"
#include "views/drawing_fixture.h"

namespace app {
namespace {

// The results controls of the main window over two drawings with one reference each.
class Form1ResultsTest : public fixture::DrawingScenario, public ::testing::Test {
  protected:
    // The values are chosen for sorting. By character code "B-2" comes before "a-1", and without
    // regard to case after it; 9 is less than 10 as a number, but "10" comes before "9" as text.
    // The second drawing is the active one after it is added.
    Form1ResultsTest() {
        drawing::Document& first = drawing(0);
        fixture::place(first, fixture::layoutSpace(first, "Model"),
                       {"Pos_Information", "B-2", acad::RecordValues{"B-2", "", 0, 10}});
        drawing::Document& second = addDrawing();
        fixture::place(second, fixture::layoutSpace(second, "Layout1"),
                       {"Custom_Information_02", "a-1", acad::RecordValues{"a-1", "", 0, 9}});
    }

    // Rows count from 1. Sub 0 is the row's own text, so sub n is the list's column n + 1:
    // columnClick(3) sorts what column(2) returns.
    std::vector<std::string> column(int sub) {
        std::vector<std::string> out;
        auto& items = form.ListView1.listItems();
        for (int r = 1; r <= items.count(); ++r)
            out.push_back(sub == 0 ? items.item(r).text() : items.item(r).subItem(sub));
        return out;
    }

    Form1 form{{runtime, messages, numbers::NumberFormat::point(), {}}};
};

TEST_F(Form1ResultsTest, SearchShowsTheFullWindowAndHideResultsTheCompactOne) {
    form.Command1.click();  // before any search: stays compact
    EXPECT_EQ(form.place(), (controls::Rect{0, 0, 5190, 7185}));
    // The list's display options, set once at start-up.
    const std::pair<int, automation::Variant> options[] = {
        {5, automation::Variant(false)}, {12, automation::Variant(true)},
        {26, automation::Variant(true)}, {27, automation::Variant(true)},
        {28, automation::Variant(true)}, {29, automation::Variant(false)},
        {18, automation::Variant(3)},    {1, automation::Variant(0)},
        {8, automation::Variant(1)},
    };
    for (const auto& [id, value] : options) {
        SCOPED_TRACE(id);
        // An option that was not set comes back as null, so the test stops here before the next
        // line reads through the pointer.
        ASSERT_NE(form.ListView1.displayOption(id), nullptr);
        EXPECT_EQ(*form.ListView1.displayOption(id), value);
    }

    form.Command5.click();
    form.Command3.click();  // active drawing only (the option selected at start)
    EXPECT_EQ(form.place(), (controls::Rect{0, 0, 9000, 10200}));
    // Only "a-1", from the active second drawing; the reference in the first one is not searched.
    EXPECT_EQ(column(2), (std::vector<std::string>{"a-1"}));
    EXPECT_EQ(form.TreeView1.nodes().item(1).text(), "01 Drawing2.dxf");
    EXPECT_EQ(form.TreeView1.nodes().item(1).image(), 1);  // the window's pictures

    form.Command1.click();
    EXPECT_EQ(form.place(), (controls::Rect{0, 0, 5190, 7185}));
    EXPECT_EQ(form.ListView1.listItems().count(), 1);  // the results stay
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(Form1ResultsTest, TheSearchShowsTheFullSizeBeforeItRefreshesTheConnection) {
    auto faults = std::make_shared<automation::FaultInjector>();
    automation::InterceptingRuntime intercepted(runtime, faults);
    Form1 window{{intercepted, messages, numbers::NumberFormat::point(), {}}};
    // Connects while the calls still work; without that the search button would stay disabled and
    // its click would do nothing.
    window.Command5.click();
    ASSERT_TRUE(messages.shown().empty());

    // The refresh cannot read the names and stops the search: the window is enlarged all
    // the same, and nothing is listed.
    faults->failMember("Name", automation::Error(automation::errors::HostError, "", "busy"));
    window.Command3.click();
    EXPECT_EQ(window.place(), (controls::Rect{0, 0, 9000, 10200}));
    // No column headers either: the search stopped before it began to set up the list.
    EXPECT_EQ(window.ListView1.columnHeaders().count(), 0);
    EXPECT_EQ(messages.shown().size(), 1u);
}

TEST_F(Form1ResultsTest, HeaderClicksSortAndThePlusButtonCollapses) {
    form.Command5.click();
    // With all open drawings searched, the rows come in the order of the drawings, "B-2" from the
    // first and then "a-1".
    form.OptionSearchWindow.click();
    form.Command3.click();
    ASSERT_EQ(column(2), (std::vector<std::string>{"B-2", "a-1"}));

    form.ListView1.columnClick(3);  // "Attr. Value", ascending, letter case ignored
    EXPECT_EQ(column(2), (std::vector<std::string>{"a-1", "B-2"}));
    // A second click on the same header reverses the order.
    form.ListView1.columnClick(3);
    EXPECT_EQ(column(2), (std::vector<std::string>{"B-2", "a-1"}));
    form.ListView1.columnClick(7);  // "xData Long" as text: "10" before "9"
    EXPECT_EQ(column(6), (std::vector<std::string>{"10", "9"}));

    // Everything is opened first, so that the closed nodes afterwards are the button's doing.
    for (int i = 1; i <= form.TreeView1.nodes().count(); ++i)
        form.TreeView1.nodes().item(i).setExpanded(true);
    form.Command4.click();
    for (int i = 1; i <= form.TreeView1.nodes().count(); ++i)
        EXPECT_FALSE(form.TreeView1.nodes().item(i).expanded());
    EXPECT_EQ(form.TreeView1.selectedItem(), &form.TreeView1.nodes().item(1));
}

TEST_F(Form1ResultsTest, ExportWritesTheListAsShownIntoANewWorkbook) {
    auto excel = host::WorkbookHost::registerWith(runtime);
    form.Command5.click();
    form.OptionSearchWindow.click();
    form.Command3.click();
    // Sorted to "a-1", "B-2", the reverse of the search order, so the sheet shows whether the
    // export follows the list as displayed.
    form.ListView1.columnClick(3);
    // The window takes the focus back once Excel has been shown with the finished sheet.
    std::vector<std::string> focusedOver;
    form.focusMainWindow = [&] {
        auto app = excel->application();
        ASSERT_NE(app, nullptr);
        EXPECT_TRUE(app->visible());
        EXPECT_EQ(app->windowState(), host::kWindowMaximized);
        focusedOver.push_back(app->activeWorkbook()->activeSheet()->name());
    };

    form.Command2.click();
    EXPECT_EQ(focusedOver, (std::vector<std::string>{"ACAD BLOCKS"}));
    ASSERT_NE(excel->application(), nullptr);
    const host::Worksheet& sheet = *excel->application()->activeWorkbook()->activeSheet();
    EXPECT_EQ(sheet.name(), "ACAD BLOCKS");
    // Index 2 is the "Attr. Value" column, the same index as in column(2), and the header row
    // comes first.
    std::vector<std::string> attributes;
    for (const auto& [row, cells] : sheet.rows())
        attributes.push_back(cells.at(2).text);
    EXPECT_EQ(attributes, (std::vector<std::string>{"Attr. Value", "a-1", "B-2"}));
    EXPECT_TRUE(messages.shown().empty());
}

}  // namespace
}  // namespace app
