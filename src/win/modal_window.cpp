#include "win/modal_window.h"

#include <algorithm>

namespace win {

ModalWindow::ModalWindow(HWND owner, DWORD style, DWORD exStyle, Placing placing)
    : owner_(owner), style_(style), exStyle_(exStyle), placing_(placing) {}

ModalWindow::~ModalWindow() {
    if (handle_) {
        SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
        DestroyWindow(handle_);
    }
}

void ModalWindow::create(const wchar_t* windowClass, const std::wstring& caption) {
    handle_ = CreateWindowExW(exStyle_, windowClass, caption.c_str(), style_, 0, 0, 0, 0, owner_,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ModalWindow::procedure));
}

SIZE ModalWindow::outerSize(int width, int height, UINT dpi) const {
    RECT outer{0, 0, width, height};
    using ForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto forDpi = reinterpret_cast<ForDpi>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    if (!forDpi || !forDpi(&outer, style_, FALSE, exStyle_, dpi))
        AdjustWindowRectEx(&outer, style_, FALSE, exStyle_);
    return {outer.right - outer.left, outer.bottom - outer.top};
}

void ModalWindow::place() {
    RECT area{};
    if (owner_ && IsWindowVisible(owner_))
        GetWindowRect(owner_, &area);
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT outer{};
    GetWindowRect(handle_, &outer);
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    int left = area.left + (area.right - area.left - width) / 2;
    int top = area.top + (area.bottom - area.top - height) / 2;
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    if (placing_ == Placing::CentredOnScreen &&
        GetMonitorInfoW(MonitorFromWindow(owner_ ? owner_ : handle_, MONITOR_DEFAULTTONEAREST),
                        &screen)) {
        const RECT& work = screen.rcWork;
        left = std::max<int>(work.left, std::min<int>(left, work.right - width));
        top = std::max<int>(work.top, std::min<int>(top, work.bottom - height));
    }
    SetWindowPos(handle_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ModalWindow::runModal(HWND focus) {
    place();
    const bool ownerEnabled = owner_ && IsWindowEnabled(owner_);
    if (ownerEnabled) EnableWindow(owner_, FALSE);
    ShowWindow(handle_, SW_SHOW);
    UpdateWindow(handle_);
    SetFocus(focus);
    MSG message{};
    bool quit = false;
    int quitCode = 0;
    while (!done()) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            // The program is ending: the window closes and the main loop sees the end too.
            quit = true;
            quitCode = static_cast<int>(message.wParam);
            programEnding();
            break;
        }
        if (takeKey(message)) continue;
        if (IsDialogMessageW(handle_, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (ownerEnabled) EnableWindow(owner_, TRUE);
    ShowWindow(handle_, SW_HIDE);
    if (owner_) SetActiveWindow(owner_);
    if (quit) PostQuitMessage(quitCode);
}

LRESULT CALLBACK ModalWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ModalWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    return self->handleMessage(message, wParam, lParam);
}

}  // namespace win
