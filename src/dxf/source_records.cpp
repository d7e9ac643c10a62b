#include "dxf/dxf_read.h"

namespace dxf::detail {

namespace {

// Appends the tags of records [first, last) of the file.
void appendTags(const DxfFile& file, std::size_t first, std::size_t last,
                std::vector<drawing::SourceTag>& tags) {
    const std::string_view text = file.textView();
    for (std::size_t i = first; i < last && i < file.records.size(); ++i) {
        const Record& r = file.records[i];
        TagScanner scanner(text.substr(0, r.begin + r.length), r.begin);
        Tag t;
        while (scanner.next(t))
            tags.push_back({t.code, t.value});
    }
}

}  // namespace

bool LoadedFile::entityTags(const drawing::Entity& entity,
                            std::vector<drawing::SourceTag>& tags) const {
    tags.clear();
    if (readOnly || !entity.source) return false;
    const auto& r = *static_cast<const Record*>(entity.source);
    // A reference's attributes are entities of their own: only a polyline's vertices go with it.
    std::size_t last = r.index + 1;
    if (r.type() == "POLYLINE") last += r.following;
    appendTags(file, r.index, last, tags);
    return !tags.empty();
}

bool LoadedFile::layerTags(const drawing::Layer& layer,
                           std::vector<drawing::SourceTag>& tags) const {
    tags.clear();
    if (readOnly || !layer.source) return false;
    const auto& r = *static_cast<const Record*>(layer.source.get());
    appendTags(file, r.index, r.index + 1, tags);
    return !tags.empty();
}

bool LoadedFile::layoutTags(const drawing::Layout& layout,
                            std::vector<drawing::SourceTag>& tags) const {
    tags.clear();
    if (readOnly || !layout.source) return false;
    const auto& r = *static_cast<const Record*>(layout.source.get());
    appendTags(file, r.index, r.index + 1, tags);
    return !tags.empty();
}

bool LoadedFile::headerTags(std::string_view variable,
                            std::vector<drawing::SourceTag>& tags) const {
    tags.clear();
    if (readOnly) return false;
    const auto it = header.find(std::string(variable));
    if (it == header.end()) return false;
    appendTags(file, it->second, it->second + 1, tags);
    return !tags.empty();
}

std::string LoadedFile::text(std::string_view raw) const {
    return codec ? codec->decode(raw) : std::string(raw);
}

}  // namespace dxf::detail
