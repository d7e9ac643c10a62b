#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "acad/host_fixture.h"
#include "app/form1.h"
#include "automation/interceptor.h"

namespace app {

// The main window over the built-in drawing host. Every call of the program passes through
// a fault injector and a recorder; the user's own actions in AutoCAD (userApp) do not.
class Form1Scenario : public ::testing::Test, public testing_support::HostScenario {
  protected:
    std::shared_ptr<automation::FaultInjector> faults =
        std::make_shared<automation::FaultInjector>();
    std::shared_ptr<automation::Recorder> recorder = std::make_shared<automation::Recorder>();
    automation::InterceptingRuntime runtime{
        inProcess, std::make_shared<automation::InterceptorChain>(
                       std::vector<std::shared_ptr<automation::Interceptor>>{recorder, faults})};
    int programEnds = 0;
    std::unique_ptr<Form1> form = makeForm(numbers::NumberFormat::point());

    std::unique_ptr<Form1> makeForm(numbers::NumberFormat format) {
        return std::make_unique<Form1>(
            Form1Environment{runtime, messages, std::move(format), [this] { ++programEnds; }});
    }

    // AutoCAD running with one new drawing, and the window connected to it.
    void connect() {
        host->start();
        form->Command5.click();
        ASSERT_TRUE(form->CommandAddBlock.enabled());
        messages.clear();
        recorder->clear();
    }

    // One press of "Add" with the point the user picks.
    void addAt(double x, double y, double z) {
        picker->pushPoint(x, y, z);
        form->CommandAddBlock.click();
    }

    // The live block references of a space of the first drawing.
    std::vector<const drawing::BlockReference*> referencesIn(
        const drawing::BlockDefinition& space) {
        std::vector<const drawing::BlockReference*> out;
        for (const drawing::Entity* e : live(space))
            if (e->kind == drawing::EntityKind::BlockReference)
                out.push_back(static_cast<const drawing::BlockReference*>(e));
        return out;
    }
    std::vector<const drawing::BlockReference*> modelReferences() {
        return referencesIn(*drawingOf().modelSpace());
    }
};

}  // namespace app
