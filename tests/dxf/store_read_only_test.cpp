#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "drawing/entity.h"
#include "dxf/dxf_store.h"
#include "sample_files.h"

namespace {

// What the program reads of a drawing: tables, blocks and every entity's common part.
std::string summary(const drawing::Document& doc) {
    std::ostringstream out;
    out << doc.fileVersion << " seed " << doc.handseed << '\n';
    for (const auto& layer : doc.layers())
        out << "layer " << layer->name << ' ' << layer->handle << '\n';
    for (const auto& layout : doc.layouts())
        out << "layout " << layout->name << ' ' << layout->tabOrder << '\n';
    for (const auto& block : doc.blocks()) {
        out << "block " << block->name << ' ' << block->handle << '\n';
        for (const auto& e : block->entities) {
            out << e->dxfType() << ' ' << e->handle << ' ' << e->owner << ' '
                << std::string(e->layer) << ' ' << e->visible << ' ' << e->xdata.size();
            if (e->kind == drawing::EntityKind::BlockReference) {
                const auto& ref = static_cast<const drawing::BlockReference&>(*e);
                out << ' ' << ref.name;
                for (const auto& a : ref.attributes)
                    out << ' ' << a->tag << '=' << a->text << ' ' << a->handle;
            }
            out << '\n';
        }
    }
    return out.str();
}

// A store for reading only reads every sample as the ordinary store does, with the same
// repairs, and refuses to save what it read, writing nothing.
TEST(StoreReadOnly, ReadsAsTheStoreDoesAndNeverSaves) {
    const auto dir = dxf_test::scratchDir("read_only");
    dxf::DxfStore store;
    const auto reading = dxf::DxfStore::readOnly();
    for (const auto& path : dxf_test::samples()) {
        SCOPED_TRACE(path.filename().string());
        std::vector<std::string> repairs, readingRepairs;
        std::unique_ptr<drawing::Document> doc, read;
        try {
            doc = store.load(path, repairs);
        } catch (const drawing::FileError& e) {
            EXPECT_THROW(
                {
                    try {
                        reading->load(path, readingRepairs);
                    } catch (const drawing::FileError& again) {
                        EXPECT_STREQ(again.what(), e.what());
                        throw;
                    }
                },
                drawing::FileError);
            continue;
        }
        read = reading->load(path, readingRepairs);
        EXPECT_EQ(readingRepairs, repairs);
        EXPECT_EQ(summary(*read), summary(*doc));
        const auto copy = dir / path.filename();
        try {
            reading->save(*read, copy);
            ADD_FAILURE() << "saved";
        } catch (const drawing::FileError& e) {
            EXPECT_NE(std::string(e.what()).find("opened for reading only"), std::string::npos)
                << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists(copy));
    }
}

// Files that are not drawings are refused with the same message, naming the same line.
TEST(StoreReadOnly, RefusesWhatTheStoreRefusesWithTheSameMessage) {
    const auto dir = dxf_test::scratchDir("read_only_bad");
    const char* const texts[] = {
        "",
        "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n0\n",
        "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1032\nxx\nbad\n",
        "  0\nLINE\n",
    };
    dxf::DxfStore store;
    const auto reading = dxf::DxfStore::readOnly();
    int n = 0;
    for (const char* text : texts) {
        const auto path = dir / ("bad" + std::to_string(n++) + ".dxf");
        std::ofstream(path, std::ios::binary) << text;
        std::vector<std::string> repairs;
        std::string expected, got;
        try {
            store.load(path, repairs);
        } catch (const drawing::FileError& e) {
            expected = e.what();
        }
        try {
            reading->load(path, repairs);
        } catch (const drawing::FileError& e) {
            got = e.what();
        }
        EXPECT_FALSE(expected.empty()) << text;
        EXPECT_EQ(got, expected) << text;
    }
    std::vector<std::string> repairs;
    EXPECT_THROW(reading->load(dir / "missing.dxf", repairs), drawing::FileError);
}

// With a core to spare, the larger drawings are read on two threads: the same drawing, the
// same repairs, the same messages. The ordinary open reads a large file on two threads too.
TEST(StoreReadOnly, ASpareCoreReadsTheSame) {
    const auto dir = dxf_test::scratchDir("spare_core");
    const auto large = dir / "large.dxf";
    std::ofstream(large, std::ios::binary) << dxf_test::largeDrawing(60000);  // about 7 MB
    const auto broken = dir / "broken.dxf";
    {
        std::string text = dxf_test::largeDrawing(20000);
        text.replace(text.find("  0\nLINE\n", text.size() / 2), 3, "x0\n");
        std::ofstream(broken, std::ios::binary) << text;
    }
    std::vector<std::filesystem::path> paths = dxf_test::samples();
    paths.push_back(large);
    paths.push_back(broken);
    const auto one = dxf::DxfStore::readOnly();
    const auto two = dxf::DxfStore::readOnly(true);
    for (const auto& path : paths) {
        SCOPED_TRACE(path.filename().string());
        std::vector<std::string> oneRepairs, twoRepairs;
        std::string oneError, twoError, oneRead, twoRead;
        try {
            oneRead = summary(*one->load(path, oneRepairs));
        } catch (const drawing::FileError& e) {
            oneError = e.what();
        }
        try {
            twoRead = summary(*two->load(path, twoRepairs));
        } catch (const drawing::FileError& e) {
            twoError = e.what();
        }
        EXPECT_EQ(twoError, oneError);
        EXPECT_EQ(twoRepairs, oneRepairs);
        EXPECT_TRUE(twoRead == oneRead) << "another drawing";
    }

    // The ordinary open against the read of the same bytes on one thread, and written back.
    std::ifstream in(large, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::string> repairs, loadRepairs;
    const auto read = dxf::DxfStore::read(bytes, large.string(), repairs);
    const auto loaded = dxf::DxfStore().load(large, loadRepairs);
    EXPECT_EQ(loadRepairs, repairs);
    EXPECT_EQ(repairs.size(), 3u);  // the duplicate handle, the seed, layer 0
    EXPECT_TRUE(summary(*loaded) == summary(*read));
    read->registerAppId("PinmarkTest");
    loaded->registerAppId("PinmarkTest");
    EXPECT_TRUE(dxf::DxfStore::write(*loaded) == dxf::DxfStore::write(*read));
}

}  // namespace
