#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include "host/drawing_host.h"

namespace com {

// The prompt window's class, for finding it, and its text, box and error line; its buttons
// are IDOK and IDCANCEL.
inline constexpr wchar_t PointPromptClass[] = L"PinmarkPointPrompt";
inline constexpr int PointPromptTextId = 3101;
inline constexpr int PointPromptEditId = 3102;
inline constexpr int PointPromptErrorId = 3103;

// The point picker of the built-in drawing host where a user is at the screen (Pinmark.exe on
// the built-in hosts, and the COM server a user started): each pick asks for a typed point
// ("x,y" or "x,y,z") in a small modal window with the drawing program's prompt. OK (or Enter)
// with a text that is no point says so in the window and asks again; Esc, Cancel or the
// close box end it without a point, a failed pick.
class PointPromptWindow : public host::PointPicker {
  public:
    // `owner`: the window the prompt is modal over while it shows (none where it gives null).
    explicit PointPromptWindow(std::function<HWND()> owner = {}) : owner_(std::move(owner)) {}
    std::optional<std::array<double, 3>> pickPoint(std::string_view prompt) override;

  private:
    std::function<HWND()> owner_;
};

}  // namespace com
