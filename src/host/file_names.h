#pragma once

#include <filesystem>
#include <string>

namespace host {

// File names are UTF-8 texts everywhere in the hosts. std::filesystem would take and give a
// std::string in the system's own code page for names on Windows, where a folder such as
// "C:\Users\Jürgen 測量" cannot be named: these convert by UTF-8 on every system.
inline std::filesystem::path pathOf(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string textOf(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace host
