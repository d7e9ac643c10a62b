#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dxf {

// Appends ASCII DXF tags to a text as AutoCAD lays them out: the group code right-aligned
// in three columns, then the value, each on its own line.
class TagWriter {
  public:
    TagWriter(std::string& out, std::string_view lineEnd) : out_(out), lineEnd_(lineEnd) {}

    void text(int code, std::string_view value);
    void real(int code, double value);
    void integer(int code, std::int64_t value);
    void handle(int code, std::uint64_t value);
    void point(int code, double x, double y, double z);
    void raw(std::string_view bytes) { out_.append(bytes); }

    std::string& out() { return out_; }
    std::string_view lineEnd() const { return lineEnd_; }

  private:
    void code(int code);
    std::string& out_;
    std::string_view lineEnd_;
};

}  // namespace dxf
