// The program's main flows, written once and run in every world of the build: against the
// built-in hosts in this process and, on Windows, against the same hosts over COM.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "acad/block_kinds.h"
#include "acad/xdata_record.h"
#include "app/form1.h"
#include "app/form2.h"
#include "excel/excel_objects.h"
#include "world.h"

namespace scenarios {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class Flows : public ::testing::TestWithParam<WorldKind> {
  protected:
    std::unique_ptr<World> world = GetParam().make();
    controls::ScriptedMessageBoxes messages;
    int programEnds = 0;
    std::unique_ptr<app::Form1> form = std::make_unique<app::Form1>(app::Form1Environment{
        world->runtime(), messages, numbers::NumberFormat::point(), [this] { ++programEnds; }});

    std::vector<std::string> labels() const {
        return {form->LabelActiveFile.caption(), form->LabelActiveLayout.caption(),
                form->LabelActiveLayer.caption()};
    }
    acad::Application cad() { return acad::Application(world->runtime().getActive(acad::ProgId)); }
    std::vector<std::string> shownTexts() const {
        std::vector<std::string> out;
        for (const auto& shown : messages.shown())
            out.push_back(shown.text);
        return out;
    }

    void connect() {
        world->startCad(true);
        form->Command5.click();
        ASSERT_TRUE(form->CommandAddBlock.enabled());
    }

    // One press of "Add" for a kind: its value typed unless it comes from the point.
    void add(std::string_view kind, const std::string& value, const std::string& note, double x,
             double y, double z) {
        for (int i = 0; i < form->ComboBlkNames.listCount(); ++i)
            if (form->ComboBlkNames.list(i) == kind) form->ComboBlkNames.choose(i);
        ASSERT_EQ(form->ComboBlkNames.text(), kind);
        if (kind != "Point_Elevation") {
            ASSERT_TRUE(form->TextAttributeValue.type(value));
        }
        form->TextxDataString.type(note);
        form->TextxDataDouble.type("2.5");
        form->TextxDataLong.type("7");
        world->pushPoint(x, y, z);
        form->CommandAddBlock.click();
    }

    // The block references of the active drawing's model space: name, attribute, record text.
    Rows placed() {
        Rows out;
        cad().activeDocument().modelSpace().forEachEntity([&](const acad::Entity& e) {
            if (e.objectName() != "AcDbBlockReference") return true;
            acad::BlockReference reference(e);
            auto attributes = reference.getAttributes();
            auto record = acad::readRecord(reference);
            out.push_back({reference.name(), attributes.empty() ? "" : attributes[0].textString(),
                           record ? record->text : "<no record>"});
            return true;
        });
        return out;
    }

    Rows listed() const {
        Rows out;
        auto& items = form->ListView1.listItems();
        for (int r = 1; r <= items.count(); ++r) {
            std::vector<std::string> row{items.item(r).text()};
            for (int c = 2; c <= form->ListView1.columnHeaders().count(); ++c)
                row.push_back(items.item(r).subItem(c - 1));
            out.push_back(row);
        }
        return out;
    }

    // Two blocks in the first drawing, one in a second drawing that is then active. Each
    // is kept as the list and the export show its row: ID, kind, attribute, initial value,
    // the record's values, layout, layer, visibility and drawing.
    Rows placedRows;
    std::vector<std::string> placedHandles;
    void placeInTwoDrawings() {
        connect();
        auto addAndKeep = [&](std::string_view kind, const std::string& value,
                              const std::string& note, double at) {
            add(kind, value, note, at, at, 0);
            placedHandles.push_back(form->acadState().LastBlockRef.handle());
            placedRows.push_back({std::to_string(form->acadState().LastBlockRef.objectId()),
                                  std::string(kind), value, value, note, "2.5", "7", "Model", "0",
                                  "True", cad().activeDocument().name()});
        };
        addAndKeep("Pos_Information", "P-1", "first", 1);
        addAndKeep("Linye_Information", "L-1", "second", 2);
        cad().documents().add();
        form->Command5.click();
        addAndKeep("Custom_Information_01", "C-1", "third", 3);
        ASSERT_TRUE(messages.shown().empty()) << shownTexts().front();
        ASSERT_EQ(placedRows.back().back(), "Drawing2.dxf");
    }

    // The spreadsheet application's workbooks, counted through its own object model.
    int workbookCount() { return excel::Application::attach(world->runtime()).workbooks().count(); }
    // The name and the cells (rows until an empty first cell, columns 1 to 12, trailing empty
    // cells left out) of the active sheet of the last workbook, read through the object model.
    std::pair<std::string, Rows> lastWorkbook() {
        excel::Application app = excel::Application::attach(world->runtime());
        const std::int32_t count = app.workbooks().count();
        excel::Workbook book(
            app.object()->get("Workbooks").toObject()->get("Item", {count}).toObject());
        excel::Worksheet sheet = book.activeSheet();
        Rows rows;
        for (std::int32_t r = 1;; ++r) {
            std::vector<std::string> row;
            for (std::int32_t c = 1; c <= 12; ++c)
                row.push_back(sheet.cell(r, c).object()->get("Value").toText());
            while (!row.empty() && row.back().empty())
                row.pop_back();
            if (row.empty()) break;
            rows.push_back(std::move(row));
        }
        return {sheet.object()->get("Name").toText(), rows};
    }
    // The sheet an export of the placed blocks makes: the captions, then the rows as placed.
    std::pair<std::string, Rows> exportedSheet() const {
        Rows rows{{"ID", "Block Name", "Attr. Value", "Initial value", "xData String",
                   "xData Double", "xData Long", "Layout", "Layer", "Visible",
                   "Drawing File Name"}};
        rows.insert(rows.end(), placedRows.begin(), placedRows.end());
        return {"ACAD BLOCKS", rows};
    }
};

TEST_P(Flows, RefreshWithTheApplicationRunning) {
    world->startCad(true);
    form->Command5.click();
    EXPECT_EQ(labels(), (std::vector<std::string>{"Drawing1.dxf", "Model", "0"}));
    EXPECT_TRUE(form->CommandAddBlock.enabled());
    EXPECT_TRUE(form->Command3.enabled());
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(form->acadState().AcadDocCount, 1);
}

TEST_P(Flows, RefreshStartsTheApplicationShownAndMaximised) {
    form->Command5.click();
    EXPECT_EQ(labels(), (std::vector<std::string>{"Drawing1.dxf", "Model", "0"}))
        << "shown: " << ::testing::PrintToString(shownTexts());
    EXPECT_TRUE(world->cadVisible());
    EXPECT_EQ(world->cadWindowState(), 3);
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(programEnds, 0);
}

TEST_P(Flows, RefreshWithoutTheApplicationShowsTheMessageAndEndsTheProgram) {
    world->uninstallCad();
    form->Command5.click();
    EXPECT_EQ(shownTexts(), std::vector<std::string>{
                                "AutoCAD was not installed or ActiveX property is not available"});
    EXPECT_EQ(programEnds, 1);
    EXPECT_TRUE(form->ended());
    EXPECT_FALSE(form->CommandAddBlock.enabled());
}

TEST_P(Flows, AddsABlockOfEachKind) {
    connect();
    const char* values[] = {"", "P-01", "L-02", "C1 Ölmühle", "C2"};
    int i = 0;
    for (const acad::BlockKind& kind : acad::BlockKinds) {
        add(kind.blockName, values[i], "note " + std::to_string(i), 10.0 * i, 5, 1.25 * i);
        ++i;
    }
    EXPECT_TRUE(messages.shown().empty()) << shownTexts().front();
    EXPECT_EQ(placed(), (Rows{{"Point_Elevation", "+0.00", "note 0"},
                              {"Pos_Information", "P-01", "note 1"},
                              {"Linye_Information", "L-02", "note 2"},
                              {"Custom_Information_01", "C1 Ölmühle", "note 3"},
                              {"Custom_Information_02", "C2", "note 4"}}));
    EXPECT_EQ(form->LabelLastPoint.caption(), "(40.00;5.00;5.00)");
}

TEST_P(Flows, SearchesTheActiveDrawingAndAllDrawings) {
    placeInTwoDrawings();
    // A reference of a listed name without attributes, put in by the user, is not listed.
    const acad::Document active = cad().activeDocument();
    active.blocks().add({0, 0, 0}, "Point_Elevation");
    active.modelSpace().insertBlock({4, 4, 0}, "Point_Elevation", 1, 1, 1, 0);
    form->Command3.click();  // the active drawing only
    EXPECT_EQ(listed(), Rows{placedRows.back()});

    form->OptionSearchWindow.click();
    form->Command3.click();
    EXPECT_EQ(listed(), placedRows);
    EXPECT_EQ(form->TreeView1.nodes().item(1).text(), "01 Drawing1.dxf");
    EXPECT_TRUE(messages.shown().empty());
}

TEST_P(Flows, DoubleClickOpensTheBlockAndUpdateWritesItBack) {
    placeInTwoDrawings();
    form->OptionSearchWindow.click();
    form->Command3.click();
    ASSERT_EQ(listed().size(), 3u);
    auto& row = form->ListView1.listItems().item(2);  // L-1, in the first drawing
    ASSERT_EQ(row.subItem(2), "L-1");
    const std::int64_t id = std::stoll(row.text());
    row.setSelected(true);
    bool opened = false;
    form->runEditDialog = [&](app::Form2& dialog) {
        opened = true;
        EXPECT_EQ(dialog.ListView1.listItems().item(app::Form2::StringRow).text(), "second");
        auto edit = [&](int r, const std::string& text) {
            dialog.ListView1.listItems().item(r).setSelected(true);
            dialog.ListView1.click();
            ASSERT_NE(dialog.ListView1.editingItem(), nullptr);
            dialog.ListView1.endLabelEdit(text);
        };
        edit(app::Form2::RealRow, "12.75");
        edit(app::Form2::WholeRow, "-42");
        dialog.Check1.click();  // invisible
        dialog.Command1.click();
    };
    form->ListView1.doubleClick();
    ASSERT_TRUE(opened);
    EXPECT_TRUE(messages.shown().empty()) << shownTexts().front();

    acad::Document first = cad().documents().list().at(0);
    acad::BlockReference block(first.objectIdToObject(id));
    auto record = acad::readRecord(block);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->text, "second");
    EXPECT_EQ(record->real, 12.75);
    EXPECT_EQ(record->whole, -42);
    EXPECT_FALSE(block.visible());
    // The drawing of the last refresh is active again.
    EXPECT_EQ(cad().activeDocument().name(), "Drawing2.dxf");
}

TEST_P(Flows, ExportsIntoANewWorkbookWithTheSpreadsheetRunningAndNot) {
    placeInTwoDrawings();
    form->OptionSearchWindow.click();
    form->Command3.click();

    // Not running: started, shown, one empty workbook and the exported one.
    form->Command2.click();
    EXPECT_EQ(workbookCount(), 2);
    EXPECT_EQ(lastWorkbook(), exportedSheet());

    // Running with its own workbooks: one more workbook.
    form->Command2.click();
    EXPECT_EQ(workbookCount(), 3);
    EXPECT_EQ(lastWorkbook(), exportedSheet());
    EXPECT_TRUE(messages.shown().empty());
}

// Beside the list, the export keeps each row's values with the block's handle, read from its
// drawing, on a hidden sheet after the list's.
TEST_P(Flows, TheExportKeepsTheListedValuesWithTheHandlesOnAHiddenSheet) {
    placeInTwoDrawings();
    form->OptionSearchWindow.click();
    form->Command3.click();
    // A block erased after the search is kept without: no row of its own.
    acad::Document second = cad().documents().list().at(1);
    second.objectIdToObject(std::stoll(placedRows.back().front())).erase();
    form->Command2.click();
    EXPECT_TRUE(messages.shown().empty());

    excel::Application app = excel::Application::attach(world->runtime());
    const std::int32_t count = app.workbooks().count();
    automation::ObjectRef book =
        app.object()->get("Workbooks").toObject()->get("Item", {count}).toObject();
    EXPECT_EQ(book->get("ActiveSheet").toObject()->get("Name").toText(), "ACAD BLOCKS");
    automation::ObjectRef kept = book->get("Worksheets").toObject()->get("Item", {2}).toObject();
    EXPECT_EQ(kept->get("Name").toText(), "Pinmark kept values");
    EXPECT_EQ(kept->get("Visible").toInt32(), excel::xlSheetHidden);
    Rows expected{{"Drawing File Name", "Handle", "Block Name", "Attr. Value", "Initial value",
                   "xData String", "xData Double", "xData Long", "Layout", "Layer", "Visible"}};
    for (std::size_t k = 0; k + 1 < placedRows.size(); ++k) {
        const std::vector<std::string>& row = placedRows[k];
        std::vector<std::string> keptRow{row[10], placedHandles[k]};
        keptRow.insert(keptRow.end(), row.begin() + 1, row.begin() + 10);
        expected.push_back(keptRow);
    }
    Rows rows;
    for (std::int32_t r = 1; r <= 5; ++r) {
        std::vector<std::string> row;
        for (std::int32_t c = 1; c <= 11; ++c)
            row.push_back(kept->get("Cells", {r, c}).toObject()->get("Value").toText());
        if (row.front().empty()) break;
        rows.push_back(std::move(row));
    }
    EXPECT_EQ(rows, expected);
}

TEST_P(Flows, ExportsBesideTheWorkbooksOfASpreadsheetTheUserStarted) {
    world->startSheets(2);
    const std::string before = world->sheets();
    ASSERT_EQ(workbookCount(), 2);
    placeInTwoDrawings();
    form->OptionSearchWindow.click();
    form->Command3.click();
    form->Command2.click();
    // The user's workbooks are left as they were; one more holds the list.
    const std::string after = world->sheets();
    EXPECT_EQ(after.compare(0, before.size(), before), 0) << after;
    EXPECT_EQ(workbookCount(), 3);
    EXPECT_EQ(lastWorkbook(), exportedSheet());
    EXPECT_TRUE(messages.shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Worlds, Flows, ::testing::ValuesIn(worlds()),
                         [](const ::testing::TestParamInfo<WorldKind>& world) {
                             return world.param.name;
                         });

}  // namespace
}  // namespace scenarios
