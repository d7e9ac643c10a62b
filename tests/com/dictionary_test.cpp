// The client against a COM server that this project did not write: the scripting runtime's
// dictionary and file system objects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "com/com_runtime.h"

namespace com {
namespace {

using automation::Variant;
using automation::VarType;

class DictionaryTest : public ::testing::Test {
  protected:
    ComRuntime runtime;
};

TEST_F(DictionaryTest, ItemsCountKeysItemsAndEnumeration) {
    {
        automation::ObjectRef dictionary = runtime.create("Scripting.Dictionary");
        dictionary->call("Add", {"Höhe", 12.5});
        dictionary->call("Add", {"count", std::int32_t(7)});
        dictionary->call("Add", {"big", std::int64_t(1) << 40});
        dictionary->call("Add", {"list", Variant::doubles({1, 2, 3})});
        EXPECT_EQ(dictionary->get("Count").toInt32(), 4);
        EXPECT_EQ(dictionary->get("Item", {"Höhe"}).toDouble(), 12.5);
        EXPECT_EQ(dictionary->get("Item", {"big"}), Variant(std::int64_t(1) << 40));
        EXPECT_TRUE(dictionary->call("Exists", {"count"}).toBool());
        EXPECT_FALSE(dictionary->call("Exists", {"missing"}).toBool());
        Variant list = dictionary->get("Item", {"list"});
        EXPECT_EQ(list.toArray().elementType, VarType::Double);
        EXPECT_EQ(list, Variant::doubles({1, 2, 3}));

        dictionary->put("Item", {"count"}, std::int32_t(8));
        EXPECT_EQ(dictionary->get("Item", {"count"}).toInt32(), 8);

        Variant keys = dictionary->call("Keys");
        ASSERT_TRUE(keys.isArray());
        EXPECT_EQ(keys.toArray().elementType, VarType::Variant);
        std::vector<std::string> names;
        for (const Variant& k : keys.toArray().items)
            names.push_back(k.toText());
        EXPECT_EQ(names, (std::vector<std::string>{"Höhe", "count", "big", "list"}));
        EXPECT_EQ(dictionary->call("Items").toArray().items.at(1).toInt32(), 8);

        std::vector<std::string> enumerated;
        for (const Variant& k : dictionary->items())
            enumerated.push_back(k.toText());
        EXPECT_EQ(enumerated, names);
        // Enumeration stopped early.
        int seen = 0;
        dictionary->forEach([&](const Variant&) { return ++seen < 2; });
        EXPECT_EQ(seen, 2);
        // Many items come in batches.
        automation::ObjectRef many = runtime.create("Scripting.Dictionary");
        for (std::int32_t i = 0; i < 600; ++i)
            many->call("Add", {"key " + std::to_string(i), i * 2});
        const auto fetchesBefore = runtime.context().counts.enumFetches;
        const std::vector<Variant> all = many->items();
        ASSERT_EQ(all.size(), 600u);
        EXPECT_EQ(all.back().toText(), "key 599");
        EXPECT_EQ(runtime.context().counts.enumFetches - fetchesBefore, 3u);  // 256, 256, 88
    }
    EXPECT_EQ(runtime.context().liveObjects(), 0u);
}

TEST_F(DictionaryTest, NamesAreResolvedOncePerType) {
    automation::ObjectRef first = runtime.create("Scripting.Dictionary");
    automation::ObjectRef second = runtime.create("Scripting.Dictionary");
    first->get("Count");
    const auto lookups = runtime.context().counts.nameLookups;
    first->get("count");
    second->get("Count");
    EXPECT_EQ(runtime.context().counts.nameLookups, lookups);
    EXPECT_FALSE(automation::sameObject(first, second));
    EXPECT_EQ(runtime.context().typesKnown(), 1u);
}

TEST_F(DictionaryTest, FailuresCarryTheNumberAndAReadableText) {
    automation::ObjectRef dictionary = runtime.create("Scripting.Dictionary");
    dictionary->call("Add", {"a", 1.0});
    try {
        dictionary->call("Add", {"a", 2.0});
        FAIL() << "a key added twice";
    } catch (const automation::Error& e) {
        EXPECT_EQ(std::uint32_t(e.hresult()), 0x800A01C9u);
        EXPECT_EQ(e.number(), 457);
        EXPECT_EQ(e.member(), "Add");
        EXPECT_THAT(e.text(), ::testing::HasSubstr("already associated"));
        EXPECT_THAT(e.text(), ::testing::HasSubstr("0x800A01C9"));
    }
    try {
        dictionary->call("NoSuchThing");
        FAIL();
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.number(), automation::errors::NoSuchMember);
        EXPECT_THAT(e.text(), ::testing::HasSubstr("NoSuchThing"));
    }
    EXPECT_EQ(dictionary->get("Count").toInt32(), 1);
    EXPECT_EQ(runtime.context().liveObjects(), 1u);
}

TEST_F(DictionaryTest, FileSystemObjectAnswersTextBothWays) {
    automation::ObjectRef files = runtime.create("Scripting.FileSystemObject");
    const std::string name = "Zeichnung Ölmühle.dxf";
    EXPECT_EQ(files->call("GetExtensionName", {name}).toText(), "dxf");
    EXPECT_EQ(files->call("GetBaseName", {name}).toText(), "Zeichnung Ölmühle");
    EXPECT_TRUE(files->call("FolderExists", {"C:\\windows"}).toBool());
    automation::ObjectRef drives = files->get("Drives").toObject();
    EXPECT_GE(drives->get("Count").toInt32(), 1);
    EXPECT_FALSE(drives->items().empty());
}

TEST_F(DictionaryTest, NoRunningInstanceAndNotInstalledAre429) {
    for (const char* progId : {"Scripting.Dictionary", "Pinmark.NotInstalled.Anywhere"}) {
        try {
            runtime.getActive(progId);
            FAIL() << progId;
        } catch (const automation::Error& e) {
            EXPECT_EQ(e.number(), automation::errors::CannotCreateObject) << progId;
            EXPECT_THAT(e.text(), ::testing::HasSubstr(progId));
        }
    }
    try {
        runtime.create("Pinmark.NotInstalled.Anywhere");
        FAIL();
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.number(), automation::errors::CannotCreateObject);
        EXPECT_EQ(e.member(), "CreateObject");
        EXPECT_THAT(e.text(), ::testing::HasSubstr("not installed"));
    }
}

}  // namespace
}  // namespace com
