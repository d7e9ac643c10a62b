#include "win/look.h"

#include "com/window_look.h"
#include "win/resource_ids.h"

namespace win {

UINT dpiOf(HWND window) {
    return com::dpiOf(window);
}

Fonts::~Fonts() {
    release();
}

void Fonts::release() {
    for (HFONT* font : {&message_, &messageBold_, &help_}) {
        if (*font) DeleteObject(*font);
        *font = nullptr;
    }
}

void Fonts::make(UINT dpi) {
    release();
    LOGFONTW font = com::messageLogFont(dpi);
    message_ = CreateFontIndirectW(&font);
    font.lfWeight = FW_BOLD;
    messageBold_ = CreateFontIndirectW(&font);

    LOGFONTW help{};
    help.lfHeight = -MulDiv(975, static_cast<int>(dpi), 7200);
    help.lfWeight = FW_BOLD;
    help.lfCharSet = DEFAULT_CHARSET;
    lstrcpyW(help.lfFaceName, L"MS Sans Serif");
    help_ = CreateFontIndirectW(&help);
}

HICON programIcon(int size) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(PINMARK_ICON),
                                         IMAGE_ICON, size, size, LR_DEFAULTCOLOR | LR_SHARED));
}

HCURSOR programCursor() {
    HCURSOR cursor =
        static_cast<HCURSOR>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(PINMARK_CURSOR),
                                        IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    return cursor ? cursor : LoadCursorW(nullptr, IDC_ARROW);
}

}  // namespace win
