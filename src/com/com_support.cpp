#include "com/com_support.h"

#include <new>

namespace com {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(const wchar_t* text, std::size_t length) {
    if (!text || length == 0) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, int(length), out.data(), n, nullptr, nullptr);
    return out;
}

std::string narrow(std::wstring_view text) {
    return narrow(text.data(), text.size());
}

BSTR toBstr(std::string_view utf8) {
    std::wstring wide = widen(utf8);
    BSTR b = SysAllocStringLen(wide.data(), UINT(wide.size()));
    if (!b) throw std::bad_alloc();
    return b;
}

std::string fromBstr(BSTR text) {
    return narrow(text, text ? SysStringLen(text) : 0);
}

std::string hexStatus(HRESULT hr) {
    char buffer[16];
    wsprintfA(buffer, "0x%08lX", static_cast<unsigned long>(hr));
    return buffer;
}

std::string systemText(HRESULT hr) {
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string out;
    if (n && buffer) out = narrow(buffer, n);
    LocalFree(buffer);
    while (!out.empty() &&
           (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out;
}

}  // namespace com
