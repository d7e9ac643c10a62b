#include <gtest/gtest.h>

#include "com/com_runtime.h"
#include "com/prog_ids.h"

namespace com {
namespace {

TEST(ProgIds, EnvironmentThenCommandLine) {
    auto none = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    ProgIdArguments plain = parseProgIds({"plan.dxf"}, none);
    EXPECT_EQ(plain.ids.acad, "AutoCAD.Application");
    EXPECT_EQ(plain.ids.excel, "Excel.Application");
    EXPECT_EQ(plain.rest, std::vector<std::string>{"plan.dxf"});

    auto env = [](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "PINMARK_ACAD_PROGID") return "BricscadApp.AcadApplication";
        if (std::string(name) == "PINMARK_EXCEL_PROGID") return "";
        return std::nullopt;
    };
    ProgIdArguments fromEnv = parseProgIds({}, env);
    EXPECT_EQ(fromEnv.ids.acad, "BricscadApp.AcadApplication");
    EXPECT_EQ(fromEnv.ids.excel, "Excel.Application");

    ProgIdArguments both = parseProgIds(
        {"--acad-progid", "AutoCAD.Application.24", "x", "--excel-progid=Excel.Application.16"},
        env);
    EXPECT_EQ(both.ids.acad, "AutoCAD.Application.24");
    EXPECT_EQ(both.ids.excel, "Excel.Application.16");
    EXPECT_EQ(both.rest, std::vector<std::string>{"x"});
    EXPECT_TRUE(both.error.empty());

    ProgIdArguments missing = parseProgIds({"--acad-progid"}, none);
    EXPECT_EQ(missing.error, "--acad-progid needs a programmatic identifier");
    EXPECT_EQ(missing.ids.acad, "AutoCAD.Application");
}

TEST(ProgIds, TheRuntimeAsksForTheChosenIdentifier) {
    ComRuntime runtime;
    ProgIds ids;
    ids.acad = "Scripting.Dictionary";
    runtime.setProgIds(ids);
    EXPECT_EQ(runtime.resolve("autocad.application"), "Scripting.Dictionary");
    EXPECT_EQ(runtime.resolve("Excel.Application"), "Excel.Application");
    EXPECT_EQ(runtime.create("AutoCAD.Application")->get("Count").toInt32(), 0);
}

}  // namespace
}  // namespace com
