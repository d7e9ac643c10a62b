#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace automation {

class Object;
using ObjectRef = std::shared_ptr<Object>;

// The kinds of value that pass through the seam, as an automation VARIANT knows them.
// `Variant` is only meaningful as the element type of an array: an array of variants.
enum class VarType : std::uint8_t {
    Empty,
    Bool,
    Int16,
    Int32,
    Int64,
    Single,
    Double,
    Text,
    Object,
    Array,
    Variant,
};

std::string_view typeName(VarType type);

class Variant;

// A one-dimensional array that keeps its element type (SetXData wants 16-bit codes plus
// variants, InsertBlock an array of three doubles). Elements are Variants of that type,
// or of any type when the element type is VarType::Variant.
struct Array {
    VarType elementType = VarType::Variant;
    std::vector<Variant> items;
};

// A late-bound value. Conversions follow the automation rules the program relies on and
// throw automation::Error for an impossible one (type mismatch 13, overflow 6).
class Variant {
  public:
    Variant() = default;
    Variant(bool v) : value_(v) {}
    Variant(std::int16_t v) : value_(v) {}
    Variant(std::int32_t v) : value_(v) {}
    Variant(std::int64_t v) : value_(v) {}
    Variant(float v) : value_(v) {}
    Variant(double v) : value_(v) {}
    Variant(std::string v) : value_(std::move(v)) {}
    Variant(std::string_view v) : value_(std::string(v)) {}
    Variant(const char* v) : value_(std::string(v)) {}
    Variant(ObjectRef v) : value_(std::move(v)) {}
    Variant(Array v) : value_(std::make_shared<Array>(std::move(v))) {}
    // Copies are deep: an array copied into an argument list is the callee's own.
    Variant(const Variant& other);
    Variant& operator=(const Variant& other);
    Variant(Variant&&) noexcept = default;
    Variant& operator=(Variant&&) noexcept = default;
    ~Variant() = default;

    // Arrays of a given element type.
    static Variant array(VarType elementType, std::vector<Variant> items);
    static Variant doubles(std::initializer_list<double> values);
    static Variant point(double x, double y, double z) { return doubles({x, y, z}); }

    VarType type() const { return static_cast<VarType>(value_.index()); }
    bool isEmpty() const { return type() == VarType::Empty; }
    bool isObject() const { return type() == VarType::Object; }
    bool isArray() const { return type() == VarType::Array; }
    bool isNumeric() const;

    // Conversions. Text is "True"/"False" for booleans and the ordinary form of a number
    // with "." as the decimal point; numbers from text read that same form. A variant about to
    // go hands its text over instead of copying it.
    std::string toText() const&;
    std::string toText() &&;
    double toDouble() const;
    float toSingle() const;
    std::int16_t toInt16() const;
    std::int32_t toInt32() const;
    std::int64_t toInt64() const;
    bool toBool() const;
    // The object held; throws for anything else, an empty reference included.
    ObjectRef toObject() const;
    // The array held; throws for anything else.
    const Array& toArray() const;
    Array& toArray();

    // Direct access without conversion (nullptr when the variant holds another type).
    template <class T>
    const T* getIf() const {
        return std::get_if<T>(&value_);
    }
    template <class T>
    T* getIf() {
        return std::get_if<T>(&value_);
    }

    friend bool operator==(const Variant& a, const Variant& b);

  private:
    using Storage = std::variant<std::monostate, bool, std::int16_t, std::int32_t, std::int64_t,
                                 float, double, std::string, ObjectRef, std::shared_ptr<Array>>;
    Storage value_;
};

// The ordinary text of a number: up to 15 significant digits (7 for single precision), "."
// as the decimal point, exponent form ("1E+15", "1E-05") outside 1E-4 <= |x| < 1E15.
std::string numberText(double value);
std::string numberText(float value);

// Texts cross the seam in UTF-8; the applications count their characters in UTF-16 code
// units (a character beyond the basic plane counts twice). The length so counted, and the
// longest start of `text` within `units` of them, cut between characters.
std::size_t utf16Length(std::string_view text);
std::string_view utf16Prefix(std::string_view text, std::size_t units);

// Reads a number in the ordinary form (optional sign, digits, optional "." and digits,
// optional exponent); nothing else is accepted. Returns false when the text is no number.
bool parseNumber(std::string_view text, double& out);

}  // namespace automation
