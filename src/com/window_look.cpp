#include "com/window_look.h"

#include "com/com_support.h"

namespace com {

namespace {

// GetDpiForWindow and SystemParametersInfoForDpi came with Windows 10; on older systems the
// screen's own dots per inch stand for every window.
template <class Function>
Function user32(const char* name) {
    static HMODULE module = GetModuleHandleW(L"user32.dll");
    return module
               ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)))
               : nullptr;
}

UINT screenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

}  // namespace

UINT dpiOf(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpi = user32<GetDpiForWindowFunction>("GetDpiForWindow");
    if (window && getDpi) {
        const UINT dpi = getDpi(window);
        if (dpi > 0) return dpi;
    }
    return screenDpi();
}

LOGFONTW messageLogFont(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    using ForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const auto forDpi = user32<ForDpi>("SystemParametersInfoForDpi");
    bool known = forDpi && forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
    if (!known) {
        known =
            SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) != FALSE;
        // Given for the screen's dots per inch: scaled to the window's.
        if (known)
            metrics.lfMessageFont.lfHeight =
                MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi),
                       static_cast<int>(screenDpi()));
    }
    LOGFONTW font = metrics.lfMessageFont;
    if (!known) {
        font = LOGFONTW{};
        font.lfHeight = -MulDiv(9, static_cast<int>(dpi), 72);
        font.lfWeight = FW_NORMAL;
        font.lfCharSet = DEFAULT_CHARSET;
        lstrcpyW(font.lfFaceName, L"Segoe UI");
    }
    return font;
}

std::string windowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int read = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(read > 0 ? read : 0));
    return narrow(text);
}

}  // namespace com
