/*
 * Asks the operating system for the user's decimal and grouping separators, through the Windows
 * locale API or the C++ locale library, and falls back to a point and a comma when it cannot get
 * them.
 */
#include "numbers/number_format.h"

#include <clocale>
#include <locale>

#ifdef _WIN32
#include <windows.h>
#endif

namespace numbers {

#ifdef _WIN32
namespace {
std::string localeText(LCTYPE type, const char* fallback) {
    wchar_t wide[16] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, wide, 16) <= 0) return fallback;
    char narrow[64] = {};
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, narrow, sizeof narrow, nullptr, nullptr);
    // The count includes the terminating null, so 1 is an empty text and 0 a failed conversion.
    return n > 1 ? std::string(narrow) : std::string(fallback);
}
}  // namespace

NumberFormat systemNumberFormat() {
    return {localeText(LOCALE_SDECIMAL, "."), localeText(LOCALE_STHOUSAND, ",")};
}
#else
NumberFormat systemNumberFormat() {
    // The user's numeric conventions, read without changing the program's own C locale.
    try {
        std::locale user("");
        const auto& np = std::use_facet<std::numpunct<char> >(user);
        NumberFormat format;
        format.decimalSeparator = std::string(1, np.decimal_point());
        char group = np.thousands_sep();
        // A locale without grouping still gets a separator, one that differs from a decimal comma.
        format.groupSeparator =
            group != '\0' ? std::string(1, group) : (format.decimalSeparator == "," ? "." : ",");
        return format;
    } catch (const std::exception&) {
        return NumberFormat::point();
    }
}
#endif

}  // namespace numbers
