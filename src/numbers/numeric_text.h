#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "numbers/number_format.h"

namespace numbers {

// Whether `text` is an acceptable real number: an optional sign, digits with optional ","
// grouping in threes, at most one "." and nothing else. In/out: a text that begins with "."
// (and is not just ".") gets a "0" in front, whatever the verdict.
//
// The numeric test after the character rules reads the text by those same rules, not by
// the regional format: under a decimal-comma region a regional reading would take "1.5"
// as 15 and refuse the program's own "2.5", so the verdict and the value are the same in
// every region.
bool IsValidDouble(std::string& text);

// Whether `text` is an acceptable 32-bit whole number (-2147483647 to 2147483647). Runs
// IsValidDouble on the same string first, with its side effect.
bool IsValidLong(std::string& text);

// IsValidLong for a user whose regional digit grouping is `format`'s: where that grouping is
// ".", a text whose "." stands where a group would ("1.000", "-12.000") is refused as well,
// for to that user it is a thousand, and by the rules above it would be read as 1.
bool IsValidLong(std::string& text, const NumberFormat& format);

// Conversions of a text that passed the checks above. They read it by the same character
// rules ("." decimal point, "," grouping) whatever the regional format, so "1,234.5" is
// 1234.5 everywhere. They throw automation::Error for a text that is no such number.
double checkedToDouble(std::string_view text);
std::int32_t checkedToLong(std::string_view text);

// The ordinary text of a number in the form the checks accept back ("2.5", "1E+15"): used
// for every number the program writes in order to check it or offer it for editing.
std::string numberText(double value);

// A number's ordinary text as numberText writes it ("2.5", "1.5E-07") with the regional
// decimal separator: the form in which the results list shows reals, as the window's labels
// show points. Not for text that is checked again: the checks read "." as the point.
std::string regionalText(std::string numberText, const NumberFormat& format);

// The display patterns "##0.#0" and "+##0.#0": at least one integer digit, no grouping, two
// decimals with the regional decimal separator, "-" for negative values and, with
// `plusSign`, "+" for the others. Every integer digit is written, however large the value.
std::string formatTwoDecimals(double value, const NumberFormat& format, bool plusSign = false);

// The attribute text of a level mark placed at elevation `z`: "+##0.#0" from 0 up, "##0.#0"
// below ("+12.50", "+0.00", "-3.50").
std::string elevationText(double z, const NumberFormat& format);

}  // namespace numbers
