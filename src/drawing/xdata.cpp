#include "drawing/xdata.h"

namespace drawing {

XDataValueKind xdataValueKind(int code) {
    switch (code) {
        case 1000:
        case 1002:
        case 1003:
        case 1004:
        case 1005:
            return XDataValueKind::Text;
        case 1010:
        case 1011:
        case 1012:
        case 1013:
            return XDataValueKind::Point;
        case 1040:
        case 1041:
        case 1042:
            return XDataValueKind::Real;
        case 1070:
            return XDataValueKind::Int16;
        case 1071:
            return XDataValueKind::Int32;
        default:
            return XDataValueKind::Invalid;
    }
}

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::size_t itemSize(const XDataItem& item) {
    // One byte for the code, then the value as the drawing database counts it.
    switch (xdataValueKind(item.code)) {
        case XDataValueKind::Text: {
            const auto* s = std::get_if<std::string>(&item.value);
            std::size_t n = s ? s->size() : 0;
            if (item.code == 1004) return 1 + 1 + n / 2;
            if (item.code == 1005) return 1 + 8;
            if (item.code == 1002) return 1 + 1;
            return 1 + 2 + n;
        }
        case XDataValueKind::Point:
            return 1 + 24;
        case XDataValueKind::Real:
            return 1 + 8;
        case XDataValueKind::Int16:
            return 1 + 2;
        case XDataValueKind::Int32:
            return 1 + 4;
        case XDataValueKind::Invalid:
            break;
    }
    return 1;
}

bool holdsKind(const XDataItem& item, XDataValueKind kind) {
    switch (kind) {
        case XDataValueKind::Text:
            return std::holds_alternative<std::string>(item.value);
        case XDataValueKind::Point:
            return std::holds_alternative<Point3>(item.value);
        case XDataValueKind::Real:
            return std::holds_alternative<double>(item.value);
        case XDataValueKind::Int16:
            return std::holds_alternative<std::int16_t>(item.value);
        case XDataValueKind::Int32:
            return std::holds_alternative<std::int32_t>(item.value);
        case XDataValueKind::Invalid:
            break;
    }
    return false;
}

bool isHexDigits(const std::string& s) {
    for (char c : s) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

}  // namespace

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::size_t xdataSize(const XDataRecord& record) {
    std::size_t size = 1 + 2 + record.application.size();
    for (const auto& item : record.items)
        size += itemSize(item);
    return size;
}

std::size_t xdataSize(const std::vector<XDataRecord>& records) {
    std::size_t size = 0;
    for (const auto& r : records)
        size += xdataSize(r);
    return size;
}

std::string checkSymbolName(std::string_view name, std::string_view what) {
    std::string label(what);
    if (name.empty()) return label + " is empty";
    if (name.size() > MaxAppNameBytes)
        return label + " is longer than " + std::to_string(MaxAppNameBytes) + " bytes";
    static constexpr std::string_view forbidden = "<>/\\\":;?*|,=`";
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 32 || forbidden.find(c) != std::string_view::npos)
            return label + " '" + std::string(name) + "' contains the character '" +
                   std::string(1, c) + "', which names may not hold";
    }
    if (name.front() == ' ' || name.back() == ' ')
        return label + " '" + std::string(name) + "' begins or ends with a space";
    return {};
}

std::string checkXDataRecord(const XDataRecord& record) {
    if (auto why = checkSymbolName(record.application, "The application name"); !why.empty())
        return why;
    int depth = 0;
    for (std::size_t i = 0; i < record.items.size(); ++i) {
        const auto& item = record.items[i];
        std::string at =
            "item " + std::to_string(i + 1) + " (group code " + std::to_string(item.code) + ")";
        auto kind = xdataValueKind(item.code);
        if (kind == XDataValueKind::Invalid) return at + " is no extended-data group code";
        if (!holdsKind(item, kind)) return at + " holds a value of the wrong kind";
        if (kind != XDataValueKind::Text) continue;
        const auto& s = std::get<std::string>(item.value);
        switch (item.code) {
            case 1000:
            case 1003:
                if (s.size() > MaxXDataStringBytes)
                    return at + " is a string of " + std::to_string(s.size()) +
                           " bytes; the limit is " + std::to_string(MaxXDataStringBytes);
                break;
            case 1002:
                if (s == "{") {
                    ++depth;
                } else if (s == "}") {
                    if (--depth < 0) return at + " closes a brace that was never opened";
                } else {
                    return at + " must be \"{\" or \"}\"";
                }
                break;
            case 1004:
                if (!isHexDigits(s) || s.size() % 2 != 0)
                    return at + " is no binary chunk (an even number of hex digits)";
                if (s.size() / 2 > MaxXDataBinaryBytes)
                    return at + " is a binary chunk of more than " +
                           std::to_string(MaxXDataBinaryBytes) + " bytes";
                break;
            case 1005:
                if (s.empty() || s.size() > 16 || !isHexDigits(s))
                    return at + " is no handle (up to 16 hex digits)";
                break;
            default:
                break;
        }
    }
    if (depth != 0) return "the record opens a brace (1002) that it never closes";
    return {};
}

const XDataRecord* findXData(const std::vector<XDataRecord>& records,
                             std::string_view application) {
    for (const auto& r : records) {
        if (sameName(r.application, application)) return &r;
    }
    return nullptr;
}

}  // namespace drawing
