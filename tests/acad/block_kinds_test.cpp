#include <gtest/gtest.h>

#include "acad/block_kinds.h"
#include "acad/xdata_record.h"

namespace acad {
namespace {

TEST(BlockKindsTest, TheFiveKindsInSelectorOrderWithTheirAttributes) {
    struct Row {
        std::string_view name, tag, prompt;
        AttributeSource source;
        bool warns;
    };
    const Row expected[] = {
        {"Point_Elevation", "ELEV", "Elev:", AttributeSource::PickedPointZ, false},
        {"Pos_Information", "POSID", "PosID:", AttributeSource::Typed, true},
        {"Linye_Information", "LINYEID", "Linye:", AttributeSource::Typed, true},
        {"Custom_Information_01", "CUSTOM01", "Custom Info:", AttributeSource::Typed, true},
        {"Custom_Information_02", "CUSTOM02", "Custom Info:", AttributeSource::Typed, true},
    };
    ASSERT_EQ(BlockKinds.size(), std::size(expected));
    for (std::size_t i = 0; i < BlockKinds.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(BlockKinds[i].blockName, expected[i].name);
        EXPECT_EQ(BlockKinds[i].tag, expected[i].tag);
        EXPECT_EQ(BlockKinds[i].prompt, expected[i].prompt);
        EXPECT_EQ(BlockKinds[i].defaultValue, "-");
        EXPECT_EQ(BlockKinds[i].source, expected[i].source);
        EXPECT_EQ(BlockKinds[i].duplicateWarning, expected[i].warns);
    }
}

TEST(BlockKindsTest, NamesCompareExactlyAndComposeTheApplicationName) {
    EXPECT_NE(findBlockKind("Pos_Information"), nullptr);
    EXPECT_EQ(findBlockKind("pos_information"), nullptr);
    EXPECT_EQ(findBlockKind("Pos_Information "), nullptr);
    EXPECT_EQ(xDataApplicationName("Linye_Information"), "xDataOfLinye_Information");
}

TEST(XDataRecordTest, RecordHasFiveItemsInTheFixedLayoutAndReadsBack) {
    RecordValues values{"+12.50", "", 0.0, 0};
    XData data = makeRecord("Point_Elevation", values);
    EXPECT_EQ(data.codes, (std::vector<std::int16_t>{1001, 1000, 1000, 1040, 1071}));
    ASSERT_EQ(data.values.size(), 5u);
    EXPECT_EQ(data.values[0].toText(), "xDataOfPoint_Elevation");
    EXPECT_EQ(data.values[3].type(), automation::VarType::Double);
    EXPECT_EQ(data.values[4].type(), automation::VarType::Int32);
    EXPECT_EQ(readRecord(data), values);
}

TEST(XDataRecordTest, SomethingElseThanTheProgramsRecordReadsAsNone) {
    EXPECT_EQ(readRecord(XData{}), std::nullopt);
    XData shortRecord = makeRecord("Pos_Information", {"a", "b", 1.5, 2});
    shortRecord.codes.pop_back();
    shortRecord.values.pop_back();
    EXPECT_EQ(readRecord(shortRecord), std::nullopt);
    XData badValue = makeRecord("Pos_Information", {"a", "b", 1.5, 2});
    badValue.values[3] = automation::Variant("not a number");
    EXPECT_EQ(readRecord(badValue), std::nullopt);
}

}  // namespace
}  // namespace acad
