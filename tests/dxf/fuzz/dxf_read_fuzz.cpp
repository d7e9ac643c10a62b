// libFuzzer target: reading any bytes as a drawing either gives a document or a FileError.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "drawing/document_store.h"
#include "dxf/dxf_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> repairs;
    try {
        auto doc = dxf::DxfStore::read(std::string(reinterpret_cast<const char*>(data), size),
                                       "fuzz.dxf", repairs);
        (void)dxf::DxfStore::write(*doc);
    } catch (const drawing::FileError&) {
    }
    return 0;
}
