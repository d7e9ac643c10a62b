#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "drawing/document.h"
#include "dxf/atomic_file.h"
#include "dxf/dxf_store.h"
#include "dxf/tags.h"

// The large drawing of the DXF and scan benchmarks: `references` annotation references of the
// five kinds (an attribute and an XData record each, alternately in model and paper space)
// after `lines` lines, saved as DXF at `path`.
inline void writeLargeDrawing(const std::filesystem::path& path, int references = 100000,
                              int lines = 1000000) {
    auto doc = drawing::newDrawing();
    const char* kinds[] = {"Point_Elevation", "Pos_Information", "Linye_Information",
                           "Custom_Information_01", "Custom_Information_02"};
    for (const char* kind : kinds) {
        auto& def = doc->createBlock(kind, {});
        auto attdef = std::make_unique<drawing::AttributeDefinition>();
        attdef->tag = "VALUE";
        doc->append(def, std::move(attdef));
        doc->registerAppId(std::string("xDataOf") + kind);
    }
    drawing::BlockDefinition* paper = doc->layouts()[1]->block;
    for (int i = 0; i < lines; ++i) {
        auto line = std::make_unique<drawing::Line>();
        line->start = {i * 0.5, i * 0.25, 0};
        line->end = {i * 0.5 + 1, i * 0.25 + 1, 0};
        doc->append(*doc->modelSpace(), std::move(line));
    }
    for (int i = 0; i < references; ++i) {
        auto ref = std::make_unique<drawing::BlockReference>();
        ref->name = kinds[i % 5];
        ref->insertion = {i * 1.5, i * 0.75, 1.25};
        auto attr = std::make_unique<drawing::Attribute>();
        attr->tag = "VALUE";
        attr->text = "+" + std::to_string(i);
        ref->attributes.push_back(std::move(attr));
        ref->xdata.push_back({std::string("xDataOf") + kinds[i % 5],
                              {{1000, std::string("+1.25")},
                               {1000, std::string("note")},
                               {1040, 2.5},
                               {1071, std::int32_t{i}}}});
        doc->append(i % 2 ? *paper : *doc->modelSpace(), std::move(ref));
    }
    dxf::DxfStore().save(*doc, path);
}

// The reference both benchmarks measure against: one read of the file, then every group code
// and value walked. Returns a figure that depends on every tag, so the walk is not optimised away.
inline std::size_t plainScan(const std::filesystem::path& path) {
    const std::string text = dxf::readWholeFile(path.string());
    dxf::TagScanner scanner(text);
    dxf::Tag tag;
    std::size_t codes = 0;
    while (scanner.next(tag))
        codes += static_cast<std::size_t>(tag.code) + tag.value.size();
    return codes;
}
