#pragma once

#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

#include "automation/error.h"
#include "automation/member.h"
#include "automation/type_description.h"
#include "automation/variant.h"

namespace automation {

enum class CallKind : std::uint8_t { Get, Put, Call, Enumerate };

std::string_view kindName(CallKind kind);

// Visits one enumerated item; returning false ends the enumeration early.
using Visitor = std::function<bool(const Variant& item)>;

// An object of a host's object model, reached late-bound: every member by name, with
// Variant arguments. A failed call throws automation::Error.
class Object {
  public:
    virtual ~Object() = default;

    // The one entry point of a call. For Get and Call, `args` are the arguments (a Call may
    // write back into them: in/out arguments). For Put, the last element is the new value
    // and any before it are index arguments.
    virtual Variant invoke(CallKind kind, Member member, std::span<Variant> args) = 0;

    // The items of a collection, in order ("For Each"). Objects that are no collection
    // throw the "no such member" error.
    virtual void forEach(const Visitor& visit);

    // Two references denote the same host object when their identities are equal, even
    // through decorators.
    virtual const void* identity() const { return this; }

    // The object's type as its object model declares it, for clients that ask; nullptr for an
    // object that describes none.
    virtual const TypeDescription* description() const { return nullptr; }

    // Tells the runtime that this object is of the same type as `model`, which the caller
    // knows from the object model (every attribute reference is of one type): a runtime that
    // learns each type's members once then takes what it learnt of the model's, instead of
    // asking this object for its type. Nothing that either object answers changes.
    virtual void adoptTypeOf(const Object& model) { (void)model; }

    // Conveniences over invoke.
    Variant get(Member member) { return invoke(CallKind::Get, member, {}); }
    Variant get(Member member, std::initializer_list<Variant> index);
    void put(Member member, Variant value);
    void put(Member member, std::initializer_list<Variant> index, Variant value);
    Variant call(Member member) { return invoke(CallKind::Call, member, {}); }
    Variant call(Member member, std::initializer_list<Variant> args);
    // A call whose arguments the callee may fill (GetXData's two out arrays).
    Variant callInOut(Member member, std::span<Variant> args) {
        return invoke(CallKind::Call, member, args);
    }
    std::vector<Variant> items();
};

bool sameObject(const ObjectRef& a, const ObjectRef& b);

// The calls on one object of an application, with every failure of the application's own
// marked as coming from it (`source`), so that a message can name where an error came from.
// What the caller then does with an answer, and what a visitor of forEach raises, stays the
// caller's own.
class SourcedCalls {
  public:
    SourcedCalls(Object& object, const char* source) : object_(&object), source_(source) {}

    Variant get(Member member) const {
        return marked([&] { return object_->get(member); });
    }
    Variant get(Member member, std::initializer_list<Variant> index) const {
        return marked([&] { return object_->get(member, index); });
    }
    void put(Member member, Variant value) const {
        marked([&] { object_->put(member, std::move(value)); });
    }
    void put(Member member, std::initializer_list<Variant> index, Variant value) const {
        marked([&] { object_->put(member, index, std::move(value)); });
    }
    Variant call(Member member) const {
        return marked([&] { return object_->call(member); });
    }
    Variant call(Member member, std::initializer_list<Variant> args) const {
        return marked([&] { return object_->call(member, args); });
    }
    Variant callInOut(Member member, std::span<Variant> args) const {
        return marked([&] { return object_->callInOut(member, args); });
    }
    void forEach(const Visitor& visit) const;

  private:
    template <class F>
    auto marked(F&& f) const -> decltype(f()) {
        return fromSource(source_, std::forward<F>(f));
    }

    Object* object_;
    const char* source_;
};

// The member a caller reaches without naming one, by the empty name: a collection's Item, a
// range's Value, as the object models declare them. Hosts that have one answer it; a COM
// client calls it as DISPID_VALUE, and the COM server answers DISPID_VALUE with it.
inline constexpr std::string_view DefaultMember = "";

// The answer of a property without parameters that a caller gave `args`: they apply to the
// default member of what it answers ("Documents(0)" is "Documents.Item(0)"), as automation
// applies them. Without arguments, the answer itself.
Variant applyToDefault(Member member, Variant answer, std::span<Variant> args);

// The standard "no such member" failure, for hosts.
[[noreturn]] void throwNoSuchMember(Member member);
// The standard failure for a call with the wrong number or kind of arguments.
[[noreturn]] void throwBadArguments(Member member, std::string_view why);

}  // namespace automation
