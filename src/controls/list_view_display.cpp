#include "controls/list_view_display.h"

namespace controls {

namespace {

bool flag(const ListView& list, std::int32_t id, bool otherwise) {
    const automation::Variant* value = list.displayOption(id);
    return value ? value->toBool() : otherwise;
}

std::int32_t number(const ListView& list, std::int32_t id, std::int32_t otherwise) {
    const automation::Variant* value = list.displayOption(id);
    return value ? value->toInt32() : otherwise;
}

}  // namespace

ListViewDisplay displayOf(const ListView& list) {
    ListViewDisplay display;
    display.hideSelection = flag(list, 5, true);
    display.multiSelect = flag(list, 12, false);
    display.fullRowSelect = flag(list, 26, false);
    display.gridLines = flag(list, 27, false);
    display.hotTracking = flag(list, 28, false);
    display.hoverSelection = flag(list, 29, false);
    display.reportView = number(list, 18, 0) == 3;
    display.manualLabelEdit = number(list, 8, 0) == 1;
    return display;
}

}  // namespace controls
