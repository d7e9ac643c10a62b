#include "dxf/dxf_file.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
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

std::uint64_t DxfFile::givenHandle(std::size_t index) const {
    auto it = std::lower_bound(unhandled.begin(), unhandled.end(), index);
    if (it == unhandled.end() || *it != index) return 0;
    return firstGiven + static_cast<std::uint64_t>(it - unhandled.begin());
}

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
constexpr std::uint64_t ReleaseStep = 1 << 20;

namespace {

// A tag as it is handed from one thread to the other, half the size of a Tag: its value by
// where it stands from the start of its record.
struct PackedTag {
    std::int32_t code;
    std::uint32_t offset;
    std::uint32_t length;
};

inline void keep(Tag& to, const Tag& t, const char*) {
    to = t;
}
// An offset that does not fit belongs to a record too large to be read, which is refused
// before it is handed on.
inline void keep(PackedTag& to, const Tag& t, const char* record) {
    to.code = t.code;
    to.offset = static_cast<std::uint32_t>(t.value.data() - record);
    to.length = static_cast<std::uint32_t>(t.value.size());
}

// The tags of the records being cut, in a buffer that only grows: the record being read has
// those from `first` to `end`.
template <class T>
struct TagBuffer {
    std::vector<T> tags = std::vector<T>(256);
    std::size_t first = 0;
    std::size_t end = 0;

    // `record`: where the tag's record starts in the text.
    void add(const Tag& t, const char* record) {
        if (end == tags.size()) tags.resize(tags.size() * 2);
        keep(tags[end++], t, record);
    }
    std::span<const T> record() const { return {tags.data() + first, end - first}; }
};

// Builds the file's sections and records from what the cut of the text finds, in the file's
// order, and hands each record to the sink; keeps the header values the reader needs and the
// handles seen (duplicates are repaired at the end), and gives back the bytes already read.
class RecordTaker {
  public:
    RecordTaker(DxfFile& f, RecordSink* sink, const std::function<void(std::size_t)>& release,
                bool keepRecords)
        : f_(f),
          sink_(sink),
          release_(release),
          keep_(keepRecords),
          seen_(f.textView().size() / 40) {}

    void section(const Section& s) {
        f_.sections.push_back(s);
        f_.sections.back().first = count_;
        isHeader_ = s.name == "HEADER";
    }

    void sectionEnd(std::uint64_t bodyEnd, std::uint64_t end) {
        auto& s = f_.sections.back();
        s.bodyEnd = bodyEnd;
        s.end = end;
        s.last = count_;
    }

    // Where the tags of the next record go, as the cut reads them.
    using Tags = TagBuffer<Tag>;
    Tags& startRecord() {
        buffer_.first = buffer_.end = 0;
        return buffer_;
    }
    // The record whose tags are in the buffer has been read.
    void endRecord(const Record& r, std::uint64_t handle, std::uint64_t owner) {
        record(r, buffer_.record(), handle, owner);
    }

    void record(const Record& r, std::span<const Tag> tags, std::uint64_t handle,
                std::uint64_t owner) {
        // Every record before this one has been handed to the sink.
        if (release_ && r.begin - released_ >= ReleaseStep) {
            release_(r.begin);
            released_ = r.begin;
        }
        if (isHeader_) {
            const std::string_view type = r.type();
            if (type == "$ACADVER" && tags.size() > 1)
                f_.acadver = tags[1].value;
            else if (type == "$DWGCODEPAGE" && tags.size() > 1)
                f_.codePage = tags[1].value;
            else if (type == "$HANDSEED" && tags.size() > 1)
                handseedText_ = tags[1].value;
        } else if (handle != 0) {
            if (!seen_.insert(handle)) {
                duplicates_.emplace_back(r, handle);
                f_.duplicated.push_back(static_cast<std::uint32_t>(count_));
            } else {
                f_.maxHandle = std::max(f_.maxHandle, handle);
            }
        } else if (const std::string_view section = f_.sections.back().name;
                   (section == "TABLES" || section == "BLOCKS" || section == "ENTITIES" ||
                    section == "OBJECTS") &&
                   r.type() != "ENDTAB") {
            f_.unhandled.push_back(static_cast<std::uint32_t>(count_));
            if (r.type() == "TABLE") unhandledTables_.push_back(static_cast<std::uint32_t>(count_));
        }
        Record* kept = &last_;
        if (keep_) {
            f_.records.push_back(r);
            kept = &f_.records.back();
        } else {
            last_ = r;
        }
        const std::size_t index = count_++;
        if (!sink_) return;
        // The cut hands on the records it passes over without their tags; every other record
        // has at least its type's.
        if (tags.empty())
            sink_->passedOver(*kept, index, f_.sections.back().name, handle, owner);
        else
            sink_->record(*kept, index, f_.sections.back().name, tags, handle, owner);
    }

    // After the last record; sawEof: the text ended with the end-of-file marker.
    void finish(bool sawEof) {
        if (!sawEof)
            f_.repairs.push_back(
                {f_.textView().size(), "the end-of-file marker was missing; it is added"});
        if (f_.acadver.empty()) f_.acadver = "AC1009";

        for (const auto& [r, old] : duplicates_) {
            const std::size_t index = r.index;
            const std::uint64_t fresh = ++f_.maxHandle;
            f_.repairs.push_back({r.begin, f_.where(r.begin) + ": duplicate handle " +
                                               handleText(old) + " of " + std::string(r.type()) +
                                               " replaced by " + handleText(fresh)});
            f_.newHandles[index] = fresh;
        }
        if (!handseedText_.empty()) {
            if (!parseHandle(handseedText_, f_.handseed)) f_.handseed = 0;
            if (f_.handseed <= f_.maxHandle && f_.maxHandle != 0)
                f_.repairs.push_back({0, "$HANDSEED " + std::string(handseedText_) +
                                             " is not above the highest handle " +
                                             handleText(f_.maxHandle) + "; it is raised to " +
                                             handleText(f_.maxHandle + 1)});
        }
        // Records without a handle get theirs above every handle of the file and its seed.
        if (isR12(f_.acadver))
            std::erase_if(f_.unhandled, [&](std::uint32_t i) {
                return std::binary_search(unhandledTables_.begin(), unhandledTables_.end(), i);
            });
        if (!f_.unhandled.empty()) {
            f_.firstGiven = std::max(f_.handseed, f_.maxHandle + 1);
            f_.maxHandle = f_.firstGiven + f_.unhandled.size() - 1;
        }
    }

  private:
    DxfFile& f_;
    RecordSink* sink_;
    const std::function<void(std::size_t)>& release_;
    // Where the bytes before were last handed to `release_`.
    std::uint64_t released_ = 0;
    bool isHeader_ = false;
    // Whether the file's records are kept (see ParseOptions::keepRecords); when not, the
    // record being handed to the sink.
    bool keep_;
    Record last_;
    std::size_t count_ = 0;  // records taken
    HandleSet seen_;
    std::vector<std::pair<Record, std::uint64_t>> duplicates_;  // record, its handle
    std::vector<std::uint32_t> unhandledTables_;                // TABLE records among unhandled
    std::string_view handseedText_;
    Tags buffer_;  // when the cut hands its records over directly
};

// Cuts the text into sections and records, reading each record's handle (as the file gives
// it) and owner, and hands them to `out` in the file's order, as RecordTaker takes them.
// Reads nothing of the file but its text. Throws DxfError where the text is not DXF.
template <class Out>
class Cutter {
  public:
    // `passOver` (may be null): the entity types whose records are handed on without their
    // tags (see ParseOptions::passOver).
    Cutter(const DxfFile& f, const std::string& fileName, Out& out,
           bool (*passOver)(std::string_view) = nullptr)
        : f_(f), fileName_(fileName), out_(out), passOver_(passOver) {}

    // Returns whether the text ended with the end-of-file marker.
    bool run();

  private:
    [[noreturn]] void fail(std::uint64_t offset, const std::string& what) const {
        throw DxfError(fileName_, f_.where(offset), what);
    }
    void closeRecord(std::uint64_t end) {
        if (!open_) return;
        open_ = false;
        current_.length = static_cast<std::uint32_t>(end - current_.begin);
        if (records_ >= std::numeric_limits<std::uint32_t>::max() ||
            current_.length != end - current_.begin)
            fail(current_.begin, "the file is too large to be read");
        current_.index = static_cast<std::uint32_t>(records_++);
        out_.endRecord(current_, handle_, owner_);
    }

    const DxfFile& f_;
    const std::string& fileName_;
    Out& out_;
    bool (*passOver_)(std::string_view);
    typename Out::Tags* tags_ = nullptr;  // the tags of the record being read
    bool open_ = false;
    Record current_;
    std::uint64_t handle_ = 0;
    std::uint64_t owner_ = 0;
    std::size_t records_ = 0;   // records handed on
    std::size_t sections_ = 0;  // sections begun
    std::string_view sectionName_;
};

template <class Out>
bool Cutter<Out>::run() {
    const std::string_view text = f_.textView();
    TagScanner scanner(text);
    Tag tag;
    bool inSection = false;
    bool isHeader = false;
    bool sawEof = false;
    int groupDepth = 0;
    bool ownerSeen = false;
    bool entitySection = false;  // BLOCKS or ENTITIES
    bool passing = false;        // the record being read is passed over: its tags are not kept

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
                if (sections_ >= std::numeric_limits<std::uint16_t>::max())
                    fail(at, "more sections than a drawing has");
                Section s;
                s.begin = at;
                if (!scanner.next(tag) || tag.code != 2)
                    fail(scanner.tagStart(), "SECTION without a name (group code 2)");
                s.name = tag.value;
                s.bodyBegin = scanner.position();
                ++sections_;
                sectionName_ = s.name;
                out_.section(s);
                inSection = true;
                isHeader = s.name == "HEADER";
                entitySection = passOver_ && (s.name == "ENTITIES" || s.name == "BLOCKS");
                continue;
            }
            if (tag.code == 0 &&
                (tag.value == "ENDSEC" || tag.value == "SECTION" || tag.value == "EOF")) {
                if (tag.value != "ENDSEC")
                    fail(at, "section " + std::string(sectionName_) +
                                 " is not closed: ENDSEC missing before " + std::string(tag.value));
                closeRecord(at);
                out_.sectionEnd(at, scanner.position());
                inSection = false;
                continue;
            }
            if (tag.code == (isHeader ? 9 : 0)) {
                closeRecord(at);
                open_ = true;
                current_ = Record{};
                current_.begin = at;
                current_.section = static_cast<std::uint16_t>(sections_ - 1);
                if (tag.value.size() > std::numeric_limits<std::uint16_t>::max())
                    fail(at, "an object type name of " + std::to_string(tag.value.size()) +
                                 " characters");
                current_.typeText = tag.value.data();
                current_.typeLength = static_cast<std::uint16_t>(tag.value.size());
                handle_ = 0;
                owner_ = 0;
                groupDepth = 0;
                ownerSeen = false;
                tags_ = &out_.startRecord();
                passing = entitySection && passOver_(tag.value);
                if (!passing) tags_->add(tag, text.data() + at);
                continue;
            }
            if (!open_) {
                // Sections of add-on applications (ACDSDATA) may open with tags of their own.
                const auto name = sectionName_;
                if (tag.code == 999 ||
                    !(name == "HEADER" || name == "CLASSES" || name == "TABLES" ||
                      name == "BLOCKS" || name == "ENTITIES" || name == "OBJECTS"))
                    continue;
                fail(at, "group code " + std::to_string(tag.code) + " before the first " +
                             (isHeader ? "header variable" : "object") + " of section " +
                             std::string(sectionName_));
            }
            if (!passing) tags_->add(tag, text.data() + current_.begin);
            if (isHeader) continue;
            switch (tag.code) {
                case 5:
                case 105:
                    if (handle_ == 0 && isHandleCode(tag.code, current_.type())) {
                        if (!parseHandle(tag.value, handle_)) handle_ = 0;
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
                        parseHandle(tag.value, owner_);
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
        fail(text.size(),
             "the file ends inside section " + std::string(sectionName_) + " (ENDSEC missing)");
    if (sections_ == 0) throw DxfError(fileName_, "", "not a DXF file: it has no sections");
    return sawEof;
}

// What the cut hands on from the thread that cuts the text to the one that takes the records:
// a run of sections begun, records with their tags, and sections ended, in the file's order.
struct Batch {
    enum class Kind : std::uint8_t { Section, SectionEnd, Record };
    struct Item {
        Kind kind = Kind::Record;
        Record record;             // Record
        std::uint64_t handle = 0;  // Record; SectionEnd: the section's bodyEnd
        std::uint64_t owner = 0;   // Record; SectionEnd: the section's end
        std::size_t firstTag = 0;  // Record: its tags, tags.tags[firstTag, firstTag + tagCount)
        std::size_t tagCount = 0;
    };
    std::vector<Item> items;
    TagBuffer<PackedTag> tags;
    std::vector<Section> sections;  // of the Section items, in their order
};

// A batch is handed on once it holds this many records or tags: large enough that waking the
// other thread costs little beside the work on a batch (about a third of a millisecond),
// small enough that the batches in flight stay small beside the drawing (about 350 KB each).
constexpr std::size_t BatchRecords = 2048;
constexpr std::size_t BatchTags = 16384;

// The taking side has stopped: the cut ends without a word.
struct CutStopped {};

// Hands batches from the thread that cuts the text to the calling thread, which takes them in
// order; at most Depth batches are in flight (the one being filled included). Either side
// waits for the other without spinning.
class Pipe {
  public:
    static constexpr std::size_t Depth = 4;

    Pipe() {
        for (Batch& b : ring_) {
            b.items.reserve(BatchRecords);
            b.tags.tags.resize(BatchTags + 256);
        }
    }

    // The cutting side: the batch to fill first.
    Batch& first() { return ring_[0]; }
    // The batch being filled is handed on; returns the next one to fill, empty, as soon as it
    // is free. Throws CutStopped when the taking side has stopped.
    Batch& handOn() {
        std::unique_lock lock(mutex_);
        ++filled_;
        if (takerWaits_) takerWakes_.notify_one();
        while (filled_ - taken_ == Depth && !stopped_) {
            cutterWaits_ = true;
            cutterWakes_.wait(lock);
            cutterWaits_ = false;
        }
        if (stopped_) throw CutStopped{};
        Batch& next = ring_[filled_ % Depth];
        lock.unlock();
        next.items.clear();
        next.sections.clear();
        // A record of very many tags does not keep its room.
        if (next.tags.tags.size() > 4 * BatchTags) {
            std::vector<PackedTag>().swap(next.tags.tags);
            next.tags.tags.resize(BatchTags + 256);
        }
        next.tags.first = next.tags.end = 0;
        return next;
    }
    // The end of the cut (error: why it stopped); the batch being filled is handed on.
    void end(bool sawEof, std::exception_ptr error) {
        std::lock_guard lock(mutex_);
        ++filled_;
        ended_ = true;
        sawEof_ = sawEof;
        error_ = std::move(error);
        if (takerWaits_) takerWakes_.notify_one();
    }

    // The taking side: the next batch, once it has been handed on; nullptr after the last.
    Batch* next() {
        std::unique_lock lock(mutex_);
        while (taken_ == filled_ && !ended_) {
            takerWaits_ = true;
            takerWakes_.wait(lock);
            takerWaits_ = false;
        }
        return taken_ == filled_ ? nullptr : &ring_[taken_ % Depth];
    }
    // The batch given by next() has been taken; its place is free.
    void taken() {
        std::lock_guard lock(mutex_);
        ++taken_;
        if (cutterWaits_) cutterWakes_.notify_one();
    }
    // The taking side stops: the cut ends at its next hand-over.
    void stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        if (cutterWaits_) cutterWakes_.notify_one();
    }
    // After the cutting thread has ended.
    bool sawEof() const { return sawEof_; }
    const std::exception_ptr& error() const { return error_; }

  private:
    std::array<Batch, Depth> ring_;
    std::mutex mutex_;
    std::condition_variable cutterWakes_, takerWakes_;
    bool cutterWaits_ = false, takerWaits_ = false;
    std::size_t filled_ = 0;  // batches handed on
    std::size_t taken_ = 0;   // batches taken
    bool ended_ = false;
    bool stopped_ = false;
    bool sawEof_ = false;
    std::exception_ptr error_;
};

// The out of the cut on the cutting thread: fills the pipe's batches.
class BatchWriter {
  public:
    explicit BatchWriter(Pipe& pipe) : pipe_(pipe), batch_(&pipe.first()) {}

    void section(const Section& s) {
        batch_->sections.push_back(s);
        batch_->items.push_back({Batch::Kind::Section, {}, 0, 0, 0, 0});
    }
    void sectionEnd(std::uint64_t bodyEnd, std::uint64_t end) {
        batch_->items.push_back({Batch::Kind::SectionEnd, {}, bodyEnd, end, 0, 0});
    }
    // The tags are read straight into the batch.
    using Tags = TagBuffer<PackedTag>;
    Tags& startRecord() {
        batch_->tags.first = batch_->tags.end;
        return batch_->tags;
    }
    void endRecord(const Record& r, std::uint64_t handle, std::uint64_t owner) {
        batch_->items.push_back({Batch::Kind::Record, r, handle, owner, batch_->tags.first,
                                 batch_->tags.end - batch_->tags.first});
        if (batch_->items.size() >= BatchRecords || batch_->tags.end >= BatchTags)
            batch_ = &pipe_.handOn();
    }

  private:
    Pipe& pipe_;
    Batch* batch_;
};

// Cuts the text on a second thread while the calling thread takes the records. False when no
// thread could be started (nothing has been read then).
bool cutOnSecondThread(const DxfFile& f, const std::string& fileName, RecordTaker& taker,
                       bool (*passOver)(std::string_view)) {
    Pipe pipe;
    std::thread cutting;
    try {
        cutting = std::thread([&] {
            BatchWriter out(pipe);
            bool sawEof = false;
            std::exception_ptr error;
            try {
                sawEof = Cutter<BatchWriter>(f, fileName, out, passOver).run();
            } catch (const CutStopped&) {
                return;
            } catch (...) {
                error = std::current_exception();
            }
            pipe.end(sawEof, std::move(error));
        });
    } catch (const std::system_error&) {
        return false;
    }
    {
        // However the taking ends (the sink may throw), the cut stops and its thread is waited for.
        struct Join {
            Pipe& pipe;
            std::thread& thread;
            ~Join() {
                pipe.stop();
                thread.join();
            }
        } join{pipe, cutting};
        const char* text = f.textView().data();
        std::vector<Tag> tags(256);  // of a record, as the sink takes them
        while (Batch* batch = pipe.next()) {
            std::size_t section = 0;
            for (const Batch::Item& item : batch->items) {
                switch (item.kind) {
                    case Batch::Kind::Section:
                        taker.section(batch->sections[section++]);
                        break;
                    case Batch::Kind::SectionEnd:
                        taker.sectionEnd(item.handle, item.owner);
                        break;
                    case Batch::Kind::Record: {
                        if (tags.size() < item.tagCount) tags.resize(item.tagCount);
                        const PackedTag* packed = batch->tags.tags.data() + item.firstTag;
                        const char* record = text + item.record.begin;
                        for (std::size_t i = 0; i < item.tagCount; ++i)
                            tags[i] = {packed[i].code, std::string_view(record + packed[i].offset,
                                                                        packed[i].length)};
                        taker.record(item.record, std::span<const Tag>(tags.data(), item.tagCount),
                                     item.handle, item.owner);
                        break;
                    }
                }
            }
            pipe.taken();
        }
    }
    if (pipe.error()) std::rethrow_exception(pipe.error());
    taker.finish(pipe.sawEof());
    return true;
}

}  // namespace

DxfFile DxfFile::parse(std::string bytes, const std::string& fileName, RecordSink* sink,
                       const ParseOptions& options) {
    DxfFile f;
    parseInto(f, std::move(bytes), fileName, sink, options);
    return f;
}

void DxfFile::parseInto(DxfFile& f, std::string bytes, const std::string& fileName,
                        RecordSink* sink, const ParseOptions& options) {
    f.fileName_ = fileName;
    if (f.takeBinary(bytes)) {
        std::string().swap(bytes);
    } else {
        f.text = std::move(bytes);
    }
    parseText(f, fileName, sink, {}, options);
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
                            const std::function<void(std::size_t)>& release,
                            const ParseOptions& options) {
    f.fileName_ = fileName;
    if (f.takeBinary(bytes)) {
        // Kept as the equivalent text, as parseInto does.
        owner.reset();
        parseText(f, fileName, sink, {}, options);
        return;
    }
    f.view_ = bytes.data() ? bytes : std::string_view("", 0);
    f.viewOwner_ = std::move(owner);
    parseText(f, fileName, sink, release, options);
}

void DxfFile::dropText() {
    std::string().swap(text);
    view_ = {};
    viewOwner_.reset();
}

void DxfFile::parseText(DxfFile& f, const std::string& fileName, RecordSink* sink,
                        const std::function<void(std::size_t)>& release,
                        const ParseOptions& options) {
    if (!f.wasBinary) {
        // Only the start is looked at: a search of the whole text would read every page of a
        // large file before the cut begins, and keep them all in memory at once.
        if (const auto nul = f.textView().substr(0, 4096).find('\0'); nul != std::string_view::npos)
            throw DxfError(fileName, "byte offset " + std::to_string(nul),
                           "not a DXF file (binary data that is not binary DXF)");
    }
    const std::string_view text = f.textView();
    const auto nl = text.find('\n');
    if (nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r') f.lineEnd = "\r\n";

    RecordTaker taker(f, sink, release, options.keepRecords);
    // The records must be kept whole where they are kept.
    auto* const passOver = options.keepRecords ? nullptr : options.passOver;
    if (options.secondThread && cutOnSecondThread(f, fileName, taker, passOver)) return;
    taker.finish(Cutter<RecordTaker>(f, fileName, taker, passOver).run());
}

}  // namespace dxf
