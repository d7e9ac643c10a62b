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
    DxfStore() = default;
    // A store for drawings that are only read: once a drawing is read, the file's text and
    // what the writer keeps of each record are let go, and saving the drawing fails.
    // With `spareCore`, a core is free for each read besides the calling thread: a drawing
    // that is not small is read on two threads.
    static std::shared_ptr<DxfStore> readOnly(bool spareCore = false);
    // A store for drawings that are only listed, as pinmark-scan lists them: read as readOnly
    // reads them, but of the entities of the spaces and blocks only the block references with
    // their attributes, the attribute definitions and the entities of types other than plain
    // geometry and text are kept. The search of the annotation blocks and their drift check
    // find what they find after readOnly, with the same handles and object IDs; a walk over
    // the entities meets no lines, circles, texts, polylines or hatches.
    static std::shared_ptr<DxfStore> forListing(bool spareCore = false);

    // A large file is read on two threads where the machine has more than one core.
    std::unique_ptr<drawing::Document> load(const std::filesystem::path& path,
                                            std::vector<std::string>& repairs) override;
    void save(drawing::Document& document, const std::filesystem::path& path) override;

    // The same on bytes in memory; name is used in messages. Throw drawing::FileError.
    static std::unique_ptr<drawing::Document> read(std::string bytes, const std::string& name,
                                                   std::vector<std::string>& repairs);
    static std::string write(drawing::Document& document);

  private:
    std::unique_ptr<drawing::Document> loadForReading(const std::filesystem::path& path,
                                                      std::vector<std::string>& repairs);

    bool readOnly_ = false;
    bool listing_ = false;
    bool spareCore_ = false;
};

}  // namespace dxf
