#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "acad/module_autocad.h"
#include "controls/list_view.h"
#include "controls/message_box.h"
#include "controls/tree_view.h"
#include "views/module_views.h"

namespace views {

// The columns of the results list, in order: caption and width in twips. The ID column is
// hidden; the go-to reads the object ID from it and the drawing from the last column.
struct ResultColumn {
    std::string_view caption;
    std::int16_t width;
};
inline constexpr std::array<ResultColumn, ResultColumnCount> ResultColumns{{
    {"ID", 0},
    {"Block Name", 2000},
    {"Attr. Value", 1250},
    {"Initial value", 1250},
    {"xData String", 1600},
    {"xData Double", 1250},
    {"xData Long", 1250},
    {"Layout", 800},
    {"Layer", 800},
    {"Visible", 800},
    {"Drawing File Name", 8600},
}};
inline constexpr int IdColumn = 0;
inline constexpr int DrawingColumn = 10;

enum class SearchScope : std::uint8_t {
    ActiveDrawing,  // "Search only in Active Drawing"
    AllWindows,     // "Search in all Windows"
};

// What a search found, and what it could not read.
struct SearchOutcome {
    std::int32_t found = 0;
    // One line per drawing or block that stopped answering, with the host's text.
    std::vector<std::string> unreadable;
};

// The search after the window was enlarged and the connection refreshed: empties the tree
// and the list, walks the open drawings (only AcadDoc's with ActiveDrawing), their layouts
// and each layout's own entities, adds a tree node per drawing, layout and listed reference,
// fills ResultsTable and the list with one row per reference of the five kinds that carries
// attributes, and collapses the tree. A drawing or block that stops answering is passed over
// and the others are finished; one message at the end names what could not be read.
SearchOutcome SearchBlocks(ModuleVIEWS& views, const acad::ModuleAutoCAD& acad, SearchScope scope,
                           controls::ListView& list, controls::TreeView& tree,
                           controls::MessageBoxes& messages);

// The name by which the list and the tree know a drawing: its full name, or its name when
// it was never saved.
std::string drawingPathName(const std::string& fullName, const std::string& name);

}  // namespace views
