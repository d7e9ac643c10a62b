#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace dxf {

// Converts string values between the file's encoding and UTF-8: the drawing's code page
// ($DWGCODEPAGE) before R2007, UTF-8 from R2007 on. Reading decodes \U+XXXX escapes and the
// caret notation of control characters (^J, "^ " for a caret); writing produces them again
// for what the file's encoding cannot hold.
class TextCodec {
  public:
    // codePage as $DWGCODEPAGE gives it ("ANSI_1252", "dos850"), empty for a file without
    // one (read as ANSI_1252); ignored when utf8.
    TextCodec(std::string_view codePage, bool utf8);
    ~TextCodec();
    TextCodec(const TextCodec&) = delete;
    TextCodec& operator=(const TextCodec&) = delete;

    std::string decode(std::string_view raw) const;
    std::string encode(std::string_view utf8) const;

    bool isUtf8() const { return utf8_; }
    // The platform code page number, 0 when unknown (then bytes >= 0x80 pass as Latin-1).
    unsigned codePageNumber() const { return number_; }

  public:
    struct Converter;  // the platform's converter

  private:
    bool utf8_;
    unsigned number_ = 0;
    std::unique_ptr<Converter> converter_;
};

// The number of a $DWGCODEPAGE name: "ANSI_1252" -> 1252, "dos850" -> 850, 0 if unknown.
unsigned codePageNumber(std::string_view name);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t cp);

}  // namespace dxf
