#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "drawing/arena.h"
#include "drawing/entity.h"
#include "drawing/geometry.h"
#include "drawing/source_records.h"

namespace drawing {

// Every object the file layer may keep raw carries `source` (set and read by the file layer
// only), `modified` (set by every change made through the host) and `added` (new since the
// drawing was read).

struct Layer {
    std::string name;
    Handle handle = 0;
    bool modified = false;
    bool added = false;
    std::shared_ptr<void> source;
};

struct Layout;

// A block definition (BLOCK_RECORD with its BLOCK ... ENDBLK), model space and the paper
// spaces included. Entities are in drawing order. Erased ones stay in place, flagged, for as
// long as the document lives: the host's objects may still refer to them (the writer skips
// them, but must not free them). An erased definition leaves the block table but is kept
// as well (Document::erasedBlocks), for the same reason.
struct BlockDefinition {
    std::string name;
    Point3 base;
    Handle handle = 0;         // the BLOCK_RECORD's handle: the owner of the block's entities
    Layout* layout = nullptr;  // the layout whose space this is, for *Model_Space/*Paper_Space*
    std::vector<std::unique_ptr<Entity>> entities;
    bool erased = false;
    bool modified = false;
    bool added = false;
    std::shared_ptr<void> source;

    bool isLayout() const { return layout != nullptr; }
    // Model space's block: "*Model_Space" ("$MODEL_SPACE" in R12).
    bool isModelSpace() const;
};

struct Layout {
    std::string name;
    int tabOrder = 0;  // Model's is 0 (some files give a paper layout 0 as well)
    BlockDefinition* block = nullptr;
    Handle handle = 0;
    bool modified = false;
    bool added = false;
    std::shared_ptr<void> source;

    // The model layout: the one whose block is model space's, whatever its tab order.
    bool isModel() const { return block ? block->isModelSpace() : tabOrder == 0; }
};

// Whether a's tab comes before b's: Model first, whatever the tab orders say, then by tab order.
bool inTabOrder(const Layout& a, const Layout& b);

// What changed since the drawing was read (or made), for the writer. Objects are also
// flagged themselves; this keeps the order in which things were added and erased.
struct ChangeLog {
    std::vector<Handle> added;
    std::vector<Handle> erased;
    std::vector<std::string> appIdsAdded;
};

// One drawing: header values the host answers from, tables, blocks and layouts.
//
// Lookups of layers, blocks and layouts by name ignore letter case (as symbol tables do).
// Add them through the add* functions, which keep the name indexes.
class Document {
  public:
    Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // --- header ---
    std::filesystem::path path;          // empty until the drawing has a file
    std::string fileVersion = "AC1032";  // $ACADVER as read ("AC1009" ... "AC1032")
    double textSize = 2.5;               // $TEXTSIZE
    Ucs modelUcs;                        // $UCSORG, $UCSXDIR, $UCSYDIR
    Ucs paperUcs;                        // $PUCSORG, $PUCSXDIR, $PUCSYDIR
    Handle handseed = 1;                 // $HANDSEED: the next free handle
    bool modified = false;
    // Told of every change made through the host as it is made (on the thread that makes
    // it); nothing is called while it is unset.
    std::function<void()> onChange;
    // Counts the changes made through the host.
    std::uint64_t revision = 0;
    // Marks the drawing modified, counts the change and tells onChange. A change of one
    // entity names it; one that draws nothing anew (a layer, definition or layout added, an
    // application name registered) says so; any other may change what any entity looks like.
    enum class Reach : std::uint8_t { Entity, NothingDrawn, Everything };
    void changed(Reach reach = Reach::Everything, const Entity* entity = nullptr) {
        modified = true;
        ++revision;
        if (journal_.size() == kJournal) journal_.erase(journal_.begin());
        journal_.push_back({revision, entity, reach});
        if (onChange) onChange();
    }
    void changed(const Entity& entity) { changed(Reach::Entity, &entity); }
    // The entities changed since the revision, in the order they were changed (each as often
    // as it was), for a view that updates what it shows rather than build it anew; false where
    // a change since may reach further, or the revision is too far back to tell.
    bool entitiesChangedSince(std::uint64_t since, std::vector<const Entity*>& out) const;
    std::shared_ptr<void> source;
    // The records of the file the drawing was read from, as `source` keeps them; nullptr for
    // a drawing made in the program or read for reading only.
    const SourceRecords* records = nullptr;
    ChangeLog changes;

    // --- tables ---
    const std::vector<std::unique_ptr<Layer>>& layers() const { return layers_; }
    const std::vector<std::unique_ptr<BlockDefinition>>& blocks() const { return blocks_; }
    // In tab order once sorted by `sortLayouts` (the reader adds them as the file lists them).
    const std::vector<std::unique_ptr<Layout>>& layouts() const { return layouts_; }
    // Definitions erased through the host, in the order they were erased (the writer leaves
    // the ones that came from the file out of it).
    const std::vector<std::unique_ptr<BlockDefinition>>& erasedBlocks() const {
        return erasedBlocks_;
    }
    // Registered application names (APPID), in order.
    const std::vector<std::string>& appIds() const { return appIds_; }

    Layer* findLayer(std::string_view name) const;
    BlockDefinition* findBlock(std::string_view name) const;
    Layout* findLayout(std::string_view name) const;
    bool hasAppId(std::string_view name) const;

    // Adds as they are (handles kept; the reader uses these). A name already present is
    // still added but the index keeps the first one.
    Layer& addLayer(std::unique_ptr<Layer> layer);
    BlockDefinition& addBlock(std::unique_ptr<BlockDefinition> block);
    Layout& addLayout(std::unique_ptr<Layout> layout);
    void addAppId(std::string name);
    void sortLayouts();  // Model first, then by tab order, stable

    BlockDefinition* modelSpace() const;  // the model layout's block
    Layout* activeLayout = nullptr;       // the file's active layout (model when unset)
    Layer* activeLayer = nullptr;         // $CLAYER
    Layout& currentLayout() const;        // activeLayout, else the model layout
    Layer& currentLayer() const;          // activeLayer, else layer "0"
    // The coordinate system current in the active layout's space.
    const Ucs& currentUcs() const;

    // A new entity whose memory the drawing holds, given back with the rest when the drawing
    // goes (a drawing read from a file holds many): owned by the pointer returned as any other
    // entity, and put in a block of this drawing, which it must not outlive. Deleting it only
    // destroys it.
    template <class T, class... Args>
    std::unique_ptr<T> make(Args&&... args) {
        T* entity = ::new (arena_.allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
        entity->inArena_ = true;
        return std::unique_ptr<T>(entity);
    }

    // --- changes made by the host: each sets the object's and the drawing's flags ---
    Handle newHandle() { return handseed++; }
    // Gives the entity a handle (when it has none), an owner, the new/modified flags, and
    // appends it to the block.
    Entity& append(BlockDefinition& block, std::unique_ptr<Entity> entity);
    // A new layer / block definition / paper-space layout, flagged as added.
    Layer& createLayer(std::string name);
    BlockDefinition& createBlock(std::string name, Point3 base);
    Layout& createLayout(std::string name);  // with its own new paper space block
    // Registers the application name unless it is there already (letter case ignored).
    void registerAppId(std::string_view name);
    // Flags the entity (and a block reference's attributes) erased.
    void erase(Entity& entity);
    // True when a live block reference anywhere in the drawing (any space, any definition)
    // names the block.
    bool isReferenced(const BlockDefinition& block) const;
    // Takes the definition out of the block table, its entities erased with it; its name is
    // free for a new definition. The caller checks that it may go (no layout's space, not
    // referenced).
    void eraseBlock(BlockDefinition& block);
    // Marks the entity and the drawing modified.
    void touch(Entity& entity);
    void touch(Layer& layer);
    void touch(Layout& layout);
    void touch(BlockDefinition& block);

  private:
    static std::string key(std::string_view name);

    // Before the blocks, which hold the entities made in it: it goes after them.
    Arena arena_;
    std::vector<std::unique_ptr<Layer>> layers_;
    std::vector<std::unique_ptr<BlockDefinition>> blocks_;
    std::vector<std::unique_ptr<Layout>> layouts_;
    std::vector<std::unique_ptr<BlockDefinition>> erasedBlocks_;
    std::vector<std::string> appIds_;
    std::unordered_map<std::string, Layer*> layerIndex_;
    std::unordered_map<std::string, BlockDefinition*> blockIndex_;
    std::unordered_map<std::string, Layout*> layoutIndex_;
    std::unordered_map<std::string, std::size_t> appIdIndex_;
    int paperSpaces_ = 0;
    struct Change {
        std::uint64_t revision;
        const Entity* entity;
        Reach reach;
    };
    static constexpr std::size_t kJournal = 256;  // the last changes
    std::vector<Change> journal_;
};

// A new drawing as the CAD program makes one for "new": layouts "Model", "Layout1" and
// "Layout2" (with *Model_Space, *Paper_Space and *Paper_Space0), layer "0", the APPID "ACAD",
// text size 2.5, the world coordinate system in both spaces.
std::unique_ptr<Document> newDrawing();

}  // namespace drawing
