#pragma once

// What the program's windows share of the system's look: the display's dots per inch for a
// window, the system's message font at those, and a window's text in UTF-8.

#include <windows.h>

#include <string>

namespace com {

// The display's dots per inch for a window (the screen's, or 96, where the system cannot say).
UINT dpiOf(HWND window);

// The system's message font at the dots per inch (Segoe UI 9 pt where the system gives none).
LOGFONTW messageLogFont(UINT dpi);

// The text of a window, in UTF-8.
std::string windowText(HWND window);

}  // namespace com
