/*
 * Converts the record's values to and from the parallel code and value arrays of an XData. Both
 * overloads that take a reference compose the application name from that reference's own name, so
 * writing and reading meet under the same name.
 */
#include "acad/xdata_record.h"

#include "acad/block_kinds.h"
#include "automation/error.h"

namespace acad {

XData makeRecord(const std::string& blockName, const RecordValues& values) {
    XData data;
    data.codes = {record::ApplicationCode, record::StringCode, record::StringCode, record::RealCode,
                  record::LongCode};
    data.values = {automation::Variant(xDataApplicationName(blockName)),
                   automation::Variant(values.initialValue), automation::Variant(values.text),
                   automation::Variant(values.real), automation::Variant(values.whole)};
    return data;
}

std::optional<RecordValues> readRecord(const XData& data) {
    // Both counts are checked before the fixed indexes are used, which reach up to 4.
    if (data.codes.size() != record::ItemCount || data.values.size() != record::ItemCount) {
        return std::nullopt;
    }
    // A value that refuses its conversion ends as nullopt too, so callers handle one answer
    // instead of an exception.
    try {
        RecordValues values;
        values.initialValue = data.values[record::InitialValueIndex].toText();
        values.text = data.values[record::TextIndex].toText();
        values.real = data.values[record::RealIndex].toDouble();
        values.whole = data.values[record::WholeIndex].toInt32();
        return values;
    } catch (const automation::Error&) {
        return std::nullopt;
    }
}

std::optional<RecordValues> readRecord(const BlockReference& reference) {
    return readRecord(reference.getXData(xDataApplicationName(reference.name())));
}

void writeRecord(const BlockReference& reference, const RecordValues& values) {
    reference.setXData(makeRecord(reference.name(), values));
}

}  // namespace acad
