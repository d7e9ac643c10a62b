#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace automation {

// A member name as the caller spells it, with a hash computed at compile time for the
// literals used by the typed wrappers. Names compare without regard to letter case, as
// automation member names do; hosts dispatch on the hash and confirm with `is`.
class Member {
  public:
    // A literal member name is hashed when the program is compiled, not at every call.
    template <std::size_t N>
    consteval Member(const char (&name)[N]) : Member(std::string_view(name, N - 1)) {}
    // A name known only at run time.
    template <class Text>
    requires std::is_same_v<Text, const char*> || std::is_same_v<Text, char*>
    constexpr Member(Text name) : Member(std::string_view(name)) {}
    constexpr Member(std::string_view name) : name_(name), hash_(hashOf(name)) {}

    constexpr std::string_view name() const { return name_; }
    constexpr std::uint64_t hash() const { return hash_; }

    constexpr bool is(std::string_view other) const {
        if (other.size() != name_.size()) return false;
        for (std::size_t i = 0; i < name_.size(); ++i) {
            if (lower(name_[i]) != lower(other[i])) return false;
        }
        return true;
    }

    static constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

    // FNV-1a over the lower-cased name.
    static constexpr std::uint64_t hashOf(std::string_view name) {
        std::uint64_t h = 14695981039346656037ull;
        for (char c : name) {
            h ^= static_cast<unsigned char>(lower(c));
            h *= 1099511628211ull;
        }
        return h;
    }

  private:
    std::string_view name_;
    std::uint64_t hash_;
};

// For `switch (member.hash())` in hosts: `case "Name"_member:`.
constexpr std::uint64_t operator""_member(const char* s, std::size_t n) {
    return Member::hashOf(std::string_view(s, n));
}

}  // namespace automation
