#ifdef _WIN32

#include <windows.h>

#include <shellapi.h>

#include <string>

#include "app/feedback_mail.h"

namespace app {

bool OpenLinkWithShell(const std::string& link) {
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, link.data(), static_cast<int>(link.size()), nullptr, 0);
    if (size <= 0 && !link.empty()) return false;
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, link.data(), static_cast<int>(link.size()), wide.data(), size);
    // The shell answers a value above 32 when it found a handler.
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOW);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace app

#endif
