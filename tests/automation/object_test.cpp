#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "automation/interceptor.h"
#include "automation/object.h"
#include "automation/runtime.h"

using namespace automation;

namespace {

// A small object model: a folder of items with names; "Fill" writes its two out arguments.
class Item : public Object {
  public:
    explicit Item(std::string name) : name_(std::move(name)) {}
    Variant invoke(CallKind kind, Member member, std::span<Variant> args) override {
        switch (member.hash()) {
            case "Name"_member:
                if (kind == CallKind::Put) {
                    name_ = args.back().toText();
                    return {};
                }
                return name_;
            case "Fill"_member:
                if (args.size() != 2) throwBadArguments(member, "two arguments expected");
                args[0] = Variant::array(VarType::Int16, {Variant(std::int16_t{1001})});
                args[1] = Variant::array(VarType::Variant, {Variant(name_)});
                return {};
        }
        throwNoSuchMember(member);
    }

    void adoptTypeOf(const Object& model) override { adopted = &model; }
    const Object* adopted = nullptr;  // the model last named by adoptTypeOf

  private:
    std::string name_;
};

class Folder : public Object {
  public:
    Folder() {
        for (const char* n : {"Model", "Layout1", "Layout2"})
            items_.push_back(std::make_shared<Item>(n));
    }
    Variant invoke(CallKind, Member member, std::span<Variant> args) override {
        switch (member.hash()) {
            case "Count"_member:
                return static_cast<std::int32_t>(items_.size());
            case "Item"_member:
                return ObjectRef(items_.at(static_cast<std::size_t>(args[0].toInt32() - 1)));
        }
        throwNoSuchMember(member);
    }
    void forEach(const Visitor& visit) override {
        for (auto& item : items_)
            if (!visit(ObjectRef(item))) return;
    }

  private:
    std::vector<std::shared_ptr<Item>> items_;
};

std::vector<std::string> namesOf(Object& folder) {
    std::vector<std::string> names;
    folder.forEach([&](const Variant& item) {
        names.push_back(item.toObject()->get("Name").toText());
        return true;
    });
    return names;
}

TEST(ObjectTest, MembersAreCalledByNameWithoutRegardToCase) {
    Folder folder;
    EXPECT_EQ(folder.get("Count").toInt32(), 3);
    EXPECT_EQ(folder.get("COUNT").toInt32(), 3);
    auto second = folder.get("Item", {Variant(2)}).toObject();
    EXPECT_EQ(second->get("name").toText(), "Layout1");
    second->put("Name", Variant("Sheet A"));
    EXPECT_EQ(second->get("Name").toText(), "Sheet A");
    try {
        folder.call("Explode");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), errors::NoSuchMember);
        EXPECT_EQ(e.member(), "Explode");
    }
}

TEST(ObjectTest, InOutArgumentsAreFilledByTheCallee) {
    Item item("xDataOfPos_Information");
    std::vector<Variant> args(2);
    item.callInOut("Fill", args);
    EXPECT_EQ(args[0].toArray().elementType, VarType::Int16);
    EXPECT_EQ(args[0].toArray().items[0].toInt32(), 1001);
    EXPECT_EQ(args[1].toArray().items[0].toText(), "xDataOfPos_Information");
}

TEST(ObjectTest, EnumerationKeepsOrderAndCanStopEarly) {
    Folder folder;
    EXPECT_EQ(namesOf(folder), (std::vector<std::string>{"Model", "Layout1", "Layout2"}));
    int seen = 0;
    folder.forEach([&](const Variant&) { return ++seen < 2; });
    EXPECT_EQ(seen, 2);
    Item notACollection("x");
    EXPECT_THROW(notACollection.forEach([](const Variant&) { return true; }), Error);
}

class FolderServer : public Server {
  public:
    bool installed = true;
    ObjectRef running;
    ObjectRef active() override { return running; }
    ObjectRef create() override {
        if (!installed) throw Error(errors::CannotCreateObject, "CreateObject", "not installed");
        running = std::make_shared<Folder>();
        return running;
    }
};

TEST(RuntimeTest, AttachFailsWith429UntilStarted) {
    InProcessRuntime runtime;
    auto server = std::make_shared<FolderServer>();
    runtime.registerServer("Test.Application", server);

    try {
        runtime.getActive("Test.Application");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 429);
    }
    try {
        runtime.create("Nobody.Application");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 429);
    }
    ObjectRef started = runtime.create("test.application");
    EXPECT_TRUE(sameObject(runtime.getActive("Test.Application"), started));

    server->running.reset();
    server->installed = false;
    EXPECT_THROW(runtime.create("Test.Application"), Error);
}

TEST(InterceptorTest, RecorderSeesEveryObjectHandedOut) {
    auto recorder = std::make_shared<Recorder>();
    ObjectRef folder = intercept(std::make_shared<Folder>(), recorder);

    EXPECT_EQ(namesOf(*folder), (std::vector<std::string>{"Model", "Layout1", "Layout2"}));
    auto item = folder->get("Item", {Variant(1)}).toObject();
    std::vector<Variant> args(2);
    item->callInOut("Fill", args);

    EXPECT_EQ(recorder->trace(), (std::vector<std::string>{"Enumerate", "Get Name", "Get Name",
                                                           "Get Name", "Get Item", "Call Fill"}));
    EXPECT_EQ(recorder->count("name"), 3u);
    EXPECT_EQ(recorder->count(CallKind::Put, "Name"), 0u);
    // Decorated and plain references still denote the same object.
    auto plain = std::make_shared<Folder>();
    ObjectRef wrappedTwice = intercept(intercept(plain, recorder), recorder);
    EXPECT_TRUE(sameObject(wrappedTwice, plain));
}

// A decorated object hands the runtime's objects the type hint: the object behind it is told
// of the object behind the model, however deep the decoration. It is no call of the host's.
TEST(InterceptorTest, ATypeHintReachesTheObjectsBehindTheDecorators) {
    auto recorder = std::make_shared<Recorder>();
    auto model = std::make_shared<Item>("first");
    auto item = std::make_shared<Item>("second");
    intercept(item, recorder)->adoptTypeOf(*intercept(model, recorder));
    EXPECT_EQ(item->adopted, model.get());
    intercept(intercept(item, recorder), recorder)
        ->adoptTypeOf(*intercept(intercept(model, recorder), recorder));
    EXPECT_EQ(item->adopted, model.get());
    EXPECT_TRUE(recorder->calls().empty());
}

TEST(InterceptorTest, FaultInjectorFailsTheNthCallAndNamedMembers) {
    auto faults = std::make_shared<FaultInjector>();
    auto recorder = std::make_shared<Recorder>();
    // The recorder stands behind the injector: a failed call never reaches it or the object.
    auto chain = std::make_shared<InterceptorChain>(
        std::vector<std::shared_ptr<Interceptor>>{faults, recorder});
    ObjectRef folder = intercept(std::make_shared<Folder>(), chain);

    faults->failCall(2, Error(-2145386475, "", "Host is busy"));
    EXPECT_EQ(folder->get("Count").toInt32(), 3);
    try {
        folder->get("Item", {Variant(1)});
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), -2145386475);
        EXPECT_EQ(e.member(), "Item");
        EXPECT_EQ(e.text(), "Host is busy");
    }
    EXPECT_EQ(faults->failures(), 1u);
    EXPECT_EQ(recorder->trace(), (std::vector<std::string>{"Get Count"}));

    faults->reset();
    faults->failMember("Name", Error(13, "", "Type mismatch"));
    auto item = folder->get("Item", {Variant(1)}).toObject();  // objects handed out are wrapped
    EXPECT_THROW(item->get("Name"), Error);
    EXPECT_THROW(folder->forEach([](const Variant& v) {
        v.toObject()->get("NAME");
        return true;
    }),
                 Error);
    EXPECT_EQ(faults->failures(), 2u);

    // The runtime's attach and start are calls too.
    InProcessRuntime inner;
    inner.registerServer("Test.Application", std::make_shared<FolderServer>());
    InterceptingRuntime runtime(inner, chain);
    faults->reset();
    faults->failMember("CreateObject", Error(429, "", "cannot create"));
    EXPECT_THROW(runtime.create("Test.Application"), Error);
}

}  // namespace

namespace {

// Where a failure came from, as a message names it: the application's own failures carry
// its name; what the caller does with an answer, and what a visitor raises, carry none.
TEST(SourcedCallsTest, OnlyTheApplicationsOwnFailuresAreMarkedAsItsOwn) {
    Folder folder;
    SourcedCalls calls(folder, "AutoCAD");
    auto sourceOf = [](const std::function<void()>& f) -> std::string {
        try {
            f();
        } catch (const Error& error) {
            return error.source();
        }
        return "<no failure>";
    };
    struct Case {
        const char* name;
        std::function<void()> action;
        const char* source;
    };
    const Case cases[] = {
        {"unknown member", [&] { calls.get("Nothing"); }, "AutoCAD"},
        {"failing put", [&] { calls.put("Nothing", Variant(1)); }, "AutoCAD"},
        {"failing call", [&] { calls.call("Nothing", {Variant(1)}); }, "AutoCAD"},
        {"conversion of the answer", [&] { calls.get("Count").toObject(); }, ""},
        {"visitor's failure",
         [&] { calls.forEach([](const Variant& item) { return item.toBool(); }); }, ""},
        {"answered", [&] { calls.get("Count"); }, "<no failure>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sourceOf(c.action), c.source) << c.name;

    // A mark once made stays: a failure passed on through another application's calls.
    EXPECT_EQ(sourceOf([&] { fromSource("Excel", [&] { calls.get("Nothing"); }); }), "AutoCAD");
}

}  // namespace
