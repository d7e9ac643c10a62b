#pragma once

// The reader's binding of a DXF file into the drawing database, and what a document read from
// a file keeps of it for the writer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "drawing/document.h"
#include "drawing/document_store.h"
#include "dxf/atomic_file.h"
#include "dxf/dxf_file.h"
#include "dxf/text_codec.h"

namespace dxf::detail {

using drawing::Entity;
using drawing::EntityKind;
using drawing::Handle;
using drawing::Point3;

inline constexpr std::size_t npos = static_cast<std::size_t>(-1);

inline double toRadians(double deg) {
    return deg * std::numbers::pi / 180.0;
}
inline double toDegrees(double rad) {
    return rad * 180.0 / std::numbers::pi;
}

inline std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// What a document read from a file keeps of it.
struct LoadedFile : drawing::SourceRecords {
    DxfFile file;
    std::unique_ptr<TextCodec> codec;
    std::unordered_map<std::string, std::size_t> header;  // variable -> record
    struct Table {
        std::size_t endtab = npos;
        Handle handle = 0;
    };
    std::unordered_map<std::string, Table> tables;
    std::size_t headerSection = npos, entitiesSection = npos, blocksSection = npos,
                objectsSection = npos;
    Handle layoutDictionary = 0;   // the dictionary that owns the LAYOUT objects
    std::set<std::string> appIds;  // upper case, as read
    double textSize = 2.5;
    std::string clayer;
    const drawing::Layer* activeLayer = nullptr;  // as read
    bool paperActive = false;                     // $TILEMODE 0 as read
    Handle seed = 0;                              // the next free handle as read
    // The type names of the entities the model keeps as their common part.
    std::set<std::string, std::less<>> typeNames;
    // Read for reading only: the file's text and records are gone.
    bool readOnly = false;

    bool entityTags(const drawing::Entity& entity,
                    std::vector<drawing::SourceTag>& tags) const override;
    bool layerTags(const drawing::Layer& layer,
                   std::vector<drawing::SourceTag>& tags) const override;
    bool layoutTags(const drawing::Layout& layout,
                    std::vector<drawing::SourceTag>& tags) const override;
    bool headerTags(std::string_view variable,
                    std::vector<drawing::SourceTag>& tags) const override;
    std::string text(std::string_view raw) const override;
};

// Lets go of what only the writer needs of a document just read (see LoadedFile::readOnly).
void releaseSource(drawing::Document& doc, LoadedFile& loaded);

// Where a block definition stands in the file.
struct BlockSource {
    std::size_t blockRecord = npos;         // BLOCK_RECORD
    std::size_t begin = npos;               // BLOCK
    std::size_t end = npos;                 // ENDBLK
    bool inEntities = false;                // its entities are in the ENTITIES section
    Handle beginHandle = 0, endHandle = 0;  // for blocks the program added
};

// Alignment as the automation interface numbers it <-> DXF horizontal and vertical groups.
struct Justify {
    int h, v;
};
inline constexpr Justify kJustify[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0},
                                       {5, 0}, {0, 3}, {1, 3}, {2, 3}, {0, 2},
                                       {1, 2}, {2, 2}, {0, 1}, {1, 1}, {2, 1}};

inline drawing::TextAlignment alignmentOf(int h, int v) {
    for (int i = 0; i < 15; ++i)
        if (kJustify[i].h == h && kJustify[i].v == v) return drawing::TextAlignment(i);
    return drawing::TextAlignment::Left;
}

// Which entities of the spaces and blocks a read builds.
enum class EntityScope : std::uint8_t {
    All,
    // What a listing of the annotation blocks reads (their search and their drift check):
    // block references with their attributes, attribute definitions, and every entity of a
    // type not passed over (passedOverInListing). The others (lines, circles, texts ...) are
    // passed over: no entity is made for them, and nothing of them is parsed but what tells
    // which space an entity of the ENTITIES section belongs to. Everything else of the drawing
    // (tables, blocks, layouts, handles, repairs) is read as for All. Only with the records
    // let go (ParseOptions::keepRecords false): such a drawing is never written.
    Listing,
};

// The entity types a listing read passes over: plain geometry and text, which are never block
// references, hold none and are followed by no records of their own. Polylines, with the
// vertices and end that follow them, are passed over as well, once their tags are read.
bool passedOverInListing(std::string_view type);

// Parses the bytes into loaded->file and builds the (empty) document from its records as the
// reader finds them. name is used in messages. Throws DxfError.
void readInto(drawing::Document& doc, const std::shared_ptr<LoadedFile>& loaded, std::string bytes,
              const std::string& name, const ParseOptions& options = {});
// The same over the bytes of a file view, which the loaded file refers to; with
// `releaseRead`, the bytes already read are given back to the system as the reading goes on.
void readViewInto(drawing::Document& doc, const std::shared_ptr<LoadedFile>& loaded,
                  const FileView& file, const std::string& name, bool releaseRead,
                  const ParseOptions& options = {}, EntityScope scope = EntityScope::All);

}  // namespace dxf::detail
