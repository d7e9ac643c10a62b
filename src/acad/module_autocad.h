#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

#include "acad/object_model.h"
#include "automation/runtime.h"
#include "controls/message_box.h"

namespace acad {

// The program's link to AutoCAD: the references and counts as of the last full connection,
// the reference inserted last, and the scale of the next insertion. Owned by the main
// window; a fresh one is "never connected".
struct ModuleAutoCAD {
    Application AcadApp;
    Document AcadDoc;
    Layout AcadLayout;
    Layer AcadLayer;
    BlockReference LastBlockRef;
    // 0 until the first full connection.
    float AcadDocCount = 0;
    std::int32_t AcadLayoutCount = 0;
    std::int32_t AcadLayerCount = 0;
    double BlockScale = 0;
    // The first AutoCAD failure the connection went on past, for a caller that then finds a
    // reference missing. Cleared by every connection.
    std::optional<automation::Error> connectFailure;
};

// What the connection needs from the program around it.
struct AcadEnvironment {
    automation::Runtime& runtime;
    controls::MessageBoxes& messages;
    // Ends the program. The desktop program quits; tests observe it.
    std::function<void()> endProgram;
};

// Thrown after the end of the program has been requested, so that nothing more of the
// running command happens.
class ProgramEnded : public std::runtime_error {
  public:
    ProgramEnded() : std::runtime_error("The program has ended") {}
};

// Makes the module state current: attaches to the running AutoCAD or starts one, and reads
// the active drawing, layout and layer again unless a quick check finds nothing changed.
// Returns true whenever it returns; when AutoCAD can be neither attached nor started it
// shows the failure message (English when `english`), releases every reference, requests
// the end of the program and throws ProgramEnded.
bool ConnectAcad(ModuleAutoCAD& state, AcadEnvironment& environment, bool english);

// Empties AcadApp, AcadDoc, AcadLayout, LastBlockRef and AcadLayer; the counts stay.
void ReleaseAcad(ModuleAutoCAD& state);

// Makes AutoCAD visible and maximised.
void ShowAcad(ModuleAutoCAD& state);

}  // namespace acad
