#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <map>
#include <random>

#include "dxf/dxf_file.h"
#include "dxf/tag_writer.h"
#include "dxf/text_codec.h"

namespace {

std::string minimal(std::string_view eol, std::string_view entities) {
    std::string s =
        "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  9\n$HANDSEED\n  5\n"
        "20\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
    s += entities;
    s += "  0\nENDSEC\n  0\nEOF\n";
    if (eol == "\r\n") {
        std::string crlf;
        for (char c : s) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        return crlf;
    }
    return s;
}

// The owners the reader hands on with the records.
struct Owners : dxf::RecordSink {
    void record(dxf::Record& r, std::size_t, std::string_view, std::span<const dxf::Tag>,
                std::uint64_t, std::uint64_t owner) override {
        owners[std::string(r.type())] = owner;
    }
    std::map<std::string, std::uint64_t> owners;
};

TEST(DxfFile, ReadsStructureWithEitherLineEnd) {
    for (std::string_view eol : {"\n", "\r\n"}) {
        Owners sink;
        const auto f = dxf::DxfFile::parse(
            minimal(eol,
                    "  0\nLINE\n  5\n1A\n330\n1F\n  8\n0\n 10\n1.5\n"
                    "  0\nCIRCLE\n102\n{ACAD_REACTORS\n330\n2A\n102\n}\n330\n2B\n"),
            "a.dxf", &sink);
        EXPECT_EQ(f.lineEnd, eol);
        ASSERT_EQ(f.sections.size(), 2u);
        EXPECT_EQ(f.acadver, "AC1015");
        const auto* ent = f.section("ENTITIES");
        ASSERT_NE(ent, nullptr);
        ASSERT_EQ(ent->last - ent->first, 2u);
        const auto& line = f.records[ent->first];
        EXPECT_EQ(line.type(), "LINE");
        EXPECT_EQ(f.handleOf(line), 0x1Au);
        EXPECT_EQ(sink.owners["LINE"], 0x1Fu);
        EXPECT_EQ(sink.owners["CIRCLE"], 0x2Bu);  // not the reactor
        const auto tags = f.tags(line);
        ASSERT_EQ(tags.size(), 5u);
        EXPECT_EQ(tags[4].code, 10);
        EXPECT_EQ(tags[4].value, "1.5");  // no CR left on values
        EXPECT_TRUE(f.repairs.empty());
    }
}

TEST(DxfFile, DamagedInputGivesFileLineAndWhat) {
    struct Case {
        std::string text;
        std::string where;
        std::string what;
    };
    const std::vector<Case> cases = {
        {"", "", "no sections"},
        {"hello world\n", "line 1", "expected a group code"},
        {"  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  x8\n0\n", "line 7", "expected a group code"},
        {"  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n", "line 7", "without a value"},
        {"  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n", "", "ends inside section ENTITIES"},
        {"  0\nSECTION\n  2\nENTITIES\n  0\nSECTION\n  2\nX\n", "line 5", "ENDSEC missing"},
        {"  0\nSECTION\n  2\nENTITIES\n  8\n0\n", "line 5", "before the first object"},
        {"  0\nLINE\n", "line 1", "expected SECTION"},
        {"  0\nSECTION\n  0\nEOF\n", "line 3", "without a name"},
        {std::string("MZ\0\0\x90", 5), "byte offset 2", "not a DXF file"},
        {std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0SECTI", 29), "byte offset 22",
         "unterminated string"},
        {std::string("AutoCAD Binary DXF\r\n\x1a\0\x10\x27", 24), "byte offset 22",
         "invalid group code"},
    };
    for (const auto& c : cases) {
        try {
            dxf::DxfFile::parse(c.text, "bad.dxf");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const dxf::DxfError& e) {
            EXPECT_EQ(e.file(), "bad.dxf");
            EXPECT_NE(std::string(e.what()).find("bad.dxf"), std::string::npos);
            if (!c.where.empty()) {
                EXPECT_EQ(e.where(), c.where) << e.what();
            }
            EXPECT_NE(e.problem().find(c.what), std::string::npos) << e.what();
        }
    }
}

TEST(DxfFile, RepairsDuplicateHandlesAndLowHandseed) {
    const auto f = dxf::DxfFile::parse(
        minimal("\n", "  0\nLINE\n  5\n30\n  0\nLINE\n  5\n30\n  0\nCIRCLE\n  5\n31\n"), "d.dxf");
    ASSERT_EQ(f.repairs.size(), 2u);
    EXPECT_NE(f.repairs[0].text.find("duplicate handle 30"), std::string::npos);
    EXPECT_NE(f.repairs[0].text.find("line "), std::string::npos);
    EXPECT_NE(f.repairs[1].text.find("$HANDSEED"), std::string::npos);
    const auto* ent = f.section("ENTITIES");
    EXPECT_EQ(f.handleOf(f.records[ent->first]), 0x30u);
    EXPECT_EQ(f.handleOf(f.records[ent->first + 1]), 0x32u);  // above the highest, 31
    EXPECT_EQ(f.maxHandle, 0x32u);
}

TEST(BinaryDxf, BecomesEquivalentAscii) {
    // Two-byte group codes (R13 on): a section, a LINE with a handle, a real, an int16 and
    // a binary chunk, then EOF.
    std::string b("AutoCAD Binary DXF\r\n\x1a\0", 22);
    auto code = [&](int c) {
        b += static_cast<char>(c & 0xFF);
        b += static_cast<char>(c >> 8);
    };
    auto str = [&](std::string_view s) {
        b += s;
        b += '\0';
    };
    code(0), str("SECTION"), code(2), str("ENTITIES"), code(0), str("LINE"), code(5), str("2F");
    code(10);
    const double x = 0.1;
    b.append(reinterpret_cast<const char*>(&x), 8);
    code(62);
    const std::int16_t color = -7;
    b.append(reinterpret_cast<const char*>(&color), 2);
    code(310), b += '\x02', b += '\xAB', b += '\x01';
    code(0), str("ENDSEC"), code(0), str("EOF");
    const auto f = dxf::DxfFile::parse(b, "b.dxf");
    EXPECT_TRUE(f.wasBinary);
    EXPECT_NE(f.text.find("  0\nLINE\n  5\n2F\n 10\n0.1\n 62\n-7\n310\nAB01\n"), std::string::npos)
        << f.text;
    EXPECT_EQ(f.handleOf(f.records[f.section("ENTITIES")->first]), 0x2Fu);
}

TEST(TextCodec, DecodesCodePagesEscapesAndCarets) {
    const dxf::TextCodec ansi("ANSI_1252", false);
    const dxf::TextCodec dos("dos850", false);
    const dxf::TextCodec utf8("ANSI_1252", true);
    EXPECT_EQ(ansi.decode("Stra\xDF"
                          "e"),
              "Stra\xC3\x9F"
              "e");
    EXPECT_EQ(dos.decode("\x81"), "\xC3\xBC");  // u-umlaut in code page 850
    EXPECT_EQ(utf8.decode("\xC3\xBC"), "\xC3\xBC");
    EXPECT_EQ(ansi.decode("\\U+00FCber \\U+20AC"),
              "\xC3\xBC"
              "ber \xE2\x82\xAC");
    EXPECT_EQ(ansi.decode("\\U+D83D\\U+DE00"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(ansi.decode("\\U+12 \\P"), "\\U+12 \\P");  // not an escape: kept
    EXPECT_EQ(ansi.decode("a^Jb^ c"), "a\nb^c");
}

TEST(TextCodec, EncodesWhatTheFileCannotHold) {
    const dxf::TextCodec ansi("ANSI_1252", false);
    const dxf::TextCodec utf8("", true);
    EXPECT_EQ(ansi.encode("\xC3\xBC"), "\xFC");
    EXPECT_EQ(ansi.encode("\xCE\xA9"), "\\U+03A9");  // omega is not in 1252
    EXPECT_EQ(ansi.encode("\xF0\x9F\x98\x80"), "\\U+D83D\\U+DE00");
    EXPECT_EQ(utf8.encode("\xCE\xA9"), "\xCE\xA9");
    EXPECT_EQ(utf8.encode("two\r\nlines^"), "two^M^Jlines^ ");
    for (std::string_view s : {"\xC3\xBC\xCE\xA9 a^b\nc", "x\\U+0041"})
        EXPECT_EQ(ansi.decode(ansi.encode(s)), s == "x\\U+0041" ? "xA" : s);
}

TEST(TagWriter, LaysOutCodesAsAutocad) {
    std::string out;
    dxf::TagWriter w(out, "\r\n");
    w.text(0, "LINE");
    w.handle(5, 0x2AF);
    w.real(10, 3.0);
    w.integer(1071, -5);
    EXPECT_EQ(out, "  0\r\nLINE\r\n  5\r\n2AF\r\n 10\r\n3.0\r\n1071\r\n-5\r\n");
}

}  // namespace

namespace {

// Numbers read back bit for bit as a full conversion reads them, whatever their form: the
// program's own shortest texts, fixed decimals as other writers put them, and odd forms.
TEST(TagNumbers, ReadExactlyAsWritten) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(-1e6, 1e6);
    std::vector<std::string> texts = {
        "0", "-0.0", "1.", ".5", "-.5", "+2.5", " 3.25 ", "1e3", "1E-7", "0.1", "-0.3",
        "123456789012345", "1234567890123456", "0.000000000000000123", "9007199254740993",
        "3.141592653589793238",
        // around fifteen digits, where the short reading stops
        "999999999999999", "-99999999999999.9", "0.12345678901234", "0.123456789012345",
        "1.000000000000000", "000000000000000012.5", "-0.000000000000001",
        "12345678901234567890123", "1234567890.1234567890123", "-0", "-0.", "0000",
        // forms the short reading leaves to the full one
        "\t2.5", "2.5\r", "-1.5 ", "+-1", "--1", "1.5e", "1e+308", "1e-400", "nan", "inf", "0x10",
        "1 2"};
    // Digit strings of every length, the point anywhere in them.
    for (int i = 0; i < 20000; ++i) {
        std::string digits;
        const int length = 1 + static_cast<int>(random() % 20);
        for (int d = 0; d < length; ++d)
            digits += static_cast<char>('0' + random() % 10);
        const auto point = static_cast<std::size_t>(random() % (digits.size() + 2));
        if (point <= digits.size()) digits.insert(point, ".");
        texts.push_back((random() % 2 ? "-" : "") + digits);
    }
    for (int i = 0; i < 20000; ++i) {
        const double v = spread(random) / static_cast<double>(1 << (i % 20));
        char buf[64];
        texts.emplace_back(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
        texts.emplace_back(
            buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, i % 17).ptr);
    }
    for (const auto& text : texts) {
        std::string_view plain = text;
        while (!plain.empty() && (plain.front() == ' ' || plain.front() == '\t'))
            plain.remove_prefix(1);
        while (!plain.empty() &&
               (plain.back() == ' ' || plain.back() == '\t' || plain.back() == '\r'))
            plain.remove_suffix(1);
        if (!plain.empty() && plain.front() == '+') plain.remove_prefix(1);
        double expected = 0;
        const auto [end, error] =
            std::from_chars(plain.data(), plain.data() + plain.size(), expected);
        const bool full = error == std::errc() && end == plain.data() + plain.size();
        double read = 0;
        ASSERT_EQ(dxf::parseDouble(text, read), full) << text;
        if (full) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(expected))
                << text;
        }
    }
    for (const char* bad : {"", "-", ".", "1..2", "1-", "x", "1,5"}) {
        double d;
        EXPECT_FALSE(dxf::parseDouble(bad, d)) << bad;
    }
    std::uint64_t h = 0;
    for (const auto& [text, expected] : std::vector<std::pair<std::string, std::uint64_t>>{
             {"1aF", 0x1AF},
             {" 2B", 0x2B},
             {"2B\r", 0x2B},
             {"\t0 ", 0},
             {"FFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFFF},
             {"0000000000000001", 1}}) {
        h = 7;
        EXPECT_TRUE(dxf::parseHandle(text, h)) << text;
        EXPECT_EQ(h, expected) << text;
    }
    for (const char* bad : {"", " ", "G1", "1G", "12345678901234567", "-1", "1 2", "+1", "0x1"})
        EXPECT_FALSE(dxf::parseHandle(bad, h)) << bad;
}

}  // namespace
