/*
 * Runs the scenarios against a drawing host and a workbook host registered with one in-process
 * runtime: the program reaches them through runtime(), while the test plays the user by calling
 * the hosts directly.
 */
#include "host/drawing_host.h"
#include "host/workbook_host.h"
#include "world.h"

namespace scenarios {

// The built-in hosts in this process.
class InProcessWorld : public World {
  public:
    // The member initialisers have all run by now, so picker_ exists although it is declared last.
    InProcessWorld() { drawing_->setPointPicker(picker_); }

    automation::Runtime& runtime() override { return runtime_; }
    void startCad(bool withDrawing) override { drawing_->start(withDrawing); }
    void uninstallCad() override {
        drawing_->quit();
        drawing_->setInstalled(false);
    }
    bool cadVisible() override { return drawing_->visible(); }
    int cadWindowState() override { return drawing_->windowState(); }
    void pushPoint(double x, double y, double z) override { picker_->pushPoint(x, y, z); }
    void startSheets(int workbooks) override { workbook_->startRunning(workbooks); }
    std::string sheets() override {
        auto app = workbook_->application();
        return app ? host::sheetsText(*app) : std::string();
    }

  private:
    // Declared before the hosts because their initialisers register with it; members are built in
    // this order and destroyed in reverse.
    automation::InProcessRuntime runtime_;
    std::shared_ptr<host::DrawingHost> drawing_ = host::DrawingHost::registerWith(runtime_);
    std::shared_ptr<host::WorkbookHost> workbook_ = host::WorkbookHost::registerWith(runtime_);
    std::shared_ptr<host::ScriptedPicker> picker_ = std::make_shared<host::ScriptedPicker>();
};

std::unique_ptr<World> makeInProcessWorld() {
    return std::make_unique<InProcessWorld>();
}

}  // namespace scenarios
