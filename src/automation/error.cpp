#include "automation/error.h"

namespace automation {

namespace {
std::string describe(std::int32_t number, const std::string& member, const std::string& text) {
    std::string what = text;
    if (!member.empty()) what += " (" + member + ")";
    what += " [" + std::to_string(number) + "]";
    return what;
}
}  // namespace

Error::Error(std::int32_t number, std::string member, std::string text, std::int32_t hresult)
    : std::runtime_error(describe(number, member, text)),
      number_(number),
      hresult_(hresult),
      member_(std::move(member)),
      text_(std::move(text)) {}

}  // namespace automation
