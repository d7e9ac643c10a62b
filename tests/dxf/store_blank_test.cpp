#include <gtest/gtest.h>

#include <fstream>

#include "dxf/atomic_file.h"
#include "dxf/dxf_store.h"
#include "dxf/template_drawing.h"
#include "sample_files.h"

namespace {

// The blank drawing new drawings are written over is blank.dxf as the source tree holds it,
// and an independent strict reader finds nothing wrong with it.
TEST(BlankDrawing, IsTheSourceFileAndReadsCleanly) {
    const std::string file = dxf::readWholeFile(PINMARK_SOURCE_DIR "/src/dxf/blank.dxf");
    ASSERT_EQ(dxf::blankDrawing(), file);
    const auto path = dxf_test::scratchDir("blank") / "blank.dxf";
    std::ofstream(path, std::ios::binary) << dxf::blankDrawing();
    const auto check = dxf_test::check(path.string());
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("ok"), std::string::npos) << check.out;
}

// A file before R2007 without $DWGCODEPAGE is in Windows-1252, as the CAD program takes it:
// 0x80-0x9F are the euro sign and the typographic quotes, not control characters, and what
// the program adds is written in that code page too.
TEST(StoreCodePage, AFileWithoutCodePageIsWindows1252) {
    for (const char* version : {"AC1009", "AC1015"}) {
        SCOPED_TRACE(version);
        const std::string bytes =
            std::string("  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\n") + version +
            "\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nTEXT\n  8\n0\n 10\n0.0\n 20\n0.0\n"
            " 40\n2.5\n  1\n\x80 \x91x\x92\n  0\nENDSEC\n  0\nEOF\n";
        std::vector<std::string> repairs;
        auto doc = dxf::DxfStore::read(bytes, "cp.dxf", repairs);
        ASSERT_FALSE(doc->modelSpace()->entities.empty());
        const auto& text = static_cast<const drawing::Text&>(*doc->modelSpace()->entities[0]);
        EXPECT_EQ(text.text, "\xE2\x82\xAC \xE2\x80\x98x\xE2\x80\x99");  // "€ ‘x’"

        auto added = std::make_unique<drawing::Text>();
        added->text = "12 \xE2\x82\xAC";
        doc->append(*doc->modelSpace(), std::move(added));
        const std::string saved = dxf::DxfStore::write(*doc);
        EXPECT_NE(saved.find("\n12 \x80\n"), std::string::npos) << saved;
    }
}

}  // namespace
