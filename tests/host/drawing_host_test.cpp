// The drawing host through the automation seam: start-up, the application and its documents,
// tables, containers and entities, as tables of members with their results and failures.

#include "automation/interceptor.h"
#include "host/drawing_test_support.h"

namespace drawing_test {
namespace {

using ::testing::ElementsAre;

std::vector<std::string> names(const ObjectRef& collection) {
    std::vector<std::string> out;
    for (const auto& item : collection->items())
        out.push_back(obj(item)->get("Name").toText());
    return out;
}

TEST_F(HostTest, RunsOnlyOnceStartedAndFailsEverywhereAfterQuit) {
    try {
        runtime.getActive("AutoCAD.Application");
        FAIL() << "attached to a host that is not running";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.number(), automation::errors::CannotCreateObject);
    }

    ObjectRef app = runtime.create("AutoCAD.Application");
    EXPECT_TRUE(host->running());
    EXPECT_EQ(app->get("Visible"), Variant(false)) << "a created application starts hidden";
    EXPECT_EQ(app->get("Documents").toObject()->get("Count"), Variant(std::int32_t{1}));
    EXPECT_TRUE(automation::sameObject(runtime.getActive("AutoCAD.Application"), app));
    app->put("Visible", true);
    app->put("WindowState", 3);
    EXPECT_TRUE(host->visible());
    EXPECT_EQ(host->windowState(), 3);

    ObjectRef doc = obj(app->get("ActiveDocument"));
    ObjectRef line = obj(obj(doc->get("ModelSpace"))->call("AddLine", {P(0, 0, 0), P(1, 0, 0)}));
    host->quit();
    for (const ObjectRef& o : {app, doc, line}) {
        try {
            o->get("Name");
            ADD_FAILURE() << "an object of a closed application answered";
        } catch (const automation::Error& e) {
            EXPECT_THAT(e.text(), ::testing::HasSubstr("application was closed"));
        }
    }
    EXPECT_THROW(runtime.getActive("AutoCAD.Application"), automation::Error);

    // Started again it is a new application with a new first drawing.
    ObjectRef again = runtime.create("AutoCAD.Application");
    EXPECT_EQ(obj(again->get("ActiveDocument"))->get("Name"), Variant("Drawing1.dxf"));
}

TEST_F(HostTest, AClientsQuitEndsItUnlessADrawingHasUnsavedChanges) {
    int told = 0;
    host->setQuitObserver([&] { ++told; });
    ObjectRef app = runtime.create("AutoCAD.Application");
    ObjectRef doc = obj(app->get("ActiveDocument"));
    obj(doc->get("ModelSpace"))->call("AddCircle", {P(0, 0, 0), 1.0});
    try {
        app->call("Quit");
        FAIL() << "Quit dropped an unsaved drawing";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.member(), "Quit");
        EXPECT_EQ(e.text(),
                  "The drawing 'Drawing1.dxf' has unsaved changes: save it, or close it with "
                  "Close False, before Quit");
    }
    EXPECT_TRUE(host->running());
    EXPECT_EQ(told, 0);
    EXPECT_EQ(obj(app->get("Documents"))->get("Count"), Variant(std::int32_t{1}));

    doc->call("Close", {false});
    app->call("Quit");
    EXPECT_FALSE(host->running());
    EXPECT_EQ(told, 1);
    EXPECT_THROW(app->get("Name"), automation::Error);
    EXPECT_THROW(runtime.getActive("AutoCAD.Application"), automation::Error);
    ObjectRef again = runtime.create("AutoCAD.Application");
    EXPECT_EQ(obj(again->get("Documents"))->get("Count"), Variant(std::int32_t{1}));
}

TEST_F(HostTest, NotInstalledCannotBeCreated) {
    host->setInstalled(false);
    try {
        runtime.create("AutoCAD.Application");
        FAIL() << "created a host that is not installed";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.number(), automation::errors::CannotCreateObject);
    }
    EXPECT_FALSE(host->running());
}

TEST_F(HostTest, RunningWithoutDrawingHasNoActiveDocumentUntilOneIsAdded) {
    ObjectRef app = host->start(false);
    ObjectRef docs = obj(app->get("Documents"));
    EXPECT_EQ(docs->get("Count"), Variant(std::int32_t{0}));
    expectFailure([&] { app->get("ActiveDocument"); }, "No drawing is open");

    ObjectRef first = obj(docs->call("Add"));
    ObjectRef second = obj(docs->call("Add"));
    EXPECT_EQ(names(docs), (std::vector<std::string>{"Drawing1.dxf", "Drawing2.dxf"}));
    EXPECT_TRUE(automation::sameObject(obj(app->get("ActiveDocument")), second));
    first->call("Activate");
    EXPECT_TRUE(automation::sameObject(obj(app->get("ActiveDocument")), first));
    EXPECT_TRUE(automation::sameObject(obj(docs->get("Item", {std::int32_t{1}})), second));
}

// What a new drawing answers.
TEST_F(DrawingTest, NewDrawingAnswersAsTheCadProgramDoes) {
    struct Case {
        const char* what;
        std::function<Variant()> get;
        Variant expected;
    };
    const Case cases[] = {
        {"Name", [&] { return doc->get("Name"); }, "Drawing1.dxf"},
        {"FullName", [&] { return doc->get("FullName"); }, ""},
        {"Layouts.Count", [&] { return obj(doc->get("Layouts"))->get("Count"); }, std::int32_t{3}},
        {"Layers.Count", [&] { return obj(doc->get("Layers"))->get("Count"); }, std::int32_t{1}},
        {"ActiveLayout", [&] { return obj(doc->get("ActiveLayout"))->get("Name"); }, "Model"},
        {"ActiveLayer", [&] { return obj(doc->get("ActiveLayer"))->get("Name"); }, "0"},
        {"WORLDUCS", [&] { return doc->call("GetVariable", {"WORLDUCS"}); }, std::int16_t{1}},
        {"TEXTSIZE", [&] { return doc->call("GetVariable", {"textsize"}); }, 2.5},
        {"ACADVER", [&] { return doc->call("GetVariable", {"ACADVER"}); },
         Variant(host::DrawingHost::VersionText)},
        {"ModelSpace.Count", [&] { return model->get("Count"); }, std::int32_t{0}},
        {"ModelSpace.IsLayout", [&] { return model->get("IsLayout"); }, true},
        {"Layout1 block", [&] { return paperSpace()->get("Name"); }, "*Paper_Space"},
        {"Layout2 block", [&] { return paperSpace("Layout2")->get("Name"); }, "*Paper_Space0"},
        {"Layouts.Item by index",
         [&] { return obj(obj(doc->get("Layouts"))->get("Item", {std::int32_t{2}}))->get("Name"); },
         "Layout2"},
        {"Blocks.Item letter case ignored",
         [&] { return obj(obj(doc->get("Blocks"))->get("Item", {"*MODEL_SPACE"}))->get("Name"); },
         "*Model_Space"},
        {"Application", [&] { return obj(doc->get("Application"))->get("Name"); }, "AutoCAD"},
    };
    for (const auto& c : cases)
        EXPECT_THAT(c.get(), IsValue(c.expected)) << c.what;

    EXPECT_THAT(names(obj(doc->get("Layouts"))), ElementsAre("Model", "Layout1", "Layout2"));
    EXPECT_THAT(names(obj(doc->get("Layers"))), ElementsAre("0"));
    EXPECT_TRUE(automation::sameObject(
        obj(obj(obj(doc->get("Layouts"))->get("Item", {"Model"}))->get("Block")), model));
}

// Collections answer the default member (the empty name) with Item, and a property without
// parameters given arguments applies them to the default member of what it answers.
TEST_F(DrawingTest, DefaultMembersAndArgumentsOfPropertiesReachTheItem) {
    const automation::Member byDefault(automation::DefaultMember);
    doc->get("Layers").toObject()->call("Add", {"SURVEY"});
    ObjectRef line = obj(model->call("AddLine", {P(0, 0, 0), P(1, 0, 0)}));
    struct Case {
        const char* what;
        std::function<ObjectRef()> get;
        ObjectRef expected;
    };
    const Case cases[] = {
        {"Layers default by name",
         [&] { return obj(obj(doc->get("Layers"))->get(byDefault, {"survey"})); },
         obj(obj(doc->get("Layers"))->get("Item", {"SURVEY"}))},
        {"Layers(0)", [&] { return obj(doc->get("Layers", {std::int32_t{0}})); },
         obj(doc->get("ActiveLayer"))},
        {"Layouts(\"Model\") called", [&] { return obj(doc->call("Layouts", {"Model"})); },
         obj(doc->get("ActiveLayout"))},
        {"Blocks default",
         [&] { return obj(obj(doc->get("Blocks"))->get(byDefault, {"*Model_Space"})); }, model},
        {"ModelSpace(0)", [&] { return obj(doc->get("ModelSpace", {std::int32_t{0}})); }, line},
        {"model space default", [&] { return obj(model->get(byDefault, {std::int32_t{0}})); },
         line},
        {"Layout.Block(0)",
         [&] {
             return obj(obj(obj(doc->get("Layouts"))->get("Item", {"Model"}))
                            ->get("Block", {std::int32_t{0}}));
         },
         line},
        {"Documents(0)", [&] { return obj(app->call("Documents", {std::int32_t{0}})); }, doc},
        {"Documents default by name",
         [&] { return obj(obj(app->get("Documents"))->get(byDefault, {"Drawing1.dxf"})); }, doc},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(automation::sameObject(c.get(), c.expected)) << c.what;
    EXPECT_EQ(obj(doc->get("Layers", {"SURVEY"}))->get("Name").toText(), "SURVEY");

    // No default member, an index the collection lacks, and more arguments than it takes.
    expectFailure([&] { doc->get(byDefault); }, "the object has no default member");
    expectFailure([&] { line->get(byDefault, {std::int32_t{0}}); }, "no default member");
    expectFailure([&] { doc->get("Layers", {"NOSUCH"}); }, "No layer named 'NOSUCH'");
    expectFailure([&] { doc->get("ModelSpace", {std::int32_t{5}}); }, "No entity at index 5");
    try {
        obj(doc->get("Layers"))->get(byDefault);
        ADD_FAILURE() << "a collection's default member without an index";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.number(), automation::errors::InvalidArgument);
        EXPECT_EQ(e.member(), "Item");
    }
}

TEST_F(DrawingTest, ActiveLayerAndLayoutFollowTheUserAndNewEntitiesTakeTheLayer) {
    ObjectRef layers = obj(doc->get("Layers"));
    ObjectRef walls = obj(layers->call("Add", {"Walls"}));
    EXPECT_TRUE(automation::sameObject(obj(layers->call("Add", {"WALLS"})), walls))
        << "adding an existing layer hands it back";
    doc->put("ActiveLayer", walls);
    EXPECT_EQ(obj(doc->get("ActiveLayer"))->get("Name"), Variant("Walls"));

    // Also through a decorated reference, as the program's tests wrap objects.
    auto recorder = std::make_shared<automation::Recorder>();
    ObjectRef layout1 =
        automation::intercept(obj(obj(doc->get("Layouts"))->get("Item", {"Layout1"})), recorder);
    doc->put("ActiveLayout", layout1);
    EXPECT_EQ(obj(doc->get("ActiveLayout"))->get("Name"), Variant("Layout1"));
    EXPECT_EQ(obj(doc->get("PaperSpace"))->get("Name"), Variant("*Paper_Space"));

    ObjectRef line = obj(paperSpace()->call("AddLine", {P(0, 0, 0), P(1, 1, 0)}));
    EXPECT_EQ(line->get("Layer"), Variant("Walls"));

    ObjectRef layouts = obj(doc->get("Layouts"));
    obj(layouts->call("Add", {"Sheet A"}));
    EXPECT_THAT(names(layouts), ElementsAre("Model", "Layout1", "Layout2", "Sheet A"));

    ObjectRef other = obj(obj(app->get("Documents"))->call("Add"));
    expectFailure([&] { other->put("ActiveLayer", walls); }, "no layer of this drawing");
}

TEST_F(DrawingTest, EntitiesAnswerTheirMembers) {
    ObjectRef line = obj(model->call("AddLine", {P(1, 2, 0), P(4, 6, 0)}));
    ObjectRef circle = obj(model->call("AddCircle", {P(0, 0, 0), 2.5}));
    const double pi = 3.1415926535898;
    ObjectRef arc = obj(model->call("AddArc", {P(0, 0, 0), 2.5, pi, 9.4247779607694 / 2}));
    ObjectRef text = obj(model->call("AddText", {"Elev.", P(8.75, 2.5, 0), 2.5}));
    ObjectRef att = obj(model->call("AddAttribute", {2.5, 8, "Elev:", P(0, 0, 0), "ELEV", "-"}));
    ObjectRef hatch = obj(model->call("AddHatch", {0, "SOLID", true}));

    text->put("Alignment", 10);
    text->put("TextAlignmentPoint", P(8.75, 2.5, 0));
    att->put("Alignment", 9);
    att->call("Move", {P(0, 0, 0), P(5, -3.75, 0)});

    struct Case {
        const char* what;
        ObjectRef& object;
        const char* member;
        Variant expected;
    };
    const Case cases[] = {
        {"line", line, "ObjectName", "AcDbLine"},
        {"line", line, "StartPoint", P(1, 2, 0)},
        {"line", line, "Length", 5.0},
        {"line", line, "Layer", "0"},
        {"line", line, "Visible", true},
        {"circle", circle, "ObjectName", "AcDbCircle"},
        {"circle", circle, "Radius", 2.5},
        {"arc", arc, "ObjectName", "AcDbArc"},
        {"arc", arc, "startPoint", P(-2.5, 0, 0)},
        {"arc", arc, "endPoint", P(0, -2.5, 0)},
        {"text", text, "ObjectName", "AcDbText"},
        {"text", text, "TextString", "Elev."},
        {"text", text, "Alignment", std::int32_t{10}},
        {"text", text, "TextAlignmentPoint", P(8.75, 2.5, 0)},
        {"attribute definition", att, "ObjectName", "AcDbAttributeDefinition"},
        {"attribute definition", att, "TagString", "ELEV"},
        {"attribute definition", att, "PromptString", "Elev:"},
        {"attribute definition", att, "TextString", "-"},
        {"attribute definition", att, "Mode", std::int32_t{8}},
        {"attribute definition", att, "Alignment", std::int32_t{9}},
        {"attribute definition moved", att, "TextAlignmentPoint", P(5, -3.75, 0)},
        {"hatch", hatch, "ObjectName", "AcDbHatch"},
        {"hatch", hatch, "PatternName", "SOLID"},
        {"hatch", hatch, "PatternType", std::int32_t{0}},
        {"hatch", hatch, "AssociativeHatch", true},
        {"hatch", hatch, "NumberOfLoops", std::int32_t{0}},
    };
    for (const auto& c : cases)
        EXPECT_THAT(c.object->get(c.member), IsValue(c.expected)) << c.what << " " << c.member;

    EXPECT_EQ(line->get("ObjectID").type(), VarType::Int64);
    EXPECT_NE(line->get("ObjectID"), circle->get("ObjectID"));
    EXPECT_EQ(model->get("Count"), Variant(std::int32_t{6}));
    std::vector<std::string> kinds;
    for (const auto& e : model->items())
        kinds.push_back(obj(e)->get("ObjectName").toText());
    EXPECT_THAT(kinds, ElementsAre("AcDbLine", "AcDbCircle", "AcDbArc", "AcDbText",
                                   "AcDbAttributeDefinition", "AcDbHatch"));
}

TEST_F(DrawingTest, BadCallsFailWithAClearText) {
    ObjectRef text = obj(model->call("AddText", {"T", P(0, 0, 0), 2.5}));
    ObjectRef def = defineBlock("Mark");
    ObjectRef ref = insert(model, "Mark");
    ObjectRef blocks = obj(doc->get("Blocks"));
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* text;
    };
    const Case cases[] = {
        {"insert without definition", [&] { insert(model, "Nope"); },
         "No block definition named 'Nope'"},
        {"insert a layout block", [&] { insert(model, "*Paper_Space"); },
         "No block definition named"},
        {"insert a block into itself", [&] { insert(def, "Mark"); }, "would contain itself"},
        {"insert with a zero scale",
         [&] {
             model->call("InsertBlock", {P(0, 0, 0), "Mark", 0.0, 1.0, 1.0, 0.0});
         },
         "scale factor of 0"},
        {"zero scale factor", [&] { ref->put("XScaleFactor", 0.0); }, "scale factor of 0"},
        {"circle of radius 0",
         [&] {
             model->call("AddCircle", {P(0, 0, 0), 0.0});
         },
         "greater than 0"},
        {"point of two coordinates",
         [&] {
             model->call("AddLine", {Variant::doubles({0, 0}), P(1, 1, 1)});
         },
         "three coordinates"},
        {"point as an array of variants",
         [&] {
             model->call("AddCircle", {Variant::array(VarType::Variant, {0.0, 0.0, 0.0}), 1.0});
         },
         "must be an array of Double, not of Variant"},
        {"point as a table of one column",
         [&] {
             model->call("AddCircle", {Variant::table(VarType::Double, 3, 1, {0.0, 0.0, 0.0}), 1.0});
         },
         "one dimension, not two"},
        {"point that is no array",
         [&] {
             model->call("AddLine", {"0,0,0", P(1, 1, 1)});
         },
         "array"},
        {"too few arguments",
         [&] {
             model->call("AddArc", {P(0, 0, 0), 1.0});
         },
         "expected 4 arguments"},
        {"attribute tag with a space",
         [&] {
             model->call("AddAttribute", {2.5, 8, "P", P(0, 0, 0), "MY TAG", "-"});
         },
         "contains a space"},
        {"alignment point of left text", [&] { text->put("TextAlignmentPoint", P(1, 1, 0)); },
         "left aligned"},
        {"alignment out of range", [&] { text->put("Alignment", 15); }, "between 0 and 14"},
        {"layer that does not exist", [&] { text->put("Layer", "Missing"); },
         "No layer named 'Missing'"},
        {"read-only property", [&] { text->put("ObjectName", "X"); }, "read-only"},
        {"member of another type", [&] { text->get("Radius"); }, "doesn't support"},
        {"unknown system variable", [&] { doc->call("GetVariable", {"NOSUCHVAR"}); },
         "Unknown system variable"},
        {"read-only system variable",
         [&] {
             doc->call("SetVariable", {"WORLDUCS", 0});
         },
         "read-only"},
        {"block that does not exist", [&] { blocks->get("Item", {"Nope"}); },
         "No block definition named 'Nope'"},
        {"layout index out of range",
         [&] { obj(doc->get("Layouts"))->get("Item", {std::int32_t{7}}); }, "No layout at index 7"},
        {"block name with a forbidden character",
         [&] {
             blocks->call("Add", {P(0, 0, 0), "a<b"});
         },
         "contains the character '<'"},
        {"window state", [&] { app->put("WindowState", 5); }, "window state"},
        {"template drawing", [&] { obj(app->get("Documents"))->call("Add", {"acad.dwt"}); },
         "template"},
        {"open without file support",
         [&] { obj(app->get("Documents"))->call("Open", {"site.dxf"}); },
         "no drawing file support"},
        {"save a drawing that has no file", [&] { doc->call("Save"); }, "has no file yet"},
        {"save as without file support", [&] { doc->call("SaveAs", {"site.dxf"}); },
         "no drawing file support"},
        {"unknown object ID", [&] { doc->call("ObjectIDtoObject", {std::int64_t{12345}}); },
         "No object with the ID 12345"},
        {"delete an attribute reference",
         [&] { obj(ref->call("GetAttributes").toArray().items[0])->call("Delete"); },
         "cannot be deleted on its own"},
        {"delete a definition referenced in model space", [&] { def->call("Delete"); },
         "referenced by a block reference"},
        {"delete model space", [&] { model->call("Delete"); }, "space of the layout 'Model'"},
        {"delete a paper space",
         [&] { obj(blocks->get("Item", {"*Paper_Space"}))->call("Delete"); },
         "space of the layout 'Layout1'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectFailure(c.call, c.text);
    }

    try {
        text->call("NoSuchMember");
        ADD_FAILURE() << "an unknown member answered";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.number(), automation::errors::NoSuchMember);
    }
}

TEST_F(DrawingTest, InsertBlockCopiesAttributesPlacedAndScaledWithTheReference) {
    ObjectRef def = defineBlock("Pos_Information", "POS", "-");
    ObjectRef constant = obj(def->call("AddAttribute", {2.5, 2, "", P(0, 1, 0), "FIXED", "C"}));
    (void)constant;
    def->call("AddCircle", {P(0, 0, 0), 2.5});
    EXPECT_TRUE(automation::sameObject(
        obj(obj(doc->get("Blocks"))->call("Add", {P(9, 9, 9), "pos_information"})), def))
        << "an existing definition is handed back, not replaced";
    EXPECT_EQ(def->get("Count"), Variant(std::int32_t{3}));

    ObjectRef ref =
        obj(model->call("InsertBlock", {P(10, 20, 0), "Pos_Information", 2.0, 2.0, 2.0, 0.0}));
    EXPECT_EQ(ref->get("ObjectName"), Variant("AcDbBlockReference"));
    EXPECT_EQ(ref->get("Name"), Variant("Pos_Information"));
    EXPECT_EQ(ref->get("HasAttributes"), Variant(true));
    Variant attributeArray = ref->call("GetAttributes");
    const auto& attributes = attributeArray.toArray().items;
    ASSERT_EQ(attributes.size(), 1u) << "constant attributes give no attribute reference";
    ObjectRef attribute = obj(attributes[0]);
    EXPECT_EQ(attribute->get("ObjectName"), Variant("AcDbAttribute"));
    EXPECT_EQ(attribute->get("TagString"), Variant("POS"));
    EXPECT_EQ(attribute->get("TextString"), Variant("-"));
    EXPECT_THAT(attribute->get("TextAlignmentPoint"), IsValue(P(20, 12.5, 0)));

    attribute->put("TextString", "P-12");
    EXPECT_EQ(obj(ref->call("GetAttributes").toArray().items[0])->get("TextString"),
              Variant("P-12"));

    // Scaling the reference takes the attribute along.
    ref->put("XScaleFactor", 4.0);
    ref->put("YScaleFactor", 4.0);
    EXPECT_THAT(ref->get("XScaleFactor"), IsValue(4.0));
    EXPECT_THAT(attribute->get("TextAlignmentPoint"), IsValue(P(30, 5, 0)));
    EXPECT_THAT(attribute->get("Height"), IsValue(10.0));
    ref->call("Move", {P(0, 0, 0), P(1, 1, 0)});
    EXPECT_THAT(ref->get("InsertionPoint"), IsValue(P(11, 21, 0)));
    EXPECT_THAT(attribute->get("TextAlignmentPoint"), IsValue(P(31, 6, 0)));

    // A definition without attributes.
    obj(doc->get("Blocks"))->call("Add", {P(0, 0, 0), "Plain"});
    ObjectRef plain = insert(model, "Plain");
    EXPECT_EQ(plain->get("HasAttributes"), Variant(false));
    EXPECT_EQ(plain->call("GetAttributes"), Variant::array(VarType::Variant, {}));

    // Deleting the reference erases its attributes too.
    ref->call("Delete");
    expectFailure([&] { attribute->get("TextString"); }, "The object was erased");
}

TEST_F(DrawingTest, HatchKeepsABoundaryMadeElsewhereAfterItIsDeleted) {
    ObjectRef def = obj(obj(doc->get("Blocks"))->call("Add", {P(0, 0, 0), "Quadrants"}));
    ObjectRef space = paperSpace();
    doc->put("ActiveLayout", obj(obj(doc->get("Layouts"))->get("Item", {"Layout1"})));
    const double pi = 3.1415926535898;
    ObjectRef arc1 = obj(space->call("AddArc", {P(0, 0, 0), 2.5, 0.0, pi / 2}));
    ObjectRef arc2 = obj(space->call("AddArc", {P(0, 0, 0), 2.5, pi, 9.4247779607694 / 2}));
    ObjectRef line3 =
        obj(space->call("AddLine", {arc1->get("startPoint"), arc2->get("startPoint")}));
    ObjectRef line4 = obj(space->call("AddLine", {arc1->get("endPoint"), arc2->get("endPoint")}));
    ObjectRef hatch = obj(def->call("AddHatch", {0, "SOLID", true}));

    // An open boundary is refused.
    expectFailure(
        [&] {
            hatch->call("AppendOuterLoop", {Variant::array(VarType::Variant, {arc1, arc2, line3})});
        },
        "not closed");

    auto recorder = std::make_shared<automation::Recorder>();
    hatch->call("AppendOuterLoop",
                {Variant::array(VarType::Variant,
                                {arc1, arc2, line3, automation::intercept(line4, recorder)})});
    for (const auto& e : {arc1, arc2, line3, line4})
        e->call("Delete");
    EXPECT_EQ(space->get("Count"), Variant(std::int32_t{0}));
    EXPECT_EQ(hatch->get("NumberOfLoops"), Variant(std::int32_t{1}));
    EXPECT_EQ(def->get("Count"), Variant(std::int32_t{1}));

    // Boundaries must be entities of the hatch's own drawing.
    ObjectRef other = obj(obj(app->get("Documents"))->call("Add"));
    ObjectRef circle = obj(obj(other->get("ModelSpace"))->call("AddCircle", {P(0, 0, 0), 1.0}));
    expectFailure(
        [&] { hatch->call("AppendOuterLoop", {Variant::array(VarType::Variant, {circle})}); },
        "no entity of this drawing");
    ObjectRef erased = obj(model->call("AddCircle", {P(0, 0, 0), 1.0}));
    erased->call("Delete");
    expectFailure(
        [&] { hatch->call("AppendOuterLoop", {Variant::array(VarType::Variant, {erased})}); },
        "was erased");
}

TEST_F(DrawingTest, ErasedEntitiesFailAndLeaveTheirContainer) {
    ObjectRef keep = obj(model->call("AddLine", {P(0, 0, 0), P(1, 0, 0)}));
    ObjectRef gone = obj(model->call("AddCircle", {P(0, 0, 0), 1.0}));
    Variant id = gone->get("ObjectID");
    gone->call("Delete");
    for (const char* member : {"ObjectName", "ObjectID", "Layer", "Visible", "Radius"}) {
        SCOPED_TRACE(member);
        expectFailure([&] { gone->get(member); }, "The object was erased");
    }
    expectFailure([&] { gone->call("Delete"); }, "The object was erased");
    expectFailure([&] { doc->call("ObjectIDtoObject", {id}); }, "The object was erased");
    EXPECT_EQ(model->get("Count"), Variant(std::int32_t{1}));
    ASSERT_EQ(model->items().size(), 1u);
    EXPECT_TRUE(automation::sameObject(obj(model->items()[0]), keep));
    EXPECT_TRUE(automation::sameObject(obj(model->get("Item", {std::int32_t{0}})), keep));
}

TEST_F(DrawingTest, DeletedDefinitionLeavesTheTableWithItsEntitiesAndItsNameIsFree) {
    ObjectRef blocks = obj(doc->get("Blocks"));
    const Variant before = blocks->get("Count");
    ObjectRef def = defineBlock("Mark");
    ObjectRef circle = obj(def->call("AddCircle", {P(0, 0, 0), 2.5}));
    const Variant circleId = circle->get("ObjectID");
    // Referenced only by erased references (one of them in another definition): it may go.
    insert(model, "Mark")->call("Delete");
    ObjectRef outer = defineBlock("Outer");
    ObjectRef nested = insert(outer, "Mark");
    expectFailure([&] { def->call("Delete"); }, "referenced by a block reference");
    nested->call("Delete");
    def->call("Delete");

    EXPECT_EQ(blocks->get("Count").toInt32(), before.toInt32() + 1);  // "Outer" remains
    for (const auto& b : blocks->items())
        EXPECT_NE(obj(b)->get("Name"), Variant("Mark"));
    expectFailure([&] { blocks->get("Item", {"Mark"}); }, "No block definition named 'Mark'");
    expectFailure([&] { insert(model, "Mark"); }, "No block definition named 'Mark'");
    // The definition's object and its entities answer as erased objects do.
    for (const char* member : {"Name", "Count", "ObjectName"}) {
        SCOPED_TRACE(member);
        expectFailure([&] { def->get(member); }, "The object was erased");
    }
    expectFailure([&] { def->call("AddLine", {P(0, 0, 0), P(1, 0, 0)}); }, "The object was erased");
    expectFailure([&] { def->call("Delete"); }, "The object was erased");
    expectFailure([&] { def->items(); }, "The object was erased");
    expectFailure([&] { circle->get("Radius"); }, "The object was erased");
    expectFailure([&] { doc->call("ObjectIDtoObject", {circleId}); }, "The object was erased");

    // The name makes a fresh, empty definition again, which InsertBlock takes.
    ObjectRef fresh = obj(blocks->call("Add", {P(1, 2, 0), "Mark"}));
    EXPECT_FALSE(automation::sameObject(fresh, def));
    EXPECT_EQ(fresh->get("Count"), Variant(std::int32_t{0}));
    EXPECT_EQ(fresh->get("Origin"), P(1, 2, 0));
    EXPECT_FALSE(insert(model, "Mark")->get("HasAttributes").toBool());
}

TEST_F(DrawingTest, ObjectIdsAreUniqueAcrossDrawingsAndFoundOnlyInTheirOwn) {
    ObjectRef other = obj(obj(app->get("Documents"))->call("Add"));
    ObjectRef here = obj(model->call("AddLine", {P(0, 0, 0), P(1, 0, 0)}));
    ObjectRef there = obj(obj(other->get("ModelSpace"))->call("AddLine", {P(0, 0, 0), P(1, 0, 0)}));
    Variant hereId = here->get("ObjectID");
    Variant thereId = there->get("ObjectID");
    EXPECT_NE(hereId, thereId);
    EXPECT_EQ(here->get("ObjectID"), hereId) << "an entity keeps its ID";
    EXPECT_GT(hereId.toInt64(), std::int64_t{0xFFFFFFFF}) << "IDs are 64-bit numbers";

    EXPECT_TRUE(automation::sameObject(obj(doc->call("ObjectIDtoObject", {hereId})), here));
    EXPECT_TRUE(automation::sameObject(obj(other->call("ObjectIDtoObject", {thereId})), there));
    expectFailure([&] { doc->call("ObjectIDtoObject", {thereId}); }, "No object with the ID");
    expectFailure([&] { other->call("ObjectIDtoObject", {hereId}); }, "No object with the ID");
}

TEST_F(DrawingTest, GetPointAsksThePickerAndFailsOnCancel) {
    ObjectRef utility = obj(doc->get("Utility"));
    picker->pushPoint(1, 2, 12.5);
    picker->pushCancel();
    EXPECT_EQ(utility->call("GetPoint", {Variant(), "Pick a point for block insertion point.."}),
              P(1, 2, 12.5));
    expectFailure(
        [&] {
            utility->call("GetPoint", {Variant(), "Again"});
        },
        "Point input cancelled by the user");
    expectFailure(
        [&] {
            utility->call("GetPoint", {Variant(), "Nothing queued"});
        },
        "Point input cancelled by the user");
    // The prompt alone, in the base point's place, is refused as the CAD program refuses it;
    // a base point, when given, is a point.
    expectFailure([&] { utility->call("GetPoint", {"Prompt first"}); }, "the base point");
    picker->pushPoint(3, 4, 0);
    EXPECT_EQ(utility->call("GetPoint", {P(0, 0, 0), "From the origin"}), P(3, 4, 0));
    EXPECT_THAT(picker->prompts(), ElementsAre("Pick a point for block insertion point..", "Again",
                                               "Nothing queued", "From the origin"));

    host->setPointPicker(nullptr);
    expectFailure([&] { utility->call("GetPoint"); }, "no point picker");

    // A picker with nobody to ask says so once its queue is used up; a queued cancel is
    // still a cancel.
    auto unattended = std::make_shared<host::ScriptedPicker>("No point can be picked here");
    host->setPointPicker(unattended);
    unattended->pushCancel();
    expectFailure([&] { utility->call("GetPoint"); }, "Point input cancelled by the user");
    try {
        utility->call("GetPoint");
        ADD_FAILURE() << "picked a point with nothing queued";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.text(), "No point can be picked here");
        EXPECT_EQ(e.member(), "GetPoint");
    }
}

// CreateTypedArray(VarArr, Type, Value1, ...) fills its out argument with the values converted
// to the type, as the members that insist on typed arrays take them.
TEST_F(DrawingTest, CreateTypedArrayMakesTheArraysTheTypedMembersTake) {
    ObjectRef utility = obj(doc->get("Utility"));
    auto typed = [&](std::vector<Variant> args) {
        args.insert(args.begin(), Variant());
        utility->callInOut("CreateTypedArray", args);
        return args[0];
    };
    struct Case {
        std::int32_t type;
        std::vector<Variant> values;
        Variant expected;
    };
    const Case cases[] = {
        {5, {1, 2.5, "3.25"}, P(1, 2.5, 3.25)},
        {2,
         {1001, 1000, std::int32_t{1040}},
         Variant::array(VarType::Int16,
                        {std::int16_t{1001}, std::int16_t{1000}, std::int16_t{1040}})},
        {3, {-7, 70000.0}, Variant::array(VarType::Int32, {std::int32_t{-7}, std::int32_t{70000}})},
        {4, {0.5}, Variant::array(VarType::Single, {0.5f})},
        {11, {true, 0, "False"}, Variant::array(VarType::Bool, {true, false, false})},
    };
    for (const auto& c : cases) {
        std::vector<Variant> args{Variant(c.type)};
        args.insert(args.end(), c.values.begin(), c.values.end());
        EXPECT_EQ(typed(args), c.expected) << "type " << c.type;
    }

    struct Refused {
        std::vector<Variant> args;
        std::int32_t number;
        const char* text;
    };
    const Refused refused[] = {
        {{8, "text"}, automation::errors::InvalidArgument, "the type 8 is none of vbBoolean"},
        {{12, 1}, automation::errors::InvalidArgument, "the type 12 is none of"},
        {{0, 1}, automation::errors::InvalidArgument, "the type 0 is none of"},
        {{5}, automation::errors::InvalidArgument, "expected 3 arguments"},
        {{5, 1, "one"},
         automation::errors::TypeMismatch,
         "Value2 (\"one\") does not convert to Double"},
        {{2, 40000}, automation::errors::Overflow, "Value1 (40000) does not convert to Integer"},
        {{3, 1e10}, automation::errors::Overflow, "to Long"},
        {{5, P(1, 2, 3)}, automation::errors::TypeMismatch, "Value1 (an array)"},
        {{11, "maybe"}, automation::errors::TypeMismatch, "to Boolean"},
    };
    for (const auto& r : refused) {
        try {
            typed(r.args);
            ADD_FAILURE() << "accepted: " << r.text;
        } catch (const automation::Error& e) {
            EXPECT_EQ(e.number(), r.number) << r.text;
            EXPECT_THAT(e.text(), ::testing::HasSubstr(r.text));
            EXPECT_EQ(e.member(), "CreateTypedArray");
        }
    }

    // What it makes is what InsertBlock, AddCircle and SetXData insist on.
    defineBlock("Mark");
    ObjectRef ref =
        obj(model->call("InsertBlock", {typed({5, 10, 20, 0}), "Mark", 1.0, 1.0, 1.0, 0.0}));
    EXPECT_EQ(ref->get("InsertionPoint"), P(10, 20, 0));
    ObjectRef circle = obj(model->call("AddCircle", {typed({5, -1, 1, 0}), 2.0}));
    EXPECT_EQ(circle->get("Center"), P(-1, 1, 0));
    expectFailure(
        [&] {
            model->call("AddCircle", {typed({4, 0, 0, 0}), 2.0});
        },
        "must be an array of Double, not of Single");
    std::vector<Variant> values{Variant("PINMARK"), Variant("level"), Variant(12.5)};
    ref->call("SetXData", {typed({2, 1001, 1000, 1040}), Variant::array(VarType::Variant, values)});
    std::vector<Variant> out{Variant("PINMARK"), Variant(), Variant()};
    ref->callInOut("GetXData", out);
    EXPECT_EQ(out[1], typed({2, 1001, 1000, 1040}));
    EXPECT_EQ(out[2], Variant::array(VarType::Variant, values));
    expectFailure(
        [&] {
            ref->call("SetXData",
                      {typed({3, 1001, 1000, 1040}), Variant::array(VarType::Variant, values)});
        },
        "must be an array of Integer (16-bit), not of Long");
}

// HandleToObject finds what the Handle property names: entities, attributes, definitions,
// layouts and layers; a handle that names nothing, or an erased object, fails.
TEST_F(DrawingTest, HandleToObjectFindsTheObjectOfAHandle) {
    ObjectRef def = defineBlock("Mark");
    ObjectRef ref = insert(model, "Mark");
    ObjectRef attribute = obj(ref->call("GetAttributes").toArray().items[0]);
    ObjectRef onPaper = obj(paperSpace()->call("AddLine", {P(0, 0, 0), P(1, 0, 0)}));
    ObjectRef inDefinition = obj(def->call("AddCircle", {P(0, 0, 0), 1.0}));
    for (const ObjectRef& o : {ref, attribute, onPaper, inDefinition}) {
        const std::string handle = o->get("Handle").toText();
        EXPECT_TRUE(automation::sameObject(obj(doc->call("HandleToObject", {handle})), o))
            << o->get("ObjectName").toText() << " " << handle;
        std::string lower = handle;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(automation::sameObject(obj(doc->call("HandleToObject", {"00" + lower})), o))
            << "handles are hexadecimal numbers, in either case";
    }
    for (const ObjectRef& o : {def, obj(obj(doc->get("Layers"))->get("Item", {"0"})),
                               obj(obj(doc->get("Layouts"))->get("Item", {"Layout1"}))}) {
        ObjectRef found = obj(doc->call("HandleToObject", {o->get("Handle").toText()}));
        EXPECT_EQ(found->get("Name"), o->get("Name"));
        EXPECT_EQ(found->get("ObjectName"), o->get("ObjectName"));
    }

    ObjectRef other = obj(obj(app->get("Documents"))->call("Add"));
    const std::string handle = ref->get("Handle").toText();
    ObjectRef line = obj(model->call("AddLine", {P(0, 0, 0), P(1, 0, 0)}));
    const std::string lineHandle = line->get("Handle").toText();
    line->call("Delete");
    struct Refused {
        ObjectRef in;
        std::string handle;
        std::int32_t number;
        std::string text;
    };
    const Refused refused[] = {
        {doc, "FFFFFF", automation::errors::HostError, "Unknown handle 'FFFFFF' in the drawing"},
        {doc, "0", automation::errors::HostError, "Unknown handle '0'"},
        {doc, lineHandle, automation::errors::HostError, "the object was erased"},
        {doc, "", automation::errors::InvalidArgument, "invalid input: '' is no handle"},
        {doc, "1G", automation::errors::InvalidArgument, "'1G' is no handle"},
        {doc, " 1F", automation::errors::InvalidArgument, "is no handle"},
        {doc, "0x1F", automation::errors::InvalidArgument, "is no handle"},
        {doc, "11111111111111111", automation::errors::InvalidArgument, "is no handle"},
    };
    for (const auto& r : refused) {
        try {
            r.in->call("HandleToObject", {r.handle});
            ADD_FAILURE() << "found an object for '" << r.handle << "'";
        } catch (const automation::Error& e) {
            EXPECT_EQ(e.number(), r.number) << r.handle;
            EXPECT_THAT(e.text(), ::testing::HasSubstr(r.text));
        }
    }
    // A handle is the drawing's own: another drawing may give the same one to something else,
    // never this reference.
    try {
        ObjectRef there = obj(other->call("HandleToObject", {handle}));
        EXPECT_FALSE(automation::sameObject(there, ref));
    } catch (const automation::Error& e) {
        EXPECT_THAT(e.text(), ::testing::HasSubstr("Unknown handle"));
    }
}

// HandleToObject answers alike however the drawing changed since it last looked: objects
// added to each space, to a definition and to the tables after a look-up are found, erased
// ones fail as erased (an erased definition's too), and those inserted after them are found.
TEST_F(DrawingTest, HandleToObjectFollowsWhatIsAddedAndErased) {
    auto handleOf = [](const ObjectRef& o) { return o->get("Handle").toText(); };
    auto find = [&](const std::string& handle) {
        return obj(doc->call("HandleToObject", {handle}));
    };
    auto attributeOf = [](const ObjectRef& ref) {
        return obj(ref->call("GetAttributes").toArray().items.at(0));
    };
    ObjectRef def = defineBlock("Mark");
    ObjectRef first = insert(model, "Mark");
    EXPECT_TRUE(automation::sameObject(find(handleOf(first)), first));

    ObjectRef ref = insert(model, "Mark");
    ObjectRef onPaper = insert(paperSpace(), "Mark");
    ObjectRef inDefinition = obj(def->call("AddCircle", {P(0, 0, 0), 1.0}));
    ObjectRef outer = defineBlock("Outer");
    ObjectRef nested = insert(outer, "Mark");
    ObjectRef layer = obj(obj(doc->get("Layers"))->call("Add", {"Marks"}));
    ObjectRef layout = obj(obj(doc->get("Layouts"))->call("Add", {"Sheet"}));
    ObjectRef sheet = obj(layout->get("Block"));
    ObjectRef onSheet = obj(sheet->call("AddLine", {P(0, 0, 0), P(1, 0, 0)}));
    for (const ObjectRef& o : {ref, attributeOf(ref), onPaper, attributeOf(onPaper), inDefinition,
                               nested, attributeOf(nested), onSheet, outer, sheet})
        EXPECT_TRUE(automation::sameObject(find(handleOf(o)), o))
            << o->get("ObjectName").toText() << " " << handleOf(o);
    for (const ObjectRef& o : {layer, layout}) {
        ObjectRef found = find(handleOf(o));
        EXPECT_EQ(found->get("ObjectName"), o->get("ObjectName"));
        EXPECT_EQ(found->get("Name"), o->get("Name"));
    }

    const std::string refHandle = handleOf(ref), attributeHandle = handleOf(attributeOf(ref));
    ref->call("Delete");
    for (const std::string& handle : {refHandle, attributeHandle})
        expectFailure([&] { find(handle); },
                      "Unknown handle '" + handle + "': the object was erased");
    ObjectRef again = insert(model, "Mark");
    EXPECT_NE(handleOf(again), refHandle);
    for (const ObjectRef& o : {again, attributeOf(again), first})
        EXPECT_TRUE(automation::sameObject(find(handleOf(o)), o)) << handleOf(o);

    // A definition erased with what it holds: the references in it are erased, their
    // attributes no longer known.
    const std::string outerHandle = handleOf(outer), nestedHandle = handleOf(nested),
                      nestedAttribute = handleOf(attributeOf(nested));
    outer->call("Delete");
    for (const std::string& handle : {outerHandle, nestedHandle})
        expectFailure([&] { find(handle); },
                      "Unknown handle '" + handle + "': the object was erased");
    expectFailure([&] { find(nestedAttribute); },
                  "Unknown handle '" + nestedAttribute + "' in the drawing 'Drawing1.dxf'");
    EXPECT_TRUE(automation::sameObject(find(handleOf(inDefinition)), inDefinition));
}

TEST_F(DrawingTest, ClosedDrawingsFailAndLeaveTheDocuments) {
    ObjectRef docs = obj(app->get("Documents"));
    ObjectRef second = obj(docs->call("Add"));
    ObjectRef line = obj(obj(second->get("ModelSpace"))->call("AddLine", {P(0, 0, 0), P(1, 0, 0)}));
    ObjectRef layouts = obj(second->get("Layouts"));
    second->call("Close");
    EXPECT_EQ(docs->get("Count"), Variant(std::int32_t{1}));
    EXPECT_TRUE(automation::sameObject(obj(app->get("ActiveDocument")), doc));
    for (const ObjectRef& o : {second, line, layouts}) {
        expectFailure([&] { o->get("Count"); }, "The drawing was closed");
    }
    EXPECT_THROW(layouts->items(), automation::Error);
    EXPECT_EQ(obj(docs->call("Add"))->get("Name"), Variant("Drawing3.dxf"))
        << "names are not reused";
}

}  // namespace
}  // namespace drawing_test
