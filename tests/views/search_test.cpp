#include "views/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "automation/interceptor.h"
#include "controls/image_list.h"
#include "dxf/dxf_store.h"
#include "views/drawing_fixture.h"
#include "views/list_contents.h"
#include "views/tree_procedures.h"

namespace views {
namespace {

using views_test::listRows;
using views_test::Rows;

// The rows without their object IDs, which the host hands out.
Rows withoutIds(Rows rows) {
    for (auto& row : rows)
        row.erase(row.begin());
    return rows;
}

// The rows of a search that fills no list, as handed over, and the reference each came with.
struct KeptRows : ResultRows {
    void add(std::span<std::string, ResultColumnCount> row,
             const acad::Entity& reference) override {
        rows.emplace_back(row.begin(), row.end());
        references.push_back(reference);
    }
    Rows rows;
    std::vector<acad::Entity> references;
};

class SearchTest : public fixture::DrawingScenario, public ::testing::Test {
  protected:
    SearchTest() {
        views::AddResultImages(*images);
        tree.setImageList(images);
    }

    // A saved site plan with references of four kinds and things the search passes over,
    // and a new drawing, active, with one reference.
    void twoDrawings() {
        drawing::Document& site = drawing(0);
        site.path = std::filesystem::temp_directory_path() / "pinmark-views" / "site-plan.dxf";
        drawing::BlockDefinition& model = fixture::layoutSpace(site, "Model");
        fixture::addLine(site, model);
        fixture::place(site, model, {"Pos_Information", "P-1", {{"P-1", "north", 1234.5, 7}}});
        fixture::place(site, model, {"Title", "Sheet 1", {}});
        fixture::place(site, model, {"Pos_Information", "", {{"", "", 0, 0}}, "0", true, false});
        fixture::place(site, model, {"pos_information", "lower", {}});
        fixture::addLine(site, model);
        fixture::place(site, model,
                       {"Point_Elevation", "+1.25", {{"+1.25", "", 0, 0}}, "LEVELS", false});
        fixture::place(site, fixture::layoutSpace(site, "Layout1"),
                       {"Custom_Information_01", "C1", std::nullopt});
        drawing::BlockDefinition& holder = site.createBlock("Holder", {});
        fixture::place(site, holder, {"Linye_Information", "inside", {{"inside", "", 0, 0}}});

        drawing::Document& sketch = addDrawing();
        fixture::place(sketch, fixture::layoutSpace(sketch, "Model"),
                       {"Linye_Information", "L-9", {{"L-9", "", -0.5, -3}}});
        refresh();
        siteFullName = document(0).fullName();
    }

    SearchOutcome search(SearchScope scope) {
        return SearchBlocks(views, acad, scope, list, tree, messages);
    }

    // A connection of the program's own whose every call passes a recorder and then a fault
    // injector, both fresh.
    struct Watched {
        std::shared_ptr<automation::FaultInjector> faults =
            std::make_shared<automation::FaultInjector>();
        std::shared_ptr<automation::Recorder> recorder = std::make_shared<automation::Recorder>();
        automation::InterceptingRuntime runtime;
        acad::AcadEnvironment environment;
        acad::ModuleAutoCAD acad;

        Watched(automation::Runtime& inner, controls::MessageBoxes& messages)
            : runtime(inner,
                      std::make_shared<automation::InterceptorChain>(
                          std::vector<std::shared_ptr<automation::Interceptor>>{recorder, faults})),
              environment{runtime, messages, {}} {
            acad::ConnectAcad(acad, environment, true);
            recorder->clear();
            faults->reset();
        }
    };
    std::unique_ptr<Watched> watched() { return std::make_unique<Watched>(runtime, messages); }

    // The selection sets left in the open drawings.
    int setsLeft() {
        int n = 0;
        for (std::size_t d = 0; d < host->documentCount(); ++d)
            n += document(d).selectionSets().object()->get("Count").toInt32();
        return n;
    }

    // Every node of the tree in its order: key, text, picture, tag and parent.
    std::vector<std::string> treeNodes() {
        std::vector<std::string> out;
        for (int i = 1; i <= tree.nodes().count(); ++i) {
            controls::TreeNode& node = tree.nodes().item(i);
            out.push_back(node.key() + " | " + node.text() + " | " + std::to_string(node.image()) +
                          " | " + node.tag() + " | " + (node.parent() ? node.parent()->key() : ""));
        }
        return out;
    }

    ModuleVIEWS views;
    controls::ListView list;
    controls::TreeView tree;
    std::shared_ptr<controls::ImageList> images = std::make_shared<controls::ImageList>();
    std::string siteFullName;
};

TEST_F(SearchTest, NothingFoundShowsHeadersAndTheDrawingWithItsLayouts) {
    refresh();
    SearchOutcome outcome = search(SearchScope::ActiveDrawing);

    EXPECT_EQ(outcome.found, 0);
    ASSERT_EQ(list.columnHeaders().count(), 11);
    const std::int16_t widths[] = {0, 2000, 1250, 1250, 1600, 1250, 1250, 800, 800, 800, 8600};
    const char* captions[] = {"ID",           "Block Name",   "Attr. Value",      "Initial value",
                              "xData String", "xData Double", "xData Long",       "Layout",
                              "Layer",        "Visible",      "Drawing File Name"};
    for (int c = 0; c < 11; ++c) {
        EXPECT_EQ(list.columnHeaders().item(c + 1).text(), captions[c]);
        EXPECT_EQ(list.columnHeaders().item(c + 1).width(), widths[c]);
        EXPECT_EQ(views.ResultColumnWidths[c], widths[c]);
    }
    EXPECT_EQ(list.listItems().count(), 0);
    // Row-major after the fill: one row of captions.
    ASSERT_EQ(views.ResultsTable.size(), 1u);
    EXPECT_EQ(views.ResultsTable[0][10].toText(), "Drawing File Name");

    // A drawing never saved is known by its name.
    ASSERT_EQ(tree.nodes().count(), 4);
    controls::TreeNode& drawingNode = tree.nodes().item(1);
    EXPECT_EQ(drawingNode.text(), "01 Drawing1.dxf");
    EXPECT_EQ(drawingNode.key(), "Drawing1.dxf");
    EXPECT_EQ(drawingNode.image(), DrawingImage);
    std::vector<std::string> layouts;
    for (int i = 2; i <= 4; ++i) {
        controls::TreeNode& node = tree.nodes().item(i);
        EXPECT_EQ(node.parent(), &drawingNode);
        EXPECT_EQ(node.key(), "Drawing1.dxf" + node.text());
        EXPECT_EQ(node.image(), LayoutImage);
        EXPECT_FALSE(node.expanded());
        layouts.push_back(node.text());
    }
    EXPECT_EQ(layouts, (std::vector<std::string>{"Model", "Layout1", "Layout2"}));
    EXPECT_EQ(tree.selectedItem(), &drawingNode);
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(SearchTest, ListsTheFiveKindsWithAttributesInEveryLayoutOfTheChosenDrawings) {
    twoDrawings();
    const Rows site = {
        {"Pos_Information", "P-1", "P-1", "north", "1234.5", "7", "Model", "0", "True",
         siteFullName},
        {"Point_Elevation", "+1.25", "+1.25", "", "0", "0", "Model", "LEVELS", "False",
         siteFullName},
        // No record: its four cells stay empty.
        {"Custom_Information_01", "C1", "", "", "", "", "Layout1", "0", "True", siteFullName},
    };
    const Rows sketch = {
        {"Linye_Information", "L-9", "L-9", "", "-0.5", "-3", "Model", "0", "True", "Drawing2.dxf"},
    };
    Rows all = site;
    all.insert(all.end(), sketch.begin(), sketch.end());

    struct Case {
        SearchScope scope;
        Rows rows;
        std::vector<std::string> drawingNodes;
    };
    const Case cases[] = {
        {SearchScope::ActiveDrawing, sketch, {"01 Drawing2.dxf"}},
        {SearchScope::AllWindows, all, {"01 site-plan.dxf", "02 Drawing2.dxf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scope == SearchScope::ActiveDrawing ? "active drawing" : "all windows");
        SearchOutcome outcome = search(c.scope);
        EXPECT_EQ(outcome.found, static_cast<int>(c.rows.size()));
        const Rows rows = listRows(list);
        EXPECT_EQ(withoutIds(rows), c.rows);

        // The hidden ID column holds each reference's 64-bit object ID.
        for (const auto& row : rows) {
            const std::int64_t id = std::stoll(row[0]);
            EXPECT_GT(id, std::numeric_limits<std::int32_t>::max());
            acad::Document owner = document(row[10] == "Drawing2.dxf" ? 1 : 0);
            acad::BlockReference reference(owner.objectIdToObject(id));
            EXPECT_EQ(reference.name(), row[1]);
        }

        std::vector<std::string> drawingNodes;
        for (int i = 1; i <= tree.nodes().count(); ++i) {
            controls::TreeNode& node = tree.nodes().item(i);
            if (!node.parent()) drawingNodes.push_back(node.text());
        }
        EXPECT_EQ(drawingNodes, c.drawingNodes);
        EXPECT_TRUE(messages.shown().empty());
    }

    // The block nodes of the last search: under their layout, numbered from 01 in each.
    controls::TreeNode& siteNode = tree.nodes().item(1);
    EXPECT_EQ(siteNode.key(), siteFullName);
    controls::TreeNode* model = siteNode.child();
    ASSERT_EQ(model->children(), 2);
    controls::TreeNode* pos = model->child();
    EXPECT_EQ(pos->text(), "Pos_Information P-1");
    EXPECT_EQ(pos->tag(), "01");
    EXPECT_EQ(pos->image(), BlockImage);
    EXPECT_EQ(pos->key(), "site-plan.dxfModelPos_Information" + listRows(list)[0][0]);
    EXPECT_EQ(pos->next()->tag(), "02");
    controls::TreeNode* layout1 = model->next();
    EXPECT_EQ(layout1->child()->tag(), "01");
    EXPECT_EQ(layout1->next()->children(), 0);  // Layout2: nothing found, still listed
}

TEST_F(SearchTest, SortSettingSurvivesAndANewSearchReplacesEverything) {
    twoDrawings();
    search(SearchScope::AllWindows);
    list.setSortKey(1);  // Block Name, as a header click leaves it
    list.setSorted(true);

    search(SearchScope::AllWindows);
    std::vector<std::string> names;
    for (const auto& row : listRows(list))
        names.push_back(row[1]);
    EXPECT_EQ(names, (std::vector<std::string>{"Custom_Information_01", "Linye_Information",
                                               "Point_Elevation", "Pos_Information"}));
    EXPECT_EQ(list.columnHeaders().count(), 11);
    EXPECT_EQ(tree.nodes().count(), 2 + 6 + 4);  // drawings, layouts, blocks: no leftovers
}

TEST_F(SearchTest, ActiveDrawingOnlyMatchesItsNameAndItsFullName) {
    // Two files of one name in different folders; the second is active.
    twoDrawings();
    const auto folder = std::filesystem::temp_directory_path() / "pinmark-views";
    drawing(0).path = folder / "a" / "plan.dxf";
    drawing(1).path = folder / "b" / "plan.dxf";
    refresh();
    const std::string activeFullName = document(1).fullName();
    ASSERT_EQ(document(0).name(), document(1).name());

    search(SearchScope::ActiveDrawing);
    ASSERT_EQ(tree.nodes().count(), 1 + 3 + 1);
    EXPECT_EQ(tree.nodes().item(1).key(), activeFullName);
    const Rows rows = listRows(list);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2], "L-9");
    EXPECT_EQ(rows[0][10], activeFullName);
}

TEST_F(SearchTest, SameFileOpenTwiceListsBothDrawings) {
    twoDrawings();
    drawing(1).path = drawing(0).path;
    refresh();
    search(SearchScope::AllWindows);

    EXPECT_EQ(list.listItems().count(), 4);
    controls::TreeNode& first = tree.nodes().item(1);
    controls::TreeNode* second = first.next();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), "02 site-plan.dxf");
    EXPECT_NE(second->key(), first.key());
    EXPECT_TRUE(messages.shown().empty());
}

// Every automation call of a search fails in turn: the search finishes what it can, never
// lists half a block, and says once what it could not read.
TEST_F(SearchTest, AFailingCallAtAnyPointIsPassedOverWithOneMessage) {
    twoDrawings();
    const auto watch = watched();
    const auto& faults = watch->faults;
    const auto& recorder = watch->recorder;
    const acad::ModuleAutoCAD& faulty = watch->acad;

    for (SearchScope scope : {SearchScope::AllWindows, SearchScope::ActiveDrawing}) {
        SCOPED_TRACE(scope == SearchScope::ActiveDrawing ? "active drawing" : "all windows");
        search(scope);
        const Rows clean = listRows(list);
        const std::vector<std::string> cleanTree = treeNodes();
        faults->reset();
        recorder->clear();
        SearchBlocks(views, faulty, scope, list, tree, messages);
        const std::size_t calls = faults->callCount();
        ASSERT_GT(calls, 10u);
        // The calls on the selection sets a layout's references are read through: when one
        // fails, the layout is walked instead.
        const std::vector<std::string> cleanTrace = recorder->trace();
        auto onASet = [&](std::size_t n) {
            const std::string& call = cleanTrace.at(n - 1);
            return call == "Get SelectionSets" || call == "Call Add" || call == "Call Select" ||
                   call == "Call Delete" ||
                   (call == "Enumerate" && n >= 2 && cleanTrace[n - 2] == "Call Select");
        };
        ASSERT_EQ(std::count(cleanTrace.begin(), cleanTrace.end(), "Call Select"),
                  scope == SearchScope::AllWindows ? 3 + 3 : 3);

        for (std::size_t n = 1; n <= calls; ++n) {
            SCOPED_TRACE("failing call " + std::to_string(n));
            messages.clear();
            faults->reset();
            recorder->clear();
            faults->failCall(n, automation::Error(automation::errors::HostError, "", "injected"));
            SearchOutcome outcome = SearchBlocks(views, faulty, scope, list, tree, messages);
            ASSERT_EQ(faults->failures(), 1u);
            if (onASet(n)) {
                // Silently walked: the same list and tree, no message; a set that could not be
                // deleted is replaced by the next search, and goes with it.
                EXPECT_EQ(listRows(list), clean);
                EXPECT_EQ(treeNodes(), cleanTree);
                EXPECT_TRUE(messages.shown().empty());
                EXPECT_TRUE(outcome.unreadable.empty());
                EXPECT_LE(setsLeft(), cleanTrace[n - 1] == "Call Delete" ? 1 : 0);
                search(scope);
                EXPECT_EQ(setsLeft(), 0);
                continue;
            }
            EXPECT_EQ(setsLeft(), 0);
            // Looking for the active drawing, another drawing whose name cannot be read is
            // simply not the one looked for.
            const std::string failed = recorder->trace().at(n - 1);
            if (scope == SearchScope::ActiveDrawing && messages.shown().empty() &&
                (failed == "Get Name" || failed == "Get FullName")) {
                EXPECT_EQ(listRows(list), clean);
                EXPECT_TRUE(outcome.unreadable.empty());
                continue;
            }
            // A reference whose attributes cannot be read, and which has none, is not listed
            // whether or not they could be read.
            if (failed == "Call GetAttributes" && messages.shown().empty()) {
                ASSERT_LT(n, recorder->trace().size());
                EXPECT_EQ(recorder->trace().at(n), "Get HasAttributes");
                EXPECT_EQ(listRows(list), clean);
                EXPECT_EQ(treeNodes(), cleanTree);
                EXPECT_TRUE(outcome.unreadable.empty());
                continue;
            }

            // What is listed is a part of the clean list, in its order, every row complete.
            const Rows rows = listRows(list);
            std::size_t at = 0;
            for (const auto& row : rows) {
                while (at < clean.size() && clean[at] != row)
                    ++at;
                ASSERT_LT(at, clean.size()) << "a row the clean search did not list";
                ++at;
            }
            int blockNodes = 0;
            for (int i = 1; i <= tree.nodes().count(); ++i)
                blockNodes += tree.nodes().item(i).image() == BlockImage;
            EXPECT_EQ(blockNodes, static_cast<int>(rows.size()));

            ASSERT_EQ(messages.shown().size(), 1u);
            EXPECT_NE(messages.shown()[0].text.find("injected"), std::string::npos);
            EXPECT_EQ(outcome.unreadable.size(), 1u);
            if (scope == SearchScope::ActiveDrawing && n == 1) {
                // The first call asks for the active drawing's name.
                EXPECT_NE(messages.shown()[0].text.find("The active drawing could not be read"),
                          std::string::npos);
            }

            // The same search again, failing at the same call, without a tree and the table:
            // the same calls, outcome and message, and the table left empty.
            const std::vector<std::string> trace = recorder->trace();
            const std::string message = messages.shown()[0].text;
            auto sameAgain = [&](const std::function<SearchOutcome()>& search) {
                messages.clear();
                faults->reset();
                recorder->clear();
                faults->failCall(n,
                                 automation::Error(automation::errors::HostError, "", "injected"));
                const SearchOutcome again = search();
                EXPECT_EQ(recorder->trace(), trace);
                EXPECT_TRUE(views.ResultsTable.empty());
                EXPECT_EQ(again.found, outcome.found);
                EXPECT_EQ(again.unreadable, outcome.unreadable);
                ASSERT_EQ(messages.shown().size(), 1u);
                EXPECT_EQ(messages.shown()[0].text, message);
            };
            // Into the list: the same rows.
            sameAgain([&] {
                return SearchBlocks(views, faulty, scope, list,
                                    static_cast<controls::TreeView*>(nullptr), messages, nullptr,
                                    numbers::NumberFormat::point(), false);
            });
            EXPECT_EQ(listRows(list), rows);
            // Into rows kept by the caller: the same rows, each handed over with its own
            // reference, and the list left as it was.
            KeptRows kept;
            sameAgain([&] { return SearchBlocks(views, faulty, scope, kept, messages, nullptr); });
            EXPECT_EQ(kept.rows, rows);
            ASSERT_EQ(kept.references.size(), kept.rows.size());
            for (std::size_t r = 0; r < kept.rows.size(); ++r)
                EXPECT_EQ(std::to_string(kept.references[r].objectId()), kept.rows[r][IdColumn]);
            EXPECT_EQ(listRows(list), rows);
        }
    }
}

// Only the active drawing is searched: the other drawing is read no further than picking the
// active one needs, and a failure reading its name is no failure of the search.
TEST_F(SearchTest, ActiveDrawingOnlyDoesNotReportAnotherDrawingItCouldNotRead) {
    twoDrawings();
    const auto watch = watched();
    const auto& faults = watch->faults;
    const auto& recorder = watch->recorder;
    const acad::ModuleAutoCAD& faulty = watch->acad;
    SearchBlocks(views, faulty, SearchScope::ActiveDrawing, list, tree, messages);
    faults->reset();
    const Rows clean = listRows(list);
    ASSERT_EQ(clean.size(), 1u);
    EXPECT_EQ(recorder->count(automation::CallKind::Get, "Layouts"), 1u);

    // The site plan comes first among the open drawings; its name is the first read after
    // the list of drawings.
    const auto trace = recorder->trace();
    const auto documents = std::find(trace.begin(), trace.end(), "Get Documents");
    const auto siteName = std::find(documents, trace.end(), "Get Name");
    ASSERT_NE(siteName, trace.end());
    faults->failCall(static_cast<std::size_t>(siteName - trace.begin()) + 1,
                     automation::Error(automation::errors::HostError, "", "The drawing is busy"));
    SearchOutcome outcome =
        SearchBlocks(views, faulty, SearchScope::ActiveDrawing, list, tree, messages);
    EXPECT_EQ(faults->failures(), 1u);
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_TRUE(outcome.unreadable.empty());
    EXPECT_EQ(listRows(list), clean);
    EXPECT_EQ(tree.nodes().count(), 1 + 3 + 1);
}

// Records written by other programs, or edited by hand: every value is listed as text, in
// its own row, and the rows after it are listed too.
TEST_F(SearchTest, RecordItemsOfAnyTypeAreListedAsText) {
    struct Case {
        const char* name;
        std::vector<drawing::XDataItem> items;
        // Columns 3 to 6 under "." and under ",": reals and points alike in the region's form.
        std::vector<std::string> cells;
        std::vector<std::string> commaCells;
    };
    const Case cases[] = {
        {"point",
         {{1000, std::string("init")},
          {1010, drawing::Point3{1, 2.5, -3}},
          {1040, 2.5},
          {1071, std::int32_t{7}}},
         {"init", "(1.00;2.50;-3.00)", "2.5", "7"},
         {"init", "(1,00;2,50;-3,00)", "2,5", "7"}},
        {"binary chunk and handle",
         {{1004, std::string("0A1BFF")}, {1005, std::string("2F")}},
         {"0A1BFF", "2F", "", ""},
         {"0A1BFF", "2F", "", ""}},
        {"16-bit integer and distance",
         {{1000, std::string("i")}, {1070, std::int16_t{-5}}, {1041, 0.25}},
         {"i", "-5", "0.25", ""},
         {"i", "-5", "0,25", ""}},
        {"braces and a layer name",
         {{1002, std::string("{")},
          {1003, std::string("0")},
          {1002, std::string("}")},
          {1013, drawing::Point3{0, 0, 1}}},
         {"{", "0", "}", "(0.00;0.00;1.00)"},
         {"{", "0", "}", "(0,00;0,00;1,00)"}},
    };
    drawing::Document& doc = drawing(0);
    drawing::BlockDefinition& model = fixture::layoutSpace(doc, "Model");
    for (const Case& c : cases) {
        drawing::BlockReference& reference =
            fixture::place(doc, model, {"Pos_Information", c.name, std::nullopt});
        doc.registerAppId("xDataOfPos_Information");
        reference.xdata.push_back({"xDataOfPos_Information", c.items});
    }
    fixture::place(doc, model, {"Pos_Information", "after", {{"a", "b", 1.5, 2}}});
    refresh();

    for (const bool comma : {false, true}) {
        SCOPED_TRACE(comma ? "decimal comma" : "decimal point");
        SearchOutcome outcome =
            SearchBlocks(views, acad, SearchScope::ActiveDrawing, list, tree, messages, nullptr,
                         comma ? numbers::NumberFormat::comma() : numbers::NumberFormat::point());
        EXPECT_TRUE(messages.shown().empty());
        EXPECT_TRUE(outcome.unreadable.empty());
        const Rows rows = listRows(list);
        ASSERT_EQ(rows.size(), std::size(cases) + 1);
        for (std::size_t k = 0; k < std::size(cases); ++k) {
            SCOPED_TRACE(cases[k].name);
            EXPECT_EQ(rows[k][2], cases[k].name);
            const std::vector<std::string> cells(rows[k].begin() + 3, rows[k].begin() + 7);
            EXPECT_EQ(cells, comma ? cases[k].commaCells : cases[k].cells);
            EXPECT_EQ(rows[k][10], document(0).name());
        }
        EXPECT_EQ(rows.back()[2], "after");
        EXPECT_EQ(rows.back()[5], comma ? "1,5" : "1.5");
        EXPECT_EQ(tree.nodes().item(1).selected(), true);
    }
}

// A record that cannot be read at all: its block is passed over and named, the others listed.
TEST_F(SearchTest, ABlockWhoseRecordCannotBeReadIsPassedOverAndNamed) {
    drawing::Document& doc = drawing(0);
    drawing::BlockDefinition& model = fixture::layoutSpace(doc, "Model");
    fixture::place(doc, model, {"Pos_Information", "P-1", {{"P-1", "one", 1, 1}}});
    fixture::place(doc, model, {"Pos_Information", "P-2", {{"P-2", "two", 2, 2}}});
    fixture::place(doc, model, {"Linye_Information", "L-3", {{"L-3", "three", 3, 3}}});
    refresh();
    const auto watch = watched();
    // The second reference's GetXData fails: count the calls of a clean search up to it.
    SearchBlocks(views, watch->acad, SearchScope::ActiveDrawing, list, tree, messages);
    const auto trace = watch->recorder->trace();
    std::size_t getXData = 0;
    std::size_t seen = 0;
    for (std::size_t i = 0; i < trace.size() && getXData == 0; ++i)
        if (trace[i] == "Call GetXData" && ++seen == 2) getXData = i + 1;
    ASSERT_GT(getXData, 0u);
    watch->faults->reset();
    watch->faults->failCall(getXData,
                            automation::Error(automation::errors::HostError, "", "Invalid record"));
    SearchOutcome outcome =
        SearchBlocks(views, watch->acad, SearchScope::ActiveDrawing, list, tree, messages);
    const Rows rows = listRows(list);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][2], "P-1");
    EXPECT_EQ(rows[1][2], "L-3");
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_NE(messages.shown()[0].text.find(
                  ": the xData record of Pos_Information P-2 could not be read (Invalid record)"),
              std::string::npos)
        << messages.shown()[0].text;
    EXPECT_EQ(outcome.unreadable.size(), 1u);
    EXPECT_EQ(outcome.found, 2);
}

TEST_F(SearchTest, AutoCadGoneAfterTheRefreshLeavesAnEmptyListAndOneMessage) {
    twoDrawings();
    search(SearchScope::AllWindows);
    host->quit();

    SearchOutcome outcome = search(SearchScope::AllWindows);
    EXPECT_EQ(outcome.found, 0);
    EXPECT_EQ(list.listItems().count(), 0);
    EXPECT_EQ(list.columnHeaders().count(), 11);
    EXPECT_EQ(tree.nodes().count(), 0);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].buttons, controls::MessageButtons::Ok);
    EXPECT_NE(messages.shown()[0].text.find("could not read"), std::string::npos);
}

TEST_F(SearchTest, ADrawingClosedMidwayIsNamedAndTheOthersAreFinished) {
    twoDrawings();
    // The user closes the site plan while the search walks it: its layouts fail from then on.
    auto faults = std::make_shared<automation::FaultInjector>();
    faults->failMember(
        "Layouts", automation::Error(automation::errors::HostError, "", "The drawing was closed"));
    automation::InterceptingRuntime intercepted(runtime, faults);
    acad::AcadEnvironment faultyEnvironment{intercepted, messages, {}};
    acad::ModuleAutoCAD faulty;
    acad::ConnectAcad(faulty, faultyEnvironment, true);

    SearchOutcome outcome =
        SearchBlocks(views, faulty, SearchScope::AllWindows, list, tree, messages);
    EXPECT_EQ(outcome.found, 0);
    EXPECT_EQ(tree.nodes().count(), 2);  // both drawings' nodes, added before their layouts
    ASSERT_EQ(messages.shown().size(), 1u);
    const std::string& text = messages.shown()[0].text;
    EXPECT_NE(text.find(siteFullName + ": could not be read to the end (The drawing was closed)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Drawing2.dxf: could not be read"), std::string::npos) << text;
}

// The references of a layout are read through a selection set where the host offers them,
// and by a walk over the layout where it lacks them or refuses the filter: the same rows,
// tree and messages on every sample drawing with marks put into each of its layouts, some
// erased and put in again, the sets gone at the end, and fewer calls through the sets.
TEST_F(SearchTest, SelectionSetsListWhatTheWalkListsOnEveryDrawing) {
    host->setDocumentStore(std::make_shared<dxf::DxfStore>());
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(PINMARK_SAMPLES_DIR))
        if (e.path().extension() == ".dxf") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    files.push_back(PINMARK_SOURCE_DIR "/examples/site-plan.dxf");
    ASSERT_GT(files.size(), 20u);

    int kept = 0;
    int keptInLast = 0;  // in the drawing opened last, the active one
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        drawing::Document& d = host->openDocument(file);
        ASSERT_FALSE(d.layouts().empty());
        if (file.filename() == "site-plan.dxf") {
            // Layout names that are patterns, or hold a list, name only their own layout.
            d.createLayout("Plan*");
            d.createLayout("Plan A, `#1` [north]");
        }
        for (const auto& layout : d.layouts()) {
            drawing::BlockDefinition& space = *layout->block;
            const std::string at = layout->name;
            fixture::place(d, space, {"Pos_Information", at + " P-1", {{"P-1", "north", 1.5, 7}}});
            fixture::addLine(d, space);
            drawing::BlockReference& gone = fixture::place(
                d, space, {"Point_Elevation", at + " +1.00", {{"+1.00", "", 0, 0}}, "0", false});
            fixture::place(d, space, {"Title", at + " sheet", {}});
            fixture::place(d, space, {"pos_information", at + " lower", {}});
            fixture::place(d, space, {"Custom_Information_02", "", {}, "0", true, false});
            fixture::place(d, space, {"Linye_Information", at + " L-2", std::nullopt});
            d.erase(gone);
            fixture::addLine(d, space);
            drawing::BlockReference& again =
                fixture::place(d, space, {"Point_Elevation", at + " +2.00", {{"+2.00", "", 0, 0}}});
            fixture::place(d, space, {"Custom_Information_01", at + " C", {{"C", "", 0, 0}}});
            d.erase(again);
            fixture::place(d, space, {"Point_Elevation", at + " +3.00", {{"+3.00", "", 0, 0}}});
            kept += 4;
        }
        keptInLast = 4 * static_cast<int>(d.layouts().size());
    }
    refresh();

    const auto watch = watched();
    struct Mode {
        const char* name;
        const char* failing;  // the member that fails, if any
        automation::Error error;
    };
    const Mode modes[] = {
        {"through selection sets", nullptr, automation::Error(0, "", "")},
        {"without selection sets", "SelectionSets",
         automation::Error(automation::errors::NoSuchMember, "SelectionSets",
                           "Object doesn't support this property or method: SelectionSets")},
        {"with the filter refused", "Select",
         automation::Error(automation::errors::HostError, "Select", "Invalid filter")},
    };
    for (SearchScope scope : {SearchScope::AllWindows, SearchScope::ActiveDrawing}) {
        SCOPED_TRACE(scope == SearchScope::ActiveDrawing ? "active drawing" : "all windows");
        Rows first;
        std::vector<std::string> firstTree;
        std::size_t setCalls = 0;
        for (const Mode& mode : modes) {
            SCOPED_TRACE(mode.name);
            watch->faults->reset();
            if (mode.failing) watch->faults->failMember(mode.failing, mode.error);
            watch->recorder->clear();
            messages.clear();
            const SearchOutcome outcome =
                SearchBlocks(views, watch->acad, scope, list, tree, messages);
            EXPECT_TRUE(messages.shown().empty());
            EXPECT_EQ(setsLeft(), 0);
            const std::size_t selects =
                watch->recorder->count(automation::CallKind::Call, "Select");
            if (!mode.failing) {
                first = listRows(list);
                firstTree = treeNodes();
                EXPECT_EQ(outcome.found, scope == SearchScope::AllWindows ? kept : keptInLast);
                EXPECT_EQ(static_cast<int>(first.size()), outcome.found);
                EXPECT_GT(selects, 0u);
                setCalls = watch->recorder->calls().size();
                continue;
            }
            EXPECT_EQ(listRows(list), first);
            EXPECT_EQ(treeNodes(), firstTree);
            // Refused once, the drawing's other layouts are walked without asking again.
            EXPECT_EQ(selects, std::string(mode.failing) == "Select"
                                   ? (scope == SearchScope::AllWindows ? host->documentCount() : 1u)
                                   : 0u);
            EXPECT_LT(setCalls, watch->recorder->calls().size());
        }
    }
}

// The calls of a search through selection sets, every one: the drawing's, each layout's set,
// and for each mark exactly its name, attributes and their text, ID, record, layer and
// visibility. The lines, and a reference of a listed name in another letter case, cost nothing
// but its name; a reference without attributes, its HasAttributes too.
TEST_F(SearchTest, ASearchThroughSetsMakesTheseCallsAndSevenForEachMark) {
    drawing::Document& d = drawing(0);
    drawing::BlockDefinition& model = fixture::layoutSpace(d, "Model");
    for (int i = 0; i < 3; ++i) {
        fixture::addLine(d, model);
        fixture::place(d, model, {"Pos_Information", "P-" + std::to_string(i), {{"", "", 0, 0}}});
    }
    fixture::place(d, model, {"pos_information", "lower", {}});
    fixture::place(d, model, {"Point_Elevation", "", {}, "0", true, false});
    fixture::place(d, fixture::layoutSpace(d, "Layout2"), {"Linye_Information", "L", {}});
    refresh();
    const auto watch = watched();
    const SearchOutcome outcome =
        SearchBlocks(views, watch->acad, SearchScope::ActiveDrawing, list, tree, messages);
    ASSERT_EQ(outcome.found, 4);

    const std::vector<std::string> mark = {"Get Name",     "Call GetAttributes", "Get TextString",
                                           "Get ObjectID", "Call GetXData",      "Get Layer",
                                           "Get Visible"};
    const std::vector<std::string> set = {"Call Add", "Call Select", "Enumerate", "Call Delete"};
    std::vector<std::string> expected = {"Get Name",         "Get FullName", "Get Documents",
                                         "Enumerate",        "Get Layouts",  "Enumerate",
                                         "Get SelectionSets"};
    auto add = [&](const std::vector<std::string>& calls) {
        expected.insert(expected.end(), calls.begin(), calls.end());
    };
    add({"Get Name"});  // Model
    add(set);
    for (int i = 0; i < 3; ++i)
        add(mark);
    add({"Get Name"});  // pos_information
    add({"Get Name", "Call GetAttributes", "Get HasAttributes"});
    add({"Get Name"});  // Layout1
    add(set);
    add({"Get Name"});  // Layout2
    add(set);
    add(mark);
    EXPECT_EQ(watch->recorder->trace(), expected);
}

// A set left behind by a search that could not delete it is replaced by the next search,
// which deletes its own.
TEST_F(SearchTest, ASetLeftBehindIsReplacedByTheNextSearch) {
    twoDrawings();
    search(SearchScope::AllWindows);
    const Rows clean = listRows(list);
    const auto watch = watched();
    watch->faults->failMember("Delete",
                              automation::Error(automation::errors::HostError, "Delete", "busy"));
    SearchBlocks(views, watch->acad, SearchScope::AllWindows, list, tree, messages);
    EXPECT_EQ(setsLeft(), 2);  // one in each drawing
    EXPECT_EQ(listRows(list), clean);
    EXPECT_TRUE(messages.shown().empty());

    watch->faults->reset();
    watch->recorder->clear();
    SearchBlocks(views, watch->acad, SearchScope::AllWindows, list, tree, messages);
    EXPECT_EQ(setsLeft(), 0);
    EXPECT_EQ(listRows(list), clean);
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(watch->recorder->count(automation::CallKind::Call, "Item"), 2u);
}

}  // namespace
}  // namespace views
