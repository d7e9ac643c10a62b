#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "drawing/entity.h"
#include "dxf/dxf_store.h"
#include "sample_files.h"

namespace {

// Lines, texts and the other plain entities, which a listing never reads: no reference is one
// of them, and none holds any.
bool plain(std::string_view type) {
    for (std::string_view p :
         {"LINE", "ARC", "CIRCLE", "TEXT", "MTEXT", "LWPOLYLINE", "POLYLINE", "VERTEX", "SEQEND",
          "POINT", "ELLIPSE", "SPLINE", "SOLID", "TRACE", "3DFACE", "HATCH", "RAY", "XLINE"})
        if (type == p) return true;
    return false;
}

// What the program reads of a drawing: tables, blocks and every entity's common part; with
// `withPlain` false, that of the entities that are not plain only.
std::string summary(const drawing::Document& doc, bool withPlain = true) {
    std::ostringstream out;
    out << doc.fileVersion << " seed " << doc.handseed << '\n';
    for (const auto& layer : doc.layers())
        out << "layer " << layer->name << ' ' << layer->handle << '\n';
    for (const auto& layout : doc.layouts())
        out << "layout " << layout->name << ' ' << layout->tabOrder << '\n';
    for (const auto& block : doc.blocks()) {
        out << "block " << block->name << ' ' << block->handle << '\n';
        for (const auto& e : block->entities) {
            if (!withPlain && plain(e->dxfType())) continue;
            out << e->dxfType() << ' ' << e->handle << ' ' << e->owner << ' '
                << std::string(e->layer) << ' ' << e->visible << ' ' << e->xdata.size();
            if (e->kind == drawing::EntityKind::BlockReference) {
                const auto& ref = static_cast<const drawing::BlockReference&>(*e);
                out << ' ' << ref.name;
                for (const auto& a : ref.attributes)
                    out << ' ' << a->tag << '=' << a->text << ' ' << a->handle;
                out << " end " << ref.endMarker;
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
        const auto copy = dir / path.filename();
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
        // The open for listing: the same but for the plain entities, which it has none of.
        for (bool spareCore : {false, true}) {
            std::vector<std::string> listingRepairs;
            const auto listed = dxf::DxfStore::forListing(spareCore)->load(path, listingRepairs);
            EXPECT_EQ(listingRepairs, repairs);
            EXPECT_EQ(summary(*listed), summary(*doc, false));
            EXPECT_THROW(dxf::DxfStore::forListing()->save(*listed, copy), drawing::FileError);
        }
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

// Records without handles and handles given twice: a store for reading only gives the
// entities, attributes and end markers the handles the ordinary store gives them, on one
// thread and on two, with the same repairs.
TEST(StoreReadOnly, GivesTheHandlesOfRecordsWithoutOrWithTheSameOnesAsTheStore) {
    const auto dir = dxf_test::scratchDir("read_only_handles");
    auto reference = [](const char* handle, const char* attribute, const char* end) {
        std::string s = "  0\nINSERT\n";
        if (*handle) s += "  5\n" + std::string(handle) + "\n";
        s += "  8\n0\n 66\n     1\n  2\nMARK\n 10\n1.0\n 20\n2.0\n 30\n0.0\n  0\nATTRIB\n";
        if (*attribute) s += "  5\n" + std::string(attribute) + "\n";
        s += "  8\n0\n 10\n1.0\n 20\n2.0\n 30\n0.0\n 40\n2.5\n  1\nV\n  2\nTAG\n 70\n     0\n";
        if (end) {
            s += "  0\nSEQEND\n";
            if (*end) s += "  5\n" + std::string(end) + "\n";
            s += "  8\n0\n";
        }
        return s;
    };
    const std::string line =
        "  0\nLINE\n  5\n20\n  8\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n"
        " 11\n1.0\n 21\n1.0\n 31\n0.0\n";
    const std::string lineWithout = "  0\nLINE\n  8\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n";
    const std::string header =
        "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n"
        "  9\n$HANDSEED\n  5\n30\n  0\nENDSEC\n";
    const std::string drawings[] = {
        // without handles: an end marker without one, and attributes without an end marker;
        // a line without one between them
        header + "  0\nSECTION\n  2\nENTITIES\n" + reference("", "", "") + line + lineWithout +
            reference("", "", nullptr) + reference("21", "", "22") + "  0\nENDSEC\n  0\nEOF\n",
        // the same handles twice, on a reference, an attribute and an end marker
        header + "  0\nSECTION\n  2\nENTITIES\n" + line + reference("20", "21", "22") +
            reference("21", "22", "20") + "  0\nENDSEC\n  0\nEOF\n",
    };
    int n = 0;
    for (const std::string& text : drawings) {
        SCOPED_TRACE(n);
        const auto path = dir / ("handles" + std::to_string(n++) + ".dxf");
        std::ofstream(path, std::ios::binary) << text;
        std::vector<std::string> repairs;
        const std::string expected = summary(*dxf::DxfStore().load(path, repairs));
        EXPECT_FALSE(repairs.empty());
        std::vector<std::string> again;
        const std::string listed = summary(*dxf::DxfStore().load(path, again), false);
        for (bool spareCore : {false, true}) {
            std::vector<std::string> readingRepairs, listingRepairs;
            EXPECT_EQ(summary(*dxf::DxfStore::readOnly(spareCore)->load(path, readingRepairs)),
                      expected);
            EXPECT_EQ(readingRepairs, repairs);
            // The line passed over keeps its handle all the same.
            EXPECT_EQ(summary(*dxf::DxfStore::forListing(spareCore)->load(path, listingRepairs)),
                      listed);
            EXPECT_EQ(listingRepairs, repairs);
        }
    }
}

// What the open for listing passes over still shapes the drawing as the full open reads it:
// a drawing without the spaces' blocks gets them in the order its entities name them (here
// paper space first, by a line), a polyline's vertices and end stay with it (an attribute among
// them is no reference's), and a line between a reference and its attributes ends them.
TEST(StoreForListing, WhatItPassesOverShapesTheDrawingAsTheFullOpenReadsIt) {
    const auto dir = dxf_test::scratchDir("listing");
    const std::string line =
        "  0\nLINE\n  8\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n"
        " 11\n1.0\n 21\n1.0\n 31\n0.0\n";
    const std::string paperLine = "  0\nLINE\n  8\nP\n 67\n     1\n 10\n0.0\n 20\n0.0\n";
    const std::string attrib = "  0\nATTRIB\n  8\n0\n  1\nV\n  2\nTAG\n 70\n     0\n";
    const std::string insert = "  0\nINSERT\n  8\nM\n 66\n     1\n  2\nMARK\n 10\n1.0\n";
    const std::string polyline = "  0\nPOLYLINE\n  8\n0\n 66\n     1\n  0\nVERTEX\n  8\n0\n" +
                                 attrib + "  0\nSEQEND\n  8\n0\n";
    const std::string r12 = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n";
    const std::string texts[] = {
        r12 + "  0\nSECTION\n  2\nENTITIES\n" + paperLine + line + insert + attrib + polyline +
            insert + line + attrib + "  0\nSEQEND\n  8\n0\n  0\nENDSEC\n  0\nEOF\n",
        r12 + "  0\nSECTION\n  2\nENTITIES\n" + line + insert + attrib + paperLine +
            "  0\nENDSEC\n  0\nEOF\n",
    };
    int n = 0;
    for (const std::string& text : texts) {
        SCOPED_TRACE(n);
        const auto path = dir / ("listing" + std::to_string(n++) + ".dxf");
        std::ofstream(path, std::ios::binary) << text;
        std::vector<std::string> repairs;
        const auto full = dxf::DxfStore().load(path, repairs);
        const std::string expected = summary(*full, false);
        // Made for the lines alone, and with the first drawing's stray attribute kept.
        ASSERT_NE(expected.find("block *Paper_Space"), std::string::npos) << expected;
        if (n == 1) {
            ASSERT_NE(expected.find("\nATTRIB "), std::string::npos) << expected;
        }
        for (bool spareCore : {false, true}) {
            std::vector<std::string> listingRepairs;
            const auto listed = dxf::DxfStore::forListing(spareCore)->load(path, listingRepairs);
            EXPECT_EQ(summary(*listed), expected);
            EXPECT_EQ(listingRepairs, repairs);
        }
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
        // The open for listing, on one thread and on two: the same but for the lines, the
        // same fault where the broken line stands.
        std::string listedWhole;
        if (oneError.empty()) {
            std::vector<std::string> wholeRepairs;
            listedWhole = summary(*one->load(path, wholeRepairs), false);
        }
        for (bool spareCore : {false, true}) {
            std::vector<std::string> listedRepairs;
            std::string listedError, listed;
            try {
                listed = summary(*dxf::DxfStore::forListing(spareCore)->load(path, listedRepairs));
            } catch (const drawing::FileError& e) {
                listedError = e.what();
            }
            EXPECT_EQ(listedError, oneError);
            EXPECT_EQ(listedRepairs, oneRepairs);
            EXPECT_TRUE(listed == listedWhole) << "another drawing";
        }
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
