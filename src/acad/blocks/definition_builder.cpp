#include "acad/blocks/definitions.h"

namespace acad::blocks {

BlockReference buildDefinition(ModuleAutoCAD& state, const std::string& blockName,
                               const std::function<void(const BlockDefinition&)>& fill) {
    BlockDefinition definition = state.AcadDoc.blocks().add({0, 0, 0}, blockName);
    try {
        fill(definition);
        return state.AcadDoc.modelSpace().insertBlock({0, 0, 0}, blockName, 1.0, 1.0, 1.0, 0);
    } catch (const automation::Error&) {
        // A half-built definition would be taken by every later insertion of the kind.
        try {
            definition.erase();
        } catch (const automation::Error&) {
        }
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
