/*
 * Draws a block from one attribute at the origin and four separate lines around it.
 */
#include "acad/blocks/definitions.h"

namespace acad::blocks {

// The value centred in a 15 by 7.5 frame.
BlockReference DefineLinyeBlock(ModuleAutoCAD& state, const std::string& blockName) {
    return buildDefinition(state, blockName, [&](const BlockDefinition& definition) {
        AddKindAttribute(definition, "Linye_Information", TextEntity::MiddleCenter, 0, 0, 0);
        // Each line starts where the last one ended, clockwise from the top left corner.
        definition.addLine({-7.5, 3.75, 0}, {7.5, 3.75, 0});
        definition.addLine({7.5, 3.75, 0}, {7.5, -3.75, 0});
        definition.addLine({7.5, -3.75, 0}, {-7.5, -3.75, 0});
        definition.addLine({-7.5, -3.75, 0}, {-7.5, 3.75, 0});
    });
}

}  // namespace acad::blocks
