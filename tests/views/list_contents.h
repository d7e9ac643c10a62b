#pragma once

#include <string>
#include <vector>

#include "controls/list_view.h"

// What a list view shows, for the tests of the list procedures and the search.
namespace views_test {

using Rows = std::vector<std::vector<std::string>>;

// The column captions, in the list's order.
inline std::vector<std::string> captions(controls::ListView& list) {
    std::vector<std::string> out;
    for (int c = 1; c <= list.columnHeaders().count(); ++c)
        out.push_back(list.columnHeaders().item(c).text());
    return out;
}

// Every row as its item text followed by its sub-items, in the list's present order.
inline Rows listRows(controls::ListView& list) {
    Rows out;
    for (int r = 1; r <= list.listItems().count(); ++r) {
        controls::ListItem& item = list.listItems().item(r);
        std::vector<std::string> row{item.text()};
        for (int c = 1; c < list.columnHeaders().count(); ++c)
            row.push_back(item.subItem(c));
        out.push_back(row);
    }
    return out;
}

}  // namespace views_test
