#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace automation {

// Well-known error numbers of the automation runtime.
namespace errors {
inline constexpr std::int32_t Overflow = 6;
inline constexpr std::int32_t TypeMismatch = 13;
inline constexpr std::int32_t ObjectRequired = 424;
inline constexpr std::int32_t CannotCreateObject = 429;  // no running instance / cannot create
inline constexpr std::int32_t NoSuchMember = 438;        // object doesn't support this member
inline constexpr std::int32_t InvalidArgument = 5;       // invalid procedure call or argument
inline constexpr std::int32_t HostError = -2147467259;   // E_FAIL, the host's generic failure
}  // namespace errors

// A failed automation call: the error number, the member that failed and the host's text.
class Error : public std::runtime_error {
  public:
    Error(std::int32_t number, std::string member, std::string text);

    std::int32_t number() const { return number_; }
    const std::string& member() const { return member_; }
    const std::string& text() const { return text_; }

  private:
    std::int32_t number_;
    std::string member_;
    std::string text_;
};

}  // namespace automation
