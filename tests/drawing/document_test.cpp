// The database invariants the file layer writes from: handles, owners, change records, the
// layout of a new drawing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "drawing/document.h"

namespace drawing {
namespace {

using ::testing::ElementsAre;

TEST(NewDrawing, HasTheStandardLayoutsLayerAndUniqueHandlesBelowTheSeed) {
    auto doc = newDrawing();
    std::vector<std::string> layouts;
    std::set<Handle> handles;
    for (const auto& l : doc->layouts()) {
        layouts.push_back(l->name + " " + l->block->name);
        EXPECT_EQ(l->block->layout, l.get());
        handles.insert(l->handle);
        handles.insert(l->block->handle);
    }
    EXPECT_THAT(layouts,
                ElementsAre("Model *Model_Space", "Layout1 *Paper_Space", "Layout2 *Paper_Space0"));
    ASSERT_EQ(doc->layers().size(), 1u);
    handles.insert(doc->layers()[0]->handle);
    EXPECT_EQ(handles.size(), 7u) << "every handle is unique";
    EXPECT_EQ(handles.count(0), 0u);
    EXPECT_LT(*handles.rbegin(), doc->handseed);
    EXPECT_EQ(doc->currentLayout().name, "Model");
    EXPECT_EQ(doc->currentLayer().name, "0");
    EXPECT_TRUE(doc->currentUcs().isWorld());
    EXPECT_DOUBLE_EQ(doc->textSize, 2.5);
    EXPECT_TRUE(doc->hasAppId("acad"));
}

TEST(Document, AppendGivesHandlesAndOwnersAndRecordsTheChange) {
    auto doc = newDrawing();
    BlockDefinition& block = doc->createBlock("Mark", {});
    EXPECT_EQ(doc->findBlock("MARK"), &block);

    auto ref = std::make_unique<BlockReference>();
    ref->name = "Mark";
    ref->attributes.push_back(std::make_unique<Attribute>());
    ref->attributes.push_back(std::make_unique<Attribute>());
    Entity& e = doc->append(*doc->modelSpace(), std::move(ref));
    auto& inserted = static_cast<BlockReference&>(e);

    std::set<Handle> handles{e.handle, inserted.endMarker};
    for (const auto& a : inserted.attributes) {
        handles.insert(a->handle);
        EXPECT_EQ(a->owner, e.handle) << "attributes are owned by their reference";
        EXPECT_TRUE(a->added);
    }
    EXPECT_EQ(handles.size(), 4u);
    EXPECT_EQ(handles.count(0), 0u);
    EXPECT_LT(*handles.rbegin(), doc->handseed);
    EXPECT_EQ(e.owner, doc->modelSpace()->handle);
    EXPECT_TRUE(e.added && e.modified);
    EXPECT_THAT(doc->changes.added, ElementsAre(block.handle, e.handle));

    doc->erase(e);
    EXPECT_TRUE(inserted.attributes[0]->erased);
    EXPECT_THAT(doc->changes.erased, ElementsAre(e.handle));
    EXPECT_EQ(doc->modelSpace()->entities.size(), 1u) << "erased entities stay in place";
}

TEST(Document, NewLayoutsTakeTheNextFreePaperSpaceName) {
    // A drawing read from a file may already hold further paper spaces.
    auto doc = newDrawing();
    doc->createBlock("*Paper_Space1", {});
    Layout& sheet = doc->createLayout("Sheet");
    EXPECT_EQ(sheet.block->name, "*Paper_Space2");
    EXPECT_EQ(sheet.tabOrder, 3);
    EXPECT_EQ(doc->findLayout("sheet"), &sheet);
}

TEST(Document, CurrentUcsIsThatOfTheActiveLayoutsSpace) {
    auto doc = newDrawing();
    doc->paperUcs.origin = {0.0, 0.0, 5.0};
    EXPECT_TRUE(doc->currentUcs().isWorld()) << "model space is current";
    doc->activeLayout = doc->findLayout("Layout1");
    EXPECT_FALSE(doc->currentUcs().isWorld());
    doc->paperUcs = {};
    doc->modelUcs.xAxis = {0.0, 1.0, 0.0};
    doc->modelUcs.yAxis = {-1.0, 0.0, 0.0};
    EXPECT_TRUE(doc->currentUcs().isWorld());
    doc->activeLayout = nullptr;  // unset: the model layout
    EXPECT_FALSE(doc->currentUcs().isWorld()) << "a rotated system is not the world's";
}

TEST(XData, RecordChecks) {
    struct Case {
        XDataRecord record;
        const char* problem;  // empty: valid
    };
    const Case cases[] = {
        {{"App", {{1000, std::string("x")}, {1040, 1.5}, {1070, std::int16_t{1}}}}, ""},
        {{"App", {{1002, std::string("{")}, {1002, std::string("}")}}}, ""},
        {{"App", {{1005, std::string("1F")}, {1004, std::string("00ff")}}}, ""},
        {{"App", {{1040, std::string("x")}}}, "wrong kind"},
        {{"App", {{999, std::string("x")}}}, "no extended-data group code"},
        {{"App", {{1002, std::string("}")}}}, "never opened"},
        {{"App", {{1004, std::string("abc")}}}, "binary chunk"},
        {{"App", {{1005, std::string("xyz")}}}, "no handle"},
        {{"", {}}, "empty"},
        {{"A;B", {}}, "character ';'"},
    };
    for (const auto& c : cases) {
        std::string why = checkXDataRecord(c.record);
        if (*c.problem == 0) {
            EXPECT_EQ(why, "") << c.record.application;
        } else {
            EXPECT_THAT(why, ::testing::HasSubstr(c.problem)) << c.record.application;
        }
    }
}

}  // namespace
}  // namespace drawing
