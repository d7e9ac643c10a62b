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

// Wider than the main window at its compact size: kept on the owner's screen.
ApplyReportWindow::ApplyReportWindow(HWND owner, const std::string& title, const std::string& text)
    : ModalWindow(owner, ReportStyle, ReportExStyle, Placing::CentredOnScreen) {
    registerWindowClasses();
    create(ApplyReportClass, wide(title));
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

void ApplyReportWindow::run() {
    runModal(close_);
}

// Enter and Esc close the report wherever the focus is, the text box included (which would
// otherwise take them as a multi-line box does).
bool ApplyReportWindow::takeKey(const MSG& message) {
    if (message.message == WM_KEYDOWN &&
        (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE) &&
        (message.hwnd == handle_ || IsChild(handle_, message.hwnd))) {
        closed_ = true;
        return true;
    }
    return false;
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
