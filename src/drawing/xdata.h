#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "drawing/geometry.h"

namespace drawing {

// One extended-data item. The value's kind follows the group code:
//   1000 string, 1002 control string ("{" or "}"), 1003 layer name, 1004 binary chunk as hex
//   digits, 1005 handle as hex digits: text;
//   1010-1013 (positions, displacement, direction): Point3;
//   1040-1042 (real, distance, scale factor): double;
//   1070: int16; 1071: int32.
// The application name (1001) is not an item: it is the record's `application`.
struct XDataItem {
    using Value = std::variant<std::string, double, std::int16_t, std::int32_t, Point3>;

    std::int16_t code = 1000;
    Value value;

    friend bool operator==(const XDataItem&, const XDataItem&) = default;
};

// The items one application attached to an object, in order.
struct XDataRecord {
    std::string application;
    std::vector<XDataItem> items;

    friend bool operator==(const XDataRecord&, const XDataRecord&) = default;
};

// What kind of value an XData group code carries.
enum class XDataValueKind { Text, Point, Real, Int16, Int32, Invalid };
XDataValueKind xdataValueKind(int code);

// Limits as the drawing format and the CAD program enforce them.
inline constexpr std::size_t MaxXDataStringBytes = 255;  // 1000, 1003 strings (UTF-8 bytes)
inline constexpr std::size_t MaxXDataBinaryBytes = 127;  // one 1004 chunk
inline constexpr std::size_t MaxXDataBytesPerObject = 16383;
inline constexpr std::size_t MaxAppNameBytes = 255;

// Bytes the records take against MaxXDataBytesPerObject (the application names included).
std::size_t xdataSize(const std::vector<XDataRecord>& records);
std::size_t xdataSize(const XDataRecord& record);

// Why the record cannot be stored, or an empty text when it can: codes and value kinds,
// string and chunk lengths, balanced 1002 braces, a valid application name.
std::string checkXDataRecord(const XDataRecord& record);
// Why the text cannot be a registered application (or symbol table) name; empty when it can.
std::string checkSymbolName(std::string_view name, std::string_view what);

// Letter case ignored, as symbol table names compare (ASCII letters only).
bool sameName(std::string_view a, std::string_view b);

// The record of `application` in `records` (letter case ignored), or nullptr.
const XDataRecord* findXData(const std::vector<XDataRecord>& records, std::string_view application);

}  // namespace drawing
