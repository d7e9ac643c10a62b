#pragma once

#include <string>

namespace numbers {

// The user's regional number format: the separators that the regional conversions use.
// The desktop program reads it from the system at start; tests pass the one they need.
struct NumberFormat {
    std::string decimalSeparator = ".";
    std::string groupSeparator = ",";

    // "." decimal point, "," grouping (English and most of Asia).
    static NumberFormat point() { return {".", ","}; }
    // "," decimal point, "." grouping (Turkish, German, ...).
    static NumberFormat comma() { return {",", "."}; }

    friend bool operator==(const NumberFormat&, const NumberFormat&) = default;
};

// The format of the system the program runs on.
NumberFormat systemNumberFormat();

}  // namespace numbers
