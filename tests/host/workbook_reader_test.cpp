// The workbook file reader on files as other programs write them, made here part by part,
// and on the files the workbook host saves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "automation/error.h"
#include "host/workbook_model.h"
#include "host/xlsx_reader.h"
#include "workbook_readback.h"

namespace {

using automation::Variant;

// A zip archive of the parts, each stored or deflated, with its 64-bit extension or without.
std::string zipOf(const std::map<std::string, std::string>& parts, bool deflate) {
    std::string out;
    std::string directory;
    auto put = [](std::string& to, std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            to += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    for (const auto& [name, content] : parts) {
        std::string data = content;
        if (deflate) {
            z_stream s{};
            deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            data.resize(deflateBound(&s, static_cast<uLong>(content.size())));
            s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
            s.avail_in = static_cast<uInt>(content.size());
            s.next_out = reinterpret_cast<Bytef*>(data.data());
            s.avail_out = static_cast<uInt>(data.size());
            ::deflate(&s, Z_FINISH);
            data.resize(s.total_out);
            deflateEnd(&s);
        }
        const auto crc = crc32(0, reinterpret_cast<const Bytef*>(content.data()),
                               static_cast<uInt>(content.size()));
        // What the local header and the directory entry both say, from the version needed.
        auto entry = [&](std::string& to) {
            put(to, 20, 2);
            put(to, 0, 2);
            put(to, deflate ? 8 : 0, 2);
            put(to, 0, 4);
            put(to, crc, 4);
            put(to, data.size(), 4);
            put(to, content.size(), 4);
            put(to, name.size(), 2);
        };
        const std::size_t offset = out.size();
        put(out, 0x04034b50, 4);
        entry(out);
        put(out, 0, 2);
        out += name + data;
        put(directory, 0x02014b50, 4);
        put(directory, 20, 2);
        entry(directory);
        put(directory, 0, 2);
        put(directory, 0, 2);
        put(directory, 0, 2);
        put(directory, 0, 2);
        put(directory, 0, 4);
        put(directory, offset, 4);
        directory += name;
    }
    const std::size_t start = out.size();
    out += directory;
    put(out, 0x06054b50, 4);
    put(out, 0, 4);
    put(out, parts.size(), 2);
    put(out, parts.size(), 2);
    put(out, directory.size(), 4);
    put(out, start, 4);
    put(out, 0, 2);
    return out;
}

// A workbook as LibreOffice and other writers save one: its sheets listed in another order
// than their parts, a hidden and renamed sheet, shared texts with rich runs and phonetic
// runs, inline texts, a cell without a reference, gaps, truth values, error values, a
// formula's result, and the parts' names with prefixes.
std::map<std::string, std::string> foreignWorkbook() {
    return {
        {"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
        {"_rels/.rels",
         R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="book/main.xml"/>
</Relationships>)"},
        {"book/_rels/main.xml.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rA" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="sheets/two.xml"/>
<Relationship Id="rB" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/book/sheets/one.xml"/>
<Relationship Id="rS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="texts.xml"/>
</Relationships>)"},
        {"book/main.xml",
         R"(<?xml version="1.0"?>
<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<!-- a comment --><x:sheets>
<x:sheet name="My &amp; list" sheetId="7" r:id="rB"/>
<x:sheet name="kept" sheetId="2" state="hidden" r:id="rA"/>
</x:sheets></x:workbook>)"},
        {"book/texts.xml",
         R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3">
<si><t>plain</t></si>
<si><r><rPr><b/></rPr><t xml:space="preserve">rich </t></r><r><t>text</t></r><rPh><t>ignored</t></rPh></si>
<si><t>a_x000D_b _x005F_x0041_ &lt;&#233;&gt;</t></si>
</sst>)"},
        {"book/sheets/one.xml",
         R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="D1" t="s"><v>1</v></c></row>
<row r="3" spans="1:4"><c t="inlineStr"><is><t>inline</t></is></c><c><v>2.5</v></c><c r="C3" t="b"><v>1</v></c><c r="E3" t="e"><v>#N/A</v></c></row>
<row><c r="B4" t="str"><f>A1&amp;"x"</f><v>plainx</v></c><c r="C4" t="s"><v>2</v></c><c r="D4" s="3"/></row>
</sheetData></worksheet>)"},
        {"book/sheets/two.xml",
         R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="2"><c r="A2"><v>-1E-3</v></c></row></sheetData></worksheet>)"},
    };
}

TEST(WorkbookReader, ReadsWhatOtherProgramsWrite) {
    for (bool deflate : {false, true}) {
        SCOPED_TRACE(deflate ? "deflated" : "stored");
        const host::XlsxBook book = host::readXlsxBytes(zipOf(foreignWorkbook(), deflate));
        ASSERT_EQ(book.sheets.size(), 2u);
        const host::XlsxSheet& list = book.sheets[0];
        EXPECT_EQ(list.name, "My & list");
        EXPECT_FALSE(list.hidden);
        const std::map<std::pair<int, int>, Variant> expected{
            {{1, 1}, Variant("plain")},  {{1, 4}, Variant("rich text")},
            {{3, 1}, Variant("inline")}, {{3, 2}, Variant(2.5)},
            {{3, 3}, Variant(true)},     {{3, 5}, Variant(automation::ErrorValue{2042})},
            {{4, 2}, Variant("plainx")}, {{4, 3}, Variant("a\rb _x0041_ <\xC3\xA9>")},
        };
        std::map<std::pair<int, int>, Variant> cells;
        for (const auto& [r, row] : list.rows)
            for (const auto& [c, value] : row)
                cells.emplace(std::pair{r, c}, value);
        EXPECT_EQ(cells.size(), expected.size());
        for (const auto& [at, value] : expected) {
            SCOPED_TRACE(std::to_string(at.first) + ":" + std::to_string(at.second));
            const Variant* cell = list.cell(at.first, at.second);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->type(), value.type());
            EXPECT_EQ(cell->toText(), value.toText());
        }
        EXPECT_EQ(book.sheets[1].name, "kept");
        EXPECT_TRUE(book.sheets[1].hidden);
        ASSERT_NE(book.sheets[1].cell(2, 1), nullptr);
        EXPECT_EQ(book.sheets[1].cell(2, 1)->toDouble(), -0.001);
    }
}

TEST(WorkbookReader, AFileThatIsNoWorkbookIsSaidSo) {
    auto parts = foreignWorkbook();
    const std::string whole = zipOf(parts, true);
    struct Case {
        std::string bytes;
        std::string message;
    };
    auto without = [&](const std::string& name) {
        auto fewer = parts;
        fewer.erase(name);
        return zipOf(fewer, false);
    };
    auto changed = [&](const std::string& name, const std::string& content) {
        auto other = parts;
        other[name] = content;
        return zipOf(other, false);
    };
    const Case cases[] = {
        {"", "the file is no zip archive"},
        {"just some text, long enough for a zip's end record", "the file is no zip archive"},
        {whole.substr(0, whole.size() / 2), "the file is no zip archive"},
        {without("book/main.xml"), "the part book/main.xml is missing"},
        {changed("book/sheets/one.xml",
                 "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>9</v></c>"
                 "</row></sheetData></worksheet>"),
         "names a shared text that is not there"},
        {changed("book/sheets/one.xml", "<worksheet><sheetData><row><c r=\"1A\"><v>1</v></c>"),
         "has a cell at 1A"},
        {changed("book/sheets/one.xml",
                 "<worksheet><sheetData><row><c><v>abc</v></c></row>"
                 "</sheetData></worksheet>"),
         "holds no number: abc"},
        {changed("book/texts.xml", "<sst><si><t>&nbsp;</t></si></sst>"), "unknown entity &nbsp;"},
        {changed("book/texts.xml", "<sst><si><t>cut"), "cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            host::readXlsxBytes(c.bytes);
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), testing::HasSubstr(c.message));
        }
    }
}

#ifdef PINMARK_HAVE_XLSX
// The host's own workbooks read back: texts, numbers, truth values, a hidden sheet.
TEST(WorkbookReader, ReadsTheWorkbooksTheHostSaves) {
    const auto dir = readback::scratchDir("pinmark-reader");
    host::Workbook book("Book1");
    host::Worksheet& list = *book.activeSheet();
    list.setValue(host::Region::cell(1, 1), Variant("a_x0041_b\ttab"));
    list.setValue(host::Region::cell(2, 3), Variant(1.25));
    list.setValue(host::Region::cell(40000, 2), Variant(true));
    auto kept = book.addSheet(1);
    book.setSheetVisibility(*kept, host::kSheetHidden);
    const std::string path = (dir / "read.xlsx").string();
    book.saveAs(path);
    const host::XlsxBook read = host::readXlsx(path);
    ASSERT_EQ(read.sheets.size(), 2u);
    EXPECT_FALSE(read.sheets[0].hidden);
    EXPECT_TRUE(read.sheets[1].hidden);
    ASSERT_NE(read.sheets[0].cell(1, 1), nullptr);
    EXPECT_EQ(read.sheets[0].cell(1, 1)->toText(), "a_x0041_b\ttab");
    EXPECT_EQ(read.sheets[0].cell(2, 3)->toDouble(), 1.25);
    ASSERT_NE(read.sheets[0].cell(40000, 2), nullptr);
    EXPECT_TRUE(read.sheets[0].cell(40000, 2)->toBool());
    std::filesystem::remove_all(dir);
}
#endif

TEST(WorkbookSheets, OneSheetAtLeastStaysShownAndAHiddenActiveSheetHandsOn) {
    host::Workbook book("Book1");
    host::Worksheet& first = *book.activeSheet();
    EXPECT_THROW(book.setSheetVisibility(first, host::kSheetHidden), automation::Error);
    auto second = book.addSheet(1);
    ASSERT_EQ(book.activeSheet(), second);
    book.setSheetVisibility(*second, host::kSheetVeryHidden);
    EXPECT_EQ(book.activeSheet().get(), &first);
    EXPECT_THROW(book.setSheetVisibility(first, host::kSheetHidden), automation::Error);
    EXPECT_THROW(book.setSheetVisibility(*second, 5), automation::Error);
    book.setSheetVisibility(*second, host::kSheetVisible);
    book.setSheetVisibility(first, host::kSheetHidden);
    EXPECT_FALSE(first.shown());
    EXPECT_EQ(book.activeSheet(), second);
}

}  // namespace
