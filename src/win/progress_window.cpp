#include "win/progress_window.h"

#include <commctrl.h>

#include "win/control_ids.h"
#include "win/look.h"
#include "win/main_window.h"
#include "win/text.h"

namespace win {

namespace {
constexpr DWORD ProgressStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD ProgressExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
}  // namespace

ProgressWindow::ProgressWindow(HWND owner, const std::string& title, bool canCancel)
    : owner_(owner), canCancel_(canCancel) {
    registerWindowClasses();
    const UINT dpi = dpiOf(owner);
    const auto px = [dpi](int pixels96) { return MulDiv(pixels96, static_cast<int>(dpi), 96); };
    RECT outer{0, 0, px(360), px(canCancel ? 112 : 80)};
    AdjustWindowRectEx(&outer, ProgressStyle, FALSE, ProgressExStyle);
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    // Centred on its owner.
    RECT area{};
    if (owner && IsWindowVisible(owner))
        GetWindowRect(owner, &area);
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    handle_ = CreateWindowExW(ProgressExStyle, ProgressClass, wide(title).c_str(), ProgressStyle,
                              area.left + (area.right - area.left - width) / 2,
                              area.top + (area.bottom - area.top - height) / 2, width, height,
                              owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(handle_, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(&ProgressWindow::procedure));
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    font_ = CreateFontIndirectW(&metrics.lfMessageFont);
    const auto child = [this](const wchar_t* cls, const wchar_t* caption, DWORD style, int id,
                              int x, int y, int w, int h) {
        HWND made = CreateWindowExW(0, cls, caption, WS_CHILD | WS_VISIBLE | style, x, y, w, h,
                                    handle_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                    GetModuleHandleW(nullptr), nullptr);
        SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        return made;
    };
    text_ = child(WC_STATICW, L"", SS_LEFT | SS_NOPREFIX, ProgressTextId, px(12), px(10), px(336),
                  px(32));
    bar_ = child(PROGRESS_CLASSW, L"", 0, ProgressBarId, px(12), px(48), px(336), px(18));
    if (canCancel)
        child(WC_BUTTONW, L"Cancel", WS_TABSTOP | BS_DEFPUSHBUTTON, IDCANCEL, px(268), px(76),
              px(80), px(26));
    ownerWasEnabled_ = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled_) EnableWindow(owner, FALSE);
}

ProgressWindow::~ProgressWindow() {
    if (ownerWasEnabled_) EnableWindow(owner_, TRUE);
    if (handle_) {
        SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
        DestroyWindow(handle_);
    }
    if (font_) DeleteObject(font_);
    if (owner_ && IsWindowVisible(owner_)) SetActiveWindow(owner_);
}

void ProgressWindow::show(const std::string& text, int value, int maximum) {
    SetWindowTextW(text_, wide(text).c_str());
    SendMessageW(bar_, PBM_SETRANGE32, 0, maximum > 0 ? maximum : 1);
    SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(value), 0);
    if (!IsWindowVisible(handle_)) {
        ShowWindow(handle_, SW_SHOW);
        if (HWND cancel = GetDlgItem(handle_, IDCANCEL)) SetFocus(cancel);
    }
    UpdateWindow(handle_);
    pump();
}

void ProgressWindow::pump() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The program is ending: the loop that owns the end sees it.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (IsDialogMessageW(handle_, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

LRESULT CALLBACK ProgressWindow::procedure(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    auto* self = reinterpret_cast<ProgressWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self) {
        if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
            // Esc, or the Cancel button; a command without Cancel goes on.
            if (self->canCancel_) self->cancelled_ = true;
            return 0;
        }
        if (message == WM_CLOSE) {
            // The close box cancels what can be cancelled; the rest goes on.
            if (self->canCancel_) self->cancelled_ = true;
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void SearchProgressWindow::begin() {
    start_ = std::chrono::steady_clock::now();
    running_ = true;
}

void SearchProgressWindow::end() {
    window_.reset();
    running_ = false;
}

void SearchProgressWindow::searching(int drawingIndex, int drawingCount, const std::string& drawing,
                                     const std::string& layout) {
    if (onStep) onStep();
    if (!running_) begin();
    if (!window_ && std::chrono::steady_clock::now() - start_ >= delay_)
        window_ = std::make_unique<ProgressWindow>(owner_ ? owner_() : nullptr,
                                                   app::SearchProgressTitle, true);
    if (window_)
        window_->show(app::searchProgressText(drawingIndex, drawingCount, drawing, layout),
                      drawingIndex - 1, drawingCount);
}

bool SearchProgressWindow::cancelled() {
    if (!window_) return false;
    window_->pump();
    return window_->cancelled();
}

void ExportProgressWindow::exporting(int row, int rowCount) {
    if (!window_)
        window_ = std::make_unique<ProgressWindow>(owner_ ? owner_() : nullptr,
                                                   app::ExportProgressTitle, false);
    window_->show(app::exportProgressText(row, rowCount), row, rowCount);
}

void ApplyProgressWindow::applying(int drawing, int drawingCount, const std::string& path) {
    if (!window_)
        window_ = std::make_unique<ProgressWindow>(owner_ ? owner_() : nullptr,
                                                   app::ApplyProgressTitle, false);
    window_->show(app::applyProgressText(drawing, drawingCount, path), drawing - 1, drawingCount);
}

}  // namespace win
