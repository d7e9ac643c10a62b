#include "numbers/numeric_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "automation/error.h"
#include "automation/variant.h"

namespace numbers {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The character rules: digits, "," grouping in threes after one to three leading digits,
// at most one "." and nothing else. `rest` has no sign.
bool passesCharacterRules(std::string_view rest) {
    bool pointSeen = false;
    bool grouping = false;
    int groupDigits = 0;
    for (std::size_t pos = 0; pos < rest.size(); ++pos) {
        char c = rest[pos];
        if (c == '.') {
            if (pointSeen) return false;
            pointSeen = true;
            if (grouping && groupDigits != 3) return false;
        } else if (c == ',') {
            if (pos == 0 || pointSeen) return false;
            if (grouping) {
                if (groupDigits != 3) return false;
            } else {
                if (pos > 3) return false;
                grouping = true;
            }
            groupDigits = 0;
        } else if (isDigit(c)) {
            if (!pointSeen) ++groupDigits;
        } else {
            return false;
        }
    }
    return !(grouping && groupDigits != 3);
}

// The value of a text in the character-rule forms (no exponent), or false when it is none or
// lies beyond what a double holds ("1" and 400 zeros; "0." and 400 zeros and a 1).
bool readPlainNumber(std::string_view text, double& value) {
    std::string plain;
    plain.reserve(text.size());
    for (char c : text)
        if (c != ',') plain += c;
    if (plain.find_first_of("eE") != std::string::npos) return false;
    return automation::parseNumber(plain, value) && std::isfinite(value);
}

[[noreturn]] void notANumber(std::string_view text, std::string_view what) {
    throw automation::Error(
        automation::errors::TypeMismatch, "",
        "Type mismatch: \"" + std::string(text) + "\" is not " + std::string(what));
}

}  // namespace

bool IsValidDouble(std::string& text) {
    if (text.empty()) return false;
    if (text == "," || text == ".") return false;
    if (text[0] == '.') text.insert(0, "0");

    std::string_view rest = text;
    if (rest[0] == '-' || rest[0] == '+') rest.remove_prefix(1);
    if (rest.empty()) return false;

    if (!passesCharacterRules(rest)) return false;

    // The numeric test; a point straight after the sign stands for "0.", a sign with the
    // point alone is no number. The text must convert, so that the caller's conversion after
    // a true answer cannot fail.
    if (rest == ".") return false;
    double value = 0;
    return readPlainNumber(rest, value);
}

bool IsValidLong(std::string& text) {
    if (!IsValidDouble(text)) return false;
    if (text.empty()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool sign = c == '+' || c == '-';
        if (!(isDigit(c) || c == ',' || c == '.' || sign)) return false;
        if (sign && i != 0) return false;
    }

    // Range, on the exact decimal value: the integer part without grouping, and whether
    // anything but zeros follows the point.
    std::string_view body = text;
    if (body[0] == '-' || body[0] == '+') body.remove_prefix(1);
    std::string whole;
    bool fraction = false;
    bool afterPoint = false;
    for (char c : body) {
        if (c == '.') {
            afterPoint = true;
        } else if (isDigit(c)) {
            if (afterPoint) {
                fraction = fraction || c != '0';
            } else if (!(whole.empty() && c == '0')) {
                whole += c;
            }
        }
    }
    const std::string_view limit = "2147483647";
    if (whole.size() > limit.size()) return false;
    if (whole.size() == limit.size()) {
        if (whole > limit) return false;
        if (whole == limit && fraction) return false;
    }

    // Integral: the double equals its whole-number conversion.
    double value = checkedToDouble(text);
    return value == std::nearbyint(value);
}

bool IsValidLong(std::string& text, const NumberFormat& format) {
    if (!IsValidLong(text)) return false;
    if (format.groupSeparator != ".") return true;
    // A point read as the user's grouping: one to three digits, not all zeros, before it
    // (no "," grouping of the rules), and a group of three digits after it to the end. A
    // text that got here is whole, so those three are zeros and the two readings differ.
    std::string_view body = text;
    if (body[0] == '-' || body[0] == '+') body.remove_prefix(1);
    const std::size_t point = body.find('.');
    if (point == std::string_view::npos) return true;
    const std::string_view before = body.substr(0, point);
    const std::string_view after = body.substr(point + 1);
    const bool groupAfter = after.size() == 3;
    const bool groupLead = !before.empty() && before.size() <= 3 &&
                           before.find(',') == std::string_view::npos &&
                           before.find_first_not_of('0') != std::string_view::npos;
    return !(groupAfter && groupLead);
}

double checkedToDouble(std::string_view text) {
    double value = 0;
    if (!readPlainNumber(text, value)) notANumber(text, "a number");
    return value;
}

std::int32_t checkedToLong(std::string_view text) {
    double value = checkedToDouble(text);
    return automation::Variant(value).toInt32();
}

std::string numberText(double value) {
    return automation::numberText(value);
}

std::string regionalText(std::string numberText, const NumberFormat& format) {
    const std::size_t point = numberText.find('.');
    if (point != std::string::npos && format.decimalSeparator != ".")
        numberText.replace(point, 1, format.decimalSeparator);
    return numberText;
}

namespace {

// The significant digits of a number's magnitude (no trailing zeros, one at least) and the
// decimal exponent of the first. The display patterns round on the 15-digit form (2.675 shows
// as 2.68, not as its binary neighbour 2.67); from 1E+15 on, those 15 digits would no longer
// hold every integer digit, so there the digits are the shortest that read back as the
// number itself: a huge level is written whole, as the number it is.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

Decimal decimalOf(double magnitude) {
    char buf[32];
    auto written =
        std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 14);
    double back = 0;
    std::from_chars(buf, written.ptr, back, std::chars_format::scientific);
    if (back != magnitude && magnitude >= 1e15)
        written = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    const char* e = std::find(buf, written.ptr, 'e');
    Decimal d;
    for (const char* c = buf; c < e; ++c)
        if (*c != '.') d.digits += *c;
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.pop_back();
    const char* exponent = e + 1;
    if (*exponent == '+') ++exponent;
    std::from_chars(exponent, written.ptr, d.exponent);
    return d;
}

}  // namespace

std::string formatTwoDecimals(double value, const NumberFormat& format, bool plusSign) {
    if (!std::isfinite(value)) return numberText(value);
    // Whole cents, half away from zero, from the decimal digits: the digit at 10^p for p
    // from the first integer digit down to the hundredths, then the thousandths decide.
    const Decimal d = decimalOf(std::fabs(value));
    auto digitAt = [&](int place) {
        const int i = d.exponent - place;
        return i >= 0 && i < static_cast<int>(d.digits.size())
                   ? d.digits[static_cast<std::size_t>(i)]
                   : '0';
    };
    std::string cents;
    for (int place = std::max(d.exponent, 0); place >= -2; --place)
        cents += digitAt(place);
    if (digitAt(-3) >= '5') {
        std::size_t i = cents.size();
        while (i > 0 && cents[i - 1] == '9')
            cents[--i] = '0';
        if (i == 0)
            cents.insert(0, "1");
        else
            ++cents[i - 1];
    }
    const std::size_t leadingZeros = std::min(cents.find_first_not_of('0'), cents.size() - 3);
    cents.erase(0, leadingZeros);

    std::string out;
    if (value < 0)
        out = "-";
    else if (plusSign)
        out = "+";
    out.append(cents, 0, cents.size() - 2);
    out += format.decimalSeparator;
    out.append(cents, cents.size() - 2);
    return out;
}

std::string elevationText(double z, const NumberFormat& format) {
    return formatTwoDecimals(z, format, z >= 0);
}

}  // namespace numbers
