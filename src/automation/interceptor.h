#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/object.h"
#include "automation/runtime.h"

namespace automation {

// What a decorator sees of one call.
struct CallInfo {
    CallKind kind;
    std::string_view member;
};

// Watches every call made through objects wrapped by `intercept`. `before` may throw an
// Error, which then stands for the call's own failure (the wrapped object is not called).
class Interceptor {
  public:
    virtual ~Interceptor() = default;
    virtual void before(const CallInfo& call) = 0;
};

// Wraps `inner` so that every call on it, and on every object it hands out (results,
// in/out arguments, enumerated items, array elements), passes through `interceptor`.
ObjectRef intercept(ObjectRef inner, std::shared_ptr<Interceptor> interceptor);
Variant intercept(Variant value, const std::shared_ptr<Interceptor>& interceptor);

// A runtime whose attach and start pass through the interceptor (as "GetObject" and
// "CreateObject") and whose objects are wrapped.
class InterceptingRuntime : public Runtime {
  public:
    InterceptingRuntime(Runtime& inner, std::shared_ptr<Interceptor> interceptor);
    ObjectRef getActive(std::string_view progId) override;
    ObjectRef create(std::string_view progId) override;

  private:
    Runtime& inner_;
    std::shared_ptr<Interceptor> interceptor_;
};

// Records which members were called, in order.
class Recorder : public Interceptor {
  public:
    struct Entry {
        CallKind kind;
        std::string member;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    void before(const CallInfo& call) override;

    const std::vector<Entry>& calls() const { return calls_; }
    // How often a member was called (any kind), letter case ignored.
    std::size_t count(std::string_view member) const;
    std::size_t count(CallKind kind, std::string_view member) const;
    // Member names in call order, as "Get Name", "Put Visible", "Call InsertBlock", "Enumerate".
    std::vector<std::string> trace() const;
    void clear() { calls_.clear(); }

  private:
    std::vector<Entry> calls_;
};

// Fails chosen calls: the n-th call (counted from 1 after `reset`), and/or every call of
// a named member, with a chosen error.
class FaultInjector : public Interceptor {
  public:
    void before(const CallInfo& call) override;

    void failCall(std::size_t n, Error error);
    void failMember(std::string member, Error error);
    void reset();  // forgets the rules and restarts the count

    std::size_t callCount() const { return count_; }
    // Whether a planned failure was raised (and for which call, counted from 1).
    std::size_t failures() const { return failures_; }
    std::optional<std::string> lastFailedMember() const { return lastFailed_; }

  private:
    std::size_t count_ = 0;
    std::size_t failAt_ = 0;
    std::optional<Error> callError_;
    std::vector<std::pair<std::string, Error>> memberRules_;
    std::size_t failures_ = 0;
    std::optional<std::string> lastFailed_;
};

// Several interceptors in turn (a recorder behind a fault injector, say).
class InterceptorChain : public Interceptor {
  public:
    explicit InterceptorChain(std::vector<std::shared_ptr<Interceptor>> links)
        : links_(std::move(links)) {}
    void before(const CallInfo& call) override {
        for (auto& link : links_)
            link->before(call);
    }

  private:
    std::vector<std::shared_ptr<Interceptor>> links_;
};

}  // namespace automation
