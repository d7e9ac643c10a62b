/*
 * Turns the bytes of string values into UTF-8 and back, with a platform converter chosen once in
 * the constructor: Windows calls in one build, a pair of iconv descriptors in the other. Decoding
 * converts the whole value first and then resolves the escapes in the UTF-8 text. Encoding goes
 * one code point at a time, so that a character the code page lacks becomes an escape while its
 * neighbours stay plain. With neither UTF-8 nor a converter, bytes from 0x80 up are read as
 * Latin-1.
 */
#include "dxf/text_codec.h"

#include <cctype>
#include <charconv>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace dxf {

// The lead byte tells the length and each later byte carries six bits: U+00E9 gives 0xC3 0xA9. The
// caller must pass a real code point; decode replaces lone surrogates before it calls.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Reads one code point of UTF-8; invalid bytes give U+FFFD and advance by one.
static char32_t nextUtf8(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The top bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A length of 0
    // marks a stray continuation byte or an impossible lead byte.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // A sequence cut off by the end of the string counts as invalid too, which keeps the loop
    // below inside s.
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so the byte that broke the sequence is read again as
            // a possible start.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += len;
    return cp;
}

unsigned codePageNumber(std::string_view name) {
    std::string upper;
    for (char c : name)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Named {
        std::string_view name;
        unsigned number;
    };
    static constexpr Named named[] = {
        {"MACINTOSH", 10000}, {"BIG5", 950},        {"GB2312", 936},      {"KSC5601", 949},
        {"JOHAB", 1361},      {"ISO8859_1", 28591}, {"ISO8859_2", 28592}, {"ISO8859_3", 28593},
        {"ISO8859_4", 28594}, {"ISO8859_5", 28595}, {"ISO8859_6", 28596}, {"ISO8859_7", 28597},
        {"ISO8859_8", 28598}, {"ISO8859_9", 28599}, {"UTF8", 65001},      {"UTF-8", 65001},
    };
    for (const auto& n : named)
        if (upper == n.name) return n.number;
    for (std::string_view prefix : {"ANSI_", "DOS"}) {
        if (upper.rfind(prefix, 0) == 0) {
            unsigned number = 0;
            const char* b = upper.data() + prefix.size();
            auto [p, ec] = std::from_chars(b, upper.data() + upper.size(), number);
            // The digits must reach the end of the name: DOS850 gives 850, while DOS850X ends up
            // as 0.
            if (ec == std::errc() && p == upper.data() + upper.size()) return number;
        }
    }
    return 0;
}

#ifdef _WIN32
struct TextCodec::Converter {
    unsigned codePage;
    // Goes through UTF-16, with a first call that only measures and a second that writes. The
    // strict flag on the measuring call rejects invalid bytes before out is touched.
    bool toUtf8(std::string_view in, std::string& out) const {
        if (in.empty()) return true;
        const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(),
                                          static_cast<int>(in.size()), nullptr, 0);
        if (n <= 0) return false;
        std::wstring w(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(codePage, 0, in.data(), static_cast<int>(in.size()), w.data(), n);
        const int m = WideCharToMultiByte(CP_UTF8, 0, w.data(), n, nullptr, 0, nullptr, nullptr);
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(m));
        WideCharToMultiByte(CP_UTF8, 0, w.data(), n, out.data() + at, m, nullptr, nullptr);
        return true;
    }
    bool fromUtf8(std::string_view in, std::string& out) const {
        const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, in.data(),
                                          static_cast<int>(in.size()), nullptr, 0);
        if (n <= 0) return false;
        std::wstring w(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, in.data(), static_cast<int>(in.size()), w.data(), n);
        BOOL lossy = FALSE;
        // Windows refuses a lossy flag for UTF-8 and UTF-7, and the call would fail if given one.
        BOOL* lossyArg = (codePage == CP_UTF8 || codePage == CP_UTF7) ? nullptr : &lossy;
        // Without best fit, Windows does not swap in a look-alike letter but reports the character
        // as lossy, and encode then writes an escape for it.
        const int m = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, w.data(), n, nullptr, 0,
                                          nullptr, lossyArg);
        if (m <= 0 || lossy) return false;
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(m));
        WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, w.data(), n, out.data() + at, m,
                            nullptr, nullptr);
        return true;
    }
    ~Converter() = default;
};
static std::unique_ptr<TextCodec::Converter> openConverter(unsigned number) {
    if (number == 0 || !IsValidCodePage(number)) return nullptr;
    return std::unique_ptr<TextCodec::Converter>(new TextCodec::Converter{number});
}
#else
struct TextCodec::Converter {
    iconv_t decoder;
    iconv_t encoder;
    // Appends the converted input to out. After a failure out may hold the part before the bad
    // byte, so decode clears its text and encode passes a scratch string.
    static bool run(iconv_t cd, std::string_view in, std::string& out) {
        // The descriptor serves one value after another, so the shift state left by the last one,
        // perhaps a failed one, is reset first.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        std::vector<char> input(in.begin(), in.end());
        char* src = input.data();
        std::size_t left = input.size();
        char buf[512];
        while (left > 0) {
            char* dst = buf;
            std::size_t room = sizeof buf;
            const std::size_t r = iconv(cd, &src, &left, &dst, &room);
            out.append(buf, static_cast<std::size_t>(dst - buf));
            // E2BIG only means that buf is full: its bytes are in out already and src and left
            // have moved on, so the loop continues. Other errors, such as an invalid or cut-off
            // sequence, end the run.
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
        }
        char* dst = buf;
        std::size_t room = sizeof buf;
        // A null input makes iconv write whatever bytes a stateful encoding needs to return to its
        // initial state.
        iconv(cd, nullptr, nullptr, &dst, &room);
        out.append(buf, static_cast<std::size_t>(dst - buf));
        return true;
    }
    bool toUtf8(std::string_view in, std::string& out) const { return run(decoder, in, out); }
    bool fromUtf8(std::string_view in, std::string& out) const { return run(encoder, in, out); }
    ~Converter() {
        iconv_close(decoder);
        iconv_close(encoder);
    }
};
static std::unique_ptr<TextCodec::Converter> openConverter(unsigned number) {
    if (number == 0) return nullptr;
    std::string name;
    // iconv goes by name, not number: 28595 becomes ISO-8859-5 and 1252 becomes CP1252.
    if (number == 10000)
        name = "MACINTOSH";
    else if (number >= 28591 && number <= 28599)
        name = "ISO-8859-" + std::to_string(number - 28590);
    else if (number == 1361)
        name = "JOHAB";
    else
        name = "CP" + std::to_string(number);
    iconv_t d = iconv_open("UTF-8", name.c_str());
    if (d == reinterpret_cast<iconv_t>(-1)) return nullptr;
    iconv_t e = iconv_open(name.c_str(), "UTF-8");
    if (e == reinterpret_cast<iconv_t>(-1)) {
        // The destructor closes both descriptors, so a Converter is built only when both are open;
        // here the first must be closed by hand.
        iconv_close(d);
        return nullptr;
    }
    return std::unique_ptr<TextCodec::Converter>(new TextCodec::Converter{d, e});
}
#endif

TextCodec::TextCodec(std::string_view codePage, bool utf8) : utf8_(utf8) {
    if (!utf8_) {
        // Without $DWGCODEPAGE, a file is in the code page the CAD program assumes then.
        number_ = dxf::codePageNumber(codePage.empty() ? std::string_view("ANSI_1252") : codePage);
        // A code page named UTF8 works like the utf8 argument, except that number_ is then 65001
        // instead of 0.
        if (number_ == 65001)
            utf8_ = true;
        else
            converter_ = openConverter(number_);
    }
}

// Defined here because unique_ptr can delete a Converter only where the type is complete.
TextCodec::~TextCodec() = default;

static bool isHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

std::string TextCodec::decode(std::string_view raw) const {
    bool plain = true;
    for (char c : raw) {
        // ASCII without a backslash or caret holds no escape and needs no conversion, so it is
        // returned as it is.
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\\' || c == '^') {
            plain = false;
            break;
        }
    }
    if (plain) return std::string(raw);

    // First the bytes into UTF-8, then the escapes (which are ASCII in every code page).
    std::string text;
    // In double-byte code pages such as Big5, the second byte of a character can equal a
    // backslash, so a search for escapes in the raw bytes could split characters.
    if (utf8_) {
        text.assign(raw);
    } else if (converter_) {
        if (!converter_->toUtf8(raw, text)) {
            // One invalid byte discards the partial result, and the whole value is read as Latin-1
            // instead.
            text.clear();
            for (char c : raw)
                appendUtf8(text, static_cast<unsigned char>(c));
        }
    } else {
        for (char c : raw)
            appendUtf8(text, static_cast<unsigned char>(c));
    }

    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        // The length test comes first so that the look-ahead stays inside text. A backslash that
        // starts no complete escape is copied unchanged.
        if (c == '\\' && i + 7 <= text.size() && (text[i + 1] == 'U' || text[i + 1] == 'u') &&
            text[i + 2] == '+' && isHex(text[i + 3]) && isHex(text[i + 4]) && isHex(text[i + 5]) &&
            isHex(text[i + 6])) {
            unsigned cp = 0;
            std::from_chars(text.data() + i + 3, text.data() + i + 7, cp, 16);
            i += 7;
            // A surrogate pair written as two escapes.
            if (cp >= 0xD800 && cp < 0xDC00 && i + 7 <= text.size() && text[i] == '\\' &&
                (text[i + 1] == 'U' || text[i + 1] == 'u') && text[i + 2] == '+') {
                unsigned low = 0;
                auto [p, ec] = std::from_chars(text.data() + i + 3, text.data() + i + 7, low, 16);
                // The second escape counts only with four hex digits and a low surrogate.
                // Otherwise i stays in front of it and the next round reads it by itself.
                if (ec == std::errc() && p == text.data() + i + 7 && low >= 0xDC00 &&
                    low < 0xE000) {
                    // D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    i += 7;
                }
            }
            if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
            appendUtf8(out, cp);
        } else if (c == '^' && i + 1 < text.size() &&
                   (text[i + 1] == ' ' || (text[i + 1] >= '@' && text[i + 1] <= '_'))) {
            // For ^J this is 'J' - '@' = 10, a line feed.
            out += text[i + 1] == ' ' ? '^' : static_cast<char>(text[i + 1] - '@');
            i += 2;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

std::string TextCodec::encode(std::string_view utf8) const {
    std::string out;
    out.reserve(utf8.size());
    auto escape = [&](char32_t cp) {
        char buf[16];
        auto put = [&](unsigned unit) {
            auto [p, ec] = std::to_chars(buf, buf + sizeof buf, unit, 16);
            std::string hex(buf, p);
            for (char& h : hex)
                h = static_cast<char>(std::toupper(static_cast<unsigned char>(h)));
            out += "\\U+";
            // An escape has exactly four digits, which is what decode looks for: 0xE9 becomes
            // \U+00E9.
            out.append(4 - std::min<std::size_t>(4, hex.size()), '0');
            out += hex;
        };
        // Four digits end at FFFF, so higher code points are written as a surrogate pair: 0x1F600
        // gives D83D and DE00.
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t at = i;
        const char32_t cp = nextUtf8(utf8, i);
        if (cp < 0x20 || cp == 0x7F) {
            // Control characters (a line break above all) in caret notation.
            out += '^';
            out += cp == 0x7F ? '?' : static_cast<char>(cp + '@');
        } else if (cp == '^') {
            out += "^ ";
        } else if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (utf8_) {
            // The source bytes are copied rather than rebuilt from cp.
            out.append(utf8.substr(at, i - at));
        } else if (converter_) {
            std::string bytes;
            // An invalid byte fails here as well and is written as the escape of U+FFFD.
            if (converter_->fromUtf8(utf8.substr(at, i - at), bytes) && !bytes.empty())
                out += bytes;
            else
                escape(cp);
        } else if (cp < 0x100 && number_ == 0) {
            // Mirrors the Latin-1 reading in decode for an unknown code page: U+00E9 goes back to
            // the single byte 0xE9.
            out += static_cast<char>(cp);
        } else {
            escape(cp);
        }
    }
    return out;
}

}  // namespace dxf
