#include "dxf/template_drawing.h"

#include <charconv>
#include <cstddef>
#include <string_view>

#include "dxf/dxf_file.h"
#include "dxf/tag_writer.h"

namespace dxf {

// The embedded blank.dxf: an empty R2018 drawing with everything AutoCAD expects of one: the
// tables, the layouts "Model", "Layout1" and "Layout2" with their blocks, and the root
// dictionaries.
extern const unsigned char kBlankDrawing[];
extern const std::size_t kBlankDrawingSize;

namespace {

bool isHandleCode(int code) {
    return code == 5 || code == 105 || (code >= 320 && code <= 369) ||
           (code >= 390 && code <= 399) || code == 480 || code == 481 || code == 1005;
}

}  // namespace

std::string_view blankDrawing() {
    return {reinterpret_cast<const char*>(kBlankDrawing), kBlankDrawingSize};
}

std::string templateDrawing(std::uint64_t firstHandle) {
    // Every handle of the blank drawing moves up by the offset, clear of the handles the
    // drawing has given out already.
    std::string out;
    const std::string_view blank = blankDrawing();
    out.reserve(blank.size() + 1024);
    TagWriter w(out, "\n");
    TagScanner scanner(blank);
    Tag t;
    while (scanner.next(t)) {
        std::uint64_t h = 0;
        if (isHandleCode(t.code) && parseHandle(t.value, h) && h != 0)
            w.handle(t.code, h + firstHandle);
        else
            w.text(t.code, t.value);
    }
    return out;
}

}  // namespace dxf
