/*
 * Attaches to a running AutoCAD or starts one, and keeps the module state in step with it.
 * ConnectAcad attaches first, then somethingChanged compares AutoCAD's present answers with the
 * recorded references and counts. A difference, a failed call or a fresh start leads to the full
 * refresh, whose steps run in a fixed order because the later ones read the document that an
 * earlier one stored.
 */
#include "acad/module_autocad.h"

#include <string>

namespace acad {

namespace {

// Runs one step of the connection; a failing AutoCAD call only skips that step. The first
// failure is kept: the later ones mostly follow from it ("Object required" after a failed
// attach) and would hide its reason.
template <class Step>
void skippingFailure(ModuleAutoCAD& state, Step&& step) {
    try {
        step();
    } catch (const automation::Error& error) {
        // A failed attach is recorded before any step runs, so it takes precedence over the
        // failures here.
        if (!state.connectFailure) state.connectFailure = error;
    }
}

// Compares what AutoCAD answers now with what was recorded, reading in that order.
template <class Current, class Recorded>
bool differ(Current current, Recorded recorded) {
    auto now = current();
    return now != recorded();
}

// The quick check: true when something changed since the last full connection, or when a
// call of the check fails.
bool somethingChanged(const ModuleAutoCAD& state) {
    // Zero means no full connection has stored a count yet, so there is nothing to compare with.
    if (state.AcadDocCount == 0) return true;
    try {
        const Application& app = state.AcadApp;
        if (differ([&] { return static_cast<float>(app.documents().count()); },
                   [&] { return state.AcadDocCount; }))
            return true;
        if (differ([&] { return app.activeDocument().fullName(); },
                   [&] { return state.AcadDoc.fullName(); }))
            return true;
        // The full name is not enough: two drawings never saved both have an empty one and differ
        // only in their names.
        if (differ([&] { return app.activeDocument().name(); },
                   [&] { return state.AcadDoc.name(); }))
            return true;
        if (differ([&] { return app.activeDocument().activeLayer().name(); },
                   [&] { return state.AcadLayer.name(); }))
            return true;
        if (differ([&] { return app.activeDocument().layers().count(); },
                   [&] { return state.AcadLayerCount; }))
            return true;
        if (differ([&] { return app.activeDocument().activeLayout().name(); },
                   [&] { return state.AcadLayout.name(); }))
            return true;
        if (differ([&] { return app.activeDocument().layouts().count(); },
                   [&] { return state.AcadLayoutCount; }))
            return true;
    } catch (const automation::Error&) {
        return true;
    }
    return false;
}

}  // namespace

bool ConnectAcad(ModuleAutoCAD& state, AcadEnvironment& environment, bool english) {
    // The escapes are the UTF-8 bytes of Turkish letters. A hex escape swallows every hex digit
    // after it, so a letter from a to f directly behind one would need a split literal.
    const std::string failureMessage =
        english ? "AutoCAD was not installed or ActiveX property is not available"
                : "AutoCAD y\xC3\xBCkl\xC3\xBC de\xC4\x9Fil veya ActiveX \xC3\xB6zelli\xC4\x9Fi "
                  "ta\xC5\x9Fimiyor.";

    state.connectFailure.reset();
    bool noRunningInstance = false;
    try {
        state.AcadApp = Application(automation::fromSource(
            "AutoCAD", [&] { return environment.runtime.getActive(ProgId); }));
    } catch (const automation::Error& error) {
        // Only this error leads to starting a new instance; any other is kept and the connection
        // goes on with the reference it already has.
        noRunningInstance = error.number() == automation::errors::CannotCreateObject;
        if (!noRunningInstance) state.connectFailure = error;
    }

    if (!noRunningInstance && !somethingChanged(state)) return true;

    // Full refresh.
    if (noRunningInstance) {
        try {
            state.AcadApp = Application(automation::fromSource(
                "AutoCAD", [&] { return environment.runtime.create(ProgId); }));
        } catch (const automation::Error&) {
            environment.messages.show(failureMessage, "", controls::MessageButtons::Ok,
                                      controls::MessageIcon::None);
            ReleaseAcad(state);
            // The function may be unset. The throw below stops the running command even when
            // endProgram returns.
            if (environment.endProgram) environment.endProgram();
            throw ProgramEnded();
        }
        skippingFailure(state, [&] { ShowAcad(state); });
    }

    skippingFailure(
        state, [&] { state.AcadDocCount = static_cast<float>(state.AcadApp.documents().count()); });
    skippingFailure(state, [&] {
        if (state.AcadDocCount < 1) {
            state.AcadDoc = state.AcadApp.documents().add();
        } else {
            state.AcadDoc = state.AcadApp.activeDocument();
        }
    });
    // Read again because a drawing may just have been added: the count goes from 0 to 1, and a
    // recorded 0 would force a full refresh next time.
    skippingFailure(
        state, [&] { state.AcadDocCount = static_cast<float>(state.AcadApp.documents().count()); });
    skippingFailure(state, [&] { state.AcadLayoutCount = state.AcadDoc.layouts().count(); });
    skippingFailure(state, [&] { state.AcadLayout = state.AcadDoc.activeLayout(); });
    skippingFailure(state, [&] { state.AcadLayerCount = state.AcadDoc.layers().count(); });
    skippingFailure(state, [&] { state.AcadLayer = state.AcadDoc.activeLayer(); });
    return true;
}

// The counts can stay, since the next quick check fails on the empty document reference and so
// reports a change.
void ReleaseAcad(ModuleAutoCAD& state) {
    state.AcadApp.release();
    state.AcadDoc.release();
    state.AcadLayout.release();
    state.LastBlockRef.release();
    state.AcadLayer.release();
}

void ShowAcad(ModuleAutoCAD& state) {
    state.AcadApp.setVisible(true);
    state.AcadApp.setWindowState(Application::Maximized);
}

}  // namespace acad
