// What the drawing host's window reads from the host: the change notifications that make it
// read again, and what it shows of the drawings.

#include "host/drawing_screen.h"
#include "host/drawing_test_support.h"

namespace drawing_test {
namespace {

using ::testing::ElementsAre;

class ScreenTest : public DrawingTest {
  protected:
    int told = 0;
    ScreenTest() {
        host->setChangeObserver([this] { ++told; });
    }
    // The host outlives the test's own members and tells of its end as it goes.
    ~ScreenTest() override { host->setChangeObserver(nullptr); }

    // Whether the call was told, and the drawing's revision moved with it when it changed
    // the drawing.
    bool tellsOf(const std::function<void()>& call) {
        told = 0;
        call();
        return told > 0;
    }
};

TEST_F(ScreenTest, EveryChangeOfADrawingOrOfTheApplicationIsTold) {
    defineBlock("MARK");
    const drawing::Document& d = host->document(0);
    const struct {
        const char* what;
        bool inTheDrawing;  // a change of the first drawing itself, counted in its revision
        std::function<void()> call;
    } changes[] = {
        {"a block inserted", true, [&] { insert(model, "MARK", P(1, 2, 3)); }},
        {"its visibility changed", true,
         [&] {
             obj(model->get("Item", {model->get("Count").toInt32() - 1}))->put("Visible", false);
         }},
        {"a layer added", true, [&] { obj(doc->get("Layers"))->call("Add", {"SURVEY"}); }},
        {"a layer made current", true,
         [&] {
             doc->call("SetVariable", {"CLAYER", "SURVEY"});
         }},
        {"a line added", true,
         [&] {
             model->call("AddLine", {P(0, 0, 0), P(1, 1, 0)});
         }},
        {"a line erased", true,
         [&] { obj(model->get("Item", {model->get("Count").toInt32() - 1}))->call("Delete"); }},
        {"the active layout", true,
         [&] { doc->put("ActiveLayout", obj(doc->get("Layouts"))->get("Item", {"Layout1"})); }},
        {"the application shown", false, [&] { app->put("Visible", true); }},
        {"maximised", false, [&] { app->put("WindowState", 3); }},
        {"a drawing added", false, [&] { obj(app->get("Documents"))->call("Add"); }},
        {"the first made active", false,
         [&] { obj(obj(app->get("Documents"))->get("Item", {0}))->call("Activate"); }},
    };
    for (const auto& change : changes) {
        const std::uint64_t before = d.revision;
        EXPECT_TRUE(tellsOf(change.call)) << change.what;
        if (change.inTheDrawing) {
            EXPECT_GT(d.revision, before) << change.what;
        }
    }
    // Reading tells nothing.
    EXPECT_FALSE(tellsOf([&] {
        model->get("Count");
        obj(doc->get("Layers"))->get("Item", {"SURVEY"});
        host::screenOf(*host);
    }));
    // Nor does anything once the observer is gone.
    host->setChangeObserver(nullptr);
    EXPECT_FALSE(tellsOf([&] { model->call("AddLine", {P(0, 0, 0), P(2, 2, 0)}); }));
}

TEST_F(ScreenTest, TheScreenShowsTheActiveDrawingsLayoutsAndLayersAndMarksUnsavedOnes) {
    for (const char* name : {"b", "Survey", "a"})
        obj(doc->get("Layers"))->call("Add", {name});
    doc->put("ActiveLayer", obj(doc->get("Layers"))->get("Item", {"Survey"}));
    doc->put("ActiveLayout", obj(doc->get("Layouts"))->get("Item", {"Layout2"}));
    obj(app->get("Documents"))->call("Add");
    obj(obj(app->get("Documents"))->get("Item", {0}))->call("Activate");

    host::DrawingScreen screen = host::screenOf(*host);
    ASSERT_EQ(screen.drawings.size(), 2u);
    EXPECT_EQ(screen.drawings[0].text, "Drawing1.dxf *");
    EXPECT_EQ(screen.drawings[1].text, "Drawing2.dxf");
    EXPECT_EQ(screen.activeDrawing, 0u);
    EXPECT_EQ(screen.title, "Drawing1.dxf * - AutoCAD");
    EXPECT_THAT(screen.layouts, ElementsAre("Model", "Layout1", "Layout2"));
    EXPECT_EQ(screen.activeLayout, 2u);
    EXPECT_THAT(screen.layers, ElementsAre("0", "a", "b", "Survey"));  // by name, case aside
    EXPECT_EQ(screen.activeLayer, 3u);

    // The choices of the window reach the drawing as its members give them.
    host::DrawingCommands commands(*host, {});
    commands.chooseLayout(0);
    commands.chooseLayer(1);
    EXPECT_EQ(obj(doc->get("ActiveLayout"))->get("Name").toText(), "Model");
    EXPECT_EQ(doc->call("GetVariable", {"CLAYER"}).toText(), "a");
    commands.chooseDrawing(1);
    EXPECT_EQ(obj(app->get("ActiveDocument"))->get("Name").toText(), "Drawing2.dxf");
    // Out of range: nothing changes.
    commands.chooseLayout(7);
    commands.chooseDrawing(7);
    EXPECT_EQ(host::screenOf(*host).activeDrawing, 1u);

    // With every drawing closed, the title is the application's alone.
    EXPECT_FALSE(commands.save());  // a drawing never saved, and no file name given
    host->closeDocument(1);
    host->closeDocument(0);
    screen = host::screenOf(*host);
    EXPECT_FALSE(screen.hasDrawing());
    EXPECT_EQ(screen.title, "AutoCAD");
    EXPECT_TRUE(screen.layouts.empty());
}

}  // namespace
}  // namespace drawing_test
