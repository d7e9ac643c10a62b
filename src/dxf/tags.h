#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dxf {

// A file that cannot be read as DXF: the file, where in it (line or byte offset) and what.
class DxfError : public std::runtime_error {
  public:
    DxfError(std::string file, std::string where, std::string what);

    const std::string& file() const { return file_; }
    const std::string& where() const { return where_; }
    const std::string& problem() const { return problem_; }

  private:
    std::string file_;
    std::string where_;
    std::string problem_;
};

// A fault found at a byte offset of the text being scanned; the loader turns it into a
// DxfError that names the file and the line.
struct TagFault {
    std::size_t offset;
    std::string what;
};

// One group code and its value as it stands in the text (no line end).
struct Tag {
    int code = 0;
    std::string_view value;
};

// How a group code's value is stored in binary DXF.
enum class ValueKind { Text, Double, Int16, Int32, Int64, Bool, Binary };
ValueKind valueKind(int code);

// Walks the code/value pairs of ASCII DXF text. Never reads past the text; a malformed
// code line throws TagFault.
class TagScanner {
  public:
    explicit TagScanner(std::string_view text, std::size_t offset = 0)
        : text_(text), pos_(offset) {}

    // Reads the next tag; false at the end of the text.
    bool next(Tag& tag);
    // Offset of the code line of the tag read last, and of the next tag.
    std::size_t tagStart() const { return start_; }
    std::size_t position() const { return pos_; }
    void seek(std::size_t offset) { pos_ = offset; }

  private:
    std::string_view text_;
    std::size_t pos_;
    std::size_t start_ = 0;
};

// Parses a group code line ("  0", " 10\r"); -1 when it is not a code.
int parseCode(std::string_view line);

// Number values of tags; std::nullopt-free forms that report failure through `ok`.
bool parseDouble(std::string_view text, double& value);
bool parseInt(std::string_view text, std::int64_t& value);
bool parseHandle(std::string_view text, std::uint64_t& value);

// Binary DXF starts with this sentinel.
bool isBinaryDxf(std::string_view bytes);

// Binary DXF rewritten as ASCII DXF text with "\n" line ends. tagOffsets receives, for each
// tag of the result, the offset of its code line in the result and its offset in the
// binary file, so that faults found later can name the byte of the original.
struct BinaryOffsets {
    std::vector<std::size_t> text;
    std::vector<std::size_t> binary;
};
std::string binaryToAscii(std::string_view bytes, BinaryOffsets* offsets);

// The text of numbers and handles as this program writes them.
std::string doubleText(double value);
std::string handleText(std::uint64_t handle);

}  // namespace dxf
