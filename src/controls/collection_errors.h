#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "automation/error.h"

namespace controls {

// The error numbers the common controls raise, so that callers that look at the number see
// the same values as with the Windows controls.
namespace errors {
inline constexpr std::int32_t IndexOutOfBounds = 35600;
inline constexpr std::int32_t KeyNotUnique = 35602;
inline constexpr std::int32_t InvalidPropertyValue = 380;
inline constexpr std::int32_t ImageListNotInitialized = 35613;
inline constexpr std::int32_t WouldIntroduceCycle = 35614;
}  // namespace errors

[[noreturn]] inline void throwIndexOutOfBounds(std::string_view member, long long index) {
    throw automation::Error(errors::IndexOutOfBounds, std::string(member),
                            "Index out of bounds: " + std::to_string(index));
}

[[noreturn]] inline void throwInvalidValue(std::string_view member, std::string_view why) {
    throw automation::Error(errors::InvalidPropertyValue, std::string(member),
                            "Invalid property value: " + std::string(why));
}

}  // namespace controls
