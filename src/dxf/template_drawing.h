#pragma once

#include <cstdint>
#include <string>

namespace dxf {

// The text of an empty, complete R2018 drawing whose handles all lie at or above firstHandle.
std::string templateDrawing(std::uint64_t firstHandle);

}  // namespace dxf
