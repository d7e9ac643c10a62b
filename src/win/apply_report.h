#pragma once

#include <windows.h>

#include <string>

#include "win/look.h"
#include "win/modal_window.h"

namespace win {

// The report of an apply of a workbook: its text in a read-only box that scrolls (selectable
// and copyable), and a Close button. Modal over its owner and centred on it, as big as the
// Linux program's report and resizable as that one is; Close, Enter, Esc and the close box
// close it.
class ApplyReportWindow final : public ModalWindow {
  public:
    ApplyReportWindow(HWND owner, const std::string& title, const std::string& text);

    // Shows the window and runs its modal loop until it closes.
    void run();

    // The size inside the frame at 96 dots per inch, in pixels, as the Linux program's window
    // has it; the margins and the Close button's size, as the progress window's.
    static constexpr int Width = 640, Height = 360;
    static constexpr int Margin = 12, Gap = 8, ButtonWidth = 80, ButtonHeight = 26;
    // The least the user may make it, at 96 dots per inch.
    static constexpr int MinimumWidth = 240, MinimumHeight = 120;

  private:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool done() const override { return closed_; }
    bool takeKey(const MSG& message) override;
    void setFonts(UINT dpi);
    void layout(UINT dpi);
    void placeControls();

    HWND text_ = nullptr;
    HWND close_ = nullptr;
    Fonts fonts_;
    UINT dpi_ = 96;
    bool closed_ = false;
};

}  // namespace win
