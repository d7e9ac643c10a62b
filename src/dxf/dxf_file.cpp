#include "dxf/dxf_file.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace dxf {

bool isUtf8Version(std::string_view acadver) {
    return acadver >= "AC1021";
}
bool isR12(std::string_view acadver) {
    return acadver < "AC1012";
}

const Section* DxfFile::section(std::string_view name) const {
    for (const auto& s : sections)
        if (s.name == name) return &s;
    return nullptr;
}

std::vector<Tag> DxfFile::tags(const Record& r) const {
    std::vector<Tag> out;
    TagScanner scanner(textView().substr(0, r.begin + r.length), r.begin);
    Tag t;
    while (scanner.next(t))
        out.push_back(t);
    return out;
}

namespace {

// The group code of a record's handle: 105 for DIMSTYLE, whose 5 is something else.
bool isHandleCode(int code, std::string_view type) {
    return (code == 5 || code == 105) && (code == 5) != (type == "DIMSTYLE");
}

}  // namespace

std::uint64_t DxfFile::handleOf(const Record& r) const {
    if (auto it = newHandles.find(r.index); it != newHandles.end()) return it->second;
    if (r.section < sections.size() && sections[r.section].name == "HEADER") return 0;
    TagScanner scanner(textView().substr(0, r.begin + r.length), r.begin);
    Tag t;
    if (!scanner.next(t)) return 0;
    const std::string_view type = r.type();
    while (scanner.next(t)) {
        if (!isHandleCode(t.code, type)) continue;
        std::uint64_t h = 0;
        if (parseHandle(t.value, h) && h != 0) return h;
    }
    return 0;
}

std::string DxfFile::where(std::uint64_t offset) const {
    if (wasBinary) {
        const auto& t = binaryOffsets_.text;
        auto it = std::upper_bound(t.begin(), t.end(), offset);
        std::size_t i = it == t.begin() ? 0 : static_cast<std::size_t>(it - t.begin() - 1);
        const std::size_t at = i < binaryOffsets_.binary.size() ? binaryOffsets_.binary[i] : 0;
        return "byte offset " + std::to_string(at);
    }
    const std::string_view all = textView();
    offset = std::min<std::uint64_t>(offset, all.size());
    const auto line =
        std::count(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(offset), '\n') + 1;
    return "line " + std::to_string(line);
}

namespace {

// Remembers handles seen so far: a bit per handle for the dense range that drawings use,
// a hash set for the rest.
class HandleSet {
  public:
    explicit HandleSet(std::uint64_t expected) : bits_((expected + 64) / 64 + 1024, 0) {}
    // False when the handle was seen before.
    bool insert(std::uint64_t h) {
        if (h / 64 < bits_.size()) {
            auto& word = bits_[h / 64];
            const std::uint64_t bit = std::uint64_t{1} << (h % 64);
            if (word & bit) return false;
            word |= bit;
            return true;
        }
        return others_.insert(h).second;
    }

  private:
    std::vector<std::uint64_t> bits_;
    std::unordered_set<std::uint64_t> others_;
};

}  // namespace

// How many bytes are read between two hand-overs of what was read.
constexpr std::uint64_t ReleaseStep = 4 << 20;

DxfFile DxfFile::parse(std::string bytes, const std::string& fileName, RecordSink* sink) {
    DxfFile f;
    parseInto(f, std::move(bytes), fileName, sink);
    return f;
}

void DxfFile::parseInto(DxfFile& f, std::string bytes, const std::string& fileName,
                        RecordSink* sink) {
    f.fileName_ = fileName;
    if (f.takeBinary(bytes)) {
        std::string().swap(bytes);
    } else {
        f.text = std::move(bytes);
    }
    parseText(f, fileName, sink, {});
}

bool DxfFile::takeBinary(std::string_view bytes) {
    if (!isBinaryDxf(bytes)) return false;
    wasBinary = true;
    try {
        text = binaryToAscii(bytes, &binaryOffsets_);
    } catch (const TagFault& fault) {
        throw DxfError(fileName_, "byte offset " + std::to_string(fault.offset), fault.what);
    }
    return true;
}

void DxfFile::parseViewInto(DxfFile& f, std::string_view bytes, std::shared_ptr<const void> owner,
                            const std::string& fileName, RecordSink* sink,
                            const std::function<void(std::size_t)>& release) {
    f.fileName_ = fileName;
    if (f.takeBinary(bytes)) {
        // Kept as the equivalent text, as parseInto does.
        owner.reset();
        parseText(f, fileName, sink, {});
        return;
    }
    f.view_ = bytes.data() ? bytes : std::string_view("", 0);
    f.viewOwner_ = std::move(owner);
    parseText(f, fileName, sink, release);
}

void DxfFile::dropText() {
    std::string().swap(text);
    view_ = {};
    viewOwner_.reset();
}

void DxfFile::parseText(DxfFile& f, const std::string& fileName, RecordSink* sink,
                        const std::function<void(std::size_t)>& release) {
    if (!f.wasBinary) {
        if (const auto nul = f.textView().find('\0'); nul < 4096)
            throw DxfError(fileName, "byte offset " + std::to_string(nul),
                           "not a DXF file (binary data that is not binary DXF)");
    }
    const std::string_view text = f.textView();
    const auto nl = text.find('\n');
    if (nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r') f.lineEnd = "\r\n";

    auto fail = [&](std::uint64_t offset, const std::string& what) -> void {
        throw DxfError(fileName, f.where(offset), what);
    };

    TagScanner scanner(text);
    Tag tag;
    // The tags of the record being read, in a buffer that only grows.
    std::vector<Tag> buffer(256);
    std::size_t count = 0;
    auto add = [&](const Tag& t) {
        if (count == buffer.size()) buffer.resize(buffer.size() * 2);
        buffer[count++] = t;
    };
    bool inSection = false;
    bool isHeader = false;
    bool sawEof = false;
    bool open = false;
    Record current;
    std::uint64_t handle = 0;
    std::uint64_t owner = 0;
    int groupDepth = 0;
    bool ownerSeen = false;
    std::vector<std::pair<std::size_t, std::uint64_t>> duplicates;  // record, its handle
    HandleSet seen(text.size() / 40);
    // Where the bytes before were last handed to `release`.
    std::uint64_t released = 0;
    std::string_view handseedText;

    auto closeRecord = [&](std::uint64_t end) {
        if (!open) return;
        open = false;
        current.length = static_cast<std::uint32_t>(end - current.begin);
        if (isHeader) {
            const std::string_view type = current.type();
            if (type == "$ACADVER" && count > 1)
                f.acadver = buffer[1].value;
            else if (type == "$DWGCODEPAGE" && count > 1)
                f.codePage = buffer[1].value;
            else if (type == "$HANDSEED" && count > 1)
                handseedText = buffer[1].value;
        } else if (handle != 0) {
            if (!seen.insert(handle))
                duplicates.emplace_back(f.records.size(), handle);
            else
                f.maxHandle = std::max(f.maxHandle, handle);
        }
        if (f.records.size() >= std::numeric_limits<std::uint32_t>::max() ||
            current.length != end - current.begin)
            throw DxfError(fileName, f.where(current.begin), "the file is too large to be read");
        current.index = static_cast<std::uint32_t>(f.records.size());
        f.records.push_back(current);
        if (sink)
            sink->record(f.records.back(), f.records.size() - 1, f.sections.back().name,
                         std::span<const Tag>(buffer.data(), count), handle, owner);
    };

    try {
        while (scanner.next(tag)) {
            const std::uint64_t at = scanner.tagStart();
            if (!inSection) {
                if (tag.code == 999) continue;
                if (tag.code != 0)
                    fail(at, "expected a section or the end of file, found group code " +
                                 std::to_string(tag.code));
                if (tag.value == "EOF") {
                    sawEof = true;
                    break;
                }
                if (tag.value != "SECTION")
                    fail(at, "expected SECTION, found \"" + std::string(tag.value.substr(0, 40)) +
                                 "\"");
                if (f.sections.size() >= std::numeric_limits<std::uint16_t>::max())
                    fail(at, "more sections than a drawing has");
                Section s;
                s.begin = at;
                if (!scanner.next(tag) || tag.code != 2)
                    fail(scanner.tagStart(), "SECTION without a name (group code 2)");
                s.name = tag.value;
                s.bodyBegin = scanner.position();
                s.first = f.records.size();
                f.sections.push_back(s);
                inSection = true;
                isHeader = s.name == "HEADER";
                continue;
            }
            if (tag.code == 0 &&
                (tag.value == "ENDSEC" || tag.value == "SECTION" || tag.value == "EOF")) {
                if (tag.value != "ENDSEC")
                    fail(at, "section " + std::string(f.sections.back().name) +
                                 " is not closed: ENDSEC missing before " + std::string(tag.value));
                closeRecord(at);
                auto& s = f.sections.back();
                s.bodyEnd = at;
                s.end = scanner.position();
                s.last = f.records.size();
                inSection = false;
                continue;
            }
            if (tag.code == (isHeader ? 9 : 0)) {
                closeRecord(at);
                if (release && at - released >= ReleaseStep) {
                    release(at);
                    released = at;
                }
                open = true;
                current = Record{};
                current.begin = at;
                current.section = static_cast<std::uint16_t>(f.sections.size() - 1);
                if (tag.value.size() > std::numeric_limits<std::uint16_t>::max())
                    fail(at, "an object type name of " + std::to_string(tag.value.size()) +
                                 " characters");
                current.typeText = tag.value.data();
                current.typeLength = static_cast<std::uint16_t>(tag.value.size());
                handle = 0;
                owner = 0;
                groupDepth = 0;
                ownerSeen = false;
                count = 0;
                add(tag);
                continue;
            }
            if (!open) {
                // Sections of add-on applications (ACDSDATA) may open with tags of their own.
                const auto name = f.sections.back().name;
                if (tag.code == 999 ||
                    !(name == "HEADER" || name == "CLASSES" || name == "TABLES" ||
                      name == "BLOCKS" || name == "ENTITIES" || name == "OBJECTS"))
                    continue;
                fail(at, "group code " + std::to_string(tag.code) + " before the first " +
                             (isHeader ? "header variable" : "object") + " of section " +
                             std::string(f.sections.back().name));
            }
            add(tag);
            if (isHeader) continue;
            switch (tag.code) {
                case 5:
                case 105:
                    if (handle == 0 && isHandleCode(tag.code, current.type())) {
                        if (!parseHandle(tag.value, handle)) handle = 0;
                    }
                    break;
                case 102:
                    if (!tag.value.empty() && tag.value.front() == '{')
                        ++groupDepth;
                    else if (!tag.value.empty() && tag.value.front() == '}' && groupDepth > 0)
                        --groupDepth;
                    break;
                case 330:
                    if (!ownerSeen && groupDepth == 0) {
                        ownerSeen = true;
                        parseHandle(tag.value, owner);
                    }
                    break;
                default:
                    break;
            }
        }
    } catch (const TagFault& fault) {
        fail(fault.offset, fault.what);
    }
    if (inSection)
        fail(text.size(), "the file ends inside section " + std::string(f.sections.back().name) +
                                " (ENDSEC missing)");
    if (f.sections.empty()) throw DxfError(fileName, "", "not a DXF file: it has no sections");
    if (!sawEof)
        f.repairs.push_back({text.size(), "the end-of-file marker was missing; it is added"});
    if (f.acadver.empty()) f.acadver = "AC1009";

    for (const auto& [index, old] : duplicates) {
        const Record& r = f.records[index];
        const std::uint64_t fresh = ++f.maxHandle;
        f.repairs.push_back({r.begin, f.where(r.begin) + ": duplicate handle " + handleText(old) +
                                          " of " + std::string(r.type()) + " replaced by " +
                                          handleText(fresh)});
        f.newHandles[index] = fresh;
    }
    if (!handseedText.empty()) {
        if (!parseHandle(handseedText, f.handseed)) f.handseed = 0;
        if (f.handseed <= f.maxHandle && f.maxHandle != 0)
            f.repairs.push_back({0, "$HANDSEED " + std::string(handseedText) +
                                        " is not above the highest handle " +
                                        handleText(f.maxHandle) + "; it is raised to " +
                                        handleText(f.maxHandle + 1)});
    }
}

}  // namespace dxf
