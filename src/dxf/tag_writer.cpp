#include "dxf/tag_writer.h"

#include <charconv>

#include "dxf/tags.h"

namespace dxf {

void TagWriter::code(int code) {
    char buf[16];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, code);
    for (auto pad = 3 - (p - buf); pad > 0; --pad)
        out_ += ' ';
    out_.append(buf, p);
    out_.append(lineEnd_);
}

void TagWriter::text(int c, std::string_view value) {
    code(c);
    out_.append(value);
    out_.append(lineEnd_);
}

void TagWriter::real(int c, double value) {
    text(c, doubleText(value));
}

void TagWriter::integer(int c, std::int64_t value) {
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
    text(c, std::string_view(buf, static_cast<std::size_t>(p - buf)));
}

void TagWriter::handle(int c, std::uint64_t value) {
    text(c, handleText(value));
}

void TagWriter::point(int c, double x, double y, double z) {
    real(c, x);
    real(c + 10, y);
    real(c + 20, z);
}

}  // namespace dxf
