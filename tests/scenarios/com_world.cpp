#include "com/server_fixture.h"
#include "world.h"

namespace scenarios {

// The built-in hosts served by pinmark-com-server, reached over COM; the server registered
// in this run's prefix only, and every server process told to quit at the end.
class ComWorld : public World {
  public:
    ComWorld() {
        if (FAILED(com::registerServer(com_test::serverPath())))
            throw std::runtime_error("the server could not be registered");
    }
    ~ComWorld() override {
        servers_.quitAll();
        com::registerServer(com_test::serverPath());
    }

    automation::Runtime& runtime() override { return runtime_; }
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

    com::ComRuntime runtime_{std::chrono::milliseconds(5000)};
    com_test::ServerProcesses servers_{runtime_};
};

std::unique_ptr<World> makeComWorld() {
    return std::make_unique<ComWorld>();
}

}  // namespace scenarios
