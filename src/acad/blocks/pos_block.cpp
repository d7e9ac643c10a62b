#include "acad/blocks/definitions.h"

namespace acad::blocks {

// The value centred in a circle of diameter 5.
BlockReference DefinePosBlock(ModuleAutoCAD& state, const std::string& blockName) {
    return buildDefinition(state, blockName, [&](const BlockDefinition& definition) {
        AddKindAttribute(definition, "Pos_Information", TextEntity::MiddleCenter, 0, 0, 0);
        definition.addCircle({0, 0, 0}, 2.5);
    });
}

}  // namespace acad::blocks
