// pinmark-scan opens each drawing with only what the search and the drift check read: on every
// shared sample and the example, with marks placed in model and paper space (some drifted,
// hidden or without their record), the rows, their handles, the findings and the messages are
// those of the open that keeps every entity, and so are the rows of the search's walk where
// the application offers no selection sets.

#include <gtest/gtest.h>

#include <algorithm>

#include "automation/interceptor.h"
#include "controls/list_view.h"
#include "scan_support.h"
#include "views/module_views.h"
#include "views/search.h"

namespace {

namespace fs = std::filesystem;
using tools::DrawingRows;
using tools::ScanOptions;

using Rows = std::vector<std::vector<std::string>>;

// The rows of the main window's search in a drawing host that opened `drawing` with `store`;
// with `walked`, the host refuses selection sets and the search walks every layout.
Rows searchRows(const fs::path& drawing, std::shared_ptr<drawing::DocumentStore> store,
                bool walked) {
    automation::InProcessRuntime inner;
    auto host = host::DrawingHost::registerWith(inner);
    host->setDocumentStore(std::move(store));
    host->start(false);
    host->openDocument(drawing);
    auto faults = std::make_shared<automation::FaultInjector>();
    automation::InterceptingRuntime runtime(inner, faults);
    controls::ScriptedMessageBoxes messages;
    acad::AcadEnvironment environment{runtime, messages, {}};
    acad::ModuleAutoCAD acad;
    acad::ConnectAcad(acad, environment, true);
    faults->reset();
    if (walked)
        faults->failMember("SelectionSets",
                           automation::Error(automation::errors::NoSuchMember, "SelectionSets",
                                             "Object doesn't support this property or method"));
    views::ModuleVIEWS views;
    controls::ListView list;
    for (const views::ResultColumn& column : views::ResultColumns)
        list.columnHeaders().add(std::string(column.caption), column.width);
    views::SearchBlocks(views, acad, views::SearchScope::ActiveDrawing, list, nullptr, messages);
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(faults->failures(), walked ? 1u : 0u);
    Rows rows;
    for (int r = 1; r <= list.listItems().count(); ++r) {
        const controls::ListItem& item = list.listItems().item(r);
        std::vector<std::string> cells{item.text()};
        for (int c = 1; c < static_cast<int>(views::ResultColumnCount); ++c)
            cells.push_back(item.subItem(c));
        rows.push_back(std::move(cells));
    }
    return rows;
}

std::string describe(const DrawingRows& rows) {
    std::string out = rows.text;
    for (const std::string& problem : rows.problems)
        out += "problem: " + problem + "\n";
    return out + (rows.read ? "read" : "not read") + ", " + std::to_string(rows.findings) +
           " findings\n";
}

TEST(ListingOpen, RowsHandlesAndFindingsAreThoseOfTheOpenOfEveryEntity) {
    const fs::path root = scan_test::scratchDir("listing-open");
    std::vector<fs::path> drawings;
    for (const auto& entry : fs::directory_iterator(PINMARK_SAMPLES_DIR))
        if (entry.path().extension() == ".dxf") drawings.push_back(entry.path());
    std::sort(drawings.begin(), drawings.end());
    drawings.push_back(PINMARK_SOURCE_DIR "/examples/site-plan.dxf");
    ASSERT_GT(drawings.size(), 20u);

    for (const fs::path& original : drawings) {
        SCOPED_TRACE(original.filename().string());
        std::vector<std::string> repairs;
        const auto read = dxf::DxfStore().load(original, repairs);
        std::vector<std::string> layouts;
        for (const auto& layout : read->layouts())
            layouts.push_back(layout->name);
        ASSERT_FALSE(layouts.empty());
        const std::string& model = layouts.front();
        const std::string& paper = layouts.size() > 1 ? layouts[1] : model;
        const fs::path marked = root / original.filename();
        // Each with the record the main window writes, but one.
        auto record = [](const char* value) { return acad::RecordValues{value, "note", 1.5, 3}; };
        scan_test::writeDrawing(
            marked,
            {{"Point_Elevation", "+3.00", model, "0", true, record("+3.00")},
             {"Point_Elevation", "+1.50", model, "0", true, record("+1.50")},  // Z is 3
             {"Pos_Information", "P-1", paper, "0", false, record("P-1")},
             {"Linye_Information", "L-1", model, "0", true, std::nullopt},
             {"Custom_Information_02", "C2", paper, "0", true, record("C2")}},
            {}, original);

        for (const bool check : {false, true}) {
            SCOPED_TRACE(check ? "--check" : "--handles");
            ScanOptions listing;
            listing.handles = !check;
            listing.asText = true;
            listing.check = check;
            ScanOptions every = listing;
            every.everyEntity = true;
            const DrawingRows listed = tools::scanDrawing(marked, 0, listing);
            const DrawingRows full = tools::scanDrawing(marked, 0, every);
            EXPECT_EQ(describe(listed), describe(full));
            EXPECT_TRUE(listed.read);
            if (check) {
                EXPECT_EQ(listed.findings, 2u);  // the moved level, the missing record
            } else {
                EXPECT_EQ(std::count(listed.text.begin(), listed.text.end(), '\n'), 5);
            }
        }

        const Rows full = searchRows(marked, dxf::DxfStore::readOnly(), false);
        ASSERT_EQ(full.size(), 5u);
        EXPECT_EQ(searchRows(marked, dxf::DxfStore::forListing(), true), full);
    }
}

}  // namespace
