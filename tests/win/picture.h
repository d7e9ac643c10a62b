#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace wintest {

// Saves what the screen shows of a window, frame included, as a PNG file. Returns false
// when the screen could not be read or the file not written.
bool saveWindowPicture(HWND window, const std::string& path);

// What `source` (a window's device context, or the screen's) shows of a rectangle, as pixels
// 0xRRGGBB row by row from the top; empty when it could not be read.
std::vector<std::uint32_t> grabPixels(HDC source, int x, int y, int width, int height);

}  // namespace wintest
