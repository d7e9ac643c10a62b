#include "host/xlsx_reader.h"

#include <zlib.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

namespace host {

namespace {

[[noreturn]] void fail(const std::string& why) {
    throw std::runtime_error(why);
}

// --- the zip archive ---

std::uint64_t little(std::string_view bytes, std::size_t at, int size) {
    if (at + static_cast<std::size_t>(size) > bytes.size()) fail("the zip archive is cut short");
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

struct ZipEntry {
    std::uint16_t method = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localHeader = 0;
};

class ZipArchive {
  public:
    explicit ZipArchive(std::string_view bytes) : bytes_(bytes) { readDirectory(); }

    bool has(const std::string& name) const { return entries_.count(name) > 0; }

    // The entry's bytes, inflated; throws when it is not there or cannot be read.
    std::string read(const std::string& name) const {
        auto it = entries_.find(name);
        if (it == entries_.end()) fail("the part " + name + " is missing");
        const ZipEntry& e = it->second;
        const std::size_t header = static_cast<std::size_t>(e.localHeader);
        if (little(bytes_, header, 4) != 0x04034b50) fail("the part " + name + " is damaged");
        const std::size_t start =
            header + 30 + little(bytes_, header + 26, 2) + little(bytes_, header + 28, 2);
        if (start > bytes_.size() || e.compressedSize > bytes_.size() - start)
            fail("the part " + name + " is cut short");
        const std::string_view data =
            bytes_.substr(start, static_cast<std::size_t>(e.compressedSize));
        if (e.method == 0) return std::string(data);
        if (e.method != 8) fail("the part " + name + " is compressed in a way not known here");
        return inflateRaw(data, e.size, name);
    }

  private:
    std::string_view bytes_;
    std::unordered_map<std::string, ZipEntry> entries_;

    static std::string inflateRaw(std::string_view data, std::uint64_t size,
                                  const std::string& name) {
        if (size > (std::uint64_t{1} << 32)) fail("the part " + name + " is too large");
        if (size == 0) return {};
        std::string out(static_cast<std::size_t>(size), '\0');
        z_stream stream{};
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) fail("the decompressor cannot start");
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        stream.avail_in = static_cast<uInt>(data.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        const int result = inflate(&stream, Z_FINISH);
        const std::size_t produced = stream.total_out;
        inflateEnd(&stream);
        if (result != Z_STREAM_END || produced != out.size())
            fail("the part " + name + " is damaged");
        return out;
    }

    void readDirectory() {
        if (bytes_.size() < 22) fail("the file is no zip archive");
        // The end record is in the last 64 KB and 22 bytes, behind a comment at most.
        std::size_t end = std::string_view::npos;
        const std::size_t lowest = bytes_.size() > 65557 ? bytes_.size() - 65557 : 0;
        for (std::size_t at = bytes_.size() - 22 + 1; at-- > lowest;) {
            if (little(bytes_, at, 4) == 0x06054b50) {
                end = at;
                break;
            }
        }
        if (end == std::string_view::npos) fail("the file is no zip archive");
        std::uint64_t count = little(bytes_, end + 10, 2);
        std::uint64_t offset = little(bytes_, end + 16, 4);
        if ((count == 0xFFFF || offset == 0xFFFFFFFF) && end >= 20 &&
            little(bytes_, end - 20, 4) == 0x07064b50) {
            const std::size_t end64 = static_cast<std::size_t>(little(bytes_, end - 12, 8));
            if (little(bytes_, end64, 4) != 0x06064b50) fail("the zip archive is damaged");
            count = little(bytes_, end64 + 32, 8);
            offset = little(bytes_, end64 + 48, 8);
        }
        std::size_t at = static_cast<std::size_t>(offset);
        for (std::uint64_t n = 0; n < count; ++n) {
            if (little(bytes_, at, 4) != 0x02014b50) fail("the zip archive's directory is damaged");
            ZipEntry e;
            e.method = static_cast<std::uint16_t>(little(bytes_, at + 10, 2));
            e.compressedSize = little(bytes_, at + 20, 4);
            e.size = little(bytes_, at + 24, 4);
            const std::size_t nameLength = static_cast<std::size_t>(little(bytes_, at + 28, 2));
            const std::size_t extraLength = static_cast<std::size_t>(little(bytes_, at + 30, 2));
            const std::size_t commentLength = static_cast<std::size_t>(little(bytes_, at + 32, 2));
            e.localHeader = little(bytes_, at + 42, 4);
            if (at + 46 + nameLength + extraLength > bytes_.size())
                fail("the zip archive's directory is cut short");
            std::string name(bytes_.substr(at + 46, nameLength));
            // The 64-bit sizes and offset, for each field that is all ones, in this order.
            for (std::size_t x = at + 46 + nameLength;
                 x + 4 <= at + 46 + nameLength + extraLength;) {
                const auto id = little(bytes_, x, 2);
                const auto length = static_cast<std::size_t>(little(bytes_, x + 2, 2));
                if (id == 0x0001) {
                    std::size_t field = x + 4;
                    if (e.size == 0xFFFFFFFF) e.size = little(bytes_, (field += 8) - 8, 8);
                    if (e.compressedSize == 0xFFFFFFFF)
                        e.compressedSize = little(bytes_, (field += 8) - 8, 8);
                    if (e.localHeader == 0xFFFFFFFF)
                        e.localHeader = little(bytes_, (field += 8) - 8, 8);
                }
                x += 4 + length;
            }
            entries_[name] = e;
            at += 46 + nameLength + extraLength + commentLength;
        }
    }
};

// --- the XML of the parts ---

void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Text with the five named entities and character references read.
void appendUnescaped(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const char ch = text[i];
        if (ch != '&') {
            const std::size_t next = text.find('&', i);
            const std::size_t stop = next == std::string_view::npos ? text.size() : next;
            out.append(text.substr(i, stop - i));
            i = stop;
            continue;
        }
        const std::size_t semi = text.find(';', i);
        if (semi == std::string_view::npos) fail("a part's XML has a broken entity");
        const std::string_view name = text.substr(i + 1, semi - i - 1);
        if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "amp")
            out += '&';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() > 1 && name[0] == '#') {
            std::uint32_t code = 0;
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            if (error != std::errc() || end != digits.data() + digits.size() || code > 0x10FFFF)
                fail("a part's XML has a broken character reference");
            appendUtf8(out, code);
        } else {
            fail("a part's XML names an unknown entity &" + std::string(name) + ";");
        }
        i = semi + 1;
    }
}

// A pull reader of the elements and texts of one part. Names are given without their
// namespace prefix.
class XmlReader {
  public:
    enum class Event { Start, End, Text, Done };

    explicit XmlReader(std::string_view xml) : xml_(xml) {}

    Event next() {
        if (pendingEnd_) {
            pendingEnd_ = false;
            return Event::End;
        }
        for (;;) {
            if (at_ >= xml_.size()) return Event::Done;
            if (xml_[at_] != '<') {
                const std::size_t open = xml_.find('<', at_);
                const std::size_t stop = open == std::string_view::npos ? xml_.size() : open;
                text_.clear();
                appendUnescaped(text_, xml_.substr(at_, stop - at_));
                at_ = stop;
                return Event::Text;
            }
            if (xml_.compare(at_, 4, "<!--") == 0) {
                skipPast("-->");
                continue;
            }
            if (xml_.compare(at_, 9, "<![CDATA[") == 0) {
                const std::size_t end = xml_.find("]]>", at_ + 9);
                if (end == std::string_view::npos) fail("a part's XML is cut short");
                text_.assign(xml_.substr(at_ + 9, end - at_ - 9));
                at_ = end + 3;
                return Event::Text;
            }
            if (xml_.compare(at_, 2, "<?") == 0) {
                skipPast("?>");
                continue;
            }
            if (xml_.compare(at_, 2, "<!") == 0) {
                skipPast(">");
                continue;
            }
            if (xml_.compare(at_, 2, "</") == 0) {
                const std::size_t end = xml_.find('>', at_);
                if (end == std::string_view::npos) fail("a part's XML is cut short");
                name_ = localName(trimmed(xml_.substr(at_ + 2, end - at_ - 2)));
                at_ = end + 1;
                return Event::End;
            }
            readStart();
            return Event::Start;
        }
    }

    std::string_view name() const { return name_; }
    const std::string& text() const { return text_; }
    // The attribute's value (prefix ignored), or nullopt.
    std::optional<std::string> attribute(std::string_view wanted) const {
        for (const auto& [key, value] : attributes_)
            if (localName(key) == wanted) {
                std::string out;
                appendUnescaped(out, value);
                return out;
            }
        return std::nullopt;
    }
    // The attribute as written, prefix included.
    std::optional<std::string> qualifiedAttribute(std::string_view wanted) const {
        for (const auto& [key, value] : attributes_)
            if (key == wanted) {
                std::string out;
                appendUnescaped(out, value);
                return out;
            }
        return std::nullopt;
    }

  private:
    std::string_view xml_;
    std::size_t at_ = 0;
    std::string_view name_;
    std::string text_;
    std::vector<std::pair<std::string_view, std::string_view>> attributes_;
    bool pendingEnd_ = false;

    static std::string_view localName(std::string_view name) {
        const std::size_t colon = name.find(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    }
    static bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static std::string_view trimmed(std::string_view s) {
        while (!s.empty() && space(s.front()))
            s.remove_prefix(1);
        while (!s.empty() && space(s.back()))
            s.remove_suffix(1);
        return s;
    }

    void skipPast(std::string_view end) {
        const std::size_t found = xml_.find(end, at_);
        if (found == std::string_view::npos) fail("a part's XML is cut short");
        at_ = found + end.size();
    }

    void readStart() {
        std::size_t i = at_ + 1;
        const std::size_t nameStart = i;
        while (i < xml_.size() && !space(xml_[i]) && xml_[i] != '>' && xml_[i] != '/')
            ++i;
        name_ = localName(xml_.substr(nameStart, i - nameStart));
        attributes_.clear();
        for (;;) {
            while (i < xml_.size() && space(xml_[i]))
                ++i;
            if (i >= xml_.size()) fail("a part's XML is cut short");
            if (xml_[i] == '>') {
                at_ = i + 1;
                return;
            }
            if (xml_[i] == '/') {
                if (i + 1 >= xml_.size() || xml_[i + 1] != '>') fail("a part's XML is broken");
                at_ = i + 2;
                pendingEnd_ = true;
                return;
            }
            const std::size_t keyStart = i;
            while (i < xml_.size() && xml_[i] != '=' && !space(xml_[i]))
                ++i;
            const std::string_view key = xml_.substr(keyStart, i - keyStart);
            while (i < xml_.size() && space(xml_[i]))
                ++i;
            if (i >= xml_.size() || xml_[i] != '=') fail("a part's XML is broken");
            ++i;
            while (i < xml_.size() && space(xml_[i]))
                ++i;
            if (i >= xml_.size() || (xml_[i] != '"' && xml_[i] != '\''))
                fail("a part's XML is broken");
            const char quote = xml_[i];
            const std::size_t close = xml_.find(quote, i + 1);
            if (close == std::string_view::npos) fail("a part's XML is cut short");
            attributes_.emplace_back(key, xml_.substr(i + 1, close - i - 1));
            i = close + 1;
        }
    }
};

// "_x000D_" and the like, as the spreadsheet writes characters XML cannot carry, read back
// (an escaped underscore, "_x005F_", included).
std::string decodeEscapes(std::string text) {
    if (text.find("_x") == std::string::npos) return text;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    auto codeAt = [&](std::size_t i) -> int {
        if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_')
            return -1;
        int code = 0;
        for (std::size_t k = i + 2; k < i + 6; ++k) {
            const int d = hex(text[k]);
            if (d < 0) return -1;
            code = code * 16 + d;
        }
        return code;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        int code = codeAt(i);
        if (code < 0) {
            out += text[i++];
            continue;
        }
        i += 7;
        std::uint32_t c = static_cast<std::uint32_t>(code);
        if (c >= 0xD800 && c < 0xDC00) {
            const int low = codeAt(i);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
                i += 7;
            }
        }
        appendUtf8(out, c);
    }
    return out;
}

// The text of a string item: its own <t>, or its runs' <t>s joined; phonetic runs are left out.
std::string readStringItem(XmlReader& xml, std::string_view itemName) {
    std::string text;
    int phonetic = 0;
    bool inText = false;
    for (;;) {
        const XmlReader::Event event = xml.next();
        if (event == XmlReader::Event::Done) fail("a part's XML is cut short");
        if (event == XmlReader::Event::Start) {
            if (xml.name() == "rPh")
                ++phonetic;
            else if (xml.name() == "t")
                inText = true;
        } else if (event == XmlReader::Event::End) {
            if (xml.name() == itemName) break;
            if (xml.name() == "rPh")
                --phonetic;
            else if (xml.name() == "t")
                inText = false;
        } else if (inText && phonetic == 0) {
            text += xml.text();
        }
    }
    return decodeEscapes(std::move(text));
}

std::vector<std::string> readSharedStrings(const std::string& xmlText) {
    std::vector<std::string> strings;
    XmlReader xml(xmlText);
    for (XmlReader::Event e; (e = xml.next()) != XmlReader::Event::Done;)
        if (e == XmlReader::Event::Start && xml.name() == "si")
            strings.push_back(readStringItem(xml, "si"));
    return strings;
}

// "B12" → row 12, column 2; false for a text that is no cell reference.
bool parseReference(std::string_view ref, std::int32_t& row, std::int32_t& column) {
    std::size_t i = 0;
    std::int64_t c = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') {
        c = c * 26 + (ref[i] - 'A' + 1);
        if (c > 16384) return false;
        ++i;
    }
    if (i == 0 || i == ref.size()) return false;
    std::int32_t r = 0;
    auto [end, error] = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
    if (error != std::errc() || end != ref.data() + ref.size() || r < 1 || r > 1048576)
        return false;
    row = r;
    column = static_cast<std::int32_t>(c);
    return true;
}

// Error values by their text, as the spreadsheet numbers them.
std::int32_t errorNumber(std::string_view text) {
    static const std::pair<std::string_view, std::int32_t> errors[] = {
        {"#NULL!", 2000}, {"#DIV/0!", 2007}, {"#VALUE!", 2015}, {"#REF!", 2023},
        {"#NAME?", 2029}, {"#NUM!", 2036},   {"#N/A", 2042},
    };
    for (const auto& [name, number] : errors)
        if (name == text) return number;
    return 2042;
}

automation::Variant numberValue(const std::string& text, const std::string& where) {
    double value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    while (begin < end && *begin == ' ')
        ++begin;
    if (begin < end && *begin == '+') ++begin;
    auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end)
        fail("the cell " + where + " holds no number: " + text);
    return value;
}

void readSheet(const std::string& xmlText, const std::vector<std::string>& shared,
               XlsxSheet& sheet) {
    XmlReader xml(xmlText);
    std::int32_t row = 0;
    std::int32_t column = 0;
    for (XmlReader::Event e; (e = xml.next()) != XmlReader::Event::Done;) {
        if (e != XmlReader::Event::Start) continue;
        if (xml.name() == "row") {
            const auto r = xml.attribute("r");
            std::int32_t number = row + 1;
            if (r && (std::from_chars(r->data(), r->data() + r->size(), number).ec != std::errc() ||
                      number < 1 || number > 1048576))
                fail("the sheet " + sheet.name + " has a row numbered " + *r);
            row = number;
            column = 0;
            continue;
        }
        if (xml.name() != "c") continue;
        std::int32_t cellRow = row;
        std::int32_t cellColumn = column + 1;
        if (const auto ref = xml.attribute("r"); ref && !parseReference(*ref, cellRow, cellColumn))
            fail("the sheet " + sheet.name + " has a cell at " + *ref);
        if (cellRow < 1) cellRow = 1;
        row = cellRow;
        column = cellColumn;
        const std::string type = xml.attribute("t").value_or("n");
        const std::string where =
            sheet.name + "!" + std::to_string(cellRow) + ":" + std::to_string(cellColumn);
        // The cell's value, from <v> or an inline string; a formula's text is passed over.
        std::optional<std::string> value;
        std::optional<std::string> inlineText;
        int depth = 1;
        bool inValue = false;
        while (depth > 0) {
            const XmlReader::Event inner = xml.next();
            if (inner == XmlReader::Event::Done) fail("the sheet " + sheet.name + " is cut short");
            if (inner == XmlReader::Event::Start) {
                if (xml.name() == "is") {
                    inlineText = readStringItem(xml, "is");
                    continue;
                }
                ++depth;
                if (xml.name() == "v") {
                    inValue = true;
                    value.emplace();
                }
            } else if (inner == XmlReader::Event::End) {
                --depth;
                if (xml.name() == "v") inValue = false;
            } else if (inValue) {
                *value += xml.text();
            }
        }
        automation::Variant cell;
        if (type == "inlineStr") {
            if (!inlineText) continue;
            cell = *inlineText;
        } else if (!value) {
            continue;
        } else if (type == "s") {
            std::size_t index = 0;
            if (std::from_chars(value->data(), value->data() + value->size(), index).ec !=
                    std::errc() ||
                index >= shared.size())
                fail("the cell " + where + " names a shared text that is not there");
            cell = shared[index];
        } else if (type == "str") {
            cell = decodeEscapes(*value);
        } else if (type == "b") {
            cell = *value == "1" || *value == "true";
        } else if (type == "e") {
            cell = automation::ErrorValue{errorNumber(*value)};
        } else {
            if (value->empty()) continue;
            cell = numberValue(*value, where);
        }
        sheet.rows[cellRow][cellColumn] = std::move(cell);
    }
}

// A part's path from a relationship's target, relative to the folder of the part that holds
// the relationships.
std::string resolvePath(const std::string& folder, const std::string& target) {
    if (!target.empty() && target[0] == '/') return target.substr(1);
    std::vector<std::string> parts;
    std::stringstream path(folder + target);
    for (std::string part; std::getline(path, part, '/');) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : "/") + part;
    return out;
}

struct Relationship {
    std::string type;
    std::string target;
};

// The relationships of the part at `part` ("" for the package), by id.
std::map<std::string, Relationship> readRelationships(const ZipArchive& zip,
                                                      const std::string& part) {
    const std::size_t slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    const std::string rels = folder + "_rels/" + file + ".rels";
    std::map<std::string, Relationship> out;
    if (!zip.has(rels)) return out;
    const std::string xmlText = zip.read(rels);
    XmlReader xml(xmlText);
    for (XmlReader::Event e; (e = xml.next()) != XmlReader::Event::Done;) {
        if (e != XmlReader::Event::Start || xml.name() != "Relationship") continue;
        const std::string target = xml.attribute("Target").value_or("");
        out[xml.attribute("Id").value_or("")] = {xml.attribute("Type").value_or(""),
                                                 resolvePath(folder, target)};
    }
    return out;
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

const automation::Variant* XlsxSheet::cell(std::int32_t row, std::int32_t column) const {
    auto r = rows.find(row);
    if (r == rows.end()) return nullptr;
    auto c = r->second.find(column);
    return c == r->second.end() ? nullptr : &c->second;
}

XlsxBook readXlsxBytes(std::string_view bytes) {
    const ZipArchive zip(bytes);
    std::string workbookPart = "xl/workbook.xml";
    for (const auto& [id, rel] : readRelationships(zip, ""))
        if (endsWith(rel.type, "/officeDocument")) workbookPart = rel.target;
    const auto rels = readRelationships(zip, workbookPart);

    std::vector<std::string> shared;
    for (const auto& [id, rel] : rels)
        if (endsWith(rel.type, "/sharedStrings") && zip.has(rel.target))
            shared = readSharedStrings(zip.read(rel.target));

    XlsxBook book;
    const std::string workbookXml = zip.read(workbookPart);
    XmlReader xml(workbookXml);
    std::vector<std::string> parts;
    for (XmlReader::Event e; (e = xml.next()) != XmlReader::Event::Done;) {
        if (e != XmlReader::Event::Start || xml.name() != "sheet") continue;
        XlsxSheet sheet;
        sheet.name = xml.attribute("name").value_or("");
        const std::string state = xml.attribute("state").value_or("visible");
        sheet.hidden = state == "hidden" || state == "veryHidden";
        // The relationship id is in the relationships' namespace, r:id as a rule.
        std::optional<std::string> id = xml.qualifiedAttribute("r:id");
        if (!id) id = xml.attribute("id");
        auto rel = id ? rels.find(*id) : rels.end();
        if (rel == rels.end()) fail("the sheet " + sheet.name + " has no part of its own");
        parts.push_back(rel->second.target);
        book.sheets.push_back(std::move(sheet));
    }
    for (std::size_t s = 0; s < book.sheets.size(); ++s) {
        // A chart sheet or the like has no cells.
        if (!endsWith(rels.empty() ? "" : parts[s], ".xml") || !zip.has(parts[s])) continue;
        readSheet(zip.read(parts[s]), shared, book.sheets[s]);
    }
    return book;
}

XlsxBook readXlsx(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot open the file (" + std::string(std::strerror(errno)) + ")");
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) fail("cannot read the file");
    return readXlsxBytes(bytes.str());
}

}  // namespace host
