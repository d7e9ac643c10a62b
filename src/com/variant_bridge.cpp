#include "com/variant_bridge.h"

#include <limits>
#include <memory>

#include "com/com_support.h"

namespace com {

using automation::Array;
using automation::Variant;
using automation::VarType;

namespace {

[[noreturn]] void mismatch(const std::string& why) {
    throw automation::Error(automation::errors::TypeMismatch, "", "Type mismatch: " + why,
                            std::int32_t(DISP_E_TYPEMISMATCH));
}

VARTYPE elementVarType(VarType type) {
    switch (type) {
        case VarType::Bool:
            return VT_BOOL;
        case VarType::Int16:
            return VT_I2;
        case VarType::Int32:
            return VT_I4;
        case VarType::Int64:
            return VT_I8;
        case VarType::Single:
            return VT_R4;
        case VarType::Double:
            return VT_R8;
        case VarType::Text:
            return VT_BSTR;
        case VarType::Object:
            return VT_DISPATCH;
        default:
            return VT_VARIANT;
    }
}

// Frees a SAFEARRAY unless released.
struct ArrayGuard {
    SAFEARRAY* array;
    ~ArrayGuard() {
        if (array) SafeArrayDestroy(array);
    }
};

SAFEARRAY* toSafeArray(const Array& in, ObjectBridge& bridge) {
    const VARTYPE vt = elementVarType(in.elementType);
    SAFEARRAY* array = SafeArrayCreateVector(vt, 0, ULONG(in.items.size()));
    if (!array) throw std::bad_alloc();
    ArrayGuard guard{array};
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) throw std::bad_alloc();
    struct Unaccess {
        SAFEARRAY* a;
        ~Unaccess() { SafeArrayUnaccessData(a); }
    } unaccess{array};
    for (std::size_t i = 0; i < in.items.size(); ++i) {
        const Variant& item = in.items[i];
        switch (vt) {
            case VT_BOOL:
                static_cast<VARIANT_BOOL*>(data)[i] = item.toBool() ? VARIANT_TRUE : VARIANT_FALSE;
                break;
            case VT_I2:
                static_cast<SHORT*>(data)[i] = item.toInt16();
                break;
            case VT_I4:
                static_cast<LONG*>(data)[i] = item.toInt32();
                break;
            case VT_I8:
                static_cast<LONGLONG*>(data)[i] = item.toInt64();
                break;
            case VT_R4:
                static_cast<FLOAT*>(data)[i] = item.toSingle();
                break;
            case VT_R8:
                static_cast<DOUBLE*>(data)[i] = item.toDouble();
                break;
            case VT_BSTR:
                static_cast<BSTR*>(data)[i] = toBstr(item.toText());
                break;
            case VT_DISPATCH:
                static_cast<IDispatch**>(data)[i] = bridge.toDispatch(item.toObject());
                break;
            default:
                toVariant(item, static_cast<VARIANT*>(data)[i], bridge);
                break;
        }
    }
    guard.array = nullptr;
    return array;
}

VarType elementType(VARTYPE vt) {
    switch (vt) {
        case VT_BOOL:
            return VarType::Bool;
        case VT_I1:
        case VT_UI1:
        case VT_I2:
            return VarType::Int16;
        case VT_UI2:
        case VT_I4:
        case VT_INT:
            return VarType::Int32;
        case VT_UI4:
        case VT_UINT:
        case VT_I8:
        case VT_UI8:
            return VarType::Int64;
        case VT_R4:
            return VarType::Single;
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_DECIMAL:
            return VarType::Double;
        case VT_BSTR:
            return VarType::Text;
        case VT_DISPATCH:
        case VT_UNKNOWN:
            return VarType::Object;
        default:
            return VarType::Variant;
    }
}

// `vt` is the element type the enclosing variant names.
Variant fromSafeArray(SAFEARRAY* array, VARTYPE vt, ObjectBridge& bridge) {
    if (!array) return Variant::array(elementType(vt), {});
    if (SafeArrayGetDim(array) != 1) mismatch("an array of more than one dimension");
    if (vt == VT_EMPTY && FAILED(SafeArrayGetVartype(array, &vt)))
        mismatch("an array of unknown elements");
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    std::vector<Variant> items;
    items.reserve(upper >= lower ? std::size_t(upper - lower + 1) : 0);
    for (LONG i = lower; i <= upper; ++i) {
        // Each element is read into a variant of its own type and converted as one.
        ScopedVariant element;
        if (vt == VT_DECIMAL) {
            DECIMAL d{};
            if (FAILED(SafeArrayGetElement(array, &i, &d))) mismatch("an unreadable element");
            element.v.decVal = d;
            element.v.vt = VT_DECIMAL;
        } else if (vt == VT_VARIANT) {
            if (FAILED(SafeArrayGetElement(array, &i, &element.v)))
                mismatch("an unreadable element");
        } else {
            element.v.vt = vt;
            if (FAILED(SafeArrayGetElement(array, &i, &element.v.lVal))) {
                element.v.vt = VT_EMPTY;
                mismatch("an unreadable element");
            }
        }
        items.push_back(fromVariant(element.v, bridge));
    }
    return Variant::array(elementType(vt), std::move(items));
}

}  // namespace

void toVariant(const Variant& in, VARIANT& out, ObjectBridge& bridge) {
    VariantInit(&out);
    switch (in.type()) {
        case VarType::Empty:
        case VarType::Variant:
            return;
        case VarType::Bool:
            out.vt = VT_BOOL;
            out.boolVal = *in.getIf<bool>() ? VARIANT_TRUE : VARIANT_FALSE;
            return;
        case VarType::Int16:
            out.vt = VT_I2;
            out.iVal = *in.getIf<std::int16_t>();
            return;
        case VarType::Int32:
            out.vt = VT_I4;
            out.lVal = *in.getIf<std::int32_t>();
            return;
        case VarType::Int64:
            out.vt = VT_I8;
            out.llVal = *in.getIf<std::int64_t>();
            return;
        case VarType::Single:
            out.vt = VT_R4;
            out.fltVal = *in.getIf<float>();
            return;
        case VarType::Double:
            out.vt = VT_R8;
            out.dblVal = *in.getIf<double>();
            return;
        case VarType::Text:
            out.bstrVal = toBstr(*in.getIf<std::string>());
            out.vt = VT_BSTR;
            return;
        case VarType::Object:
            out.pdispVal = bridge.toDispatch(*in.getIf<automation::ObjectRef>());
            out.vt = VT_DISPATCH;
            return;
        case VarType::Array: {
            const Array& array = in.toArray();
            out.parray = toSafeArray(array, bridge);
            out.vt = VARTYPE(VT_ARRAY | elementVarType(array.elementType));
            return;
        }
    }
}

Variant fromVariant(const VARIANT& in, ObjectBridge& bridge) {
    if (in.vt & VT_BYREF) {
        if (in.vt == (VT_BYREF | VT_VARIANT))
            return in.pvarVal ? fromVariant(*in.pvarVal, bridge) : Variant();
        ScopedVariant copy;
        if (FAILED(VariantCopyInd(&copy.v, const_cast<VARIANT*>(&in))))
            mismatch("an unreadable reference");
        return fromVariant(copy.v, bridge);
    }
    if (in.vt & VT_ARRAY) return fromSafeArray(in.parray, VARTYPE(in.vt & VT_TYPEMASK), bridge);
    switch (in.vt) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_ERROR:  // an omitted argument
            return Variant();
        case VT_BOOL:
            return Variant(in.boolVal != VARIANT_FALSE);
        case VT_I1:
            return Variant(std::int16_t(in.cVal));
        case VT_UI1:
            return Variant(std::int16_t(in.bVal));
        case VT_I2:
            return Variant(std::int16_t(in.iVal));
        case VT_UI2:
            return Variant(std::int32_t(in.uiVal));
        case VT_I4:
            return Variant(std::int32_t(in.lVal));
        case VT_INT:
            return Variant(std::int32_t(in.intVal));
        case VT_UI4:
            return Variant(std::int64_t(in.ulVal));
        case VT_UINT:
            return Variant(std::int64_t(in.uintVal));
        case VT_I8:
            return Variant(std::int64_t(in.llVal));
        case VT_UI8:
            if (in.ullVal > ULONGLONG(std::numeric_limits<std::int64_t>::max()))
                throw automation::Error(automation::errors::Overflow, "", "Overflow",
                                        std::int32_t(DISP_E_OVERFLOW));
            return Variant(std::int64_t(in.ullVal));
        case VT_R4:
            return Variant(in.fltVal);
        case VT_R8:
            return Variant(in.dblVal);
        case VT_DATE:
            return Variant(in.date);
        case VT_CY:
        case VT_DECIMAL: {
            double d = 0;
            ScopedVariant copy;
            if (FAILED(VariantChangeType(&copy.v, const_cast<VARIANT*>(&in), 0, VT_R8)))
                mismatch("an unreadable number");
            d = copy.v.dblVal;
            return Variant(d);
        }
        case VT_BSTR:
            return Variant(fromBstr(in.bstrVal));
        case VT_DISPATCH:
            if (!in.pdispVal) return Variant(automation::ObjectRef());
            return Variant(bridge.fromDispatch(in.pdispVal));
        case VT_UNKNOWN: {
            if (!in.punkVal) return Variant(automation::ObjectRef());
            ComPtr<IDispatch> dispatch;
            if (FAILED(in.punkVal->QueryInterface(IID_IDispatch, dispatch.putVoid())))
                mismatch("an object that cannot be called by name");
            return Variant(bridge.fromDispatch(dispatch.get()));
        }
    }
    mismatch("a value of variant type " + std::to_string(in.vt));
}

}  // namespace com
