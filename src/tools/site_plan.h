#pragma once

#include <string>

namespace tools {

// The sample drawing of the project: a small site plan in metres (a plot, a house, a road
// with a drive, survey points as POINT entities at their measured levels, with their level
// texts) on the layers BUILDING and SURVEY beside 0, and an A3 sheet "Layout1" with a border
// and a title block. The text of a complete R2018 DXF file; the same every time.
std::string sitePlanDrawing();

}  // namespace tools
