#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dxf {

// A save that did not happen; the previous file is as it was.
class SaveError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Replaces the file at path with content without ever losing the previous file: writes a
// new file beside it, checks that it is complete, keeps the old one as path + ".bak" and
// then puts the new one in its place. Throws SaveError with the reason.
void saveAtomically(const std::string& path, std::string_view content);

// Opens the file named `path` in UTF-8 as std::fopen opens one, whatever code page the
// system names files in (on Windows by its UTF-16 name).
std::FILE* openFile(const std::string& path, const char* mode);

// Reads a whole file; throws std::runtime_error with the reason.
std::string readWholeFile(const std::string& path);

// A whole file's bytes for reading only, mapped into memory where the system can (read into
// memory elsewhere). The bytes stay valid as long as `owner` lives.
struct FileView {
    std::string_view bytes;
    std::shared_ptr<const void> owner;
    bool mapped = false;
};
// Throws std::runtime_error with the reason.
FileView viewWholeFile(const std::string& path);
// Tells the system that the bytes before `end` are not needed soon: a mapped file's pages
// are given back, to be read again from the file should they be touched. `from`: where an
// earlier call gave them back up to, so that those pages are not looked at again.
void releaseBefore(const FileView& file, std::size_t end, std::size_t from = 0);

}  // namespace dxf
