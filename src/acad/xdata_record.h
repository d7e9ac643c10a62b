#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "acad/object_model.h"

namespace acad {

// The program's own record on a block reference, under the kind's application name
// (xDataApplicationName): five items in this order, addressed by index.
namespace record {
inline constexpr std::size_t ApplicationIndex = 0;   // 1001, the application name
inline constexpr std::size_t InitialValueIndex = 1;  // 1000, the attribute value at insertion
inline constexpr std::size_t TextIndex = 2;          // 1000, the user's text
inline constexpr std::size_t RealIndex = 3;          // 1040, the user's real number
inline constexpr std::size_t WholeIndex = 4;         // 1071, the user's whole number
inline constexpr std::size_t ItemCount = 5;
inline constexpr std::int16_t ApplicationCode = 1001;
inline constexpr std::int16_t StringCode = 1000;
inline constexpr std::int16_t RealCode = 1040;
inline constexpr std::int16_t LongCode = 1071;
}  // namespace record

// The four values the record carries besides its application name.
struct RecordValues {
    std::string initialValue;
    std::string text;
    double real = 0;
    std::int32_t whole = 0;
    friend bool operator==(const RecordValues&, const RecordValues&) = default;
};

// The record of a reference of `blockName`, ready for SetXData.
XData makeRecord(const std::string& blockName, const RecordValues& values);

// The values of a record as GetXData gave it; std::nullopt when it is not five items of the
// program's layout (no record at all included).
std::optional<RecordValues> readRecord(const XData& data);

// Reads the program's record of a reference, composing the application name from its Name.
std::optional<RecordValues> readRecord(const BlockReference& reference);

// Writes the program's record onto a reference, composing the application name from its
// Name; replaces the reference's earlier record of that application.
void writeRecord(const BlockReference& reference, const RecordValues& values);

}  // namespace acad
