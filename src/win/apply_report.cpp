#include "win/apply_report.h"

#include <commctrl.h>

#include <algorithm>

#include "win/control_ids.h"
#include "win/main_window.h"
#include "win/text.h"

namespace win {

namespace {

constexpr DWORD ReportStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
constexpr DWORD ReportExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

int scaled(int pixels96, UINT dpi) {
    return MulDiv(pixels96, static_cast<int>(dpi), 96);
}

// The window's outer size for a size inside its frame, at the dots per inch.
SIZE outerSize(int width, int height, UINT dpi) {
    RECT outer{0, 0, width, height};
    using ForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto forDpi = reinterpret_cast<ForDpi>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    if (!forDpi || !forDpi(&outer, ReportStyle, FALSE, ReportExStyle, dpi))
        AdjustWindowRectEx(&outer, ReportStyle, FALSE, ReportExStyle);
    return {outer.right - outer.left, outer.bottom - outer.top};
}

// The edit control shows a line break as CR LF.
std::wstring withLineBreaks(const std::string& text) {
    const std::wstring plain = wide(text);
    std::wstring out;
    out.reserve(plain.size() + plain.size() / 16);
    for (std::size_t k = 0; k < plain.size(); ++k) {
        if (plain[k] == L'\n' && (k == 0 || plain[k - 1] != L'\r')) out += L'\r';
        out += plain[k];
    }
    return out;
}

}  // namespace

ApplyReportWindow::ApplyReportWindow(HWND owner, const std::string& title, const std::string& text)
    : owner_(owner) {
    registerWindowClasses();
    handle_ = CreateWindowExW(ReportExStyle, ApplyReportClass, wide(title).c_str(), ReportStyle, 0,
                              0, 0, 0, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(handle_, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(&ApplyReportWindow::procedure));
    const auto child = [this](const wchar_t* cls, const wchar_t* caption, DWORD style,
                              DWORD exStyle, int id) {
        return CreateWindowExW(exStyle, cls, caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0,
                               0, 0, 0, handle_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleW(nullptr), nullptr);
    };
    // Long lines wrap at the box's width (no horizontal scrolling), so that nothing is out of
    // sight; the box scrolls down a report of any length.
    text_ = child(WC_EDITW, L"", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL,
                  WS_EX_CLIENTEDGE, ApplyReportTextId);
    close_ = child(WC_BUTTONW, L"Close", BS_DEFPUSHBUTTON, 0, ApplyReportCloseId);
    // The text set is not held to the limit of what a user may type.
    SendMessageW(text_, EM_SETLIMITTEXT, 0, 0);
    SetWindowTextW(text_, withLineBreaks(text).c_str());
    layout(dpiOf(owner ? owner : handle_));
}

ApplyReportWindow::~ApplyReportWindow() {
    if (handle_) {
        SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
        DestroyWindow(handle_);
    }
}

void ApplyReportWindow::setFonts(UINT dpi) {
    dpi_ = dpi;
    fonts_.make(dpi);
    for (HWND control : {text_, close_})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.message()), TRUE);
}

void ApplyReportWindow::layout(UINT dpi) {
    setFonts(dpi);
    const SIZE outer = outerSize(scaled(Width, dpi), scaled(Height, dpi), dpi);
    SetWindowPos(handle_, nullptr, 0, 0, outer.cx, outer.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    placeControls();
}

void ApplyReportWindow::placeControls() {
    RECT inside{};
    GetClientRect(handle_, &inside);
    const int margin = scaled(Margin, dpi_), gap = scaled(Gap, dpi_);
    const int buttonWidth = scaled(ButtonWidth, dpi_), buttonHeight = scaled(ButtonHeight, dpi_);
    const int width = inside.right, height = inside.bottom;
    const int buttonTop = height - margin - buttonHeight;
    SetWindowPos(close_, nullptr, width - margin - buttonWidth, buttonTop, buttonWidth,
                 buttonHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(text_, nullptr, margin, margin, std::max(0, width - 2 * margin),
                 std::max(0, buttonTop - gap - margin), SWP_NOZORDER | SWP_NOACTIVATE);
}

void ApplyReportWindow::centreOnOwner() {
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
    // Wider than the main window at its compact size: kept on the owner's screen.
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    if (GetMonitorInfoW(MonitorFromWindow(owner_ ? owner_ : handle_, MONITOR_DEFAULTTONEAREST),
                        &screen)) {
        const RECT& work = screen.rcWork;
        left = std::max<int>(work.left, std::min<int>(left, work.right - width));
        top = std::max<int>(work.top, std::min<int>(top, work.bottom - height));
    }
    SetWindowPos(handle_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ApplyReportWindow::run() {
    centreOnOwner();
    const bool ownerEnabled = owner_ && IsWindowEnabled(owner_);
    if (ownerEnabled) EnableWindow(owner_, FALSE);
    ShowWindow(handle_, SW_SHOW);
    UpdateWindow(handle_);
    SetFocus(close_);
    MSG message{};
    bool quit = false;
    int quitCode = 0;
    while (!closed_) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            // The program is ending: the window closes and the main loop sees the end too.
            quit = true;
            quitCode = static_cast<int>(message.wParam);
            break;
        }
        // Enter and Esc close the report wherever the focus is, the text box included (which
        // would otherwise take them as a multi-line box does).
        if (message.message == WM_KEYDOWN &&
            (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE) &&
            (message.hwnd == handle_ || IsChild(handle_, message.hwnd))) {
            closed_ = true;
            continue;
        }
        if (IsDialogMessageW(handle_, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (ownerEnabled) EnableWindow(owner_, TRUE);
    ShowWindow(handle_, SW_HIDE);
    if (owner_) SetActiveWindow(owner_);
    if (quit) PostQuitMessage(quitCode);
}

LRESULT CALLBACK ApplyReportWindow::procedure(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    auto* self = reinterpret_cast<ApplyReportWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    return self->handleMessage(message, wParam, lParam);
}

LRESULT ApplyReportWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // The Close button, and Enter and Esc as the dialog keys give them.
            if (LOWORD(wParam) == ApplyReportCloseId || LOWORD(wParam) == IDOK ||
                LOWORD(wParam) == IDCANCEL) {
                closed_ = true;
                return 0;
            }
            break;
        case WM_CLOSE:
            closed_ = true;
            return 0;
        case WM_NEXTDLGCTL: {
            // Tab in the text box, which asks its parent for the next control as a dialog's
            // controls do.
            HWND next = LOWORD(lParam)
                            ? reinterpret_cast<HWND>(wParam)
                            : GetNextDlgTabItem(handle_, GetFocus(), wParam != 0 ? TRUE : FALSE);
            if (next) SetFocus(next);
            return 0;
        }
        case WM_SIZE:
            placeControls();
            return 0;
        case WM_GETMINMAXINFO: {
            const SIZE least =
                outerSize(scaled(MinimumWidth, dpi_), scaled(MinimumHeight, dpi_), dpi_);
            auto* sizes = reinterpret_cast<MINMAXINFO*>(lParam);
            sizes->ptMinTrackSize = {least.cx, least.cy};
            return 0;
        }
        case WM_CTLCOLORSTATIC:
            // A read-only box is grey: the report is shown on the colour of a text box, as
            // the Linux program shows it, to be read.
            if (reinterpret_cast<HWND>(lParam) == text_) {
                const auto dc = reinterpret_cast<HDC>(wParam);
                SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
                SetBkColor(dc, GetSysColor(COLOR_WINDOW));
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
            }
            break;
        case WM_DPICHANGED: {
            // The size the user gave it is kept, scaled as the system suggests.
            const RECT suggested = *reinterpret_cast<const RECT*>(lParam);
            setFonts(HIWORD(wParam));
            SetWindowPos(handle_, nullptr, suggested.left, suggested.top,
                         suggested.right - suggested.left, suggested.bottom - suggested.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            placeControls();
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(handle_, message, wParam, lParam);
}

}  // namespace win
