#include "com/dispatch_object.h"

#include <cstring>

#include "com/com_error.h"

namespace com {

using automation::CallKind;
using automation::Variant;

// The names of one type, and what its type information says of each method's parameters.
struct TypeEntry {
    ComPtr<ITypeInfo> info;
    std::vector<ComPtr<IUnknown>> seen;
    std::map<std::string, DISPID> ids;
    std::map<DISPID, std::vector<USHORT>> parameterFlags;
};

namespace {

std::string lowerCase(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        c = automation::Member::lower(c);
    return out;
}

// The parameter flags of method `id` from the type information, or nothing when it does
// not describe it.
std::vector<USHORT> readParameterFlags(ITypeInfo* info, DISPID id) {
    std::vector<USHORT> flags;
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr)) || !attr) return flags;
    const WORD functions = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    for (WORD i = 0; i < functions; ++i) {
        FUNCDESC* desc = nullptr;
        if (FAILED(info->GetFuncDesc(i, &desc)) || !desc) continue;
        if (desc->memid == id && desc->invkind == INVOKE_FUNC) {
            for (SHORT p = 0; p < desc->cParams; ++p)
                flags.push_back(desc->lprgelemdescParam[p].paramdesc.wParamFlags);
            info->ReleaseFuncDesc(desc);
            break;
        }
        info->ReleaseFuncDesc(desc);
    }
    return flags;
}

}  // namespace

std::shared_ptr<TypeEntry> ClientContext::typeOf(IDispatch* dispatch) {
    ComPtr<ITypeInfo> info;
    ++counts.typeLookups;
    if (SUCCEEDED(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put())) && info) {
        ComPtr<IUnknown> identity;
        info->QueryInterface(IID_IUnknown, identity.putVoid());
        if (auto it = typeInfos_.find(identity.get()); identity && it != typeInfos_.end())
            return it->second;
        TYPEATTR* attr = nullptr;
        if (SUCCEEDED(info->GetTypeAttr(&attr)) && attr) {
            const GUID guid = attr->guid;
            info->ReleaseTypeAttr(attr);
            if (guid != GUID_NULL) {
                std::shared_ptr<TypeEntry> found;
                for (auto& [known, entry] : types_)
                    if (known == guid) found = entry;
                if (!found) {
                    found = std::make_shared<TypeEntry>();
                    found->info = info;
                    types_.emplace_back(guid, found);
                }
                // Kept, so that the identity stays that of this type information.
                if (identity) {
                    found->seen.push_back(identity);
                    typeInfos_.emplace(identity.get(), found);
                }
                return found;
            }
        }
    }
    return std::make_shared<TypeEntry>();
}

IDispatch* ClientContext::toDispatch(const automation::ObjectRef& object) {
    if (!object) return nullptr;
    auto it = live_.find(object->identity());
    if (it == live_.end())
        throw automation::Error(automation::errors::TypeMismatch, "",
                                "Type mismatch: the object does not belong to another application",
                                std::int32_t(DISP_E_TYPEMISMATCH));
    it->second->AddRef();
    return it->second;
}

automation::ObjectRef ClientContext::fromDispatch(IDispatch* dispatch) {
    return std::make_shared<DispatchObject>(dispatch, shared_from_this(), typelessResults_);
}

void ClientContext::untrack(const void* identity, IDispatch* dispatch) {
    auto [first, last] = live_.equal_range(identity);
    for (auto it = first; it != last; ++it) {
        if (it->second == dispatch) {
            live_.erase(it);
            return;
        }
    }
}

DispatchObject::DispatchObject(IDispatch* dispatch, std::shared_ptr<ClientContext> context,
                               bool typeless)
    : dispatch_(ComPtr<IDispatch>::share(dispatch)), context_(std::move(context)) {
    if (typeless) type_ = std::make_shared<TypeEntry>();
    dispatch_->QueryInterface(IID_IUnknown, identity_.putVoid());
    if (!identity_) identity_ = ComPtr<IUnknown>::share(dispatch_.get());
    context_->track(identity_.get(), dispatch_.get());
}

DispatchObject::~DispatchObject() {
    context_->untrack(identity_.get(), dispatch_.get());
}

void DispatchObject::adoptTypeOf(const automation::Object& model) {
    const auto* other = dynamic_cast<const DispatchObject*>(&model);
    if (!other || other == this || other->context_ != context_ || !other->type_) return;
    // Kept where this object has learnt something of its own already.
    if (type_ && (type_->info || !type_->ids.empty())) return;
    type_ = other->type_;
}

DISPID DispatchObject::dispidOf(automation::Member member) {
    if (member.name() == automation::DefaultMember) return DISPID_VALUE;
    if (!type_) type_ = context_->typeOf(dispatch_.get());
    std::string key = lowerCase(member.name());
    if (auto it = type_->ids.find(key); it != type_->ids.end()) return it->second;
    std::wstring wide = widen(member.name());
    LPOLESTR names[1] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    ++context_->counts.nameLookups;
    HRESULT hr = retryWhileBusy(context_->busyTimeout(), [&] {
        return dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    });
    if (FAILED(hr)) {
        automation::Error error = callError(hr, nullptr, std::string(member.name()));
        if (error.number() == automation::errors::NoSuchMember)
            throw automation::Error(
                error.number(), error.member(),
                "Object doesn't support this property or method: " + std::string(member.name()),
                error.hresult());
        throw error;
    }
    type_->ids.emplace(std::move(key), id);
    return id;
}

Variant DispatchObject::result(const VARIANT& value) {
    struct Hint {
        ClientContext& context;
        ~Hint() { context.setTypelessResults(false); }
    } hint{*context_};
    context_->setTypelessResults(type_ && !type_->info);
    return fromVariant(value, *context_);
}

bool DispatchObject::leaveOut(DISPID id, std::span<Variant> args, std::size_t position) {
    if (type_->info) {
        auto it = type_->parameterFlags.find(id);
        if (it == type_->parameterFlags.end())
            it = type_->parameterFlags.emplace(id, readParameterFlags(type_->info.get(), id)).first;
        if (position < it->second.size()) {
            const USHORT flags = it->second[position];
            return (flags & PARAMFLAG_FOPT) && !(flags & PARAMFLAG_FOUT);
        }
    }
    // Without a description: an empty argument before a given one is an omitted optional
    // one (GetPoint's base point); empty ones at the end are for the callee to fill.
    for (std::size_t i = position + 1; i < args.size(); ++i)
        if (!args[i].isEmpty()) return true;
    return false;
}

Variant DispatchObject::invoke(CallKind kind, automation::Member member, std::span<Variant> args) {
    if (kind == CallKind::Enumerate) {
        std::vector<Variant> all;
        forEach([&](const Variant& item) {
            all.push_back(item);
            return true;
        });
        return Variant::array(automation::VarType::Variant, std::move(all));
    }
    const std::string memberName(member.name());
    const DISPID id = dispidOf(member);
    const std::size_t n = args.size();

    // Arguments last first; out arguments point at variants of their own.
    struct Arguments {
        std::vector<VARIANT> values, references;
        std::vector<bool> byReference;
        explicit Arguments(std::size_t count)
            : values(count), references(count), byReference(count, false) {
            for (auto& v : values)
                VariantInit(&v);
            for (auto& v : references)
                VariantInit(&v);
        }
        ~Arguments() {
            for (std::size_t i = 0; i < values.size(); ++i)
                if (!byReference[i]) VariantClear(&values[i]);
            for (auto& v : references)
                VariantClear(&v);
        }
    } arguments(n);
    bool objectValue = false;
    try {
        for (std::size_t i = 0; i < n; ++i) {
            VARIANT& slot = arguments.values[n - 1 - i];
            if (kind == CallKind::Call && args[i].isEmpty()) {
                if (leaveOut(id, args, i)) {
                    slot.vt = VT_ERROR;
                    slot.scode = DISP_E_PARAMNOTFOUND;
                } else {
                    arguments.byReference[n - 1 - i] = true;
                    slot.vt = VT_BYREF | VT_VARIANT;
                    slot.pvarVal = &arguments.references[i];
                }
                continue;
            }
            toVariant(args[i], slot, *context_);
            if (kind == CallKind::Put && i == n - 1 && slot.vt == VT_DISPATCH) objectValue = true;
        }
    } catch (const automation::Error& error) {
        throw automation::Error(error.number(), memberName, error.text(), error.hresult());
    }

    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{n ? arguments.values.data() : nullptr, nullptr, UINT(n), 0};
    WORD flags = DISPATCH_METHOD;
    if (kind == CallKind::Get) flags = DISPATCH_PROPERTYGET;
    if (kind == CallKind::Put) {
        flags = objectValue ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT;
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    ScopedVariant answer;
    EXCEPINFO info{};
    UINT argumentError = 0;
    HRESULT hr = retryWhileBusy(context_->busyTimeout(), [&] {
        ++context_->counts.invokes;
        return dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                 kind == CallKind::Put ? nullptr : &answer.v, &info,
                                 &argumentError);
    });
    if (FAILED(hr)) {
        if (hr == RPC_E_CALL_REJECTED || hr == RPC_E_SERVERCALL_RETRYLATER) {
            throw automation::Error(
                automation::errors::HostError, memberName,
                "The application stayed busy and refused the call for " +
                    std::to_string(double(context_->busyTimeout().count()) / 1000.0).substr(0, 4) +
                    " s (" + hexStatus(hr) + ")",
                std::int32_t(hr));
        }
        throw callError(hr, &info, memberName);
    }
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrHelpFile);

    try {
        for (std::size_t i = 0; i < n; ++i)
            if (arguments.byReference[n - 1 - i]) args[i] = result(arguments.references[i]);
        return result(answer.v);
    } catch (const automation::Error& error) {
        throw automation::Error(error.number(), memberName, error.text(), error.hresult());
    }
}

void DispatchObject::forEach(const automation::Visitor& visit) {
    ScopedVariant answer;
    EXCEPINFO info{};
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    HRESULT hr = retryWhileBusy(context_->busyTimeout(), [&] {
        ++context_->counts.invokes;
        return dispatch_->Invoke(DISPID_NEWENUM, IID_NULL, LOCALE_USER_DEFAULT,
                                 DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &answer.v, &info,
                                 nullptr);
    });
    if (FAILED(hr)) {
        automation::Error error = callError(hr, &info, "_NewEnum");
        if (error.number() == automation::errors::NoSuchMember)
            throw automation::Error(error.number(), "_NewEnum", "Object is not a collection",
                                    error.hresult());
        throw error;
    }
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrHelpFile);
    ComPtr<IEnumVARIANT> items;
    IUnknown* unknown = answer.v.vt == VT_UNKNOWN    ? answer.v.punkVal
                        : answer.v.vt == VT_DISPATCH ? answer.v.pdispVal
                                                     : nullptr;
    if (!unknown || FAILED(unknown->QueryInterface(IID_IEnumVARIANT, items.putVoid())))
        throw automation::Error(automation::errors::NoSuchMember, "_NewEnum",
                                "Object is not a collection", std::int32_t(E_NOINTERFACE));

    // A batch large enough that a long enumeration costs few crossings.
    constexpr ULONG batch = 256;
    struct Batch {
        VARIANT values[batch];
        ULONG fetched = 0;
        Batch() {
            for (auto& v : values)
                VariantInit(&v);
        }
        void clear() {
            for (ULONG i = 0; i < fetched; ++i)
                VariantClear(&values[i]);
            fetched = 0;
        }
        ~Batch() { clear(); }
    } fetch;
    for (;;) {
        hr = retryWhileBusy(context_->busyTimeout(), [&] {
            ++context_->counts.enumFetches;
            return items->Next(batch, fetch.values, &fetch.fetched);
        });
        if (FAILED(hr)) throw callError(hr, nullptr, "_NewEnum");
        for (ULONG i = 0; i < fetch.fetched; ++i) {
            if (!visit(result(fetch.values[i]))) return;
        }
        const bool more = hr == S_OK && fetch.fetched == batch;
        fetch.clear();
        if (!more) return;
    }
}

}  // namespace com
