#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scan_support.h"

namespace tools {
namespace {

using testing::HasSubstr;

TEST(ScanProcess, ExitStatusesAndWhereTheTextsGo) {
    const auto scratch = scan_test::scratchDir("process");
    scan_test::writeFile(scratch / "bad.dxf", "no drawing");
    struct Case {
        std::string arguments;
        int status;
        std::string out;  // a part of standard output ("" for none at all)
        std::string err;  // a part of standard error ("" for none at all)
    };
    const std::string bad = "\"" + (scratch / "bad.dxf").string() + "\"";
    const std::string workbook = "\"" + (scratch / "out.xlsx").string() + "\"";
    const Case cases[] = {
        {"--help", 0, "Exit status:", ""},
        {"", 2, "", "no drawing or folder given"},
        {"--xlsx", 2, "",
         "usage: pinmark-scan [--xlsx OUT.xlsx | --check] [--jobs N] [--handles] PATH..."},
        {"--nonsense " + bad, 2, "", "unknown option '--nonsense'"},
        {bad, 1, "ID\tBlock Name", "bad.dxf: The drawing could not be opened"},
        {"\"" PINMARK_SAMPLES_DIR "\"", 0, "Drawing File Name\n", ""},
        {"--jobs 2 --handles \"" PINMARK_SAMPLES_DIR "\"", 0, "Drawing File Name\tHandle\n", ""},
        {"--jobs 0 " + bad, 2, "", "--jobs"},
#ifdef PINMARK_HAVE_XLSX
        {"--xlsx " + workbook + " " + bad, 1, "", "bad.dxf: The drawing could not be opened"},
#else
        {"--xlsx " + workbook + " " + bad, 2, "", "this build cannot write workbooks"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const scan_test::Scan result = scan_test::runProcess(c.arguments, scratch);
        EXPECT_EQ(result.status, c.status);
        if (c.out.empty())
            EXPECT_EQ(result.out, "");
        else
            EXPECT_THAT(result.out, HasSubstr(c.out));
        if (c.err.empty())
            EXPECT_EQ(result.err, "");
        else
            EXPECT_THAT(result.err, HasSubstr(c.err));
    }
}

}  // namespace
}  // namespace tools
