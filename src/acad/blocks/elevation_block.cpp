/*
 * Builds the definition of a block made of an attribute, a label, lines, a circle and a hatch that
 * fills two opposite quarters of that circle. AddQuadrantHatch draws the hatch boundary as
 * temporary entities in the block of the active layout, adds the hatch to the definition from
 * them, and erases them again whether or not that succeeds.
 */
#include <vector>

#include "acad/blocks/definitions.h"

namespace acad::blocks {

namespace {

// The value of pi the symbol has always been drawn with.
constexpr double Pi = 3.1415926535898;

void eraseAll(std::vector<Entity>& entities) {
    // Each erase has its own try, so one failure neither stops the others nor replaces the error
    // the caller is about to rethrow.
    for (const Entity& entity : entities) {
        try {
            entity.erase();
        } catch (const automation::Error&) {
        }
    }
    entities.clear();
}

}  // namespace

void AddQuadrantHatch(ModuleAutoCAD& state, const BlockDefinition& definition) {
    EntityContainer space = state.AcadLayout.block();
    // The boundary entities still standing, so that a failure leaves none behind.
    std::vector<Entity> temporary;
    try {
        Arc arc1 = space.addArc({0, 0, 0}, 2.5, 0, Pi / 2);
        temporary.push_back(arc1);
        // The end angle is 4.71239, or 270 degrees, so this arc lies opposite the first one.
        Arc arc2 = space.addArc({0, 0, 0}, 2.5, Pi, 9.4247779607694 / 2);
        temporary.push_back(arc2);
        Entity line3 = space.addLine(arc1.startPoint(), arc2.startPoint());
        temporary.push_back(line3);
        Entity line4 = space.addLine(arc1.endPoint(), arc2.endPoint());
        temporary.push_back(line4);

        Hatch hatch = definition.addHatch(0, "SOLID", true);
        hatch.appendOuterLoop({arc1, arc2, line3, line4});

        while (!temporary.empty()) {
            // Erased before it leaves the list: if the erase fails, the handler still finds the
            // entity there.
            temporary.front().erase();
            temporary.erase(temporary.begin());
        }
    } catch (const automation::Error&) {
        eraseAll(temporary);
        throw;
    }
}

BlockReference DefineElevationBlock(ModuleAutoCAD& state, const std::string& blockName) {
    return buildDefinition(state, blockName, [&](const BlockDefinition& definition) {
        AddKindAttribute(definition, "Point_Elevation", TextEntity::MiddleLeft, 5.0, -3.75, 0);
        definition.addLine({3.75, 0, 0}, {13.75, 0, 0});
        TextEntity label = definition.addText("Elev.", {8.75, 2.5, 0}, 2.5);
        // The alignment comes first, because AutoCAD accepts no alignment point for left-aligned
        // text.
        label.setAlignment(TextEntity::MiddleCenter);
        label.setTextAlignmentPoint({8.75, 2.5, 0});
        definition.addCircle({0, 0, 0}, 2.5);
        definition.addLine({-2.5, 0, 0}, {2.5, 0, 0});
        definition.addLine({0, -2.5, 0}, {0, 2.5, 0});
        AddQuadrantHatch(state, definition);
    });
}

}  // namespace acad::blocks
