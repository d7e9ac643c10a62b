#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "drawing/document_store.h"

namespace dxf {

// Reads and writes drawings as DXF. What the program did not touch is written back as it was
// read; what it added or changed is written as AutoCAD writes it.
class DxfStore : public drawing::DocumentStore {
  public:
    std::unique_ptr<drawing::Document> load(const std::filesystem::path& path,
                                            std::vector<std::string>& repairs) override;
    void save(drawing::Document& document, const std::filesystem::path& path) override;

    // The same on bytes in memory; name is used in messages. Throw drawing::FileError.
    static std::unique_ptr<drawing::Document> read(std::string bytes, const std::string& name,
                                                   std::vector<std::string>& repairs);
    static std::string write(drawing::Document& document);
};

}  // namespace dxf
