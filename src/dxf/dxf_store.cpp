#include "dxf/dxf_store.h"

#include <algorithm>
#include <thread>

#include "dxf/atomic_file.h"
#include "dxf/dxf_read.h"
#include "dxf/dxf_write.h"
#include "dxf/template_drawing.h"

namespace dxf {

using namespace detail;

namespace {

// A new drawing takes the layer, blocks and layouts of the blank drawing it is written
// over, with their handles; its entities follow their blocks.
void adoptTemplate(drawing::Document& doc, drawing::Document& blank) {
    for (const auto& layer : doc.layers()) {
        if (auto* b = blank.findLayer(layer->name); b && !layer->source) {
            layer->handle = b->handle;
            layer->source = b->source;
        }
    }
    for (const auto& block : doc.blocks()) {
        auto* b = blank.findBlock(block->name);
        if (!b || block->source) continue;
        const Handle old = block->handle;
        block->handle = b->handle;
        block->source = b->source;
        for (const auto& e : block->entities)
            if (e->owner == old || e->owner == 0) e->owner = block->handle;
    }
    for (const auto& layout : doc.layouts()) {
        if (auto* b = blank.findLayout(layout->name); b && !layout->source) {
            layout->handle = b->handle;
            layout->source = b->source;
        }
    }
    doc.handseed = std::max(doc.handseed, blank.handseed);
    doc.fileVersion = blank.fileVersion;
}

}  // namespace

namespace detail {

void releaseSource(drawing::Document& doc, LoadedFile& loaded) {
    for (const auto& block : doc.blocks()) {
        for (const auto& e : block->entities) {
            e->source = nullptr;
            if (e->kind == EntityKind::BlockReference) {
                for (const auto& a : static_cast<drawing::BlockReference&>(*e).attributes)
                    a->source = nullptr;
            }
        }
    }
    for (const auto& layer : doc.layers())
        layer->source.reset();
    for (const auto& layout : doc.layouts())
        layout->source.reset();
    loaded.file.dropText();
    std::deque<Record>().swap(loaded.file.records);
    loaded.readOnly = true;
}

}  // namespace detail

namespace {

// Files from this size on are read on two threads when a core is known to be free for the
// second: below it, the second thread saves little beside what starting it costs.
constexpr std::size_t SecondThreadFrom = 1 << 20;
// The ordinary open, which knows nothing of other work on the machine, takes a second thread
// for large files only, where it always pays.
constexpr std::size_t LargeFile = 4 << 20;

ParseOptions readingOptions(bool secondThread) {
    ParseOptions options;
    options.secondThread = secondThread;
    return options;
}

std::unique_ptr<drawing::Document> readBytes(std::string bytes, const std::string& name,
                                             std::vector<std::string>& repairs,
                                             const ParseOptions& options) {
    auto doc = std::make_unique<drawing::Document>();
    auto loaded = std::make_shared<LoadedFile>();
    try {
        readInto(*doc, loaded, std::move(bytes), name, options);
    } catch (const DxfError& e) {
        throw drawing::FileError(e.what());
    }
    for (const auto& r : loaded->file.repairs)
        repairs.push_back(r.text);
    doc->source = loaded;
    doc->records = loaded.get();
    return doc;
}

}  // namespace

std::shared_ptr<DxfStore> DxfStore::readOnly(bool spareCore) {
    auto store = std::make_shared<DxfStore>();
    store->readOnly_ = true;
    store->spareCore_ = spareCore;
    return store;
}

std::shared_ptr<DxfStore> DxfStore::forListing(bool spareCore) {
    auto store = readOnly(spareCore);
    store->listing_ = true;
    return store;
}

std::unique_ptr<drawing::Document> DxfStore::read(std::string bytes, const std::string& name,
                                                  std::vector<std::string>& repairs) {
    return readBytes(std::move(bytes), name, repairs, {});
}

std::string DxfStore::write(drawing::Document& document) {
    std::shared_ptr<LoadedFile> loaded = std::static_pointer_cast<LoadedFile>(document.source);
    if (loaded && loaded->readOnly)
        throw drawing::FileError("the drawing was opened for reading only");
    if (!loaded) {
        // A drawing made in the program: the empty drawing it started as, then its content.
        loaded = std::make_shared<LoadedFile>();
        auto blank = std::make_unique<drawing::Document>();
        readInto(*blank, loaded, templateDrawing(document.handseed + 16), "(new drawing)");
        adoptTemplate(document, *blank);
        document.source = loaded;
        document.records = loaded.get();
    }
    Saver saver(document, *loaded);
    return saver.run();
}

namespace {

// File names are UTF-8 texts, whatever code page the system names files in.
std::string textOf(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

std::unique_ptr<drawing::Document> DxfStore::load(const std::filesystem::path& path,
                                                  std::vector<std::string>& repairs) {
    if (readOnly_) return loadForReading(path, repairs);
    std::string bytes;
    try {
        bytes = readWholeFile(textOf(path));
    } catch (const std::exception& e) {
        throw drawing::FileError(e.what());
    }
    const ParseOptions options =
        readingOptions(bytes.size() >= LargeFile && std::thread::hardware_concurrency() > 1);
    auto doc = readBytes(std::move(bytes), textOf(path), repairs, options);
    doc->path = path;
    return doc;
}

std::unique_ptr<drawing::Document> DxfStore::loadForReading(const std::filesystem::path& path,
                                                            std::vector<std::string>& repairs) {
    FileView file;
    try {
        file = viewWholeFile(textOf(path));
    } catch (const std::exception& e) {
        throw drawing::FileError(e.what());
    }
    auto doc = std::make_unique<drawing::Document>();
    auto loaded = std::make_shared<LoadedFile>();
    try {
        ParseOptions options = readingOptions(spareCore_ && file.bytes.size() >= SecondThreadFrom);
        // Nothing is written back: the records are let go as they are read.
        options.keepRecords = false;
        readViewInto(*doc, loaded, file, textOf(path), true, options,
                     listing_ ? EntityScope::Listing : EntityScope::All);
    } catch (const DxfError& e) {
        throw drawing::FileError(e.what());
    }
    for (const auto& r : loaded->file.repairs)
        repairs.push_back(r.text);
    releaseSource(*doc, *loaded);
    doc->source = loaded;
    doc->path = path;
    return doc;
}

void DxfStore::save(drawing::Document& document, const std::filesystem::path& path) {
    std::string text;
    try {
        text = write(document);
    } catch (const drawing::FileError& e) {
        throw drawing::FileError("cannot save " + textOf(path) + ": " + e.what());
    }
    try {
        saveAtomically(textOf(path), text);
    } catch (const SaveError& e) {
        throw drawing::FileError(e.what());
    }
}

}  // namespace dxf