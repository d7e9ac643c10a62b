#pragma once

#include <array>
#include <string>
#include <string_view>

namespace acad {

// How a kind's attribute gets its value at insertion.
enum class AttributeSource : unsigned char {
    PickedPointZ,  // the elevation of the picked point; the attribute box is read-only
    Typed,         // typed by the user; the attribute box is editable and starts empty
};

// One kind of annotation block. Its block name is at once the selector's entry, the name
// of the block definition, the Name of every reference of the kind and the suffix of its
// XData application name.
struct BlockKind {
    std::string_view blockName;
    std::string_view tag;
    std::string_view prompt;
    std::string_view defaultValue;
    AttributeSource source;
    // Whether "Add" may warn of a reference with the same attribute value.
    bool duplicateWarning;
};

inline constexpr std::string_view ElevationBlockName = "Point_Elevation";

// The five kinds, in the order the selector lists them. Every other part reads this table.
inline constexpr std::array<BlockKind, 5> BlockKinds{{
    {"Point_Elevation", "ELEV", "Elev:", "-", AttributeSource::PickedPointZ, false},
    {"Pos_Information", "POSID", "PosID:", "-", AttributeSource::Typed, true},
    {"Linye_Information", "LINYEID", "Linye:", "-", AttributeSource::Typed, true},
    {"Custom_Information_01", "CUSTOM01", "Custom Info:", "-", AttributeSource::Typed, true},
    {"Custom_Information_02", "CUSTOM02", "Custom Info:", "-", AttributeSource::Typed, true},
}};

// The kind of that block name, compared exactly (letter case included); nullptr for none.
constexpr const BlockKind* findBlockKind(std::string_view blockName) {
    for (const BlockKind& kind : BlockKinds)
        if (kind.blockName == blockName) return &kind;
    return nullptr;
}

// The XData application name of a block name: "xDataOf" followed directly by the name.
inline std::string xDataApplicationName(std::string_view blockName) {
    return "xDataOf" + std::string(blockName);
}

}  // namespace acad
