// The read with the tags cut on a second thread against the read on one thread: the sink, the
// release of the bytes read and the file's structure must see exactly the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "dxf/dxf_file.h"
#include "sample_files.h"

namespace {

// A fault of the sink's own, thrown part way through the records.
struct SinkStopped {
    std::size_t index;
};

// Writes down every call of the sink and of `release`, with what the reader's file shows at
// that moment, and checks that both come on the thread that reads.
class Recorder : public dxf::RecordSink {
  public:
    explicit Recorder(const dxf::DxfFile& f, std::size_t throwAt = static_cast<std::size_t>(-1))
        : f_(f), throwAt_(throwAt) {}

    void record(dxf::Record& r, std::size_t index, std::string_view section,
                std::span<const dxf::Tag> tags, std::uint64_t handle,
                std::uint64_t owner) override {
        EXPECT_EQ(std::this_thread::get_id(), reader_);
        if (index == throwAt_) throw SinkStopped{index};
        const char* text = f_.textView().data();
        log_ << index << ' ' << section << ' ' << r.type() << ' ' << r.begin << ' ' << r.length
             << ' ' << r.index << ' ' << r.section << ' ' << handle << ' ' << owner << " |";
        // What the file shows while the record is handed on.
        log_ << (&r == &f_.records.back()) << ' ' << f_.records.size() << ' ' << f_.sections.size()
             << ' ' << f_.acadver << ' ' << f_.codePage << ' ' << f_.maxHandle << " |";
        for (const dxf::Tag& t : tags)
            log_ << ' ' << t.code << '@' << (t.value.data() - text) << '+' << t.value.size();
        log_ << '\n';
        ++finished_;
    }

    void release(std::size_t end) {
        EXPECT_EQ(std::this_thread::get_id(), reader_);
        log_ << "release " << end << '\n';
        releases_.push_back({end, finished_});
    }

    std::string log() const { return log_.str(); }
    // Each release with the number of records the sink had finished by then.
    const std::vector<std::pair<std::size_t, std::size_t>>& releases() const { return releases_; }

  private:
    const dxf::DxfFile& f_;
    std::size_t throwAt_;
    std::thread::id reader_ = std::this_thread::get_id();
    std::ostringstream log_;
    std::size_t finished_ = 0;
    std::vector<std::pair<std::size_t, std::size_t>> releases_;
};

// The file's structure as read.
std::string structure(const dxf::DxfFile& f) {
    std::ostringstream out;
    out << f.lineEnd.size() << ' ' << f.wasBinary << ' ' << f.acadver << ' ' << f.codePage << ' '
        << f.maxHandle << ' ' << f.handseed << '\n';
    for (const auto& s : f.sections)
        out << "section " << s.name << ' ' << s.begin << ' ' << s.bodyBegin << ' ' << s.bodyEnd
            << ' ' << s.end << ' ' << s.first << ' ' << s.last << '\n';
    for (const auto& r : f.records)
        out << r.type() << ' ' << r.begin << ' ' << r.length << ' ' << r.index << ' ' << r.section
            << ' ' << r.following << ' ' << f.handleOf(r) << '\n';
    for (const auto& r : f.repairs)
        out << "repair " << r.offset << ' ' << r.text << '\n';
    std::vector<std::pair<std::size_t, std::uint64_t>> renamed(f.newHandles.begin(),
                                                               f.newHandles.end());
    std::sort(renamed.begin(), renamed.end());
    for (const auto& [index, handle] : renamed)
        out << "renamed " << index << ' ' << handle << '\n';
    return out.str();
}

// One read of the bytes: what the sink and `release` saw, the structure, and the fault.
struct Read {
    std::string log;
    std::string structure;
    std::string error;
    std::vector<std::pair<std::size_t, std::size_t>> releases;
    std::vector<std::uint64_t> recordBegins;
};

Read read(std::string_view bytes, bool secondThread,
          std::size_t throwAt = static_cast<std::size_t>(-1)) {
    dxf::DxfFile f;
    Recorder sink(f, throwAt);
    dxf::ParseOptions options;
    options.secondThread = secondThread;
    Read out;
    try {
        dxf::DxfFile::parseViewInto(
            f, bytes, nullptr, "big.dxf", &sink, [&](std::size_t end) { sink.release(end); },
            options);
    } catch (const dxf::DxfError& e) {
        out.error = e.what();
    } catch (const SinkStopped& stopped) {
        out.error = "sink stopped at " + std::to_string(stopped.index);
    }
    out.log = sink.log();
    out.structure = structure(f);
    out.releases = sink.releases();
    for (const auto& r : f.records)
        out.recordBegins.push_back(r.begin);
    return out;
}

const std::string& large() {
    static const std::string text = dxf_test::largeDrawing(90000);  // about 10 MB
    return text;
}

// Reads the bytes with one thread and with two, expecting the same; the read with two.
Read expectSameRead(std::string_view bytes, std::size_t throwAt = static_cast<std::size_t>(-1)) {
    const Read one = read(bytes, false, throwAt);
    const Read two = read(bytes, true, throwAt);
    EXPECT_EQ(two.error, one.error);
    EXPECT_EQ(two.structure, one.structure);
    // Compared whole, the log of a large file says too much on failure.
    EXPECT_TRUE(two.log == one.log) << "the sink saw other calls";
    if (two.log != one.log) {
        const auto at =
            std::mismatch(one.log.begin(), one.log.end(), two.log.begin(), two.log.end());
        const auto from = static_cast<std::size_t>(at.first - one.log.begin());
        ADD_FAILURE() << "first difference at " << from << ":\n"
                      << one.log.substr(from > 200 ? from - 200 : 0, 400) << "\n--- against ---\n"
                      << two.log.substr(from > 200 ? from - 200 : 0, 400);
    }
    return two;
}

// Every sample drawing, and a large one that spans many batches and release steps.
TEST(SecondThreadRead, SinkSeesWhatTheOneThreadReadShows) {
    for (const auto& path : dxf_test::samples()) {
        SCOPED_TRACE(path.filename().string());
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        expectSameRead(bytes);
    }
    const Read two = expectSameRead(large());
    EXPECT_EQ(two.error, "");
    EXPECT_GE(two.releases.size(), 2u);
    EXPECT_NE(two.structure.find("duplicate handle 101 of LINE"), std::string::npos);
    EXPECT_NE(two.structure.find("$HANDSEED 10 is not above"), std::string::npos);
}

// The bytes before each released position belong to records the sink has finished with.
TEST(SecondThreadRead, ReleasesOnlyWhatTheSinkHasFinished) {
    const Read two = read(large(), true);
    ASSERT_FALSE(two.releases.empty());
    for (const auto& [end, finished] : two.releases) {
        const auto before = static_cast<std::size_t>(
            std::lower_bound(two.recordBegins.begin(), two.recordBegins.end(), end) -
            two.recordBegins.begin());
        EXPECT_LE(before, finished) << "released up to " << end;
    }
}

// A faulty file gives the same message, after the same records, with one thread or two.
TEST(SecondThreadRead, FaultsGiveTheSameMessageAfterTheSameRecords) {
    const std::string& text = large();
    const std::size_t middle = text.find("  0\nLINE\n", text.size() / 2);
    const std::size_t entitiesEnd = text.rfind("  0\nENDSEC\n  0\nSECTION\n  2\nOBJECTS");
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"bad group code", text.substr(0, middle) + "xx\nLINE\n" + text.substr(middle + 9)},
        {"group code out of range",
         text.substr(0, middle) + "2000\nLINE\n" + text.substr(middle + 9)},
        {"ENDSEC missing", text.substr(0, entitiesEnd) + "  0\nEOF\n"},
        {"ends inside a section", text.substr(0, middle)},
        {"code without a value", text.substr(0, middle) + "  0"},
        {"EOF missing", text.substr(0, text.size() - 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read two = expectSameRead(c.bytes);
        EXPECT_EQ(two.error.empty(), c.bytes.size() == text.size() - 8) << two.error;
        if (&c == &cases[0]) {
            EXPECT_NE(two.error.find("expected a group code, found \"xx\""), std::string::npos)
                << two.error;
            // The records before the fault reached the sink first.
            EXPECT_GT(two.log.size(), text.size() / 4);
        }
    }
}

// A sink that throws stops the read there: its exception comes out as it was thrown, after the
// same calls, and the cut on the other thread ends with it.
TEST(SecondThreadRead, ASinkThatThrowsStopsTheReadWithItsOwnFault) {
    const Read whole = read(large(), false);
    const std::size_t records = whole.recordBegins.size();
    for (std::size_t at : {std::size_t{0}, std::size_t{5}, records / 2, records - 1}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(expectSameRead(large(), at).error, "sink stopped at " + std::to_string(at));
    }
}

}  // namespace
