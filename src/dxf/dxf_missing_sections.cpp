#include "dxf/dxf_write.h"

#include <algorithm>
#include <initializer_list>

namespace dxf::detail {

// Tables and definitions the file had no place for: tables at the end of its TABLES section,
// or TABLES and BLOCKS sections of their own, in the order AutoCAD reads them (before the
// first section that comes after them).
void Saver::missingSections() {
    const std::string_view eol = L_.file.lineEnd;
    std::string tables;
    TagWriter t(tables, eol);
    for (const char* name : {"LAYER", "APPID", "BLOCK_RECORD"}) {
        auto it = newTables_.find(name);
        if (it == newTables_.end() || it->second.empty()) continue;
        std::int64_t records = 0;
        TagScanner scan(it->second);
        for (Tag tag; scan.next(tag);)
            records += tag.code == 0;
        t.text(0, "TABLE");
        t.text(2, name);
        if (!r12_) {
            t.handle(5, newTableHandles_[name]);
            t.handle(330, 0);
            t.text(100, "AcDbSymbolTable");
        }
        t.integer(70, records);
        t.raw(it->second);
        t.text(0, "ENDTAB");
    }
    std::string blocks;
    if (!newBlocks_.empty()) {
        TagWriter b(blocks, eol);
        b.text(0, "SECTION");
        b.text(2, "BLOCKS");
        b.raw(newBlocks_);
        b.text(0, "ENDSEC");
    }
    const auto& sections = L_.file.sections;
    auto find = [&](std::string_view name) {
        for (std::size_t i = 0; i < sections.size(); ++i)
            if (sections[i].name == name) return i;
        return npos;
    };
    // The first section that must follow the given ones.
    auto after = [&](std::initializer_list<std::string_view> before) {
        for (std::size_t i = 0; i < sections.size(); ++i)
            if (std::find(before.begin(), before.end(), sections[i].name) == before.end()) return i;
        return npos;
    };
    auto place = [&](std::size_t at, const std::string& text) {
        if (at == npos)
            changes_.newSections += text;
        else
            changes_.beforeSection[at] += text;
    };
    if (!tables.empty()) {
        if (const std::size_t at = find("TABLES"); at != npos) {
            changes_.sectionEnd[at] += tables;
        } else {
            std::string section;
            TagWriter w(section, eol);
            w.text(0, "SECTION");
            w.text(2, "TABLES");
            w.raw(tables);
            w.text(0, "ENDSEC");
            place(after({"HEADER", "CLASSES"}), section);
        }
    }
    if (!blocks.empty()) place(after({"HEADER", "CLASSES", "TABLES"}), blocks);
}

}  // namespace dxf::detail
