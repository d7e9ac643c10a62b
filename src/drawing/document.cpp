#include "drawing/document.h"

#include <algorithm>

namespace drawing {

std::string Document::key(std::string_view name) {
    std::string k(name);
    for (char& c : k) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return k;
}

Layer* Document::findLayer(std::string_view name) const {
    auto it = layerIndex_.find(key(name));
    return it == layerIndex_.end() ? nullptr : it->second;
}

BlockDefinition* Document::findBlock(std::string_view name) const {
    auto it = blockIndex_.find(key(name));
    return it == blockIndex_.end() ? nullptr : it->second;
}

Layout* Document::findLayout(std::string_view name) const {
    auto it = layoutIndex_.find(key(name));
    return it == layoutIndex_.end() ? nullptr : it->second;
}

bool Document::hasAppId(std::string_view name) const {
    return appIdIndex_.find(key(name)) != appIdIndex_.end();
}

Layer& Document::addLayer(std::unique_ptr<Layer> layer) {
    Layer& l = *layer;
    layers_.push_back(std::move(layer));
    layerIndex_.emplace(key(l.name), &l);
    return l;
}

BlockDefinition& Document::addBlock(std::unique_ptr<BlockDefinition> block) {
    BlockDefinition& b = *block;
    blocks_.push_back(std::move(block));
    blockIndex_.emplace(key(b.name), &b);
    return b;
}

Layout& Document::addLayout(std::unique_ptr<Layout> layout) {
    Layout& l = *layout;
    layouts_.push_back(std::move(layout));
    layoutIndex_.emplace(key(l.name), &l);
    if (l.block) l.block->layout = &l;
    return l;
}

void Document::addAppId(std::string name) {
    if (appIdIndex_.emplace(key(name), appIds_.size()).second) appIds_.push_back(std::move(name));
}

bool BlockDefinition::isModelSpace() const {
    return sameName(name, "*Model_Space") || sameName(name, "$MODEL_SPACE");
}

bool inTabOrder(const Layout& a, const Layout& b) {
    if (a.isModel() != b.isModel()) return a.isModel();
    return a.tabOrder < b.tabOrder;
}

void Document::sortLayouts() {
    std::stable_sort(layouts_.begin(), layouts_.end(),
                     [](const auto& a, const auto& b) { return inTabOrder(*a, *b); });
}

BlockDefinition* Document::modelSpace() const {
    for (const auto& l : layouts_) {
        if (l->isModel()) return l->block;
    }
    return findBlock("*Model_Space");
}

Layout& Document::currentLayout() const {
    if (activeLayout) return *activeLayout;
    for (const auto& l : layouts_) {
        if (l->isModel()) return *l;
    }
    return *layouts_.front();
}

Layer& Document::currentLayer() const {
    if (activeLayer) return *activeLayer;
    if (Layer* zero = findLayer("0")) return *zero;
    return *layers_.front();
}

const Ucs& Document::currentUcs() const {
    return currentLayout().isModel() ? modelUcs : paperUcs;
}

Entity& Document::append(BlockDefinition& block, std::unique_ptr<Entity> entity) {
    Entity& e = *entity;
    if (e.handle == 0) e.handle = newHandle();
    e.owner = block.handle;
    e.added = true;
    e.modified = true;
    if (e.kind == EntityKind::BlockReference) {
        auto& ref = static_cast<BlockReference&>(e);
        for (auto& a : ref.attributes) {
            if (a->handle == 0) a->handle = newHandle();
            a->owner = e.handle;
            a->added = true;
            a->modified = true;
        }
        if (!ref.attributes.empty() && ref.endMarker == 0) ref.endMarker = newHandle();
    }
    block.entities.push_back(std::move(entity));
    changes.added.push_back(e.handle);
    changed(e);
    return e;
}

Layer& Document::createLayer(std::string name) {
    auto layer = std::make_unique<Layer>();
    layer->name = std::move(name);
    layer->handle = newHandle();
    layer->added = layer->modified = true;
    changes.added.push_back(layer->handle);
    changed(Reach::NothingDrawn);
    return addLayer(std::move(layer));
}

BlockDefinition& Document::createBlock(std::string name, Point3 base) {
    auto block = std::make_unique<BlockDefinition>();
    block->name = std::move(name);
    block->base = base;
    block->handle = newHandle();
    block->added = block->modified = true;
    changes.added.push_back(block->handle);
    changed(Reach::NothingDrawn);
    return addBlock(std::move(block));
}

Layout& Document::createLayout(std::string name) {
    // Paper space blocks are *Paper_Space, *Paper_Space0, *Paper_Space1, ... in creation order.
    std::string blockName;
    do {
        blockName =
            paperSpaces_ == 0 ? "*Paper_Space" : "*Paper_Space" + std::to_string(paperSpaces_ - 1);
        ++paperSpaces_;
    } while (findBlock(blockName));
    BlockDefinition& block = createBlock(blockName, {});
    auto layout = std::make_unique<Layout>();
    layout->name = std::move(name);
    int maxTab = 0;
    for (const auto& l : layouts_)
        maxTab = std::max(maxTab, l->tabOrder);
    layout->tabOrder = maxTab + 1;
    layout->block = &block;
    layout->handle = newHandle();
    layout->added = layout->modified = true;
    changes.added.push_back(layout->handle);
    return addLayout(std::move(layout));
}

void Document::registerAppId(std::string_view name) {
    if (hasAppId(name)) return;
    addAppId(std::string(name));
    changes.appIdsAdded.emplace_back(name);
    changed(Reach::NothingDrawn);
}

void Document::erase(Entity& entity) {
    if (entity.erased) return;
    entity.erased = true;
    entity.modified = true;
    changes.erased.push_back(entity.handle);
    if (entity.kind == EntityKind::BlockReference) {
        for (auto& a : static_cast<BlockReference&>(entity).attributes) {
            a->erased = a->modified = true;
        }
    }
    changed(entity);
}

bool Document::isReferenced(const BlockDefinition& block) const {
    for (const auto& b : blocks_) {
        for (const auto& e : b->entities) {
            if (e->erased || e->kind != EntityKind::BlockReference) continue;
            if (sameName(static_cast<const BlockReference&>(*e).name, block.name)) return true;
        }
    }
    return false;
}

void Document::eraseBlock(BlockDefinition& block) {
    auto it = std::find_if(blocks_.begin(), blocks_.end(),
                           [&](const auto& b) { return b.get() == &block; });
    if (it == blocks_.end()) return;  // erased already
    for (const auto& e : block.entities)
        erase(*e);
    block.erased = true;
    block.modified = true;
    erasedBlocks_.push_back(std::move(*it));
    blocks_.erase(it);
    // The name now finds the next definition of that name, if the file had two.
    const std::string k = key(block.name);
    if (auto at = blockIndex_.find(k); at != blockIndex_.end() && at->second == &block) {
        blockIndex_.erase(at);
        for (const auto& b : blocks_) {
            if (key(b->name) == k) {
                blockIndex_.emplace(k, b.get());
                break;
            }
        }
    }
    changes.erased.push_back(block.handle);
    changed();
}

void Document::touch(Entity& entity) {
    entity.modified = true;
    changed(entity);
}

bool Document::entitiesChangedSince(std::uint64_t since, std::vector<const Entity*>& out) const {
    out.clear();
    if (since == revision) return true;
    if (since > revision || journal_.empty() || journal_.front().revision > since + 1) return false;
    for (const Change& c : journal_) {
        if (c.revision <= since) continue;
        if (c.reach == Reach::Everything) return false;
        if (c.reach == Reach::Entity) out.push_back(c.entity);
    }
    return true;
}

void Document::touch(Layer& layer) {
    layer.modified = true;
    changed();
}

void Document::touch(Layout& layout) {
    layout.modified = true;
    changed();
}

void Document::touch(BlockDefinition& block) {
    block.modified = true;
    changed();
}

std::unique_ptr<Document> newDrawing() {
    auto doc = std::make_unique<Document>();
    doc->activeLayer = &doc->createLayer("0");
    doc->registerAppId("ACAD");

    BlockDefinition& model = doc->createBlock("*Model_Space", {});
    auto modelLayout = std::make_unique<Layout>();
    modelLayout->name = "Model";
    modelLayout->tabOrder = 0;
    modelLayout->block = &model;
    modelLayout->handle = doc->newHandle();
    modelLayout->added = modelLayout->modified = true;
    doc->activeLayout = &doc->addLayout(std::move(modelLayout));
    doc->createLayout("Layout1");
    doc->createLayout("Layout2");
    doc->changes = {};      // a new drawing as a whole is new; nothing in it is a change yet
    doc->modified = false;  // and it has nothing to save until the user changes it
    return doc;
}

}  // namespace drawing
