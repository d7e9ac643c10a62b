#pragma once

#include "controls/list_view.h"

namespace controls {

// What the display options of a list view, set by their dispatch ids, mean for a window
// that shows it: each front-end reads this instead of the ids.
struct ListViewDisplay {
    bool hideSelection = true;     // 5: the selection shows only while the list has the focus
    bool multiSelect = false;      // 12
    bool fullRowSelect = false;    // 26: a selected row is highlighted across every column
    bool gridLines = false;        // 27
    bool hotTracking = false;      // 28: the row under the mouse is highlighted
    bool hoverSelection = false;   // 29
    bool reportView = false;       // 18 = 3: a header row and a column per sub-item
    bool manualLabelEdit = false;  // 8 = 1: only the program starts a label edit

    friend bool operator==(const ListViewDisplay&, const ListViewDisplay&) = default;
};

ListViewDisplay displayOf(const ListView& list);

}  // namespace controls
