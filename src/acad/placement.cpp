#include "acad/placement.h"

#include "numbers/numeric_text.h"

namespace acad {

namespace {

constexpr std::int32_t SubscriptOutOfRange = 9;

// Removes what a failed insertion made; a failure here changes nothing more.
void eraseQuietly(const Entity& entity) {
    if (entity.isNothing()) return;
    try {
        entity.erase();
    } catch (const automation::Error&) {
    }
}

// Makes the selected kind's definition and removes the reference it leaves in model space.
void defineOnDemand(ModuleAutoCAD& state, const std::string& blockName,
                    const PlacementContext& context) {
    const std::string kind = context.selectedKind ? context.selectedKind() : blockName;
    BlockReference temporary;
    if (context.defineKindBlock) temporary = context.defineKindBlock(state, kind, blockName);
    if (temporary.isNothing()) {
        throw automation::Error(automation::errors::InvalidArgument, "InsertBlock",
                                "There is no block definition for the kind " + kind);
    }
    // Asked once: a reference that refuses its Delete is not asked again, and the insertion
    // ends with that failure.
    temporary.erase();
}

}  // namespace

bool PickInsertionPoint(ModuleAutoCAD& state, PickWindow& window, Point3& point) {
    window.hide();
    bool picked = false;
    try {
        point = state.AcadDoc.utility().getPoint(std::string(PickPrompt));
        picked = true;
    } catch (const automation::Error&) {
    }
    window.show();
    return picked;
}

namespace {

// Steps A to F once. A failure after the reference was made takes the reference away again,
// so that a failed insertion leaves nothing behind.
BlockReference insertOnce(ModuleAutoCAD& state, const Point3& at, const std::string& blockName,
                          const std::string& value, double scale) {
    BlockReference reference =
        state.AcadLayout.block().insertBlock(at, blockName, 1.0, 1.0, 1.0, 0);
    try {
        std::vector<AttributeReference> attributes = reference.getAttributes();
        if (attributes.empty()) {
            throw automation::Error(SubscriptOutOfRange, "GetAttributes",
                                    "The block " + blockName + " has no attribute");
        }
        attributes[0].setTextString(value);
        reference.setXScaleFactor(scale);
        reference.setYScaleFactor(scale);
        reference.setZScaleFactor(scale);
    } catch (const automation::Error&) {
        eraseQuietly(reference);
        throw;
    }
    return reference;
}

}  // namespace

BlockReference InsertKindBlock(ModuleAutoCAD& state, const Point3& point,
                               const std::string& blockName, const std::string& value, double scale,
                               const PlacementContext& context) {
    const Point3 at{point[0], point[1], point[2]};
    try {
        return insertOnce(state, at, blockName, value, scale);
    } catch (const automation::Error&) {
        // Normally the drawing has no definition of that name yet. The insertion is made
        // afresh from the new definition; failing again, it ends.
        defineOnDemand(state, blockName, context);
        return insertOnce(state, at, blockName, value, scale);
    }
}

Placement PlaceBlock(ModuleAutoCAD& state, const Point3& point, const std::string& blockName,
                     const std::string& value, const PlacementContext& context) {
    // The text size only decides whether to go on. It is written in the number form the
    // check reads, so that a decimal-comma region does not refuse every metric drawing.
    automation::Variant textSize = state.AcadDoc.getVariable("TEXTSIZE");
    std::string sizeText =
        textSize.isNumeric() ? numbers::numberText(textSize.toDouble()) : textSize.toText();
    if (!numbers::IsValidDouble(sizeText)) return {};

    Placement placement;
    try {
        state.LastBlockRef =
            InsertKindBlock(state, point, blockName, value, state.BlockScale, context);
    } catch (const automation::Error& error) {
        placement.failure = error;
        return placement;
    }
    placement.inserted = true;
    try {
        state.LastBlockRef.update();
        if (context.makeInvisible && context.makeInvisible()) state.LastBlockRef.setVisible(false);
    } catch (const automation::Error&) {
    }
    return placement;
}

}  // namespace acad
