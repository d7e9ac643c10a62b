// Whole sessions as the program and the user drive the host: placing annotation blocks in
// model and paper space, and drawings that come from and go to files.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/drawing_test_support.h"

namespace drawing_test {
namespace {

using ::testing::ElementsAre;

const double pi = 3.1415926535898;

// Builds the elevation mark's definition the way the program does, temporary hatch boundary
// in the active layout's container included, and returns the reference it leaves in model
// space.
ObjectRef defineElevation(const ObjectRef& doc) {
    ObjectRef def = obj(obj(doc->get("Blocks"))->call("Add", {P(0, 0, 0), "Point_Elevation"}));
    ObjectRef att = obj(def->call("AddAttribute", {2.5, 8, "Elev:", P(0, 0, 0), "ELEV", "-"}));
    att->put("Alignment", 9);
    att->call("Move", {P(0, 0, 0), P(5.0, -3.75, 0)});
    def->call("AddLine", {P(3.75, 0, 0), P(13.75, 0, 0)});
    ObjectRef text = obj(def->call("AddText", {"Elev.", P(8.75, 2.5, 0), 2.5}));
    text->put("Alignment", 10);
    text->put("TextAlignmentPoint", P(8.75, 2.5, 0));
    def->call("AddCircle", {P(0, 0, 0), 2.5});
    def->call("AddLine", {P(-2.5, 0, 0), P(2.5, 0, 0)});
    def->call("AddLine", {P(0, -2.5, 0), P(0, 2.5, 0)});

    ObjectRef active = obj(obj(doc->get("ActiveLayout"))->get("Block"));
    ObjectRef arc1 = obj(active->call("AddArc", {P(0, 0, 0), 2.5, 0.0, pi / 2}));
    ObjectRef arc2 = obj(active->call("AddArc", {P(0, 0, 0), 2.5, pi, 9.4247779607694 / 2}));
    ObjectRef line3 =
        obj(active->call("AddLine", {arc1->get("startPoint"), arc2->get("startPoint")}));
    ObjectRef line4 = obj(active->call("AddLine", {arc1->get("endPoint"), arc2->get("endPoint")}));
    ObjectRef hatch = obj(def->call("AddHatch", {0, "SOLID", true}));
    hatch->call("AppendOuterLoop", {Variant::array(VarType::Variant, {arc1, arc2, line3, line4})});
    for (const auto& e : {arc1, arc2, line3, line4})
        e->call("Delete");
    return obj(obj(doc->get("ModelSpace"))
                   ->call("InsertBlock", {P(0, 0, 0), "Point_Elevation", 1.0, 1.0, 1.0, 0.0}));
}

std::vector<std::string> objectNames(const ObjectRef& container) {
    std::vector<std::string> out;
    for (const auto& e : container->items())
        out.push_back(obj(e)->get("ObjectName").toText());
    return out;
}

// Places one elevation mark at the picked point in the active layout's space, defining the
// block on demand, and attaches its record.
ObjectRef place(const ObjectRef& doc, const std::string& value) {
    ObjectRef space = obj(obj(doc->get("ActiveLayout"))->get("Block"));
    Variant at = obj(doc->get("Utility"))
                     ->call("GetPoint", {Variant(), "Pick a point for block insertion point.."});
    ObjectRef ref;
    try {
        ref = obj(space->call("InsertBlock", {at, "Point_Elevation", 1.0, 1.0, 1.0, 0.0}));
    } catch (const automation::Error& e) {
        EXPECT_THAT(e.text(), ::testing::HasSubstr("No block definition named 'Point_Elevation'"));
        defineElevation(doc)->call("Delete");
        ref = obj(space->call("InsertBlock", {at, "Point_Elevation", 1.0, 1.0, 1.0, 0.0}));
    }
    obj(ref->call("GetAttributes").toArray().items[0])->put("TextString", value);
    for (const char* scale : {"XScaleFactor", "YScaleFactor", "ZScaleFactor"})
        ref->put(scale, 2.0);
    ref->call("Update");
    ref->call(
        "SetXData",
        {Variant::array(VarType::Int16, {std::int16_t{1001}, std::int16_t{1000}, std::int16_t{1000},
                                         std::int16_t{1040}, std::int16_t{1071}}),
         Variant::array(VarType::Variant,
                        {"xDataOfPoint_Elevation", value, "note", 1.5, std::int32_t{7}})});
    return ref;
}

TEST_F(HostTest, ScriptedSessionPlacesFindsAndErasesAnnotationBlocks) {
    ObjectRef app = runtime.create("AutoCAD.Application");
    app->put("Visible", true);
    app->put("WindowState", 3);
    ObjectRef doc = obj(app->get("ActiveDocument"));
    ASSERT_EQ(doc->call("GetVariable", {"WORLDUCS"}), Variant(std::int16_t{1}));

    // First placement in model space defines the block on demand.
    picker->pushPoint(10, 20, 12.5);
    ObjectRef inModel = place(doc, "+12.50");
    ObjectRef model = obj(doc->get("ModelSpace"));
    EXPECT_THAT(objectNames(model), ElementsAre("AcDbBlockReference"))
        << "no temporary entity is left";
    ObjectRef def = obj(obj(doc->get("Blocks"))->get("Item", {"Point_Elevation"}));
    EXPECT_THAT(objectNames(def), ElementsAre("AcDbAttributeDefinition", "AcDbLine", "AcDbText",
                                              "AcDbCircle", "AcDbLine", "AcDbLine", "AcDbHatch"));

    // Second placement in a paper-space layout uses the existing definition.
    doc->put("ActiveLayout", obj(obj(doc->get("Layouts"))->get("Item", {"Layout1"})));
    picker->pushPoint(5, 5, -3.5);
    ObjectRef inPaper = place(doc, "-3.50");
    EXPECT_EQ(obj(doc->get("Blocks"))->get("Count"), Variant(std::int32_t{4}));

    // The search's walk: every layout's block, references with their attribute and record.
    std::vector<std::string> found;
    for (const auto& d : obj(app->get("Documents"))->items()) {
        for (const auto& layout : obj(obj(d)->get("Layouts"))->items()) {
            for (const auto& item : obj(obj(layout)->get("Block"))->items()) {
                ObjectRef e = obj(item);
                if (e->get("ObjectName").toText() != "AcDbBlockReference") continue;
                std::vector<Variant> args{Variant("xDataOf" + e->get("Name").toText()), Variant(),
                                          Variant()};
                e->callInOut("GetXData", args);
                found.push_back(
                    obj(layout)->get("Name").toText() + " " +
                    obj(e->call("GetAttributes").toArray().items[0])->get("TextString").toText() +
                    " " + args[2].toArray().items[1].toText() + " " +
                    e->get("XScaleFactor").toText());
            }
        }
    }
    EXPECT_THAT(found, ElementsAre("Model +12.50 +12.50 2", "Layout1 -3.50 -3.50 2"));
    EXPECT_THAT(obj(inPaper->call("GetAttributes").toArray().items[0])->get("TextAlignmentPoint"),
                IsValue(P(15, -2.5, -3.5)));

    // Erased: every call on it fails, and it is gone from its layout.
    Variant paperId = inPaper->get("ObjectID");
    inPaper->call("Delete");
    expectFailure([&] { inPaper->get("Name"); }, "The object was erased");
    expectFailure([&] { doc->call("ObjectIDtoObject", {paperId}); }, "The object was erased");
    EXPECT_EQ(
        obj(obj(obj(doc->get("Layouts"))->get("Item", {"Layout1"}))->get("Block"))->get("Count"),
        Variant(std::int32_t{0}));

    // Object IDs across two drawings.
    Variant modelId = inModel->get("ObjectID");
    ObjectRef second = obj(obj(app->get("Documents"))->call("Add"));
    expectFailure([&] { second->call("ObjectIDtoObject", {modelId}); }, "No object with the ID");
    doc->call("Activate");
    ObjectRef again = obj(doc->call("ObjectIDtoObject", {modelId}));
    EXPECT_TRUE(automation::sameObject(again, inModel));
    EXPECT_EQ(again->get("Name"), Variant("Point_Elevation"));
}

TEST(ObjectIds, EachHostCountsItsOwnFromItsFirstIdAcrossItsSessions) {
    // Two hosts, as two threads of a scan have them: neither moves the other's IDs.
    automation::InProcessRuntime one, other;
    auto first = host::DrawingHost::registerWith(one);
    auto second = host::DrawingHost::registerWith(other);
    second->setFirstObjectId(std::int64_t{7} << 32);
    auto lineIn = [](automation::InProcessRuntime& runtime) {
        ObjectRef doc = obj(runtime.create("AutoCAD.Application")->get("ActiveDocument"));
        return obj(obj(doc->get("ModelSpace"))->call("AddLine", {P(0, 0, 0), P(1, 1, 0)}));
    };
    const ObjectRef a = lineIn(one);
    const ObjectRef b = lineIn(other);
    const ObjectRef c = lineIn(one);
    EXPECT_EQ(a->get("ObjectID"), Variant(host::DrawingHost::DefaultFirstObjectId));
    EXPECT_EQ(b->get("ObjectID"), Variant(std::int64_t{7} << 32));
    EXPECT_EQ(c->get("ObjectID"), Variant(host::DrawingHost::DefaultFirstObjectId + 1));
    // A new session of the same host goes on counting: IDs do not repeat in a host.
    first->quit();
    const ObjectRef d = lineIn(one);
    EXPECT_EQ(d->get("ObjectID"), Variant(host::DrawingHost::DefaultFirstObjectId + 2));
}

// A store that keeps a drawing's text size and file name in a small text file: enough to
// follow the host's file handling without the DXF layer.
class TextSizeStore : public drawing::DocumentStore {
  public:
    std::unique_ptr<drawing::Document> load(const std::filesystem::path& path,
                                            std::vector<std::string>& repairs) override {
        std::ifstream in(path);
        std::string marker;
        double size = 0;
        if (!(in >> marker >> size) || marker != "textsize")
            throw drawing::FileError(path.string() + ": line 1: not a drawing");
        auto doc = drawing::newDrawing();
        doc->textSize = size;
        repairs.push_back("fixed nothing in " + path.filename().string());
        return doc;
    }
    void save(drawing::Document& document, const std::filesystem::path& path) override {
        std::ofstream out(path);
        if (!out) throw drawing::FileError(path.string() + ": cannot be written");
        out << "textsize " << document.textSize << "\n";
        ++saves;
    }
    int saves = 0;
};

class DrawingFileTest : public DrawingTest {
  protected:
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("pinmark-host-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::shared_ptr<TextSizeStore> store = std::make_shared<TextSizeStore>();
    ObjectRef docs;

    DrawingFileTest() {
        std::filesystem::create_directories(dir);
        host->setDocumentStore(store);
        docs = obj(app->get("Documents"));
    }
    ~DrawingFileTest() override { std::filesystem::remove_all(dir); }

    std::filesystem::path write(const char* name, const char* text) {
        std::ofstream(dir / name) << text;
        return dir / name;
    }
};

TEST_F(DrawingFileTest, OpenedDrawingsAnswerFromTheirFile) {
    auto path = write("site plan.dxf", "textsize 10\n");
    ObjectRef opened = obj(docs->call("Open", {path.string()}));
    EXPECT_EQ(opened->get("Name"), Variant("site plan.dxf"));
    EXPECT_EQ(opened->get("FullName"), Variant(std::filesystem::absolute(path).string()));
    EXPECT_EQ(opened->call("GetVariable", {"TEXTSIZE"}), Variant(10.0));
    EXPECT_TRUE(automation::sameObject(obj(app->get("ActiveDocument")), opened));
    EXPECT_THAT(host->lastRepairs(), ElementsAre("fixed nothing in site plan.dxf"));

    expectFailure([&] { docs->call("Open", {write("bad.dxf", "garbage").string()}); },
                  "bad.dxf: line 1: not a drawing");
    EXPECT_EQ(docs->get("Count"), Variant(std::int32_t{2}));
}

TEST_F(DrawingFileTest, SaveAsGivesTheDrawingItsFileAndCloseCanSave) {
    doc->call("SetVariable", {"TEXTSIZE", 3.5});
    auto path = dir / "plan.dxf";
    doc->call("SaveAs", {path.string()});
    EXPECT_EQ(doc->get("Name"), Variant("plan.dxf"));
    EXPECT_EQ(doc->get("FullName"), Variant(std::filesystem::absolute(path).string()));
    doc->call("Save");
    EXPECT_EQ(store->saves, 2);

    // A failed save reports why and leaves the drawing open under its old name.
    expectFailure([&] { doc->call("SaveAs", {(dir / "missing" / "x.dxf").string()}); },
                  "cannot be written");
    EXPECT_EQ(doc->get("Name"), Variant("plan.dxf"));

    doc->call("SetVariable", {"TEXTSIZE", 7.0});
    doc->call("Close", {true});
    EXPECT_EQ(store->saves, 3);
    EXPECT_EQ(docs->get("Count"), Variant(std::int32_t{0}));
    EXPECT_EQ(obj(docs->call("Open", {path.string()}))->call("GetVariable", {"TEXTSIZE"}),
              Variant(7.0));
}

}  // namespace
}  // namespace drawing_test
