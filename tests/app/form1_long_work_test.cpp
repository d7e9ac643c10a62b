#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/form1.h"
#include "host/workbook_host.h"
#include "views/drawing_fixture.h"

namespace app {
namespace {

// The wait cursor and the progress of the main window's long commands.
class Form1LongWorkTest : public fixture::DrawingScenario, public ::testing::Test {
  protected:
    Form1LongWorkTest() {
        drawing::Document& first = drawing(0);
        fixture::place(first, fixture::layoutSpace(first, "Model"),
                       {"Pos_Information", "B-2", acad::RecordValues{"B-2", "", 0, 10}});
        form.busy = [this](bool on) { cursor.push_back(on); };
    }

    Form1 form{{runtime, messages, numbers::NumberFormat::point(), [this] { ++ends; }}};
    std::vector<bool> cursor;
    int ends = 0;
};

TEST_F(Form1LongWorkTest, SearchAndExportShowTheWaitCursorAndAlwaysEndIt) {
    form.Command5.click();
    form.Command3.click();
    EXPECT_EQ(form.ListView1.listItems().count(), 1);
    // No spreadsheet program: the export fails with its message.
    form.Command2.click();
    EXPECT_FALSE(messages.shown().empty());
    EXPECT_EQ(cursor, (std::vector<bool>{true, false, true, false}));

    auto excel = host::WorkbookHost::registerWith(runtime);
    cursor.clear();
    form.Command2.click();
    ASSERT_NE(excel->application(), nullptr);
    // AutoCAD gone and not startable: the search ends the program, the cursor still goes.
    host->quit();
    host->setInstalled(false);
    form.Command3.click();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(cursor, (std::vector<bool>{true, false, true, false}));
}

TEST_F(Form1LongWorkTest, TheSearchReportsToTheWindowsProgress) {
    struct Progress : views::SearchProgress {
        void searching(int index, int count, const std::string& drawing,
                       const std::string& layout) override {
            steps.push_back(std::to_string(index) + "/" + std::to_string(count) + " " + drawing +
                            " " + layout);
        }
        bool cancelled() override { return true; }
        std::vector<std::string> steps;
    } progress;
    form.searchProgress = &progress;
    form.Command5.click();
    form.Command3.click();
    EXPECT_EQ(progress.steps, (std::vector<std::string>{"1/1 " + document(0).name() + " Model"}));
    EXPECT_EQ(form.ListView1.listItems().count(), 1);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, views::SearchCancelledText);
}

}  // namespace
}  // namespace app
