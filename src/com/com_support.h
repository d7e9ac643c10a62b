#pragma once

#include <windows.h>
// needs windows.h first
#include <oleauto.h>

#include <string>
#include <string_view>
#include <utility>

namespace com {

// An owned interface pointer: released once, on every path.
template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    // Takes over a reference the caller already owns.
    explicit ComPtr(T* owned) : p_(owned) {}
    ComPtr(const ComPtr& other) : p_(other.p_) {
        if (p_) p_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~ComPtr() { reset(); }

    // A new reference to `p` (AddRef'd here).
    static ComPtr share(T* p) {
        if (p) p->AddRef();
        return ComPtr(p);
    }

    void reset() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out parameters: releases what is held first.
    T** put() {
        reset();
        return &p_;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }
    // Hands the reference to the caller.
    T* detach() { return std::exchange(p_, nullptr); }

    template <class U>
    ComPtr<U> as(REFIID iid, HRESULT* status = nullptr) const {
        ComPtr<U> out;
        HRESULT hr = p_ ? p_->QueryInterface(iid, out.putVoid()) : E_POINTER;
        if (status) *status = hr;
        return out;
    }

  private:
    T* p_ = nullptr;
};

// A VARIANT cleared when it goes out of scope.
struct ScopedVariant {
    VARIANT v;
    ScopedVariant() { VariantInit(&v); }
    ScopedVariant(const ScopedVariant&) = delete;
    ScopedVariant& operator=(const ScopedVariant&) = delete;
    ~ScopedVariant() { VariantClear(&v); }
    VARIANT* operator&() { return &v; }
};

// A BSTR freed when it goes out of scope.
struct ScopedBstr {
    BSTR b = nullptr;
    ScopedBstr() = default;
    explicit ScopedBstr(BSTR owned) : b(owned) {}
    ScopedBstr(const ScopedBstr&) = delete;
    ScopedBstr& operator=(const ScopedBstr&) = delete;
    ~ScopedBstr() { SysFreeString(b); }
};

// QueryInterface of an object that is IUnknown and one interface `I` (identified by `own`).
template <class I>
HRESULT queryOne(I* self, REFIID iid, REFIID own, void** out) {
    if (iid == IID_IUnknown || iid == own) {
        *out = self;
        self->AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// UTF-8 <-> UTF-16.
std::wstring widen(std::string_view utf8);
std::string narrow(const wchar_t* text, std::size_t length);
std::string narrow(std::wstring_view text);
// A new BSTR (the caller owns it); throws std::bad_alloc when out of memory.
BSTR toBstr(std::string_view utf8);
std::string fromBstr(BSTR text);

// "0x800A01C9"
std::string hexStatus(HRESULT hr);
// The system's text for a status code, or "" when it has none.
std::string systemText(HRESULT hr);

}  // namespace com
