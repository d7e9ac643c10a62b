#pragma once

#include <windows.h>

#include <string>

namespace win {

// A window of the program's own that is modal over its owner: while it shows, the owner takes
// no input; it is centred on the owner when shown and runs its own message loop until it is
// done, then gives the owner back its input and activation. Each window keeps its controls,
// its keys and its layout; this keeps the window, its loop and its end.
class ModalWindow {
  public:
    ModalWindow(const ModalWindow&) = delete;
    ModalWindow& operator=(const ModalWindow&) = delete;

    HWND handle() const { return handle_; }

  protected:
    // Where the window is put when shown: centred on its owner (on the work area without a
    // visible owner), and, for a window that may be bigger than its owner, moved back onto the
    // owner's screen where the centring puts a part of it off that screen.
    enum class Placing { Centred, CentredOnScreen };

    ModalWindow(HWND owner, DWORD style, DWORD exStyle, Placing placing);
    // Detaches the window from this object, so that no message reaches what is gone, and
    // destroys it.
    virtual ~ModalWindow();

    // Makes the window, of its class and with its caption; its messages go to handleMessage
    // from then on.
    void create(const wchar_t* windowClass, const std::wstring& caption);
    // The window's outer size for a size inside its frame, at the dots per inch.
    SIZE outerSize(int width, int height, UINT dpi) const;
    // Shows the window where the placing says, gives the focus to the control and runs the
    // modal loop until done(). A WM_QUIT meanwhile ends the loop, programEnding() is told, and
    // the WM_QUIT is posted again with its code for the main loop.
    void runModal(HWND focus);

    virtual LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual bool done() const = 0;
    // A message the window answers before the dialog keys do; true when it has answered it.
    virtual bool takeKey(const MSG& message) = 0;
    virtual void programEnding() {}

    HWND owner_;
    HWND handle_ = nullptr;

  private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void place();

    DWORD style_;
    DWORD exStyle_;
    Placing placing_;
};

}  // namespace win
