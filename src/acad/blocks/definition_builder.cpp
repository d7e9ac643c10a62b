#include "acad/blocks/definitions.h"

namespace acad::blocks {

namespace {

// A half-built definition would be taken by every later insertion of the kind. Where the
// definition itself cannot be deleted, it is at least emptied, and the next insertion fills
// it afresh.
void removeHalfBuilt(const BlockDefinition& definition) {
    try {
        definition.erase();
        return;
    } catch (const automation::Error&) {
    }
    try {
        for (const Entity& entity : definition.entities()) {
            try {
                entity.erase();
            } catch (const automation::Error&) {
            }
        }
    } catch (const automation::Error&) {
    }
}

}  // namespace

BlockReference buildDefinition(ModuleAutoCAD& state, const std::string& blockName,
                               const std::function<void(const BlockDefinition&)>& fill) {
    // Add hands back a definition of that name that exists already; one with entities is
    // somebody's own and is left exactly as it is.
    BlockDefinition definition = state.AcadDoc.blocks().add({0, 0, 0}, blockName);
    if (definition.count() > 0) {
        throw automation::Error(automation::errors::InvalidArgument, "Add",
                                "The drawing already holds a block definition named " + blockName);
    }
    try {
        fill(definition);
        return state.AcadDoc.modelSpace().insertBlock({0, 0, 0}, blockName, 1.0, 1.0, 1.0, 0);
    } catch (const automation::Error&) {
        removeHalfBuilt(definition);
        throw;
    }
}

BlockReference DefineKindBlock(ModuleAutoCAD& state, std::string_view kind,
                               const std::string& blockName) {
    using Procedure = BlockReference (*)(ModuleAutoCAD&, const std::string&);
    struct Entry {
        std::string_view kind;
        Procedure define;
    };
    static constexpr Entry procedures[] = {
        {"Point_Elevation", DefineElevationBlock},
        {"Pos_Information", DefinePosBlock},
        {"Linye_Information", DefineLinyeBlock},
        {"Custom_Information_01", DefineCustom01Block},
        {"Custom_Information_02", DefineCustom02Block},
    };
    for (const Entry& entry : procedures)
        if (entry.kind == kind) return entry.define(state, blockName);
    return BlockReference();
}

}  // namespace acad::blocks
