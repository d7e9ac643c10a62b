#include "automation/interceptor.h"

namespace automation {

namespace {

// Forwards every call to the wrapped object after the interceptor has seen it, and wraps
// every object that comes back.
class Intercepted : public Object {
  public:
    Intercepted(ObjectRef inner, std::shared_ptr<Interceptor> interceptor)
        : inner_(std::move(inner)), interceptor_(std::move(interceptor)) {}

    Variant invoke(CallKind kind, Member member, std::span<Variant> args) override {
        interceptor_->before(CallInfo{kind, member.name()});
        Variant result = inner_->invoke(kind, member, args);
        if (kind == CallKind::Call) {
            for (Variant& arg : args)
                arg = intercept(std::move(arg), interceptor_);
        }
        return intercept(std::move(result), interceptor_);
    }

    void forEach(const Visitor& visit) override {
        interceptor_->before(CallInfo{CallKind::Enumerate, "_NewEnum"});
        inner_->forEach([&](const Variant& item) { return visit(intercept(item, interceptor_)); });
    }

    const void* identity() const override { return inner_->identity(); }
    const TypeDescription* description() const override { return inner_->description(); }
    void adoptTypeOf(const Object& model) override {
        const auto* wrapped = dynamic_cast<const Intercepted*>(&model);
        inner_->adoptTypeOf(wrapped ? *wrapped->inner_ : model);
    }

  private:
    ObjectRef inner_;
    std::shared_ptr<Interceptor> interceptor_;
};

}  // namespace

ObjectRef intercept(ObjectRef inner, std::shared_ptr<Interceptor> interceptor) {
    if (!inner) return inner;
    return std::make_shared<Intercepted>(std::move(inner), std::move(interceptor));
}

Variant intercept(Variant value, const std::shared_ptr<Interceptor>& interceptor) {
    if (value.isObject()) {
        ObjectRef object = *value.getIf<ObjectRef>();
        return Variant(intercept(std::move(object), interceptor));
    }
    if (value.isArray()) {
        for (Variant& item : value.toArray().items)
            item = intercept(std::move(item), interceptor);
    }
    return value;
}

InterceptingRuntime::InterceptingRuntime(Runtime& inner, std::shared_ptr<Interceptor> interceptor)
    : inner_(inner), interceptor_(std::move(interceptor)) {}

ObjectRef InterceptingRuntime::getActive(std::string_view progId) {
    interceptor_->before(CallInfo{CallKind::Call, "GetObject"});
    return intercept(inner_.getActive(progId), interceptor_);
}

ObjectRef InterceptingRuntime::create(std::string_view progId) {
    interceptor_->before(CallInfo{CallKind::Call, "CreateObject"});
    return intercept(inner_.create(progId), interceptor_);
}

void Recorder::before(const CallInfo& call) {
    calls_.push_back(Entry{call.kind, std::string(call.member)});
}

std::size_t Recorder::count(std::string_view member) const {
    std::size_t n = 0;
    Member m(member);
    for (const auto& e : calls_)
        if (m.is(e.member)) ++n;
    return n;
}

std::size_t Recorder::count(CallKind kind, std::string_view member) const {
    std::size_t n = 0;
    Member m(member);
    for (const auto& e : calls_)
        if (e.kind == kind && m.is(e.member)) ++n;
    return n;
}

std::vector<std::string> Recorder::trace() const {
    std::vector<std::string> out;
    out.reserve(calls_.size());
    for (const auto& e : calls_) {
        if (e.kind == CallKind::Enumerate) {
            out.emplace_back("Enumerate");
        } else {
            out.push_back(std::string(kindName(e.kind)) + " " + e.member);
        }
    }
    return out;
}

void FaultInjector::before(const CallInfo& call) {
    ++count_;
    if (failAt_ != 0 && count_ == failAt_ && callError_) {
        ++failures_;
        lastFailed_ = std::string(call.member);
        throw Error(callError_->number(), std::string(call.member), callError_->text());
    }
    Member m(call.member);
    for (const auto& [member, error] : memberRules_) {
        if (m.is(member)) {
            ++failures_;
            lastFailed_ = std::string(call.member);
            throw Error(error.number(), std::string(call.member), error.text());
        }
    }
}

void FaultInjector::failCall(std::size_t n, Error error) {
    failAt_ = n;
    callError_ = std::move(error);
}

void FaultInjector::failMember(std::string member, Error error) {
    memberRules_.emplace_back(std::move(member), std::move(error));
}

void FaultInjector::reset() {
    count_ = 0;
    failAt_ = 0;
    callError_.reset();
    memberRules_.clear();
    failures_ = 0;
    lastFailed_.reset();
}

}  // namespace automation
