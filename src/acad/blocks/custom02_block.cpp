#include "acad/blocks/definitions.h"

namespace acad::blocks {

// The bare value, starting at the insertion point.
BlockReference DefineCustom02Block(ModuleAutoCAD& state, const std::string& blockName) {
    return buildDefinition(state, blockName, [&](const BlockDefinition& definition) {
        AddKindAttribute(definition, "Custom_Information_02", TextEntity::MiddleLeft, 0, 0, 0);
    });
}

}  // namespace acad::blocks
