#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "acad/module_autocad.h"

// The block definitions of the five kinds, made in the active drawing (AcadDoc) when a first
// reference of the kind is inserted there. Each definition procedure returns a reference of
// the new definition that it inserted into model space at (0, 0, 0); the caller deletes it.
// A procedure that fails half-way removes what it made (the half-built definition and any
// temporary entity) and passes the failure on, so that a later insertion tries afresh.
namespace acad::blocks {

inline constexpr double AttributeHeight = 2.5;
inline constexpr std::int32_t PresetMode = 8;

BlockReference DefineElevationBlock(ModuleAutoCAD& state, const std::string& blockName);
BlockReference DefinePosBlock(ModuleAutoCAD& state, const std::string& blockName);
BlockReference DefineLinyeBlock(ModuleAutoCAD& state, const std::string& blockName);
BlockReference DefineCustom01Block(ModuleAutoCAD& state, const std::string& blockName);
BlockReference DefineCustom02Block(ModuleAutoCAD& state, const std::string& blockName);

// Runs the procedure of the kind named `kind` (compared exactly) to define `blockName`;
// an empty reference when `kind` is none of the five.
BlockReference DefineKindBlock(ModuleAutoCAD& state, std::string_view kind,
                               const std::string& blockName);

// Adds the definition's one attribute: created at (0, 0, 0), aligned, then moved to (x, y, z).
void AddAttributeDefinition(const BlockDefinition& definition, double height, std::int32_t mode,
                            const std::string& prompt, const std::string& tag,
                            const std::string& defaultValue, std::int32_t alignment, double x,
                            double y, double z);

// The attribute of the kind named `kindName` as the kinds table gives it (tag, prompt,
// default value), with the common height and mode.
void AddKindAttribute(const BlockDefinition& definition, std::string_view kindName,
                      std::int32_t alignment, double x, double y, double z);

// Adds the solid hatch over the upper-right and lower-left quadrants of the circle of radius
// 2.5 around the base point. Its boundary is drawn for the moment in the active layout's
// space and removed again.
void AddQuadrantHatch(ModuleAutoCAD& state, const BlockDefinition& definition);

// The frame every definition procedure shares: an empty definition at (0, 0, 0) named
// `blockName`, filled by `fill`, then a reference of it in model space.
BlockReference buildDefinition(ModuleAutoCAD& state, const std::string& blockName,
                               const std::function<void(const BlockDefinition&)>& fill);

}  // namespace acad::blocks
