#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dxf {

// The blank drawing as the source tree holds it (blank.dxf), byte for byte.
std::string_view blankDrawing();

// The text of an empty, complete R2018 drawing whose handles all lie at or above firstHandle.
std::string templateDrawing(std::uint64_t firstHandle);

}  // namespace dxf
