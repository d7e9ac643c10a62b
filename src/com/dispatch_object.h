#pragma once

#include <windows.h>
// needs windows.h first
#include <oaidl.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "automation/object.h"
#include "com/com_support.h"
#include "com/variant_bridge.h"

namespace com {

struct TypeEntry;

// What every object reached through one runtime shares: the names resolved per type, the
// objects alive (so that an object passed back is handed over as the caller's own
// reference), and how long a busy application is waited for.
class ClientContext : public ObjectBridge, public std::enable_shared_from_this<ClientContext> {
  public:
    explicit ClientContext(std::chrono::milliseconds busyTimeout) : busyTimeout_(busyTimeout) {}

    std::chrono::milliseconds busyTimeout() const { return busyTimeout_; }
    void setBusyTimeout(std::chrono::milliseconds timeout) { busyTimeout_ = timeout; }

    // The names of the type of `dispatch` (its type information's identity), or a table of
    // its own when it has none.
    std::shared_ptr<TypeEntry> typeOf(IDispatch* dispatch);
    // While set, objects handed out are taken to have no type information either, as the
    // object that hands them out has none (one application answers for both): their type is
    // not asked for.
    void setTypelessResults(bool typeless) { typelessResults_ = typeless; }

    IDispatch* toDispatch(const automation::ObjectRef& object) override;
    automation::ObjectRef fromDispatch(IDispatch* dispatch) override;

    // The objects alive through this context (for tests: nothing is kept beyond its use).
    std::size_t liveObjects() const { return live_.size(); }
    std::size_t typesKnown() const { return types_.size(); }

    void track(const void* identity, IDispatch* dispatch) { live_.emplace(identity, dispatch); }
    void untrack(const void* identity, IDispatch* dispatch);

    // Counts of the calls that crossed to the application, for the benchmarks.
    struct Counts {
        std::size_t invokes = 0;
        std::size_t nameLookups = 0;
        std::size_t typeLookups = 0;
        std::size_t enumFetches = 0;
    };
    Counts counts;

  private:
    std::chrono::milliseconds busyTimeout_;
    std::vector<std::pair<GUID, std::shared_ptr<TypeEntry>>> types_;
    // Type information objects seen, by identity: the same one again needs no question.
    std::map<IUnknown*, std::shared_ptr<TypeEntry>> typeInfos_;
    bool typelessResults_ = false;
    std::multimap<const void*, IDispatch*> live_;
};

// An object of another application, called through its IDispatch interface. Member names
// are resolved once per type; arguments travel in COM's order (last first); an empty
// argument is left out where the callee has it optional and passed by reference otherwise,
// so that the callee can fill it (out arguments).
class DispatchObject : public automation::Object {
  public:
    // `typeless`: the object is known to have no type information.
    DispatchObject(IDispatch* dispatch, std::shared_ptr<ClientContext> context,
                   bool typeless = false);
    ~DispatchObject() override;
    DispatchObject(const DispatchObject&) = delete;
    DispatchObject& operator=(const DispatchObject&) = delete;

    automation::Variant invoke(automation::CallKind kind, automation::Member member,
                               std::span<automation::Variant> args) override;
    void forEach(const automation::Visitor& visit) override;
    const void* identity() const override { return identity_.get(); }
    // Takes the names that an object of this client, of the same type, has learnt: this one's
    // type is not asked for.
    void adoptTypeOf(const automation::Object& model) override;

    IDispatch* dispatch() const { return dispatch_.get(); }

  private:
    DISPID dispidOf(automation::Member member);
    // Whether an empty argument at `position` (from 0, in the caller's order) is to be
    // left out: known from the type information, or guessed from its place.
    bool leaveOut(DISPID id, std::span<automation::Variant> args, std::size_t position);
    // Converts what a call gave back; objects in it inherit this object's lack of a type.
    automation::Variant result(const VARIANT& value);

    ComPtr<IDispatch> dispatch_;
    ComPtr<IUnknown> identity_;
    std::shared_ptr<ClientContext> context_;
    std::shared_ptr<TypeEntry> type_;
};

// Retries `call` while the application answers that it is busy, until `timeout` has passed
// since the first try; gives the last status.
template <class Call>
HRESULT retryWhileBusy(std::chrono::milliseconds timeout, Call&& call) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        HRESULT hr = call();
        if (hr != RPC_E_CALL_REJECTED && hr != RPC_E_SERVERCALL_RETRYLATER) return hr;
        if (std::chrono::steady_clock::now() - start >= timeout) return hr;
        Sleep(50);
    }
}

}  // namespace com
