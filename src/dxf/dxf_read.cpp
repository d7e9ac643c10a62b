#include "dxf/dxf_read.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>

namespace dxf::detail {

namespace {

// Builds the database from the records as the reader finds them.
class Binder : public RecordSink {
  public:
    // `recordsKept`: the file's records stay (see ParseOptions::keepRecords); without, the
    // database keeps no record's address, and what the end of the read needs of them is
    // noted as they come.
    // `listing`: the entities a listing never reads are passed over (EntityScope::Listing).
    Binder(drawing::Document& doc, std::shared_ptr<LoadedFile> loaded, bool recordsKept,
           bool listing = false)
        : doc_(doc), loaded_(std::move(loaded)), kept_(recordsKept), listing_(listing) {}

    void record(Record& r, std::size_t index, std::string_view section, std::span<const Tag> tags,
                Handle handle, Handle owner) override {
        handle_ = handle;
        owner_ = owner;
        index_ = static_cast<std::uint32_t>(index);
        if (section == "HEADER") {
            loaded_->headerSection = r.section;
            header(r, index, tags);
            return;
        }
        if (!codec_) {
            auto& f = loaded_->file;
            loaded_->codec = std::make_unique<TextCodec>(
                f.codePage, isUtf8Version(f.acadver.empty() ? "AC1009" : f.acadver));
            codec_ = loaded_->codec.get();
        }
        if (section == "TABLES") {
            table(r, index, tags);
        } else if (section == "BLOCKS") {
            loaded_->blocksSection = r.section;
            blocks(r, index, tags);
        } else if (section == "ENTITIES") {
            loaded_->entitiesSection = r.section;
            entity(r, tags, nullptr);
        } else if (section == "OBJECTS") {
            loaded_->objectsSection = r.section;
            if (r.type() == "LAYOUT") layout(r, tags);
        }
    }

    // An entity of a type that a listing read passes over (passedOverInListing), which the cut
    // hands on without its tags: it ends the attributes of the reference before it, and the
    // space it would go into is made as passOver makes it.
    void passedOver(Record& r, std::size_t index, std::string_view section, Handle handle,
                    Handle owner) override {
        handle_ = handle;
        owner_ = owner;
        index_ = static_cast<std::uint32_t>(index);
        endHead();
        if (section == "BLOCKS") {
            loaded_->blocksSection = r.section;
            // Outside BLOCK ... ENDBLK, an entity goes with model space.
            if (!block_) spaceBlock(false);
            return;
        }
        loaded_->entitiesSection = r.section;
        // Read again only while a space is not known yet (drawings without the spaces'
        // blocks): its group 67.
        if (!spacesMade()) placeOf(owner, inPaperSpace(loaded_->file.tags(r)));
    }

    void finish();

  private:
    std::string text(std::string_view raw) const { return codec_->decode(raw); }
    // The names of layers and text styles: a drawing has few, which its entities name over
    // and over, in any order. Each is decoded and shared once.
    const drawing::SharedName& sharedName(std::string_view raw) {
        auto it = names_.find(raw);
        if (it == names_.end()) it = names_.emplace(std::string(raw), text(raw)).first;
        return it->second;
    }
    // Entities mostly come in runs on one layer: its name is looked up once a run.
    const drawing::SharedName& layerName(std::string_view raw) {
        if (!lastLayer_ || raw != lastLayerRaw_) {
            lastLayer_ = &sharedName(raw);
            lastLayerRaw_ = raw;
        }
        return *lastLayer_;
    }
    // Entities of one type mostly come in runs: the name is looked up once a run.
    std::string_view typeName(std::string_view raw) {
        if (raw != lastTypeRaw_) {
            auto it = loaded_->typeNames.find(raw);
            if (it == loaded_->typeNames.end()) it = loaded_->typeNames.emplace(raw).first;
            lastType_ = *it;
            lastTypeRaw_ = lastType_;
        }
        return lastType_;
    }
    std::shared_ptr<void> source(Record& r) const {
        if (!kept_) return nullptr;
        return std::shared_ptr<void>(std::static_pointer_cast<void>(loaded_), &r);
    }
    // What an entity keeps of its record. Without the records, an entity whose record had no
    // handle, or one an earlier record has, is noted with its record's place: the end of the
    // read gives it its handle.
    const void* entitySource(Record& r, Entity& e) {
        if (kept_) return &r;
        const auto& f = loaded_->file;
        if ((!f.unhandled.empty() && f.unhandled.back() == index_) ||
            (!f.duplicated.empty() && f.duplicated.back() == index_))
            renumbered_.emplace_back(&e, index_);
        return nullptr;
    }
    // The record that others may follow (a reference's attributes, a polyline's vertices), to
    // count them; without the records, a copy.
    Record* holdHead(Record& r) {
        if (kept_) return &r;
        headCopy_ = r;
        return &headCopy_;
    }
    // The records that followed the head are over. Without the records, a reference whose last
    // one had no handle is noted: its end marker is that record's given handle.
    void endHead() {
        if (!kept_ && head_ && headRef_ && head_->following != 0) {
            const auto last = static_cast<std::uint32_t>(head_->index + head_->following);
            const auto& unhandled = loaded_->file.unhandled;
            if (std::binary_search(unhandled.begin(), unhandled.end(), last))
                endMarkers_.emplace_back(headRef_, last);
        }
        head_ = nullptr;
        headRef_ = nullptr;
    }

    void header(Record& r, std::size_t index, std::span<const Tag> tags) {
        loaded_->header.emplace(std::string(r.type()), index);
        auto point = [&](Point3& p) {
            for (const Tag& t : tags) {
                if (t.code == 10) parseDouble(t.value, p.x);
                if (t.code == 20) parseDouble(t.value, p.y);
                if (t.code == 30) parseDouble(t.value, p.z);
            }
        };
        if (tags.size() < 2) return;
        const std::string_view v = tags[1].value;
        if (r.type() == "$TEXTSIZE") {
            parseDouble(v, doc_.textSize);
            loaded_->textSize = doc_.textSize;
        } else if (r.type() == "$CLAYER") {
            clayerRaw_ = v;
        } else if (r.type() == "$TILEMODE") {
            std::int64_t m = 1;
            parseInt(v, m);
            tileMode_ = m != 0;
        } else if (r.type() == "$UCSORG") {
            point(doc_.modelUcs.origin);
        } else if (r.type() == "$UCSXDIR") {
            point(doc_.modelUcs.xAxis);
        } else if (r.type() == "$UCSYDIR") {
            point(doc_.modelUcs.yAxis);
        } else if (r.type() == "$PUCSORG") {
            point(doc_.paperUcs.origin);
        } else if (r.type() == "$PUCSXDIR") {
            point(doc_.paperUcs.xAxis);
        } else if (r.type() == "$PUCSYDIR") {
            point(doc_.paperUcs.yAxis);
        }
    }

    void table(Record& r, std::size_t index, std::span<const Tag> tags) {
        if (r.type() == "TABLE") {
            tableName_ = tags.size() > 1 && tags[1].code == 2 ? upper(tags[1].value) : "";
            loaded_->tables[tableName_].handle = handle_;
            return;
        }
        if (r.type() == "ENDTAB") {
            loaded_->tables[tableName_].endtab = index;
            return;
        }
        std::string_view name;
        for (const Tag& t : tags) {
            if (t.code == 2) {
                name = t.value;
                break;
            }
        }
        if (r.type() == "LAYER") {
            auto layer = std::make_unique<drawing::Layer>();
            layer->name = text(name);
            layer->handle = handle_;
            layer->source = source(r);
            doc_.addLayer(std::move(layer));
        } else if (r.type() == "APPID") {
            doc_.addAppId(text(name));
            loaded_->appIds.insert(upper(text(name)));
        } else if (r.type() == "BLOCK_RECORD") {
            blockRecords_[upper(text(name))] = {index, handle_};
        }
    }

    drawing::BlockDefinition& spaceBlock(bool paper) {
        // Asked for every entity of the ENTITIES section: kept once the name itself is found
        // (the name index keeps the first block of a name, so the answer cannot change).
        drawing::BlockDefinition*& known = spaceBlocks_[paper ? 1 : 0];
        if (known) return *known;
        const char* name = paper ? "*Paper_Space" : "*Model_Space";
        if (auto* b = doc_.findBlock(name)) return *(known = b);
        if (auto* b = doc_.findBlock(paper ? "$PAPER_SPACE" : "$MODEL_SPACE")) return *b;
        auto block = std::make_unique<drawing::BlockDefinition>();
        block->name = name;
        auto src = std::make_shared<BlockSource>();
        src->inEntities = true;
        block->source = src;
        return *(known = &doc_.addBlock(std::move(block)));
    }

    // The block of that handle, or nullptr. Entities mostly come in runs of one owner: the
    // block is looked up once a run.
    drawing::BlockDefinition* ownerBlock(Handle owner) {
        if (owner == 0) return nullptr;
        if (owner != lastOwner_) {
            auto it = blockByHandle_.find(owner);
            lastOwnerBlock_ = it != blockByHandle_.end() ? it->second : nullptr;
            lastOwner_ = owner;
        }
        return lastOwnerBlock_;
    }

    void blocks(Record& r, std::size_t index, std::span<const Tag> tags) {
        if (r.type() == "BLOCK") {
            auto block = std::make_unique<drawing::BlockDefinition>();
            for (const Tag& t : tags) {
                if (t.code == 2 && block->name.empty()) block->name = text(t.value);
                if (t.code == 10) parseDouble(t.value, block->base.x);
                if (t.code == 20) parseDouble(t.value, block->base.y);
                if (t.code == 30) parseDouble(t.value, block->base.z);
            }
            auto src = std::make_shared<BlockSource>();
            src->begin = index;
            auto br = blockRecords_.find(upper(block->name));
            if (br != blockRecords_.end()) {
                src->blockRecord = br->second.first;
                block->handle = br->second.second;
            } else {
                block->handle = owner_;
            }
            block_ = &doc_.addBlock(std::move(block));
            block_->source = src;
            blockByHandle_[block_->handle] = block_;
            lastOwner_ = 0;
            endHead();
            return;
        }
        if (r.type() == "ENDBLK") {
            if (block_) static_cast<BlockSource*>(block_->source.get())->end = index;
            block_ = nullptr;
            endHead();
            return;
        }
        if (!block_) {
            // An entity outside BLOCK ... ENDBLK: kept with model space, as it was.
            entity(r, tags, &spaceBlock(false));
            return;
        }
        entity(r, tags, block_);
    }

    void layout(Record& r, std::span<const Tag> tags) {
        auto layout = std::make_unique<drawing::Layout>();
        bool inLayout = false;
        Handle blockRecord = 0;
        for (const Tag& t : tags) {
            if (t.code == 100) inLayout = t.value == "AcDbLayout";
            if (!inLayout) continue;
            if (t.code == 1) layout->name = text(t.value);
            if (t.code == 71) {
                std::int64_t v = 0;
                parseInt(t.value, v);
                layout->tabOrder = static_cast<int>(v);
            }
            if (t.code == 330 && blockRecord == 0) parseHandle(t.value, blockRecord);
        }
        layout->handle = handle_;
        layout->source = source(r);
        if (loaded_->layoutDictionary == 0) loaded_->layoutDictionary = owner_;
        layouts_.push_back({std::move(layout), blockRecord});
    }

    static void readXData(std::span<const Tag> tags, std::size_t from, Entity& e,
                          const TextCodec& codec) {
        drawing::XDataRecord* rec = nullptr;
        for (std::size_t i = from; i < tags.size(); ++i) {
            const Tag& t = tags[i];
            if (t.code == 1001) {
                e.xdata.push_back({codec.decode(t.value), {}});
                rec = &e.xdata.back();
                // Room for the items up to the next application, in one allocation.
                std::size_t items = 0;
                for (std::size_t j = i + 1; j < tags.size() && tags[j].code != 1001; ++j)
                    items += tags[j].code >= 1000 && !(tags[j].code >= 1020 && tags[j].code < 1040);
                rec->items.reserve(items);
                continue;
            }
            if (!rec || t.code < 1000) continue;
            drawing::XDataItem item;
            item.code = static_cast<std::int16_t>(t.code);
            if (t.code >= 1010 && t.code < 1020) {
                Point3 p;
                parseDouble(t.value, p.x);
                if (i + 1 < tags.size() && tags[i + 1].code == t.code + 10)
                    parseDouble(tags[++i].value, p.y);
                if (i + 1 < tags.size() && tags[i + 1].code == t.code + 20)
                    parseDouble(tags[++i].value, p.z);
                item.value = p;
            } else if (t.code >= 1040 && t.code < 1060) {
                double d = 0;
                parseDouble(t.value, d);
                item.value = d;
            } else if (t.code >= 1060 && t.code <= 1070) {
                std::int64_t v = 0;
                parseInt(t.value, v);
                item.value = static_cast<std::int16_t>(v);
            } else if (t.code == 1071) {
                std::int64_t v = 0;
                parseInt(t.value, v);
                item.value = static_cast<std::int32_t>(v);
            } else {
                item.value =
                    t.code == 1000 || t.code == 1003 ? codec.decode(t.value) : std::string(t.value);
            }
            rec->items.push_back(std::move(item));
        }
    }

    // The common part, and each tag before the XData handed to `field` in the same pass.
    template <class Field>
    void common(Entity& e, std::span<const Tag> tags, std::size_t& xdataAt, bool& paper,
                Field field) {
        e.handle = handle_;
        e.owner = owner_;
        xdataAt = tags.size();
        for (std::size_t i = 1; i < tags.size(); ++i) {
            const Tag& t = tags[i];
            if (t.code >= 1000) {
                xdataAt = i;
                break;
            }
            if (t.code == 8) e.layer = layerName(t.value);
            if (t.code == 60) e.visible = t.value.find('1') == std::string_view::npos;
            if (t.code == 67) paper = t.value.find('1') != std::string_view::npos;
            field(t);
        }
    }
    void common(Entity& e, std::span<const Tag> tags, std::size_t& xdataAt, bool& paper) {
        common(e, tags, xdataAt, paper, [](const Tag&) {});
    }

    static void point(const Tag& t, int base, Point3& p) {
        if (t.code == base)
            parseDouble(t.value, p.x);
        else if (t.code == base + 10)
            parseDouble(t.value, p.y);
        else if (t.code == base + 20)
            parseDouble(t.value, p.z);
    }

    void textFields(drawing::TextBase& e, std::span<const Tag> tags, std::size_t end, int vCode) {
        int h = 0, v = 0;
        for (std::size_t i = 1; i < end; ++i) {
            const Tag& t = tags[i];
            if (t.code == 101) break;  // embedded multi-line text of an attribute
            point(t, 10, e.insertion);
            point(t, 11, e.alignmentPoint);
            switch (t.code) {
                case 1:
                    e.text = text(t.value);
                    break;
                case 40:
                    parseDouble(t.value, e.height);
                    break;
                case 50: {
                    double d = 0;
                    parseDouble(t.value, d);
                    e.rotation = toRadians(d);
                    break;
                }
                case 7:
                    e.style = sharedName(t.value);
                    break;
                case 72: {
                    std::int64_t x = 0;
                    parseInt(t.value, x);
                    h = static_cast<int>(x);
                    break;
                }
                default:
                    if (t.code == vCode) {
                        std::int64_t x = 0;
                        parseInt(t.value, x);
                        v = static_cast<int>(x);
                    }
                    break;
            }
        }
        e.alignment = alignmentOf(h, v);
    }

    void entity(Record& r, std::span<const Tag> tags, drawing::BlockDefinition* block) {
        // Records that belong to the entity before them.
        if (head_ && (r.type() == "ATTRIB" || r.type() == "VERTEX" || r.type() == "SEQEND")) {
            head_->following++;
            if (r.type() == "SEQEND") {
                if (headRef_) headRef_->endMarker = handle_;
                endHead();
            } else if (r.type() == "ATTRIB" && headRef_) {
                auto a = doc_.make<drawing::Attribute>();
                std::size_t xd;
                bool paper = false;
                common(*a, tags, xd, paper);
                textFields(*a, tags, xd, 74);
                for (std::size_t i = 1; i < xd; ++i) {
                    if (tags[i].code == 101) break;
                    if (tags[i].code == 2) a->tag = text(tags[i].value);
                    if (tags[i].code == 70) {
                        std::int64_t x = 0;
                        parseInt(tags[i].value, x);
                        a->flags = static_cast<std::int16_t>(x);
                    }
                }
                readXData(tags, xd, *a, *codec_);
                a->source = entitySource(r, *a);
                headRef_->attributes.push_back(std::move(a));
            }
            return;
        }
        endHead();
        const std::string_view type = r.type();
        // The types the cut passes over come here only when the cut is told of none; a
        // polyline's vertices and end follow it, and are passed over with it.
        if (listing_ && (passedOverInListing(type) || type == "POLYLINE" || type == "VERTEX" ||
                         type == "SEQEND")) {
            passOver(r, tags, block);
            return;
        }
        std::unique_ptr<Entity> e;
        std::size_t xd = 0;
        bool paper = false;
        if (type == "LINE") {
            auto l = doc_.make<drawing::Line>();
            common(*l, tags, xd, paper, [&l](const Tag& t) {
                point(t, 10, l->start);
                point(t, 11, l->end);
            });
            e = std::move(l);
        } else if (type == "CIRCLE" || type == "ARC") {
            const bool arc = type == "ARC";
            std::unique_ptr<Entity> made;
            Point3* center;
            double* radius;
            drawing::Arc* a = nullptr;
            if (arc) {
                auto x = doc_.make<drawing::Arc>();
                a = x.get();
                center = &x->center;
                radius = &x->radius;
                made = std::move(x);
            } else {
                auto x = doc_.make<drawing::Circle>();
                center = &x->center;
                radius = &x->radius;
                made = std::move(x);
            }
            common(*made, tags, xd, paper, [&](const Tag& t) {
                point(t, 10, *center);
                if (t.code == 40) parseDouble(t.value, *radius);
                double d;
                if (a && t.code == 50 && parseDouble(t.value, d)) a->startAngle = toRadians(d);
                if (a && t.code == 51 && parseDouble(t.value, d)) a->endAngle = toRadians(d);
            });
            e = std::move(made);
        } else if (type == "TEXT") {
            auto t = doc_.make<drawing::Text>();
            common(*t, tags, xd, paper);
            textFields(*t, tags, xd, 73);
            e = std::move(t);
        } else if (type == "ATTDEF") {
            auto t = doc_.make<drawing::AttributeDefinition>();
            common(*t, tags, xd, paper);
            textFields(*t, tags, xd, 74);
            for (std::size_t i = 1; i < xd; ++i) {
                if (tags[i].code == 101) break;
                if (tags[i].code == 2) t->tag = text(tags[i].value);
                if (tags[i].code == 3) t->prompt = text(tags[i].value);
                if (tags[i].code == 70) {
                    std::int64_t x = 0;
                    parseInt(tags[i].value, x);
                    t->flags = static_cast<std::int16_t>(x);
                }
            }
            e = std::move(t);
        } else if (type == "INSERT") {
            auto ref = doc_.make<drawing::BlockReference>();
            bool follows = false;
            common(*ref, tags, xd, paper, [&](const Tag& t) {
                point(t, 10, ref->insertion);
                double d;
                switch (t.code) {
                    case 2:
                        ref->name = text(t.value);
                        break;
                    case 41:
                        parseDouble(t.value, ref->xScale);
                        break;
                    case 42:
                        parseDouble(t.value, ref->yScale);
                        break;
                    case 43:
                        parseDouble(t.value, ref->zScale);
                        break;
                    case 50:
                        if (parseDouble(t.value, d)) ref->rotation = toRadians(d);
                        break;
                    case 66:
                        follows = t.value.find('1') != std::string_view::npos;
                        break;
                    default:
                        break;
                }
            });
            if (follows) {
                head_ = holdHead(r);
                headRef_ = ref.get();
            }
            e = std::move(ref);
        } else if (type == "HATCH") {
            auto h = doc_.make<drawing::Hatch>();
            h->boundaryHeld = false;
            common(*h, tags, xd, paper, [&](const Tag& t) {
                std::int64_t x = 0;
                if (t.code == 2 && h->patternName == "SOLID") h->patternName = text(t.value);
                if (t.code == 71 && parseInt(t.value, x)) h->associative = x != 0;
                if (t.code == 76 && parseInt(t.value, x))
                    h->patternType = static_cast<std::int16_t>(x);
                if (t.code == 30) parseDouble(t.value, h->elevation);
            });
            e = std::move(h);
        } else {
            e = doc_.make<drawing::OtherEntity>(typeName(type));
            common(*e, tags, xd, paper);
            if (type == "POLYLINE") head_ = holdHead(r);
        }
        readXData(tags, xd, *e, *codec_);
        e->source = entitySource(r, *e);
        drawing::BlockDefinition& target = block ? *block : placeOf(e->owner, paper);
        target.entities.push_back(std::move(e));
    }

    // The block an entity of the ENTITIES section goes into: its owner where that is a
    // layout's, else the space that its group 67 names.
    drawing::BlockDefinition& placeOf(Handle owner, bool paper) {
        drawing::BlockDefinition* block = ownerBlock(owner);
        return block && block->isLayout() ? *block : spaceBlock(paper);
    }

    // An entity that a listing read passes over. A polyline's vertices and end follow it, as
    // they do when it is built. Of an entity of the ENTITIES section, the space it would go
    // into is made, as building it makes it, so that the drawing has the same blocks in the
    // same order; once both spaces are known, nothing of it is read.
    void passOver(Record& r, std::span<const Tag> tags, const drawing::BlockDefinition* block) {
        if (r.type() == "POLYLINE") head_ = holdHead(r);
        if (!block && !spacesMade()) placeOf(owner_, inPaperSpace(tags));
    }

    // Whether the blocks of both spaces are there, so that an entity of the ENTITIES section
    // makes none, whichever it goes into.
    bool spacesMade() {
        for (const bool paper : {false, true}) {
            bool& made = spaceMade_[paper ? 1 : 0];
            if (!made)
                made = doc_.findBlock(paper ? "*Paper_Space" : "*Model_Space") ||
                       doc_.findBlock(paper ? "$PAPER_SPACE" : "$MODEL_SPACE");
            if (!made) return false;
        }
        return true;
    }

    // Whether the entity's group 67 puts it in paper space.
    static bool inPaperSpace(std::span<const Tag> tags) {
        bool paper = false;
        for (std::size_t i = 1; i < tags.size() && tags[i].code < 1000; ++i)
            if (tags[i].code == 67) paper = tags[i].value.find('1') != std::string_view::npos;
        return paper;
    }

    drawing::Document& doc_;
    std::shared_ptr<LoadedFile> loaded_;
    Handle handle_ = 0;  // of the record being read
    Handle owner_ = 0;
    const TextCodec* codec_ = nullptr;
    std::string tableName_;
    std::unordered_map<std::string, std::pair<std::size_t, Handle>> blockRecords_;  // record
    std::unordered_map<Handle, drawing::BlockDefinition*> blockByHandle_;
    drawing::BlockDefinition* spaceBlocks_[2] = {nullptr, nullptr};  // model, paper
    bool spaceMade_[2] = {false, false};  // the space's block is there (see spacesMade)
    Handle lastOwner_ = 0;
    drawing::BlockDefinition* lastOwnerBlock_ = nullptr;
    drawing::BlockDefinition* block_ = nullptr;
    Record* head_ = nullptr;
    drawing::BlockReference* headRef_ = nullptr;
    bool kept_;
    bool listing_;
    std::uint32_t index_ = 0;  // of the record being read
    Record headCopy_;
    // Without the records: entities to give their handle at the end, and references their
    // end marker, with the record that has it.
    std::vector<std::pair<Entity*, std::uint32_t>> renumbered_;
    std::vector<std::pair<drawing::BlockReference*, std::uint32_t>> endMarkers_;
    std::string_view clayerRaw_;
    std::string_view lastLayerRaw_;
    std::string_view lastTypeRaw_;
    std::string_view lastType_;
    const drawing::SharedName* lastLayer_ = nullptr;
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>()(s);
        }
    };
    std::unordered_map<std::string, drawing::SharedName, NameHash, std::equal_to<>> names_;
    bool tileMode_ = true;
    struct PendingLayout {
        std::unique_ptr<drawing::Layout> layout;
        Handle blockRecord;
    };
    std::vector<PendingLayout> layouts_;
};

void Binder::finish() {
    auto& f = loaded_->file;
    // Sections without records (an empty ENTITIES section, as a new drawing has) are found
    // by name: what is added goes into them rather than into sections of their own.
    for (std::size_t i = 0; i < f.sections.size(); ++i) {
        const std::string_view name = f.sections[i].name;
        std::size_t* slot = name == "HEADER"     ? &loaded_->headerSection
                            : name == "ENTITIES" ? &loaded_->entitiesSection
                            : name == "BLOCKS"   ? &loaded_->blocksSection
                            : name == "OBJECTS"  ? &loaded_->objectsSection
                                                 : nullptr;
        if (slot && *slot == npos) *slot = i;
    }
    if (!codec_) {
        loaded_->codec = std::make_unique<TextCodec>(f.codePage, isUtf8Version(f.acadver));
        codec_ = loaded_->codec.get();
    }
    doc_.fileVersion = f.acadver;
    // Entities of layouts: model space always, paper space when the file has one.
    drawing::BlockDefinition& model = spaceBlock(false);
    for (auto& p : layouts_) {
        drawing::BlockDefinition* block = nullptr;
        if (auto it = blockByHandle_.find(p.blockRecord); it != blockByHandle_.end())
            block = it->second;
        if (!block) continue;
        if (block->layout) continue;  // two layouts naming one block: keep the first
        p.layout->block = block;
        doc_.addLayout(std::move(p.layout));
    }
    if (!model.layout) {
        // No layout objects (R12, some writers): the spaces the file has, as AutoCAD names them.
        auto m = std::make_unique<drawing::Layout>();
        m->name = "Model";
        m->tabOrder = 0;
        m->block = &model;
        doc_.addLayout(std::move(m));
        drawing::BlockDefinition& paper = spaceBlock(true);
        if (!paper.layout) {
            auto l = std::make_unique<drawing::Layout>();
            l->name = "Layout1";
            l->tabOrder = 1;
            l->block = &paper;
            doc_.addLayout(std::move(l));
        }
    }
    doc_.sortLayouts();
    if (!tileMode_) {
        for (const auto& l : doc_.layouts())
            if (l->block && (drawing::sameName(l->block->name, "*Paper_Space") ||
                             drawing::sameName(l->block->name, "$PAPER_SPACE")))
                doc_.activeLayout = l.get();
    }
    if (!doc_.activeLayout) {
        for (const auto& l : doc_.layouts())
            if (l->isModel()) doc_.activeLayout = l.get();
    }
    // Every drawing has layer 0; a file without it gets it as the CAD program would add it.
    if (!doc_.findLayer("0")) {
        auto zero = std::make_unique<drawing::Layer>();
        zero->name = "0";
        doc_.addLayer(std::move(zero));
        f.repairs.push_back({0, "the layer table had no layer 0; it is added"});
    }
    loaded_->clayer = codec_->decode(clayerRaw_);
    doc_.activeLayer = doc_.findLayer(loaded_->clayer);
    doc_.handseed = std::max<Handle>(f.handseed, f.maxHandle + 1);
    loaded_->seed = doc_.handseed;
    loaded_->activeLayer = doc_.activeLayer;
    loaded_->paperActive = !doc_.currentLayout().isModel();
    if (!kept_) {
        endHead();
        for (const auto& [e, index] : renumbered_) {
            if (e->handle == 0) {
                e->handle = f.givenHandle(index);
            } else if (auto it = f.newHandles.find(index); it != f.newHandles.end()) {
                e->handle = it->second;
            }
        }
        for (const auto& [ref, index] : endMarkers_)
            if (ref->endMarker == 0) ref->endMarker = f.givenHandle(index);
    }
    // Entities that came without a handle take the one given to their record.
    if (kept_ && !f.unhandled.empty()) {
        auto give = [&](Entity& e) {
            if (e.handle == 0 && e.source)
                e.handle = f.givenHandle(static_cast<const Record*>(e.source)->index);
        };
        for (const auto& b : doc_.blocks()) {
            for (const auto& e : b->entities) {
                give(*e);
                if (e->kind != EntityKind::BlockReference) continue;
                auto& ref = static_cast<drawing::BlockReference&>(*e);
                for (const auto& a : ref.attributes)
                    give(*a);
                // The end marker of its attributes is the last record that belongs to it.
                if (const auto* r = static_cast<const Record*>(ref.source);
                    r && ref.endMarker == 0 && r->following != 0)
                    ref.endMarker = f.givenHandle(r->index + r->following);
            }
        }
    }
    // Entity handles renamed by the duplicate-handle repair.
    if (kept_ && !f.newHandles.empty()) {
        std::unordered_map<const Record*, Handle> renamed;
        for (const auto& [index, handle] : f.newHandles)
            renamed[&f.records[index]] = handle;
        for (const auto& b : doc_.blocks()) {
            for (const auto& e : b->entities) {
                if (auto it = renamed.find(static_cast<const Record*>(e->source));
                    it != renamed.end())
                    e->handle = it->second;
                if (e->kind == EntityKind::BlockReference)
                    for (const auto& a : static_cast<drawing::BlockReference&>(*e).attributes)
                        if (auto it2 = renamed.find(static_cast<const Record*>(a->source));
                            it2 != renamed.end())
                            a->handle = it2->second;
            }
        }
    }
}

}  // namespace

bool passedOverInListing(std::string_view type) {
    // Asked of every entity record as the cut reads it: by length first.
    switch (type.size()) {
        case 3:
            return type == "ARC" || type == "RAY";
        case 4:
            return type == "LINE" || type == "TEXT";
        case 5:
            return type == "MTEXT" || type == "POINT" || type == "SOLID" || type == "TRACE" ||
                   type == "HATCH" || type == "XLINE";
        case 6:
            return type == "CIRCLE" || type == "SPLINE" || type == "3DFACE";
        case 7:
            return type == "ELLIPSE";
        case 10:
            return type == "LWPOLYLINE";
        default:
            return false;
    }
}

void readInto(drawing::Document& doc, const std::shared_ptr<LoadedFile>& loaded, std::string bytes,
              const std::string& name, const ParseOptions& options) {
    Binder binder(doc, loaded, options.keepRecords);
    DxfFile::parseInto(loaded->file, std::move(bytes), name, &binder, options);
    binder.finish();
}

void readViewInto(drawing::Document& doc, const std::shared_ptr<LoadedFile>& loaded,
                  const FileView& file, const std::string& name, bool releaseRead,
                  const ParseOptions& options, EntityScope scope) {
    // The records of a listing read are let go: the drawing it makes is never written.
    const bool listing = scope == EntityScope::Listing && !options.keepRecords;
    Binder binder(doc, loaded, options.keepRecords, listing);
    ParseOptions reading = options;
    if (listing) reading.passOver = passedOverInListing;
    std::function<void(std::size_t)> release;
    std::size_t released = 0;
    if (releaseRead)
        release = [&file, &released](std::size_t end) {
            releaseBefore(file, end, released);
            released = std::max(released, end);
        };
    DxfFile::parseViewInto(loaded->file, file.bytes, file.owner, name, &binder, release, reading);
    binder.finish();
}

}  // namespace dxf::detail
