#pragma once

#include <functional>
#include <stdexcept>
#include <string>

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

// Reads a whole file; throws std::runtime_error with the reason.
std::string readWholeFile(const std::string& path);

}  // namespace dxf
