#include <set>

#include "automation/interceptor.h"
#include "com/server_fixture.h"
#include "world.h"

namespace scenarios {

namespace {

std::string lower(std::string text) {
    for (char& c : text)
        c = automation::Member::lower(c);
    return text;
}

// Every member called over COM in this run, as "get name", "call insertblock", ...
std::set<std::string>& crossed() {
    static std::set<std::string> members;
    return members;
}
int comWorlds = 0;

class Crossing : public automation::Interceptor {
  public:
    void before(const automation::CallInfo& call) override {
        crossed().insert(
            lower(std::string(automation::kindName(call.kind)) + " " + std::string(call.member)));
    }
};

// Once every scenario has run: each member of the CAD program's object model that the
// program uses has crossed the process boundary at least once.
class EveryMemberCrossed : public ::testing::Environment {
  public:
    void TearDown() override {
        if (comWorlds < 7) return;  // a filtered run
        const char* const members[] = {
            // Application
            "Get Documents", "Get Count", "Call Add", "Enumerate _NewEnum", "Get ActiveDocument",
            "Put Visible", "Put WindowState",
            // Document
            "Get Name", "Get FullName", "Call Activate", "Get ActiveLayout", "Get ActiveLayer",
            "Get Layouts", "Get Layers", "Get Blocks", "Get ModelSpace", "Get Utility",
            "Call GetPoint", "Call GetVariable", "Call ObjectIDtoObject",
            // Layout, entity containers
            "Get Block", "Call InsertBlock", "Call AddLine", "Call AddCircle", "Call AddArc",
            "Call AddText", "Call AddAttribute", "Call AddHatch",
            // Any entity
            "Get ObjectName", "Get ObjectID", "Get Layer", "Get Visible", "Call Update",
            "Call Delete", "Call Move", "Call GetXData", "Call SetXData",
            // Block and attribute references, text, arcs, hatches
            "Get HasAttributes", "Call GetAttributes", "Put XScaleFactor", "Put YScaleFactor",
            "Put ZScaleFactor", "Get TextString", "Put TextString", "Put Alignment",
            "Put TextAlignmentPoint", "Get StartPoint", "Get EndPoint", "Call AppendOuterLoop"};
        std::string missing;
        for (const char* member : members)
            if (!crossed().count(lower(member))) missing += std::string(" \"") + member + "\"";
        EXPECT_TRUE(missing.empty()) << "never called over COM:" << missing;
    }
};

[[maybe_unused]] ::testing::Environment* const everyMember =
    ::testing::AddGlobalTestEnvironment(new EveryMemberCrossed);

}  // namespace

// The built-in hosts served by pinmark-com-server, reached over COM; the server registered
// in this run's prefix only, and every server process told to quit at the end.
class ComWorld : public World {
  public:
    ComWorld() {
        ++comWorlds;
        if (FAILED(com::registerServer(com_test::serverPath())))
            throw std::runtime_error("the server could not be registered");
        expectNothingRunning("as the test begins");
    }
    ~ComWorld() override {
        servers_.quitAll();
        com::registerServer(com_test::serverPath());
        expectNothingRunning("once the test's servers were told to quit");
    }

    automation::Runtime& runtime() override { return recorded_; }
    void startCad(bool withDrawing) override {
        servers_.start(com::HostKind::Drawing, withDrawing ? L"" : L"--no-drawing");
    }
    void uninstallCad() override { com::unregisterServer(); }
    bool cadVisible() override { return drawingControl()->get("ApplicationVisible").toBool(); }
    int cadWindowState() override {
        return drawingControl()->get("ApplicationWindowState").toInt32();
    }
    void pushPoint(double x, double y, double z) override {
        drawingControl()->call("PushPoint", {x, y, z});
    }
    void startSheets(int workbooks) override {
        servers_.start(com::HostKind::Workbook, L"--workbooks " + std::to_wstring(workbooks));
    }
    std::string sheets() override {
        if (!servers_.running(com::HostKind::Workbook)) return "";
        return servers_.control(com::HostKind::Workbook)->get("Sheets").toText();
    }

  private:
    automation::ObjectRef drawingControl() { return servers_.control(com::HostKind::Drawing); }

    // A test begins and ends with neither application running: a server told to quit leaves
    // the running-object table within its grace time, and a COM-started one is not waited
    // for by its process. An entry still there after that is told here, with what the table
    // answers, rather than as a puzzling failure of the test that meets it.
    void expectNothingRunning(const char* when) {
        for (const char* progId : {"AutoCAD.Application", "Excel.Application"}) {
            std::string last;
            for (int waited = 0; waited < 5000; waited += 50) {
                try {
                    runtime_.getActive(progId);
                    last = "it still answers";
                } catch (const automation::Error& error) {
                    if (error.number() == automation::errors::CannotCreateObject) {
                        last.clear();
                        break;
                    }
                    last = error.what();
                }
                Sleep(50);
            }
            EXPECT_TRUE(last.empty())
                << progId << " is registered as running " << when << ": " << last;
        }
    }

    com::ComRuntime runtime_{std::chrono::milliseconds(5000)};
    com_test::ServerProcesses servers_{runtime_};
    automation::InterceptingRuntime recorded_{runtime_, std::make_shared<Crossing>()};
};

std::unique_ptr<World> makeComWorld() {
    return std::make_unique<ComWorld>();
}

}  // namespace scenarios
