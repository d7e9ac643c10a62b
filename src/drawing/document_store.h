#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "drawing/document.h"

namespace drawing {

// A drawing file that could not be read or written; the message names the file and why.
class FileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads drawings from files and writes them back (the DXF layer implements it).
class DocumentStore {
  public:
    virtual ~DocumentStore() = default;
    // Reads the file. Repairs made while reading are described in `repairs`, one per line.
    // Throws FileError when the file cannot be read as a drawing.
    virtual std::unique_ptr<Document> load(const std::filesystem::path& path,
                                           std::vector<std::string>& repairs) = 0;
    // Writes the drawing to `path` without ever losing the previous file there. Throws
    // FileError when it cannot. Does not change `document.path` (the caller does).
    virtual void save(Document& document, const std::filesystem::path& path) = 0;
};

}  // namespace drawing
