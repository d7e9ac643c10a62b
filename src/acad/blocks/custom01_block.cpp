#include "acad/blocks/definitions.h"

namespace acad::blocks {

// The word "Custom" above a 20-unit line, the value centred below it.
BlockReference DefineCustom01Block(ModuleAutoCAD& state, const std::string& blockName) {
    return buildDefinition(state, blockName, [&](const BlockDefinition& definition) {
        AddKindAttribute(definition, "Custom_Information_01", TextEntity::MiddleCenter, 0, -3.75,
                         0);
        TextEntity label = definition.addText("Custom", {0, 3.75, 0}, 2.5);
        label.setAlignment(TextEntity::MiddleCenter);
        label.setTextAlignmentPoint({0, 3.75, 0});
        definition.addLine({-10, 0, 0}, {10, 0, 0});
    });
}

}  // namespace acad::blocks
