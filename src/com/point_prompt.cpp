/*
 * Asks the user for a point in a small modal window and blocks the caller until there is an
 * answer. pickPoint builds the window and its controls, then runs its own message loop;
 * promptProcedure records the outcome in a Prompt on pickPoint's stack, which the window reaches
 * through its user data. Clearing `open` there ends the loop. Text that does not parse keeps the
 * window open, while cancelling, closing or a quit message gives no point.
 */
#include "com/point_prompt.h"

#include <commctrl.h>

#include <string>

#include "com/com_support.h"
#include "com/window_look.h"
#include "host/point_text.h"

namespace com {

namespace {

// The static's initialiser runs on the first call only, so later prompts reuse the class. Its
// procedure is the default one; pickPoint puts promptProcedure on each window once the state is
// attached.
void registerPromptClass() {
    static const bool registered = [] {
        INITCOMMONCONTROLSEX common{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&common);
        WNDCLASSEXW prompt{};
        prompt.cbSize = sizeof prompt;
        prompt.lpfnWndProc = DefWindowProcW;
        prompt.hInstance = GetModuleHandleW(nullptr);
        prompt.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        // A class background given as a system colour is its index plus one, which keeps index 0
        // distinct from a null brush.
        prompt.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        prompt.lpszClassName = PointPromptClass;
        RegisterClassExW(&prompt);
        return true;
    }();
    (void)registered;
}

// Used both to compute the outer size and to create the window, so that the client area comes out
// as laid out.
constexpr DWORD PromptStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD PromptExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

struct Prompt {
    HWND window = nullptr;
    HWND edit = nullptr;
    HWND error = nullptr;
    std::optional<std::array<double, 3>> point;
    bool open = true;
};

LRESULT CALLBACK promptProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* prompt = reinterpret_cast<Prompt*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (prompt) {
        switch (message) {
            case WM_COMMAND:
                // Comes from the OK button, and from Enter as well, since IsDialogMessageW turns
                // that into the default button's command.
                if (LOWORD(wParam) == IDOK) {
                    prompt->point = host::parsePointText(windowText(prompt->edit));
                    if (prompt->point) {
                        prompt->open = false;
                    } else {
                        // Says so and asks again.
                        SetWindowTextW(prompt->error, widen(host::InvalidPointText).c_str());
                        ShowWindow(prompt->error, SW_SHOWNA);
                        // Selects the whole text, so that the next typing replaces the rejected
                        // entry.
                        SendMessageW(prompt->edit, EM_SETSEL, 0, -1);
                        SetFocus(prompt->edit);
                    }
                    return 0;
                }
                // Escape arrives here too, sent by IsDialogMessageW as IDCANCEL.
                if (LOWORD(wParam) == IDCANCEL) {
                    prompt->point.reset();
                    prompt->open = false;
                    return 0;
                }
                break;
            case WM_CTLCOLORSTATIC:
                if (reinterpret_cast<HWND>(lParam) == prompt->error) {
                    const auto dc = reinterpret_cast<HDC>(wParam);
                    SetTextColor(dc, RGB(192, 0, 0));
                    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
                    // The control paints its background with the returned brush. A system brush is
                    // shared and must not be deleted.
                    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
                }
                break;
            // Not passed on to DefWindowProcW, which would destroy the window; pickPoint does that
            // after its loop.
            case WM_CLOSE:
                prompt->point.reset();
                prompt->open = false;
                return 0;
            default:
                break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

std::optional<std::array<double, 3>> PointPromptWindow::pickPoint(std::string_view prompt) {
    registerPromptClass();
    HWND owner = owner_ ? owner_() : nullptr;
    // A hidden owner counts as none, for the scaling as well as for the disabling below.
    if (owner && !IsWindowVisible(owner)) owner = nullptr;
    const UINT dpi = dpiOf(owner);
    // Scales lengths given for 96 dpi: at 144 dpi, px(384) is 576.
    const auto px = [dpi](int pixels96) { return MulDiv(pixels96, static_cast<int>(dpi), 96); };
    const LOGFONTW logFont = messageLogFont(dpi);
    const HFONT font = CreateFontIndirectW(&logFont);

    Prompt state;
    // The client area wanted. AdjustWindowRectEx grows it outwards by frame and caption, so the
    // window's size is the difference of the edges, not `right` and `bottom`.
    RECT outer{0, 0, px(384), px(150)};
    AdjustWindowRectEx(&outer, PromptStyle, FALSE, PromptExStyle);
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    state.window = CreateWindowExW(PromptExStyle | WS_EX_TOPMOST, PointPromptClass,
                                   widen(host::PointPromptTitle).c_str(), PromptStyle,
                                   area.left + (area.right - area.left - width) / 2,
                                   area.top + (area.bottom - area.top - height) / 2, width, height,
                                   owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    // The state goes in before the procedure that reads it.
    SetWindowLongPtrW(state.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    SetWindowLongPtrW(state.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&promptProcedure));
    const auto child = [&](DWORD exStyle, const wchar_t* cls, const std::wstring& caption,
                           DWORD style, int id, int x, int y, int w, int h) {
        HWND made = CreateWindowExW(exStyle, cls, caption.c_str(), WS_CHILD | style, x, y, w, h,
                                    state.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                    GetModuleHandleW(nullptr), nullptr);
        SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return made;
    };
    const std::wstring shownPrompt = widen(host::pointPromptText(prompt));
    child(0, WC_STATICW, shownPrompt, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, PointPromptTextId, px(12),
          px(10), px(360), px(32));
    state.edit = child(WS_EX_CLIENTEDGE, WC_EDITW, L"", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                       PointPromptEditId, px(12), px(44), px(360), px(22));
    SendMessageW(state.edit, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"x,y or x,y,z"));
    // Created without WS_VISIBLE: it appears with the first entry that does not parse.
    state.error = child(0, WC_STATICW, L"", SS_LEFT | SS_NOPREFIX, PointPromptErrorId, px(12),
                        px(72), px(360), px(32));
    child(0, WC_BUTTONW, L"OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, px(212), px(114),
          px(76), px(26));
    child(0, WC_BUTTONW, L"Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, px(296),
          px(114), px(76), px(26));

    // Remembered so that an owner that was already disabled is not enabled at the end.
    const bool ownerEnabled = owner && IsWindowEnabled(owner);
    if (ownerEnabled) EnableWindow(owner, FALSE);
    ShowWindow(state.window, SW_SHOW);
    SetForegroundWindow(state.window);
    SetFocus(state.edit);
    MSG message{};
    bool quit = false;
    int quitCode = 0;
    while (state.open) {
        // No window filter, so the thread's other windows get their messages while the prompt is
        // open.
        if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
            quit = true;
            quitCode = static_cast<int>(message.wParam);
            state.point.reset();
            break;
        }
        // Handles Tab, Enter and Escape; a message it has processed must not be dispatched a
        // second time.
        if (IsDialogMessageW(state.window, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Before the prompt is destroyed: with its owner still disabled, Windows would activate some
    // other window.
    if (ownerEnabled) EnableWindow(owner, TRUE);
    SetWindowLongPtrW(state.window, GWLP_USERDATA, 0);
    DestroyWindow(state.window);
    DeleteObject(font);
    // This loop has consumed the quit message, so it is posted again for the caller's loop, which
    // would otherwise keep running.
    if (quit) PostQuitMessage(quitCode);
    return state.point;
}

}  // namespace com
