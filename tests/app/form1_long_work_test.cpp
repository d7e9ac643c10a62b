/*
 * Runs the main window's search and export commands and checks what the user sees meanwhile: the
 * wait cursor, the progress reports, and that both have ended before a message box opens. The
 * fixture places one block reference in the first drawing and lets the window's busy hook append
 * to a shared list, so a command that runs properly leaves the pair true, false there. Command5
 * has to come before Command3, because it connects the window to AutoCAD and enables the search.
 * Later tests bring their own message boxes, clock and progress windows, tie them to a window with
 * bindLongWork, and step ProgressPace on a clock set by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "app/form1.h"
#include "host/workbook_host.h"
#include "host/workbook_model.h"
#include "views/drawing_fixture.h"

namespace app {
namespace {

// The wait cursor and the progress of the main window's long commands.
class Form1LongWorkTest : public fixture::DrawingScenario, public ::testing::Test {
  protected:
    // The single reference in Model space makes a finished search list exactly one row. The counts
    // of 1 below, and the loops that add further rows from number 2, rest on it.
    Form1LongWorkTest() {
        drawing::Document& first = drawing(0);
        fixture::place(first, fixture::layoutSpace(first, "Model"),
                       {"Pos_Information", "B-2", acad::RecordValues{"B-2", "", 0, 10}});
        // Set in the constructor body, when cursor already exists although it is declared after
        // form.
        form.busy = [this](bool on) { cursor.push_back(on); };
    }

    Form1 form{{runtime, messages, numbers::NumberFormat::point(), [this] { ++ends; }}};
    std::vector<bool> cursor;
    int ends = 0;
};

// Command5 adds nothing to cursor: the four values are one pair from the search and one from the
// export. A command that failed without its closing false would leave the list one entry short.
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
        // Says yes from the first time it is asked. One step is still reported and its reference
        // is still listed, so cancelling keeps what was found so far.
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

// Message boxes that note whether the wait cursor was on when each one showed.
class CursorWatchingMessages : public controls::ScriptedMessageBoxes {
  public:
    // Keeps a reference, not a copy, so that show sees the cursor list as it stands at that
    // moment. The list has to outlive this object.
    explicit CursorWatchingMessages(const std::vector<bool>& cursor) : cursor_(cursor) {}
    controls::MessageAnswer show(const std::string& text, const std::string& title,
                                 controls::MessageButtons buttons,
                                 controls::MessageIcon icon) override {
        // The last entry tells whether the cursor is on now. The empty check comes first, because
        // back() on an empty vector is undefined.
        underWaitCursor.push_back(!cursor_.empty() && cursor_.back());
        return ScriptedMessageBoxes::show(text, title, buttons, icon);
    }
    // Gains one entry for each box shown, in step with shown(); a test that clears one has to
    // clear the other.
    std::vector<bool> underWaitCursor;

  private:
    const std::vector<bool>& cursor_;
};

TEST_F(Form1LongWorkTest, TheWaitCursorEndsBeforeAnyClosingMessage) {
    struct Cancelling : views::SearchProgress {
        void searching(int, int, const std::string&, const std::string&) override {}
        bool cancelled() override { return true; }
    } cancelling;
    struct Case {
        const char* what;
        std::function<void(Form1&)> command;
    };
    // The order matters. The export without a spreadsheet program has to run before the next case
    // registers one, and the case that takes AutoCAD away comes last, because it ends the program
    // for this window.
    const Case cases[] = {
        {"a cancelled search",
         [&](Form1& f) {
             f.searchProgress = &cancelling;
             f.Command3.click();
             f.searchProgress = nullptr;
         }},
        {"an export without a spreadsheet program", [](Form1& f) { f.Command2.click(); }},
        {"an export that cuts a long text",
         [&](Form1& f) {
             auto excel = host::WorkbookHost::registerWith(runtime);
             // 40000 characters are more than the 32767 an Excel cell holds, so the export has to
             // cut the text and tell the user.
             f.ListView1.listItems().item(1).setText(std::string(40000, 'x'));
             f.Command2.click();
         }},
        {"a search without AutoCAD",
         [&](Form1& f) {
             host->quit();
             host->setInstalled(false);
             f.Command3.click();
         }},
    };
    // Declared before the window that uses it, so it is destroyed after it.
    CursorWatchingMessages watching(cursor);
    Form1 watched{{runtime, watching, numbers::NumberFormat::point(), [this] { ++ends; }}};
    watched.busy = [this](bool on) { cursor.push_back(on); };
    watched.Command5.click();
    watched.Command3.click();
    ASSERT_EQ(watched.ListView1.listItems().count(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops what the set-up search or the previous case left, so the comparisons below see one
        // command's effects.
        cursor.clear();
        watching.clear();
        watching.underWaitCursor.clear();
        c.command(watched);
        // Without this check a command that showed no message would pass the next line, as two
        // empty vectors are equal.
        ASSERT_FALSE(watching.shown().empty());
        EXPECT_EQ(watching.underWaitCursor, std::vector<bool>(watching.shown().size(), false));
        // The cursor was on, and is switched off once.
        EXPECT_EQ(cursor, (std::vector<bool>{true, false}));
    }
}

TEST_F(Form1LongWorkTest, ALongExportShowsItsProgressAfterASecondAndWritesTheSameWorkbook) {
    auto excel = host::WorkbookHost::registerWith(runtime);
    form.Command5.click();
    form.Command3.click();
    // A long list: each row takes 7 ms on the export's clock.
    const int rowCount = 600;
    // Starts at 2 because the search has already listed row 1; the list then holds 600 rows.
    for (int k = 2; k <= rowCount; ++k) {
        controls::ListItem& row = form.ListView1.listItems().add("row " + std::to_string(k));
        row.setSubItem(1, std::to_string(k));
    }
    std::int64_t now = 0;
    struct Progress : ExportProgress {
        explicit Progress(const std::int64_t& clock) : clock_(clock) {}
        void exporting(int row, int rows) override { told.push_back({row, rows, clock_}); }
        struct Told {
            int row, rows;
            std::int64_t at;
        };
        std::vector<Told> told;
        // Refers to the test's now, so each report is stamped with the time at which it arrives.
        const std::int64_t& clock_;
    } progress(now);

    form.Command2.click();

    Form1 timed{{runtime, messages, numbers::NumberFormat::point(), [this] { ++ends; }}};
    // Every reading of this clock moves it on by 7, so time passes with the rows and the test
    // needs no waiting.
    timed.exportPace() = ProgressPace([&now] { return now += 7; });
    timed.exportProgress = &progress;
    timed.Command5.click();
    timed.Command3.click();
    for (int k = 2; k <= rowCount; ++k) {
        controls::ListItem& row = timed.ListView1.listItems().add("row " + std::to_string(k));
        row.setSubItem(1, std::to_string(k));
    }
    timed.Command2.click();

    // Two reports are needed for a first and a last one that differ.
    ASSERT_GE(progress.told.size(), 2u);
    // Nothing for the first second; then at most every tenth of a second; the last row always.
    EXPECT_GE(progress.told.front().at, ProgressDelay);
    // With a start read at 7, the first reading at least 1000 later is 1008 (143 steps of 7). That
    // lies under the bound of 1014, which leaves room for one more reading.
    EXPECT_LT(progress.told.front().at, ProgressDelay + 2 * 7);
    // Leaves out the last pair, since the last row is reported however short the time since the
    // report before it.
    for (std::size_t i = 1; i + 1 < progress.told.size(); ++i)
        EXPECT_GE(progress.told[i].at - progress.told[i - 1].at, ProgressInterval);
    EXPECT_EQ(progress.told.back().row, rowCount);
    for (const auto& told : progress.told)
        EXPECT_EQ(told.rows, rowCount);
    // The export shown in progress wrote exactly what the one without it did.
    const auto& books = excel->application()->workbooks();
    ASSERT_GE(books.size(), 2u);
    // Lists the sheet's name and then each filled cell as "row,column text". With the position in
    // the text, a cell written to the wrong place makes the lists differ as well.
    const auto cells = [](const host::Worksheet& sheet) {
        std::vector<std::string> out{sheet.name()};
        for (std::int32_t r = 1; r <= sheet.lastRow(); ++r)
            for (std::int32_t c = 1; c <= 12; ++c)
                if (const host::Cell* cell = sheet.cell(r, c))
                    out.push_back(std::to_string(r) + "," + std::to_string(c) + " " +
                                  cell->displayText());
        return out;
    };
    // Both exports went to the same Excel, each into its own workbook: the one before last is from
    // the window without progress, the last from the timed one.
    const auto quiet = cells(*books[books.size() - 2]->activeSheet());
    EXPECT_EQ(quiet.front(), "ACAD BLOCKS");
    // The headers take sheet row 1, so list row 600 lands in row 601, and its first sub-item in
    // column 2.
    EXPECT_NE(std::find(quiet.begin(), quiet.end(), "601,2 600"), quiet.end());
    EXPECT_EQ(cells(*books.back()->activeSheet()), quiet);
    EXPECT_TRUE(messages.shown().empty());
}

// The binding of the wait cursor and the progress windows that both programs make.
TEST_F(Form1LongWorkTest, TheWaitCursorAndTheProgressWindowsComeAndGoOnceAroundEachCommand) {
    BusyCount busy;
    std::vector<std::string> log;
    const auto running = [&] { return busy.running() ? " while running" : ""; };
    struct Messages : controls::ScriptedMessageBoxes {
        // Has to be set before a box is shown, because calling an empty std::function throws.
        std::function<void()> showing;
        controls::MessageAnswer show(const std::string& text, const std::string& title,
                                     controls::MessageButtons buttons,
                                     controls::MessageIcon icon) override {
            showing();
            return ScriptedMessageBoxes::show(text, title, buttons, icon);
        }
    } logged;
    // The entry reads "message while running" if the box opens during the long work. The plain
    // "message" expected below therefore proves that the work had ended.
    logged.showing = [&] { log.push_back(std::string("message") + running()); };
    struct SearchWindow : views::SearchProgress {
        std::function<void(const std::string&)> note;
        void begin() { note("search begun"); }
        void end() { note("search ended"); }
        void searching(int, int, const std::string&, const std::string&) override {
            note("searching");
        }
        bool cancelled() override { return false; }
    } search;
    // Only "searching" carries the running state; begin and end are logged by name, and their
    // place in the log is what counts.
    search.note = [&](const std::string& what) {
        // Once for the layouts searched in a row.
        const std::string line = what + (what == "searching" ? running() : "");
        if (log.empty() || log.back() != line) log.push_back(line);
    };
    struct ExportWindow : ExportProgress {
        // A local struct cannot use the function's local variables, so the log is handed over as a
        // pointer, before a command can run.
        std::vector<std::string>* log;
        void exporting(int, int) override {}
        void end() { log->push_back("export ended"); }
    } exporting;
    exporting.log = &log;
    struct ApplyWindow : ApplyProgress {
        std::vector<std::string>* log;
        void applying(int, int, const std::string&) override {}
        void end() { log->push_back("apply ended"); }
    } applying;
    applying.log = &log;

    Form1 bound{{runtime, logged, numbers::NumberFormat::point(), [this] { ++ends; }}};
    // Sets the window's hooks, among them busy, which the cases below call directly. The counter
    // and the three progress windows are declared before bound and so outlive it.
    bindLongWork(bound, busy, search, exporting, applying,
                 [&](bool on) { log.push_back(on ? "wait cursor" : "normal cursor"); });
    // The end of long work closes all three progress windows whichever command ran, and the normal
    // cursor comes back after them.
    const std::vector<std::string> ending = {"search ended", "export ended", "apply ended",
                                             "normal cursor"};
    bound.Command5.click();
    bound.Command3.click();
    ASSERT_EQ(bound.ListView1.listItems().count(), 1);
    std::vector<std::string> expected = {"wait cursor", "search begun", "searching while running"};
    expected.insert(expected.end(), ending.begin(), ending.end());
    EXPECT_EQ(log, expected);
    // No spreadsheet program: the long work has ended before the export's message shows.
    log.clear();
    bound.Command2.click();
    // The export logs "search begun" too: the search window is prepared at the start of long work,
    // whichever command starts it.
    expected = {"wait cursor", "search begun"};
    expected.insert(expected.end(), ending.begin(), ending.end());
    expected.push_back("message");
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(busy.running());

    // Nested starts end with the last end; an end without a start changes nothing.
    const struct {
        std::vector<bool> calls;
        std::vector<bool> runningAfter;
        std::vector<std::string> cursors;
    } cases[] = {
        {{true, true, false, false}, {true, true, true, false}, {"wait cursor", "normal cursor"}},
        {{false, true, false, false},
         {false, true, false, false},
         {"wait cursor", "normal cursor"}},
        {{true, false, true, false},
         {true, false, true, false},
         {"wait cursor", "normal cursor", "wait cursor", "normal cursor"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.calls));
        log.clear();
        for (std::size_t k = 0; k < c.calls.size(); ++k) {
            bound.busy(c.calls[k]);
            EXPECT_EQ(busy.running(), c.runningAfter[k]) << k;
        }
        // The progress windows write to the log as well, so the cursor's lines are picked out
        // before comparing.
        std::vector<std::string> cursors;
        std::copy_if(
            log.begin(), log.end(), std::back_inserter(cursors),
            [](const std::string& line) { return line.find("cursor") != std::string::npos; });
        EXPECT_EQ(cursors, c.cursors);
    }
}

TEST(ProgressPaceTest, ShowsAfterTheDelayThenPacesItsSteps) {
    std::int64_t now = 0;
    ProgressPace pace([&now] { return now; });
    pace.begin();
    struct Step {
        std::int64_t at;
        bool last, due;
    };
    // The first report falls due 1000 after begin. Then 1050 and 1099 come less than 100 after it,
    // and 1100 is due again. At 1150 only 50 have passed, but the last step is let through.
    const Step steps[] = {
        {0, false, false},    {999, false, false}, {1000, false, true}, {1050, false, false},
        {1099, false, false}, {1100, false, true}, {1150, true, true},  {1160, false, false},
    };
    for (const Step& step : steps) {
        now = step.at;
        EXPECT_EQ(pace.due(step.last), step.due) << step.at;
    }
    // A short command that ends before the delay shows nothing, even at its last step.
    pace.begin();
    // The clock stands at 1160 when begun again, so 1660 is 500 into the new run.
    now += 500;
    EXPECT_FALSE(pace.due(true));
    // Begun again, the delay counts from the new start.
    now += 2000;
    pace.begin();
    now += 10;
    EXPECT_FALSE(pace.due(false));
}

}  // namespace
}  // namespace app
