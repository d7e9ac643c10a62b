#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/document.h"
#include "dxf/dxf_store.h"
#include "view/geometry2d.h"

namespace view_test {

// DXF tags written as "code value" and separated by '|': "0 LINE|8 0|10 1.5".
inline std::string tags(std::string_view compact) {
    std::string out;
    while (!compact.empty()) {
        const std::size_t bar = compact.find('|');
        std::string_view tag = compact.substr(0, bar);
        const std::size_t space = tag.find(' ');
        out += std::string(tag.substr(0, space)) + "\n" +
               std::string(space == std::string_view::npos ? "" : tag.substr(space + 1)) + "\n";
        compact = bar == std::string_view::npos ? std::string_view() : compact.substr(bar + 1);
    }
    return out;
}

// The layers every drawing of the tests has: "0" (white), GREEN (3), OFF (red, off), FROZEN
// (blue, frozen), TRUE (true colour 0x123456).
inline constexpr const char* kLayers =
    "0 LAYER|2 0|70 0|62 7|6 CONTINUOUS|"
    "0 LAYER|2 GREEN|70 0|62 3|6 CONTINUOUS|"
    "0 LAYER|2 OFF|70 0|62 -1|6 CONTINUOUS|"
    "0 LAYER|2 FROZEN|70 1|62 5|6 CONTINUOUS|"
    "0 LAYER|2 TRUE|70 0|62 7|420 1193046|6 CONTINUOUS";

// A drawing read from DXF text: the layers above, the block definitions and the model
// space's entities given as compact tags.
inline std::unique_ptr<drawing::Document> readDrawing(std::string_view entities,
                                                      std::string_view blocks = {}) {
    std::string text = tags("0 SECTION|2 TABLES|0 TABLE|2 LAYER|70 5|") + tags(kLayers) +
                       tags("0 ENDTAB|0 ENDSEC|0 SECTION|2 BLOCKS");
    if (!blocks.empty()) text += tags(blocks);
    text += tags("0 ENDSEC|0 SECTION|2 ENTITIES");
    if (!entities.empty()) text += tags(entities);
    text += tags("0 ENDSEC|0 EOF");
    std::vector<std::string> repairs;
    return dxf::DxfStore::read(text, "test.dxf", repairs);
}

// The box with these two corners.
inline view::Box boxOf(double x0, double y0, double x1, double y1) {
    view::Box b;
    b.add(x0, y0);
    b.add(x1, y1);
    return b;
}

}  // namespace view_test
