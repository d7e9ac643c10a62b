#pragma once

#include <memory>
#include <string>
#include <vector>

#include "acad/object_model.h"
#include "automation/interceptor.h"
#include "automation/runtime.h"
#include "controls/message_box.h"
#include "drawing/document.h"
#include "host/drawing_host.h"

namespace testing_support {

// The built-in drawing host registered with an in-process runtime, a scripted point picker
// and scripted message boxes: everything a scenario of the program needs. `runtime()` is
// the one the program is given; it passes every call through `interceptor` when one is set.
class HostScenario {
  public:
    HostScenario() { host->setPointPicker(picker); }

    automation::InProcessRuntime inProcess;
    std::shared_ptr<host::DrawingHost> host = host::DrawingHost::registerWith(inProcess);
    std::shared_ptr<host::ScriptedPicker> picker = std::make_shared<host::ScriptedPicker>();
    controls::ScriptedMessageBoxes messages;

    // The user's side of AutoCAD, reached without any interceptor.
    acad::Application userApp() {
        return acad::Application(inProcess.getActive("AutoCAD.Application"));
    }
    acad::Document userDocument() { return userApp().activeDocument(); }

    // The live (not erased) entities of a space or block definition of the host's database.
    static std::vector<const drawing::Entity*> live(const drawing::BlockDefinition& block) {
        std::vector<const drawing::Entity*> out;
        for (const auto& entity : block.entities)
            if (!entity->erased) out.push_back(entity.get());
        return out;
    }

    drawing::Document& drawingOf(std::size_t index = 0) { return host->document(index); }
};

}  // namespace testing_support
