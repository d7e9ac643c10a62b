// The served objects' type information, and the client with and without it.
#include <gmock/gmock.h>

#include "acad/module_autocad.h"
#include "automation/interceptor.h"
#include "com/dispatch_object.h"
#include "controls/image_list.h"
#include "controls/list_view.h"
#include "controls/message_box.h"
#include "controls/tree_view.h"
#include "server_fixture.h"
#include "views/search.h"
#include "views/tree_procedures.h"

namespace com_test {
namespace {

using automation::ObjectRef;
using automation::Variant;
using automation::VarType;
using com::HostKind;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

IDispatch* dispatchOf(const ObjectRef& object) {
    return dynamic_cast<com::DispatchObject&>(*object).dispatch();
}

DISPID idOf(const ObjectRef& object, const wchar_t* name) {
    std::wstring text = name;
    LPOLESTR names[1] = {text.data()};
    DISPID id = DISPID_UNKNOWN;
    dispatchOf(object)->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    return id;
}

com::ComPtr<ITypeInfo> typeInfoOf(const ObjectRef& object) {
    com::ComPtr<ITypeInfo> info;
    dispatchOf(object)->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put());
    return info;
}

// One function of a type, as the type information describes it.
struct Function {
    std::string name;
    MEMBERID id = 0;
    INVOKEKIND kind = INVOKE_FUNC;
    SHORT optionalCount = 0;
    std::vector<std::string> parameters;  // "[in]", "[out]" or "[in,optional]" and the name
};

std::string typeName(ITypeInfo* info) {
    BSTR name = nullptr;
    info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
    std::string text = com::fromBstr(name);
    SysFreeString(name);
    return text;
}

std::vector<Function> functionsOf(ITypeInfo* info) {
    std::vector<Function> out;
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) return out;
    const WORD count = attr->cFuncs;
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    info->ReleaseTypeAttr(attr);
    for (WORD i = 0; i < count; ++i) {
        FUNCDESC* desc = nullptr;
        if (FAILED(info->GetFuncDesc(i, &desc))) continue;
        BSTR names[16] = {};
        UINT got = 0;
        info->GetNames(desc->memid, names, 16, &got);
        Function f;
        f.name = com::fromBstr(names[0]);
        f.id = desc->memid;
        f.kind = desc->invkind;
        f.optionalCount = desc->cParamsOpt;
        for (SHORT p = 0; p < desc->cParams; ++p) {
            const USHORT flags = desc->lprgelemdescParam[p].paramdesc.wParamFlags;
            std::string mark = flags & PARAMFLAG_FOUT   ? "[out] "
                               : flags & PARAMFLAG_FOPT ? "[in,optional] "
                                                        : "[in] ";
            // A put's last parameter, the new value, has no name.
            f.parameters.push_back(mark + (UINT(p + 1) < got ? com::fromBstr(names[p + 1]) : ""));
        }
        for (UINT n = 0; n < got; ++n)
            SysFreeString(names[n]);
        info->ReleaseFuncDesc(desc);
        out.push_back(f);
    }
    return out;
}

const Function* find(const std::vector<Function>& functions, std::string_view name,
                     INVOKEKIND kind = INVOKE_FUNC) {
    for (const Function& f : functions)
        if (f.name == name && f.kind == kind) return &f;
    return nullptr;
}

GUID guidOf(ITypeInfo* info) {
    TYPEATTR* attr = nullptr;
    GUID id = GUID_NULL;
    if (SUCCEEDED(info->GetTypeAttr(&attr))) {
        id = attr->guid;
        info->ReleaseTypeAttr(attr);
    }
    return id;
}

class TypeInfoTest : public ServerFixture {};

// What clients of the CAD program's type library find: out and optional parameters, the
// collections' default member, the members under the IDs the server answers by name.
TEST_F(TypeInfoTest, DrawingObjectsDescribeTheirMembersAsTheTypeLibraryDeclaresThem) {
    ObjectRef control = startServer(HostKind::Drawing);
    const long before = live(control);
    {
        ObjectRef app = runtime.getActive("AutoCAD.Application");
        ObjectRef document = app->get("ActiveDocument").toObject();
        ObjectRef space = document->get("ModelSpace").toObject();
        ObjectRef line =
            space->call("AddLine", {Variant::point(0, 0, 0), Variant::point(1, 0, 0)}).toObject();
        ObjectRef utility = document->get("Utility").toObject();
        ObjectRef layers = document->get("Layers").toObject();

        UINT count = 9;
        ASSERT_EQ(dispatchOf(line)->GetTypeInfoCount(&count), S_OK);
        EXPECT_EQ(count, 1u);

        auto lineInfo = typeInfoOf(line);
        ASSERT_TRUE(lineInfo);
        EXPECT_EQ(typeName(lineInfo.get()), "IAcadLine");
        const auto lineFunctions = functionsOf(lineInfo.get());
        const Function* getXData = find(lineFunctions, "GetXData");
        ASSERT_TRUE(getXData);
        EXPECT_THAT(getXData->parameters,
                    ElementsAre("[in] AppName", "[out] XDataType", "[out] XDataValue"));
        EXPECT_EQ(getXData->id, idOf(line, L"getxdata"));
        // A property read and written: get and put under one ID, the put's value unnamed.
        const Function* getLayer = find(lineFunctions, "Layer", INVOKE_PROPERTYGET);
        const Function* putLayer = find(lineFunctions, "Layer", INVOKE_PROPERTYPUT);
        ASSERT_TRUE(getLayer && putLayer);
        EXPECT_EQ(getLayer->id, putLayer->id);
        EXPECT_THAT(putLayer->parameters, ElementsAre("[in] "));
        EXPECT_FALSE(find(lineFunctions, "Length", INVOKE_PROPERTYPUT));
        EXPECT_TRUE(find(lineFunctions, "StartPoint", INVOKE_PROPERTYPUT));

        const auto utilityFunctions = functionsOf(typeInfoOf(utility).get());
        const Function* getPoint = find(utilityFunctions, "GetPoint");
        ASSERT_TRUE(getPoint);
        EXPECT_THAT(getPoint->parameters,
                    ElementsAre("[in,optional] Point", "[in,optional] Prompt"));
        EXPECT_EQ(getPoint->optionalCount, 2);
        const Function* typed = find(utilityFunctions, "CreateTypedArray");
        ASSERT_TRUE(typed);
        EXPECT_THAT(typed->parameters, ElementsAre("[out] VarArr", "[in] Type", "[in] inArgs"));
        EXPECT_EQ(typed->optionalCount, -1);  // any number of values

        // A collection's Item is its default member, by its name as by DISPID_VALUE.
        const auto layerFunctions = functionsOf(typeInfoOf(layers).get());
        const Function* item = find(layerFunctions, "Item");
        ASSERT_TRUE(item);
        EXPECT_EQ(item->id, DISPID_VALUE);
        EXPECT_EQ(idOf(layers, L"Item"), DISPID_VALUE);
        EXPECT_EQ(layers->get("Item", {"0"}).toObject()->get("Name"), Variant("0"));
        // A member that no type declares still has an ID of its own.
        EXPECT_NE(idOf(line, L"Item"), DISPID_VALUE);

        // One type information per type: entities of one kind share it, others have their own.
        ObjectRef other =
            space->call("AddLine", {Variant::point(0, 0, 0), Variant::point(0, 1, 0)}).toObject();
        ObjectRef circle = space->call("AddCircle", {Variant::point(0, 0, 0), 1.0}).toObject();
        EXPECT_EQ(guidOf(typeInfoOf(other).get()), guidOf(lineInfo.get()));
        EXPECT_NE(guidOf(typeInfoOf(circle).get()), guidOf(lineInfo.get()));
        EXPECT_EQ(typeName(typeInfoOf(circle).get()), "IAcadCircle");
    }
    EXPECT_EQ(live(control), before);
}

TEST_F(TypeInfoTest, WorkbookObjectsDescribeTheirDefaultMembersAndOptionalParameters) {
    startServer(HostKind::Workbook);
    ObjectRef excel = runtime.getActive("Excel.Application");
    ObjectRef sheet =
        excel->get("Workbooks").toObject()->call("Add").toObject()->get("ActiveSheet").toObject();
    ObjectRef cell = sheet->call("Cells", {2, 1}).toObject();
    EXPECT_EQ(typeName(typeInfoOf(sheet).get()), "_Worksheet");
    const auto rangeFunctions = functionsOf(typeInfoOf(cell).get());
    const Function* byDefault = find(rangeFunctions, "_Default", INVOKE_PROPERTYGET);
    ASSERT_TRUE(byDefault);
    EXPECT_EQ(byDefault->id, DISPID_VALUE);
    const Function* value = find(rangeFunctions, "Value", INVOKE_PROPERTYPUT);
    ASSERT_TRUE(value);
    EXPECT_THAT(value->parameters, ElementsAre("[in,optional] RangeValueDataType", "[in] "));
    // A cell written through the typed path reads back by its default member.
    sheet->put("Cells", {3, 2}, "Pos_01");
    EXPECT_EQ(sheet->call("Range", {"B3"}).toObject()->get(automation::DefaultMember),
              Variant("Pos_01"));
    EXPECT_EQ(idOf(cell, L"_Default"), DISPID_VALUE);
}

// The client with the server's type information and without it (the server told to give
// none): the same answers, out and optional arguments included; with it, names are looked up
// once per type instead of once per call.
class ClientPathTest : public ServerFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(ClientPathTest, AnswersOutAndOptionalArgumentsAndNameLookUps) {
    const bool typed = GetParam();
    ObjectRef control = startServer(HostKind::Drawing);
    control->put("TypeInformation", typed);
    const long before = live(control);
    {
        ObjectRef app = runtime.getActive("AutoCAD.Application");
        ObjectRef document = app->get("ActiveDocument").toObject();
        ObjectRef space = document->get("ModelSpace").toObject();
        ObjectRef utility = document->get("Utility").toObject();
        UINT count = 9;
        ASSERT_EQ(dispatchOf(space)->GetTypeInfoCount(&count), S_OK);
        EXPECT_EQ(count, typed ? 1u : 0u);

        constexpr int lines = 40;
        for (int i = 0; i < lines; ++i)
            space->call("AddLine", {Variant::point(i, 0, 0), Variant::point(i, 1, 0)});
        const auto start = runtime.context().counts;
        int seen = 0;
        for (const Variant& item : space->items()) {
            ObjectRef entity = item.toObject();
            if (entity->get("ObjectName").toText() == "AcDbLine") ++seen;
            EXPECT_EQ(entity->get("Layer"), Variant("0"));
            // No data under the name: both out arguments come back empty.
            Variant xdata[3] = {"xDataOfNothing", Variant(), Variant()};
            entity->callInOut("GetXData", xdata);
            EXPECT_TRUE(xdata[1].isEmpty() && xdata[2].isEmpty());
        }
        EXPECT_EQ(seen, lines);
        const auto walked = runtime.context().counts;
        const std::size_t calls = walked.invokes - start.invokes;
        const std::size_t lookUps = walked.nameLookups - start.nameLookups;
        EXPECT_GE(calls, std::size_t(3 * lines));
        if (typed)
            EXPECT_LE(lookUps, 3u);  // ObjectName, Layer, GetXData: once for every line
        else
            EXPECT_EQ(lookUps, std::size_t(3 * lines));

        // Out arguments carry data back; an omitted base point before a prompt is left out.
        ObjectRef ref;
        const Variant at = Variant::point(10, 20, 0);
        document->get("Blocks").toObject()->call("Add", {at, "Mark"});
        ref = space->call("InsertBlock", {at, "Mark", 1.0, 1.0, 1.0, 0.0}).toObject();
        const Variant codes =
            Variant::array(VarType::Int16, {std::int16_t(1001), std::int16_t(1000)});
        ref->call("SetXData", {codes, Variant::array(VarType::Variant, {"PINMARK", "level"})});
        Variant xdata[3] = {"PINMARK", Variant(), Variant()};
        ref->callInOut("GetXData", xdata);
        EXPECT_EQ(xdata[1], codes);
        EXPECT_EQ(xdata[2], Variant::array(VarType::Variant, {"PINMARK", "level"}));
        control->call("PushPoint", {1.0, 2.0, 3.0});
        EXPECT_EQ(utility->call("GetPoint", {Variant(), "Point:"}), Variant::point(1, 2, 3));
        EXPECT_EQ(control->get("PendingPoints").toInt32(), 0);

        if (typed) {
            // Its type says VarArr is an out argument, though empty arguments follow none.
            Variant args[5] = {Variant(), std::int32_t(5), 1, 2, 3};
            utility->callInOut("CreateTypedArray", args);
            EXPECT_EQ(args[0], Variant::point(1, 2, 3));
        }
    }
    EXPECT_EQ(live(control), before);
    EXPECT_EQ(runtime.context().liveObjects(), 1u);
}

// Objects that the caller says are of one type ask for it once: each of the others takes what
// the first learnt (its type's names, or with no type information the names it looked up),
// through the program's decorators too, and answers as it would have on its own.
TEST_P(ClientPathTest, ObjectsSaidToBeOfOneTypeLearnItsMembersOnce) {
    const bool typed = GetParam();
    ObjectRef control = startServer(HostKind::Drawing);
    control->put("TypeInformation", typed);
    {
        ObjectRef app = runtime.getActive("AutoCAD.Application");
        ObjectRef space = app->get("ActiveDocument").toObject()->get("ModelSpace").toObject();
        constexpr int lines = 30;
        for (int i = 0; i < lines; ++i)
            space->call("AddLine", {Variant::point(i, 0, 0), Variant::point(i, 1, 0)});
        auto recorder = std::make_shared<automation::Recorder>();
        std::vector<ObjectRef> items;
        for (const Variant& item : automation::intercept(space, recorder)->items())
            items.push_back(item.toObject());
        ASSERT_EQ(items.size(), std::size_t(lines));

        const auto start = runtime.context().counts;
        for (int i = 0; i < lines; ++i) {
            if (i > 0) items[i]->adoptTypeOf(*items[0]);
            EXPECT_EQ(items[i]->get("ObjectName"), Variant("AcDbLine"));
            EXPECT_EQ(items[i]->get("EndPoint"), Variant::point(i, 1, 0));
        }
        const auto end = runtime.context().counts;
        EXPECT_EQ(end.invokes - start.invokes, std::size_t(2 * lines));
        EXPECT_EQ(end.typeLookups - start.typeLookups, typed ? 1u : 0u);
        EXPECT_EQ(end.nameLookups - start.nameLookups, 2u);

        // One that learnt its own type keeps it.
        ObjectRef document = app->get("ActiveDocument").toObject();
        EXPECT_EQ(document->get("Name"), Variant("Drawing1.dxf"));
        document->adoptTypeOf(*items[0]);
        EXPECT_EQ(document->get("Name"), Variant("Drawing1.dxf"));
    }
}

// A search over COM: each further mark crosses the process boundary seven times, its seven
// calls, with no type question, name look-up or fetch of its own.
TEST_F(TypeInfoTest, ASearchCrossesSevenTimesForEachMark) {
    startServer(HostKind::Drawing);
    controls::ScriptedMessageBoxes messages;
    acad::AcadEnvironment environment{runtime, messages, {}};
    acad::ModuleAutoCAD acad;
    acad::ConnectAcad(acad, environment, true);
    const acad::BlockDefinition block = acad.AcadDoc.blocks().add({0, 0, 0}, "Pos_Information");
    block.addAttribute(1.0, 0, "Value", {0, 0, 0}, "VALUE", "P");
    const acad::EntityContainer model = acad.AcadDoc.modelSpace();

    views::ModuleVIEWS views;
    controls::ListView list;
    controls::TreeView tree;
    auto images = std::make_shared<controls::ImageList>();
    views::AddResultImages(*images);
    tree.setImageList(images);
    // What crosses in a search of `marks` marks, model space holding a line before each.
    auto searchOf = [&](int marks) {
        while (model.count() < 2 * marks) {
            model.addLine({0, 0, 0}, {1, 1, 0});
            model.insertBlock({double(model.count()), 0, 0}, "Pos_Information", 1, 1, 1, 0);
        }
        const auto before = runtime.context().counts;
        const views::SearchOutcome outcome = views::SearchBlocks(
            views, acad, views::SearchScope::ActiveDrawing, list, tree, messages);
        EXPECT_EQ(outcome.found, marks);
        EXPECT_TRUE(messages.shown().empty());
        const auto& after = runtime.context().counts;
        return std::vector<std::size_t>{
            after.invokes - before.invokes, after.nameLookups - before.nameLookups,
            after.typeLookups - before.typeLookups, after.enumFetches - before.enumFetches};
    };
    searchOf(1);  // the types are learnt
    const auto two = searchOf(2);
    const auto six = searchOf(6);
    EXPECT_THAT(six, ElementsAre(two[0] + 4 * 7, two[1], two[2], two[3]));
    EXPECT_EQ(list.listItems().item(6).subItem(2), "P");
}

INSTANTIATE_TEST_SUITE_P(Paths, ClientPathTest, ::testing::Values(true, false),
                         [](const auto& path) { return path.param ? "Typed" : "Untyped"; });

// What a client learnt of a type from one server holds for the next server of that type: the
// same names have the same IDs, whichever order they were first asked in.
TEST_F(TypeInfoTest, ANewServerAnswersTheIdsTheClientLearntFromTheLastOne) {
    std::vector<std::pair<std::string, std::string>> answers;
    for (int round = 0; round < 2; ++round) {
        ObjectRef control = startServer(HostKind::Drawing);
        {
            ObjectRef app = runtime.getActive("AutoCAD.Application");
            ObjectRef document = app->get("ActiveDocument").toObject();
            // Asked in the other order the second time.
            std::string name, full;
            if (round == 0) {
                name = document->get("Name").toText();
                full = document->get("FullName").toText();
            } else {
                full = document->get("FullName").toText();
                name = document->get("Name").toText();
            }
            answers.emplace_back(name, full);
        }
        servers.quitAll();
        for (int i = 0; i < 100 && running(HostKind::Drawing); ++i)
            Sleep(50);
    }
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_EQ(answers[1].first, "Drawing1.dxf");
    EXPECT_GE(runtime.context().typesKnown(), 2u);
}

}  // namespace
}  // namespace com_test
