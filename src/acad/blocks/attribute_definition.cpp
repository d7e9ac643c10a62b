#include "acad/block_kinds.h"
#include "acad/blocks/definitions.h"

namespace acad::blocks {

void AddAttributeDefinition(const BlockDefinition& definition, double height, std::int32_t mode,
                            const std::string& prompt, const std::string& tag,
                            const std::string& defaultValue, std::int32_t alignment, double x,
                            double y, double z) {
    AttributeDefinition attribute =
        definition.addAttribute(height, mode, prompt, {0, 0, 0}, tag, defaultValue);
    attribute.setAlignment(alignment);
    attribute.move({0, 0, 0}, {x, y, z});
}

void AddKindAttribute(const BlockDefinition& definition, std::string_view kindName,
                      std::int32_t alignment, double x, double y, double z) {
    const BlockKind* kind = findBlockKind(kindName);
    if (kind == nullptr) {
        throw automation::Error(automation::errors::InvalidArgument, "AddAttribute",
                                "No such block kind: " + std::string(kindName));
    }
    AddAttributeDefinition(definition, AttributeHeight, PresetMode, std::string(kind->prompt),
                           std::string(kind->tag), std::string(kind->defaultValue), alignment, x, y,
                           z);
}

}  // namespace acad::blocks
