#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dxf/tags.h"

namespace dxf {

// One object of the file as it was read: from its code-0 tag (code-9 tag in the header) up
// to the next one. Untouched records are written back by their byte span.
// A drawing holds one of these per object, so it is kept small: its handle and owner are
// given to the RecordSink only (the database keeps them), DxfFile::handleOf reads the handle
// again where it is needed.
struct Record {
    std::uint64_t begin = 0;         // offset in DxfFile::text
    const char* typeText = nullptr;  // in DxfFile::text
    std::uint32_t length = 0;
    std::uint32_t following = 0;  // records after it that belong to it (ATTRIB, VERTEX, SEQEND)
    std::uint32_t index = 0;      // its place in DxfFile::records
    std::uint16_t section = 0;    // index into DxfFile::sections
    std::uint16_t typeLength = 0;

    // "LINE", "$ACADVER", ...
    std::string_view type() const { return {typeText, typeLength}; }
};

// A section between its SECTION and ENDSEC tags; records [first, last) of DxfFile::records.
struct Section {
    std::string_view name;
    std::uint64_t begin = 0;      // the "0 SECTION" line
    std::uint64_t bodyBegin = 0;  // after "2 NAME"
    std::uint64_t bodyEnd = 0;    // the "0 ENDSEC" line
    std::uint64_t end = 0;        // after "ENDSEC"
    std::size_t first = 0;
    std::size_t last = 0;
};

// A standard repair made while reading: where, and what was done.
struct Repair {
    std::uint64_t offset;
    std::string text;
};

// Receives every record as soon as it has been read, with its tags (valid only during the
// call), its handle (as the file gives it, before repairs; 0: none) and its owner's handle
// (the first 330 outside 102 groups; 0: none), so that a model can be built in the same pass
// over the file.
class RecordSink {
  public:
    virtual ~RecordSink() = default;
    virtual void record(Record& record, std::size_t index, std::string_view section,
                        std::span<const Tag> tags, std::uint64_t handle, std::uint64_t owner) = 0;
    // A record that the read passes over (see ParseOptions::passOver), in its place among the
    // others: its tags are not handed on, nor is its text looked at again.
    virtual void passedOver(Record& record, std::size_t index, std::string_view section,
                            std::uint64_t handle, std::uint64_t owner) {
        (void)record;
        (void)index;
        (void)section;
        (void)handle;
        (void)owner;
    }
};

// How a file is read.
struct ParseOptions {
    // The tags are scanned and cut into records on a second thread, which stays a few
    // batches of records ahead, while the calling thread hands them to the sink, in the same
    // order and with the same arguments as when one thread does both: for large files, when
    // a core is free for it.
    bool secondThread = false;
    // The records are kept in DxfFile::records for the writer. Without, each is handed to the
    // sink and let go: `records` stays empty, and the sink keeps no record's address past its
    // call (a drawing read for reading only).
    bool keepRecords = true;
    // Without the records: the entities of the BLOCKS and ENTITIES sections of a type for
    // which this is true are handed to RecordSink::passedOver rather than to record. Their
    // handles count as any other record's (repairs, the handles given to records without).
    bool (*passOver)(std::string_view type) = nullptr;
};

// A DXF file held as its text and the structure found in it.
class DxfFile {
  public:
    // Reads DXF from the file's bytes (ASCII with LF or CRLF, or binary, which is kept as the
    // equivalent ASCII text). fileName is used in messages. Throws DxfError.
    // The sink is always called on the calling thread.
    static DxfFile parse(std::string bytes, const std::string& fileName, RecordSink* sink = nullptr,
                         const ParseOptions& options = {});
    // The same into a DxfFile that stays where it is, so that the sink may keep pointers to
    // its records.
    static void parseInto(DxfFile& f, std::string bytes, const std::string& fileName,
                          RecordSink* sink = nullptr, const ParseOptions& options = {});
    // The same over bytes that `owner` keeps (a mapped file), which the file then refers to
    // instead of a copy. With `release`, the bytes already read are handed to it from time to
    // time, on the calling thread: the position up to which they may be given back, every
    // record before it having been handed to the sink; they must stay readable.
    static void parseViewInto(DxfFile& f, std::string_view bytes, std::shared_ptr<const void> owner,
                              const std::string& fileName, RecordSink* sink,
                              const std::function<void(std::size_t)>& release = {},
                              const ParseOptions& options = {});

    // The file's text: `text`, or the bytes it refers to.
    std::string_view textView() const { return view_.data() ? view_ : std::string_view(text); }
    // Lets go of the bytes referred to, and of the text.
    void dropText();

    std::string_view span(const Record& r) const { return textView().substr(r.begin, r.length); }
    const Section* section(std::string_view name) const;
    // The tags of a record, scanned again from the text.
    std::vector<Tag> tags(const Record& r) const;
    // The record's handle after repairs (0: none), read again from the text.
    std::uint64_t handleOf(const Record& r) const;

    // "line N" for ASCII, "byte offset N" for binary input.
    std::string where(std::uint64_t offset) const;

    std::string text;
    std::string lineEnd = "\n";
    bool wasBinary = false;
    std::deque<Record> records;  // stable addresses: models point into it
    std::vector<Section> sections;
    std::vector<Repair> repairs;
    std::uint64_t maxHandle = 0;  // after repairs
    std::uint64_t handseed = 0;   // as read (0: none)
    std::string acadver;          // "AC1032"; "AC1009" when the header does not say
    std::string codePage;         // $DWGCODEPAGE
    // Records whose code-5 handle was replaced by a repair: record index -> new handle.
    std::unordered_map<std::size_t, std::uint64_t> newHandles;
    // Those records by rising index, as they are read (newHandles gives their new handles
    // once the whole file is read).
    std::vector<std::uint32_t> duplicated;
    // Records that came without a handle where the CAD program gives every record one (in the
    // tables, blocks, entities and objects, but the ends of tables and, in R12, their heads),
    // by rising index; R12 drawings written without handles have none at all. They are given
    // handles from the seed up, in the file's order, as a save gives them to new records: the
    // k-th has firstGiven + k. A save that changes the drawing writes them.
    std::vector<std::uint32_t> unhandled;
    std::uint64_t firstGiven = 0;
    // The handle given to a record that had none, or 0.
    std::uint64_t givenHandle(std::size_t index) const;

  private:
    // Binary DXF kept as the equivalent text; false for other bytes.
    bool takeBinary(std::string_view bytes);
    static void parseText(DxfFile& f, const std::string& fileName, RecordSink* sink,
                          const std::function<void(std::size_t)>& release,
                          const ParseOptions& options);

    std::string_view view_;
    std::shared_ptr<const void> viewOwner_;
    BinaryOffsets binaryOffsets_;
    std::string fileName_;
};

// True for versions that store text as UTF-8 (R2007, AC1021, and later).
bool isUtf8Version(std::string_view acadver);
// True for R12 and older (no handles required, no subclass markers, no BLOCK_RECORD table).
bool isR12(std::string_view acadver);

}  // namespace dxf
