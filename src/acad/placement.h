#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "acad/module_autocad.h"

namespace acad {

// The window that steps aside while the user picks a point in AutoCAD.
class PickWindow {
  public:
    virtual ~PickWindow() = default;
    virtual void hide() = 0;
    virtual void show() = 0;
};

inline constexpr std::string_view PickPrompt = "Pick a point for block insertion point..";

// Hides the window, asks AutoCAD for a point and shows the window again. Returns false,
// quietly, when the user cancelled or the pick failed.
bool PickInsertionPoint(ModuleAutoCAD& state, PickWindow& window, Point3& point);

// Creates the definition of the selected kind under `blockName` in AcadDoc and returns the
// reference it inserted into model space; an empty reference when the selected kind has no
// definition procedure. Throws automation::Error when a call fails.
using DefineKindBlock = std::function<BlockReference(ModuleAutoCAD& state, std::string_view kind,
                                                     const std::string& blockName)>;

// What the insertion reads from the main window, at the moment it needs it, and the
// definitions it may create.
struct PlacementContext {
    std::function<std::string()> selectedKind;  // the kind selector's text
    std::function<bool()> makeInvisible;        // "Make Block UnVisible"
    DefineKindBlock defineKindBlock;
};

// What became of one placement: inserted, or not and why. Neither inserted nor failed means
// that the drawing's text size ended it before any attempt.
struct Placement {
    bool inserted = false;
    std::optional<automation::Error> failure;  // why the insertion failed
};

// Inserts one reference of `blockName` into the active layout's space at `point`, with its
// first attribute set to `value`, scaled by BlockScale, and keeps it in LastBlockRef.
// A drawing text size that is no valid number ends it without insertion; a failing read of
// the text size throws automation::Error; a failed insertion leaves nothing behind and is
// answered with its reason.
Placement PlaceBlock(ModuleAutoCAD& state, const Point3& point, const std::string& blockName,
                     const std::string& value, const PlacementContext& context);

// The insertion itself, with the kind's definition made on demand when the drawing lacks
// it: when a step fails, the selected kind's definition is made and the insertion is made
// once more. Throws automation::Error when it fails; it then leaves no reference behind.
BlockReference InsertKindBlock(ModuleAutoCAD& state, const Point3& point,
                               const std::string& blockName, const std::string& value, double scale,
                               const PlacementContext& context);

}  // namespace acad
