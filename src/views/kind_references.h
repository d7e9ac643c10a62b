#pragma once

// The references of the five kinds in one layout, read through a selection set of the drawing
// instead of a walk of every entity. The search and the drift check both read them so.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "acad/object_model.h"

namespace views {

// A name as a filter value that matches it alone: every wildcard character taken as it is.
std::string literalPattern(std::string_view name);

// The five block names as one filter value.
const std::string& kindNamesPattern();

// Block references of one of the five names (letter case ignored, as the application matches
// names) in the layout, in the order they were made, through a selection set named setName
// that is deleted again whatever ends its use (one left behind by an earlier failure is
// replaced). Nothing when the application offers no selection sets or refuses the filter:
// the caller then walks the layout.
std::optional<std::vector<acad::Entity>> selectKindReferences(const acad::SelectionSets& sets,
                                                              const std::string& layoutName,
                                                              const char* setName);

}  // namespace views
