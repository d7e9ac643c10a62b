#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace drawing {

struct Entity;
struct Layer;
struct Layout;

// One group code and its value as the file gives it (the value not yet decoded).
struct SourceTag {
    int code = 0;
    std::string_view value;
};

// What the file layer keeps of the records it read, for readers that need more of an object
// than the database models: the geometry of the types kept as their common part, colours,
// the layers' on, off and frozen states. The tags stay valid as long as the document.
class SourceRecords {
  public:
    virtual ~SourceRecords() = default;
    // The entity's record as it was read, followed by the records that belong to it (a
    // POLYLINE's VERTEX records and SEQEND), each from its code-0 tag. False, `tags` empty,
    // for an entity that was not read from the file.
    virtual bool entityTags(const Entity& entity, std::vector<SourceTag>& tags) const = 0;
    // The layer's LAYER record; false for a layer that was not read from the file.
    virtual bool layerTags(const Layer& layer, std::vector<SourceTag>& tags) const = 0;
    // The layout's LAYOUT object (its plot settings: paper size, margins, plot origin); false
    // for a layout that was not read from the file.
    virtual bool layoutTags(const Layout& layout, std::vector<SourceTag>& tags) const {
        (void)layout;
        tags.clear();
        return false;
    }
    // The header variable's record ("$PLIMMIN": its 9 tag and its values); false where the
    // file has none.
    virtual bool headerTags(std::string_view variable, std::vector<SourceTag>& tags) const {
        (void)variable;
        tags.clear();
        return false;
    }
    // A string value decoded from the file's encoding to UTF-8.
    virtual std::string text(std::string_view raw) const = 0;
};

}  // namespace drawing
