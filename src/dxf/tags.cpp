#include "dxf/tags.h"

#include <bit>
#include <charconv>
#include <cstring>

namespace dxf {

DxfError::DxfError(std::string file, std::string where, std::string what)
    : std::runtime_error(file + (where.empty() ? "" : ", " + where) + ": " + what),
      file_(std::move(file)),
      where_(std::move(where)),
      problem_(std::move(what)) {}

ValueKind valueKind(int code) {
    if (code < 10) return ValueKind::Text;
    if (code < 60) return ValueKind::Double;
    if (code < 80) return ValueKind::Int16;
    if (code < 90) return ValueKind::Text;
    if (code < 100) return ValueKind::Int32;
    if (code < 110) return ValueKind::Text;
    if (code < 150) return ValueKind::Double;
    if (code < 160) return ValueKind::Text;
    if (code < 170) return ValueKind::Int64;
    if (code < 180) return ValueKind::Int16;
    if (code < 210) return ValueKind::Text;
    if (code < 240) return ValueKind::Double;
    if (code < 270) return ValueKind::Text;
    if (code < 290) return ValueKind::Int16;
    if (code < 300) return ValueKind::Bool;
    if (code < 310) return ValueKind::Text;
    if (code < 320) return ValueKind::Binary;
    if (code < 370) return ValueKind::Text;
    if (code < 390) return ValueKind::Int16;
    if (code < 400) return ValueKind::Text;
    if (code < 410) return ValueKind::Int16;
    if (code < 420) return ValueKind::Text;
    if (code < 430) return ValueKind::Int32;
    if (code < 440) return ValueKind::Text;
    if (code < 460) return ValueKind::Int32;
    if (code < 470) return ValueKind::Double;
    if (code < 1004) return ValueKind::Text;
    if (code == 1004) return ValueKind::Binary;
    if (code < 1010) return ValueKind::Text;
    if (code < 1060) return ValueKind::Double;
    if (code < 1071) return ValueKind::Int16;
    if (code == 1071) return ValueKind::Int32;
    return ValueKind::Text;
}

int parseCode(std::string_view line) {
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < n && line[i] == '-') {
        negative = true;
        ++i;
    }
    const std::size_t digits = i;
    int code = 0;
    while (i < n && line[i] >= '0' && line[i] <= '9') {
        code = code * 10 + (line[i] - '0');
        if (code > 9999) return -1;
        ++i;
    }
    if (i == digits) return -1;
    while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
        ++i;
    if (i != n) return -1;
    return negative ? -code : code;
}

bool TagScanner::next(Tag& tag) {
    const std::size_t n = text_.size();
    // Blank lines after the last tag are tolerated; anything else must be a code line.
    std::size_t p = pos_;
    while (p < n && (text_[p] == '\r' || text_[p] == '\n' || text_[p] == ' '))
        ++p;
    if (p >= n) {
        pos_ = n;
        return false;
    }
    start_ = pos_;
    const char* base = text_.data();
    const void* nl = std::memchr(base + pos_, '\n', n - pos_);
    if (!nl) throw TagFault{pos_, "group code without a value"};
    const std::size_t codeEnd = static_cast<const char*>(nl) - base;
    const int code = parseCode(text_.substr(pos_, codeEnd - pos_));
    if (code < 0 || code > 1071) {
        std::string shown(text_.substr(pos_, std::min<std::size_t>(codeEnd - pos_, 40)));
        if (!shown.empty() && shown.back() == '\r') shown.pop_back();
        throw TagFault{pos_, "expected a group code, found \"" + shown + "\""};
    }
    const std::size_t valueStart = codeEnd + 1;
    std::size_t valueEnd;
    const void* nl2 =
        valueStart < n ? std::memchr(base + valueStart, '\n', n - valueStart) : nullptr;
    if (nl2) {
        valueEnd = static_cast<const char*>(nl2) - base;
        pos_ = valueEnd + 1;
    } else {
        if (valueStart >= n) throw TagFault{pos_, "group code without a value"};
        valueEnd = n;
        pos_ = n;
    }
    std::size_t e = valueEnd;
    if (e > valueStart && base[e - 1] == '\r') --e;
    tag.code = code;
    tag.value = std::string_view(base + valueStart, e - valueStart);
    return true;
}

static std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Plain decimals of up to 15 digits ("-12.5", "0.333"), the bulk of a drawing's numbers:
// the digits as an integer divided by a power of ten is exactly what a full conversion gives,
// since both are exact doubles and the division rounds once.
static bool plainDecimal(std::string_view text, double& value) {
    static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = 0;
    const std::size_t n = text.size();
    const bool negative = n > 0 && text[0] == '-';
    if (negative) ++i;
    std::uint64_t digits = 0;
    int count = 0, fraction = -1;
    const std::size_t first = i;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            if (digits != 0 && ++count > 15) return false;
            if (fraction >= 0) ++fraction;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    if (i == first || (fraction >= 0 && i == first + 1)) return false;  // no digits
    if (fraction > 15) return false;
    const double v = static_cast<double>(digits) / kTens[fraction > 0 ? fraction : 0];
    value = negative ? -v : v;
    return true;
}

// What shortDecimal made of a number.
enum class Decimal { Read, Long, Other };

// Whether the eight bytes at `p` are all digits, and their value. Read as one little-endian
// word: the first byte is the lowest.
static inline bool eightDigits(const char* p, std::uint64_t& value) {
    if constexpr (std::endian::native != std::endian::little) return false;
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if (((w & 0xF0F0F0F0F0F0F0F0ull) |
         (((w + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) != 0x3333333333333333ull)
        return false;
    w -= 0x3030303030303030ull;
    w = (w * 10) + (w >> 8);
    w = (((w & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
         (((w >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
        32;
    value = w;
    return true;
}

// The digits from `p` on, added to `digits` while there are no more than `room` of them in
// all (so that the integer cannot overflow); the digits after those are only passed over.
// Returns where the digits end; `taken` counts those added.
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
static inline const char*
digitRun(const char* p, const char* end, std::uint64_t& digits, std::size_t& taken,
         std::size_t room) {
    std::uint64_t eight;
    while (end - p >= 8 && taken + 8 <= room && eightDigits(p, eight)) {
        digits = digits * 100000000ull + eight;
        taken += 8;
        p += 8;
    }
    while (p < end && taken < room && static_cast<unsigned char>(*p - '0') < 10) {
        digits = digits * 10 + static_cast<unsigned char>(*p++ - '0');
        ++taken;
    }
    while (p < end && static_cast<unsigned char>(*p - '0') < 10)
        ++p;
    return p;
}

// The same in the form nearly every number of a drawing takes: [-]digits[.digits] with
// nothing around it, read in one pass. Up to 19 digits in all, while the digits as an integer
// are exact as a double (up to 2^53) and the power of ten too, the one division rounds once,
// to what a full conversion gives. Long: the same form beyond that (other programs write 16
// and 17 significant digits), which only a full conversion reads; Other: anything else.
static Decimal shortDecimal(const char* p, const char* end, double& value) {
    static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr std::size_t Room = 19;
    const bool negative = *p == '-';
    p += negative;
    const char* const first = p;
    std::uint64_t digits = 0;
    std::size_t taken = 0;
    p = digitRun(p, end, digits, taken, Room);
    const std::size_t whole = static_cast<std::size_t>(p - first);
    std::size_t fraction = 0;
    if (p < end && *p == '.') {
        const char* const point = ++p;
        p = digitRun(p, end, digits, taken, Room);
        fraction = static_cast<std::size_t>(p - point);
    }
    if (p != end || whole + fraction == 0) return Decimal::Other;
    constexpr std::uint64_t ExactInteger = std::uint64_t{1} << 53;
    if (whole + fraction > Room || fraction > 22 || digits > ExactInteger) return Decimal::Long;
    const double v = static_cast<double>(digits) / kTens[fraction];
    value = negative ? -v : v;
    return Decimal::Read;
}

bool parseDouble(std::string_view text, double& value) {
    if (!text.empty()) {
        switch (shortDecimal(text.data(), text.data() + text.size(), value)) {
            case Decimal::Read:
                return true;
            case Decimal::Long: {
                // The form is known: the full conversion alone.
                auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
                if (ec == std::errc() && p == text.data() + text.size()) return true;
                break;
            }
            case Decimal::Other:
                break;
        }
    }
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    if (plainDecimal(text, value)) return true;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && p == text.data() + text.size();
}

bool parseInt(std::string_view text, std::int64_t& value) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && p == text.data() + text.size()) return true;
    // Some writers put integers as reals ("1.0"); accept whole numbers.
    double d;
    if (parseDouble(text, d) && d == static_cast<double>(static_cast<std::int64_t>(d))) {
        value = static_cast<std::int64_t>(d);
        return true;
    }
    return false;
}

namespace {

// The value of each hexadecimal digit; 16 for every other byte.
struct HexDigits {
    unsigned char value[256];
    constexpr HexDigits() : value() {
        for (int c = 0; c < 256; ++c)
            value[c] = c >= '0' && c <= '9'   ? static_cast<unsigned char>(c - '0')
                       : c >= 'A' && c <= 'F' ? static_cast<unsigned char>(c - 'A' + 10)
                       : c >= 'a' && c <= 'f' ? static_cast<unsigned char>(c - 'a' + 10)
                                              : 16;
    }
};
constexpr HexDigits kHex;

}  // namespace

bool parseHandle(std::string_view text, std::uint64_t& value) {
    // Spaces around it are rare: looked for only when the ends are not digits.
    if (text.empty() || kHex.value[static_cast<unsigned char>(text.front())] == 16 ||
        kHex.value[static_cast<unsigned char>(text.back())] == 16)
        text = trimmed(text);
    if (text.empty() || text.size() > 16) return false;
    std::uint64_t v = 0;
    for (const char c : text) {
        const unsigned d = kHex.value[static_cast<unsigned char>(c)];
        if (d == 16) return false;
        v = v << 4 | d;
    }
    value = v;
    return true;
}

static constexpr std::string_view kBinarySentinel("AutoCAD Binary DXF\r\n\x1a\0", 22);

bool isBinaryDxf(std::string_view bytes) {
    return bytes.substr(0, 22) == kBinarySentinel;
}

std::string doubleText(double value) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, p);
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

std::string handleText(std::uint64_t handle) {
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, handle, 16);
    std::string s(buf, p);
    for (char& c : s)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

namespace {

template <typename T>
T readLittle(const unsigned char* p) {
    T v{};
    std::memcpy(&v, p, sizeof(T));  // little-endian hosts only (x86-64, AArch64)
    return v;
}

}  // namespace

std::string binaryToAscii(std::string_view bytes, BinaryOffsets* offsets) {
    if (!isBinaryDxf(bytes)) throw TagFault{0, "not a binary DXF file"};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t pos = kBinarySentinel.size();
    // R12 and earlier store group codes in one byte (255 escapes to two); later versions
    // always use two. "SECTION" right after a one-byte code 0 tells them apart.
    const bool shortCodes = pos + 1 < n && data[pos] == 0 && data[pos + 1] == 'S';
    std::string out;
    out.reserve(n + n / 2);
    auto need = [&](std::size_t count, std::size_t at) {
        if (count > n - pos) throw TagFault{at, "binary DXF ends inside a tag"};
    };
    char num[32];
    while (pos < n) {
        const std::size_t tagAt = pos;
        int code;
        if (shortCodes) {
            need(1, tagAt);
            code = data[pos++];
            if (code == 255) {
                need(2, tagAt);
                code = readLittle<std::uint16_t>(data + pos);
                pos += 2;
            }
        } else {
            need(2, tagAt);
            code = readLittle<std::uint16_t>(data + pos);
            pos += 2;
        }
        if (code > 1071) throw TagFault{tagAt, "invalid group code " + std::to_string(code)};
        if (offsets) {
            offsets->text.push_back(out.size());
            offsets->binary.push_back(tagAt);
        }
        auto [cp, cec] = std::to_chars(num, num + sizeof num, code);
        for (std::ptrdiff_t pad = 3 - (cp - num); pad > 0; --pad)
            out += ' ';
        out.append(num, cp);
        out += '\n';
        std::string_view textValue;
        switch (valueKind(code)) {
            case ValueKind::Text: {
                const void* z = std::memchr(data + pos, 0, n - pos);
                if (!z) throw TagFault{tagAt, "unterminated string in binary DXF"};
                const std::size_t len = static_cast<const unsigned char*>(z) - (data + pos);
                // Control characters (line breaks in tolerance texts) cannot stand in an
                // ASCII line; AutoCAD writes them in caret notation there, and a caret of the
                // text itself as caret and space, so that "P^J1" stays those four characters.
                for (std::size_t i = 0; i < len; ++i) {
                    const char c = bytes[pos + i];
                    if (static_cast<unsigned char>(c) < 0x20) {
                        out += '^';
                        out += static_cast<char>(c + '@');
                    } else if (c == '^') {
                        out += "^ ";
                    } else {
                        out += c;
                    }
                }
                pos += len + 1;
                break;
            }
            case ValueKind::Double: {
                need(8, tagAt);
                out += doubleText(readLittle<double>(data + pos));
                pos += 8;
                break;
            }
            case ValueKind::Int16: {
                need(2, tagAt);
                auto [p, e] =
                    std::to_chars(num, num + sizeof num, readLittle<std::int16_t>(data + pos));
                out.append(num, p);
                pos += 2;
                break;
            }
            case ValueKind::Int32: {
                need(4, tagAt);
                auto [p, e] =
                    std::to_chars(num, num + sizeof num, readLittle<std::int32_t>(data + pos));
                out.append(num, p);
                pos += 4;
                break;
            }
            case ValueKind::Int64: {
                need(8, tagAt);
                auto [p, e] =
                    std::to_chars(num, num + sizeof num, readLittle<std::int64_t>(data + pos));
                out.append(num, p);
                pos += 8;
                break;
            }
            case ValueKind::Bool: {
                need(1, tagAt);
                out += data[pos] ? '1' : '0';
                pos += 1;
                break;
            }
            case ValueKind::Binary: {
                need(1, tagAt);
                const std::size_t len = data[pos++];
                need(len, tagAt);
                static const char hex[] = "0123456789ABCDEF";
                for (std::size_t i = 0; i < len; ++i) {
                    out += hex[data[pos + i] >> 4];
                    out += hex[data[pos + i] & 15];
                }
                pos += len;
                break;
            }
        }
        (void)textValue;
        out += '\n';
        if (code == 0 && out.size() >= 4 && std::string_view(out).substr(out.size() - 4) == "EOF\n")
            break;
    }
    return out;
}

}  // namespace dxf
