#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/list_view.h"

namespace excel {

// What an export keeps of each row beside the list, so that a later apply of the edited
// workbook knows what the drawing held when the workbook was written.
//
// The rows are kept on a hidden sheet of their own rather than in hidden columns of the list's
// sheet: the list's sheet stays as it always was, and a kept row is found by its drawing and
// handle, so whatever the user does to the list's rows (sorting a selection that leaves the
// hidden columns out, deleting, moving, copying rows) cannot pair one row's edits with
// another row's kept values.
inline constexpr const char* kKeptSheetName = "Pinmark kept values";

// The kept sheet's columns, in order; row 1 holds these captions. The first two are the key.
inline constexpr std::array<std::string_view, 11> KeptCaptions{
    "Drawing File Name", "Handle",     "Block Name", "Attr. Value", "Initial value", "xData String",
    "xData Double",      "xData Long", "Layout",     "Layer",       "Visible",
};
inline constexpr std::size_t KeptDrawing = 0;
inline constexpr std::size_t KeptHandle = 1;

// After those, a last column "ID": the row's object ID as the list showed it. It pairs a row of
// a list without a Handle column (the main window's) with its kept row inside the workbook;
// it never names a mark in a drawing, since object IDs hold only while a drawing is open.
inline constexpr std::string_view kKeptIdCaption = "ID";

// The caption of the list column that holds each reference's DXF handle.
inline constexpr std::string_view kHandleCaption = "Handle";

// Gives the handle of a listed row whose list has no Handle column; empty when it cannot.
using HandleLookup = std::function<std::string(const controls::ListItem&)>;

// The place of each kept column among the list's columns (1 for the first), by caption;
// nullopt for a kept column the list lacks. No place at all when the list has neither a
// Handle column nor a look-up: such an export keeps nothing.
std::optional<std::array<int, KeptCaptions.size()>> keptColumnsOf(const controls::ListView& list,
                                                                  bool lookupGiven);

// A kept row: its cells in KeptCaptions' order, and its object ID.
struct KeptRow {
    std::array<std::string, KeptCaptions.size()> cells;
    std::string id;
};

// The kept rows of the list, in the list's order; a row whose handle is not known is left out
// (an apply then refuses it as a row it knows nothing of).
std::vector<KeptRow> keptRows(controls::ListView& list, const HandleLookup& lookup);

}  // namespace excel
