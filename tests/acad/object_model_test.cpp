#include <gtest/gtest.h>

#include <limits>

#include "acad/host_fixture.h"

namespace acad {
namespace {

class ObjectModelTest : public ::testing::Test, public testing_support::HostScenario {
  protected:
    void SetUp() override { host->start(); }
};

TEST_F(ObjectModelTest, ObjectIdsWiderThan32BitsFindTheirEntityAgain) {
    Document doc = userDocument();
    Entity circle = doc.modelSpace().addCircle({1, 1, 0}, 2.0);
    const std::int64_t id = circle.objectId();
    ASSERT_GT(id, std::numeric_limits<std::int32_t>::max());
    EXPECT_TRUE(doc.objectIdToObject(id).sameAs(circle));
    EXPECT_THROW(doc.objectIdToObject(static_cast<std::int32_t>(id)), automation::Error);
}

TEST_F(ObjectModelTest, ExtendedDataOfAnUnknownApplicationIsEmptyAndARecordReadsBack) {
    Entity line = userDocument().modelSpace().addLine({0, 0, 0}, {1, 0, 0});
    EXPECT_TRUE(line.getXData("xDataOfPos_Information").empty());
    XData data;
    data.codes = {1001, 1000, 1071};
    data.values = {automation::Variant("xDataOfPos_Information"), automation::Variant("a"),
                   automation::Variant(std::int32_t{5})};
    line.setXData(data);
    XData back = line.getXData("xDataOfPos_Information");
    EXPECT_EQ(back.codes, data.codes);
    EXPECT_EQ(back.values, data.values);
}

TEST_F(ObjectModelTest, EmptyHandlesFailLikeAnyOtherCall) {
    try {
        Document().name();
        FAIL() << "an empty handle answered";
    } catch (const automation::Error& error) {
        EXPECT_EQ(error.number(), automation::errors::ObjectRequired);
    }
}

TEST_F(ObjectModelTest, EnumerationsFollowTheDrawingsOrder) {
    Application app = userApp();
    app.documents().add();
    std::vector<std::string> names;
    for (const Document& doc : app.documents().list())
        names.push_back(doc.name());
    EXPECT_EQ(names, (std::vector<std::string>{"Drawing1.dxf", "Drawing2.dxf"}));
    std::vector<std::string> layouts;
    for (const Layout& layout : app.activeDocument().layouts().list())
        layouts.push_back(layout.name());
    EXPECT_EQ(layouts, (std::vector<std::string>{"Model", "Layout1", "Layout2"}));
}

}  // namespace
}  // namespace acad
