#include <gtest/gtest.h>

#include <filesystem>

#include "dxf/atomic_file.h"
#include "dxf/dxf_store.h"
#include "sample_files.h"

namespace {

// Every sample opens (the damaged ones with their repairs named), and saved without a change
// it gives ezdxf the same drawing; untouched ASCII files come back byte for byte.
TEST(StoreSamples, OpenAndSaveUnchanged) {
    const auto dir = dxf_test::scratchDir("samples");
    dxf::DxfStore store;
    for (const auto& path : dxf_test::samples()) {
        SCOPED_TRACE(path.filename().string());
        std::vector<std::string> repairs;
        std::unique_ptr<drawing::Document> doc;
        try {
            doc = store.load(path, repairs);
        } catch (const drawing::FileError& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        if (path.filename().string().find("duplicate_handles") != std::string::npos) {
            EXPECT_GE(repairs.size(), 2u);
        }
        const auto copy = dir / path.filename();
        store.save(*doc, copy);
        const std::string original = dxf::readWholeFile(path.string());
        const bool binary = original.rfind("AutoCAD Binary DXF", 0) == 0;
        if (!binary && repairs.empty()) {
            EXPECT_TRUE(dxf::readWholeFile(copy.string()) == original) << "bytes differ";
        }
        if (!repairs.empty()) {
            // A repaired drawing cannot list the same as its damaged original; it must not
            // have more problems than it.
            auto problems = [](const std::string& file) {
                const auto r = dxf_test::check(file);
                return r.status == 0
                           ? 0
                           : std::atoi(
                                 r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1).c_str());
            };
            EXPECT_LE(problems(copy.string()), problems(path.string()));
            continue;
        }
        // ezdxf lists a few tables in an order of its own for some files: compare those
        // without handles.
        const bool stable = dxf_test::dump(path.string()) == dxf_test::dump(path.string());
        EXPECT_EQ(dxf_test::comparableDump(copy.string(), binary, stable),
                  dxf_test::comparableDump(path.string(), false, stable));
    }
}

}  // namespace
