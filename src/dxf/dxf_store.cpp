#include "dxf/dxf_store.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <numbers>
#include <set>
#include <unordered_map>

#include "dxf/atomic_file.h"
#include "dxf/dxf_file.h"
#include "dxf/file_writer.h"
#include "dxf/tag_writer.h"
#include "dxf/template_drawing.h"
#include "dxf/text_codec.h"

namespace dxf {

using drawing::Entity;
using drawing::EntityKind;
using drawing::Handle;
using drawing::Point3;

namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

double toRadians(double deg) {
    return deg * std::numbers::pi / 180.0;
}
double toDegrees(double rad) {
    return rad * 180.0 / std::numbers::pi;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// What a document read from a file keeps of it.
struct LoadedFile {
    DxfFile file;
    std::unique_ptr<TextCodec> codec;
    std::unordered_map<std::string, std::size_t> header;  // variable -> record
    struct Table {
        std::size_t endtab = npos;
        Handle handle = 0;
    };
    std::unordered_map<std::string, Table> tables;
    std::size_t headerSection = npos, entitiesSection = npos, blocksSection = npos,
                objectsSection = npos;
    Handle layoutDictionary = 0;   // the dictionary that owns the LAYOUT objects
    std::set<std::string> appIds;  // upper case, as read
    double textSize = 2.5;
    std::string clayer;
    const drawing::Layer* activeLayer = nullptr;  // as read
    bool paperActive = false;                     // $TILEMODE 0 as read
    Handle seed = 0;                              // the next free handle as read
};

// Where a block definition stands in the file.
struct BlockSource {
    std::size_t blockRecord = npos;         // BLOCK_RECORD
    std::size_t begin = npos;               // BLOCK
    std::size_t end = npos;                 // ENDBLK
    bool inEntities = false;                // its entities are in the ENTITIES section
    Handle beginHandle = 0, endHandle = 0;  // for blocks the program added
};

// Alignment as the automation interface numbers it <-> DXF horizontal and vertical groups.
struct Justify {
    int h, v;
};
constexpr Justify kJustify[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {0, 3}, {1, 3},
                                {2, 3}, {0, 2}, {1, 2}, {2, 2}, {0, 1}, {1, 1}, {2, 1}};

drawing::TextAlignment alignmentOf(int h, int v) {
    for (int i = 0; i < 15; ++i)
        if (kJustify[i].h == h && kJustify[i].v == v) return drawing::TextAlignment(i);
    return drawing::TextAlignment::Left;
}

// Builds the database from the records as the reader finds them.
class Binder : public RecordSink {
  public:
    Binder(drawing::Document& doc, std::shared_ptr<LoadedFile> loaded)
        : doc_(doc), loaded_(std::move(loaded)) {}

    void record(Record& r, std::size_t index, std::string_view section, std::span<const Tag> tags,
                Handle handle, Handle owner) override {
        handle_ = handle;
        owner_ = owner;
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

    void finish();

  private:
    std::string text(std::string_view raw) const { return codec_->decode(raw); }
    // Entities mostly come in runs on one layer: its name is decoded and shared once a run.
    const drawing::SharedName& layerName(std::string_view raw) {
        if (!layerRead_ || raw != lastLayerRaw_) {
            lastLayer_ = text(raw);
            lastLayerRaw_ = raw;
            layerRead_ = true;
        }
        return lastLayer_;
    }
    std::shared_ptr<void> source(Record& r) const {
        return std::shared_ptr<void>(std::static_pointer_cast<void>(loaded_), &r);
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
        const char* name = paper ? "*Paper_Space" : "*Model_Space";
        if (auto* b = doc_.findBlock(name)) return *b;
        if (auto* b = doc_.findBlock(paper ? "$PAPER_SPACE" : "$MODEL_SPACE")) return *b;
        auto block = std::make_unique<drawing::BlockDefinition>();
        block->name = name;
        auto src = std::make_shared<BlockSource>();
        src->inEntities = true;
        block->source = src;
        return doc_.addBlock(std::move(block));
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
            head_ = nullptr;
            return;
        }
        if (r.type() == "ENDBLK") {
            if (block_) static_cast<BlockSource*>(block_->source.get())->end = index;
            block_ = nullptr;
            head_ = nullptr;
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

    void common(Entity& e, Record&, std::span<const Tag> tags, std::size_t& xdataAt, bool& paper) {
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
        }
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
                    e.style = text(t.value);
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
                head_ = nullptr;
                headRef_ = nullptr;
            } else if (r.type() == "ATTRIB" && headRef_) {
                auto a = std::make_unique<drawing::Attribute>();
                std::size_t xd;
                bool paper = false;
                common(*a, r, tags, xd, paper);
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
                a->source = &r;
                headRef_->attributes.push_back(std::move(a));
            }
            return;
        }
        head_ = nullptr;
        headRef_ = nullptr;
        std::unique_ptr<Entity> e;
        const std::string_view type = r.type();
        std::size_t xd = 0;
        bool paper = false;
        if (type == "LINE") {
            auto l = std::make_unique<drawing::Line>();
            common(*l, r, tags, xd, paper);
            for (std::size_t i = 1; i < xd; ++i) {
                point(tags[i], 10, l->start);
                point(tags[i], 11, l->end);
            }
            e = std::move(l);
        } else if (type == "CIRCLE" || type == "ARC") {
            const bool arc = type == "ARC";
            std::unique_ptr<Entity> made;
            Point3* center;
            double* radius;
            drawing::Arc* a = nullptr;
            if (arc) {
                auto x = std::make_unique<drawing::Arc>();
                a = x.get();
                center = &x->center;
                radius = &x->radius;
                made = std::move(x);
            } else {
                auto x = std::make_unique<drawing::Circle>();
                center = &x->center;
                radius = &x->radius;
                made = std::move(x);
            }
            common(*made, r, tags, xd, paper);
            for (std::size_t i = 1; i < xd; ++i) {
                point(tags[i], 10, *center);
                if (tags[i].code == 40) parseDouble(tags[i].value, *radius);
                double d;
                if (a && tags[i].code == 50 && parseDouble(tags[i].value, d))
                    a->startAngle = toRadians(d);
                if (a && tags[i].code == 51 && parseDouble(tags[i].value, d))
                    a->endAngle = toRadians(d);
            }
            e = std::move(made);
        } else if (type == "TEXT") {
            auto t = std::make_unique<drawing::Text>();
            common(*t, r, tags, xd, paper);
            textFields(*t, tags, xd, 73);
            e = std::move(t);
        } else if (type == "ATTDEF") {
            auto t = std::make_unique<drawing::AttributeDefinition>();
            common(*t, r, tags, xd, paper);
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
            auto ref = std::make_unique<drawing::BlockReference>();
            common(*ref, r, tags, xd, paper);
            bool follows = false;
            for (std::size_t i = 1; i < xd; ++i) {
                const Tag& t = tags[i];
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
            }
            if (follows) {
                head_ = &r;
                headRef_ = ref.get();
            }
            e = std::move(ref);
        } else if (type == "HATCH") {
            auto h = std::make_unique<drawing::Hatch>();
            h->boundaryHeld = false;
            common(*h, r, tags, xd, paper);
            for (std::size_t i = 1; i < xd; ++i) {
                const Tag& t = tags[i];
                std::int64_t x = 0;
                if (t.code == 2 && h->patternName == "SOLID") h->patternName = text(t.value);
                if (t.code == 71 && parseInt(t.value, x)) h->associative = x != 0;
                if (t.code == 76 && parseInt(t.value, x))
                    h->patternType = static_cast<std::int16_t>(x);
                if (t.code == 30) parseDouble(t.value, h->elevation);
            }
            e = std::move(h);
        } else {
            e = std::make_unique<drawing::OtherEntity>(type);
            common(*e, r, tags, xd, paper);
            if (type == "POLYLINE") head_ = &r;
        }
        readXData(tags, xd, *e, *codec_);
        e->source = &r;
        drawing::BlockDefinition* target = block;
        if (!target) {
            auto it = blockByHandle_.find(e->owner);
            target = it != blockByHandle_.end() && it->second->isLayout() ? it->second
                                                                          : &spaceBlock(paper);
            if (e->owner == 0 || it == blockByHandle_.end()) target = &spaceBlock(paper);
        }
        target->entities.push_back(std::move(e));
    }

    drawing::Document& doc_;
    std::shared_ptr<LoadedFile> loaded_;
    Handle handle_ = 0;  // of the record being read
    Handle owner_ = 0;
    const TextCodec* codec_ = nullptr;
    std::string tableName_;
    std::unordered_map<std::string, std::pair<std::size_t, Handle>> blockRecords_;  // record
    std::unordered_map<Handle, drawing::BlockDefinition*> blockByHandle_;
    drawing::BlockDefinition* block_ = nullptr;
    Record* head_ = nullptr;
    drawing::BlockReference* headRef_ = nullptr;
    std::string_view clayerRaw_;
    std::string_view lastLayerRaw_;
    drawing::SharedName lastLayer_;
    bool layerRead_ = false;
    bool tileMode_ = true;
    struct PendingLayout {
        std::unique_ptr<drawing::Layout> layout;
        Handle blockRecord;
    };
    std::vector<PendingLayout> layouts_;

    friend class dxf::DxfStore;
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
    // Entity handles renamed by the duplicate-handle repair.
    if (!f.newHandles.empty()) {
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

// --- writing --------------------------------------------------------------------------

class EntityWriter {
  public:
    EntityWriter(std::string& out, std::string_view eol, const TextCodec& codec, bool r12)
        : w_(out, eol), codec_(codec), r12_(r12) {}

    TagWriter& tags() { return w_; }
    std::string encode(std::string_view utf8) const { return codec_.encode(utf8); }

    void start(std::string_view type, Handle handle, Handle owner, const std::string& layer,
               bool visible, bool paper, bool hasHandles) {
        w_.text(0, type);
        if (hasHandles) w_.handle(5, handle);
        if (!r12_) {
            if (owner) w_.handle(330, owner);
            w_.text(100, "AcDbEntity");
        }
        if (paper) w_.integer(67, 1);
        w_.text(8, encode(layer));
        if (!visible) w_.integer(60, 1);
    }
    void subclass(std::string_view name) {
        if (!r12_) w_.text(100, name);
    }

    void xdata(const Entity& e) {
        for (const auto& rec : e.xdata) {
            w_.text(1001, encode(rec.application));
            for (const auto& item : rec.items) {
                std::visit(
                    [&](const auto& v) {
                        using T = std::decay_t<decltype(v)>;
                        if constexpr (std::is_same_v<T, std::string>) {
                            const bool textual = item.code == 1000 || item.code == 1003;
                            const std::string raw = textual ? encode(v) : v;
                            if (item.code == 1000 && raw.size() > drawing::MaxXDataStringBytes)
                                throw drawing::FileError(
                                    "an XData string of \"" + rec.application +
                                    "\" is longer than " +
                                    std::to_string(drawing::MaxXDataStringBytes) +
                                    " bytes, more than DXF can hold");
                            w_.text(item.code, raw);
                        } else if constexpr (std::is_same_v<T, Point3>) {
                            w_.point(item.code, v.x, v.y, v.z);
                        } else if constexpr (std::is_same_v<T, double>) {
                            w_.real(item.code, v);
                        } else {
                            w_.integer(item.code, v);
                        }
                    },
                    item.value);
            }
        }
    }

    void text(const drawing::TextBase& t, int vCode, bool isText) {
        subclass("AcDbText");
        w_.point(10, t.insertion.x, t.insertion.y, t.insertion.z);
        w_.real(40, t.height);
        w_.text(1, encode(t.text));
        if (t.rotation != 0.0) w_.real(50, toDegrees(t.rotation));
        w_.text(7, encode(t.style));
        const Justify j = kJustify[static_cast<int>(t.alignment) % 15];
        if (j.h) w_.integer(72, j.h);
        if (j.h || j.v) w_.point(11, t.alignmentPoint.x, t.alignmentPoint.y, t.alignmentPoint.z);
        if (isText) {
            subclass("AcDbText");
            if (j.v) w_.integer(vCode, j.v);
        }
        (void)vCode;
    }

  private:
    TagWriter w_;
    const TextCodec& codec_;
    bool r12_;
};

class Saver {
  public:
    Saver(drawing::Document& doc, LoadedFile& loaded)
        : doc_(doc), L_(loaded), r12_(isR12(loaded.file.acadver)) {}

    std::string run();

  private:
    bool paperBlock(const drawing::BlockDefinition& b) const {
        return b.layout && !b.layout->isModel();
    }
    void writeNew(std::string& out, Entity& e, const drawing::BlockDefinition& block);
    void writeR12Fill(EntityWriter& w, drawing::Hatch& h, const drawing::BlockDefinition& block,
                      bool paper, bool handles);
    void writeMerged(std::string& out, Entity& e, const drawing::BlockDefinition& block);
    void writeAttribs(std::string& out, drawing::BlockReference& ref,
                      const drawing::BlockDefinition& block, bool merged);
    void entities(drawing::BlockDefinition& block, std::string& added);
    void newBlock(drawing::BlockDefinition& block);
    void newLayouts();
    void header();
    // Where a new record of a table goes: before the table's ENDTAB, or into a table of its
    // own when the file has none (minimal files often have no TABLES section at all).
    std::string& beforeEndtab(const char* table) {
        auto it = L_.tables.find(table);
        if (it == L_.tables.end()) {
            if (!r12_ && !newTableHandles_.count(table)) newTableHandles_[table] = doc_.newHandle();
            return newTables_[table];
        }
        if (it->second.endtab == npos) return lost_;
        return changes_.insertBefore[it->second.endtab];
    }
    Handle tableHandle(const char* table) const {
        auto it = L_.tables.find(table);
        if (it != L_.tables.end()) return it->second.handle;
        auto added = newTableHandles_.find(table);
        return added == newTableHandles_.end() ? 0 : added->second;
    }
    void missingSections();
    bool hasHandles() const { return !r12_ || L_.file.maxHandle != 0; }

    drawing::Document& doc_;
    LoadedFile& L_;
    bool r12_;
    Changes changes_;
    std::string lost_;                              // text for tables the file lacks (dropped)
    std::map<std::string, std::string> newTables_;  // records of tables the file lacks
    std::map<std::string, Handle> newTableHandles_;
    std::string newBlocks_;  // definitions, when the file has no BLOCKS section
};

void Saver::writeNew(std::string& out, Entity& e, const drawing::BlockDefinition& block) {
    EntityWriter w(out, L_.file.lineEnd, *L_.codec, r12_);
    const bool paper = paperBlock(block);
    const bool handles = hasHandles();
    auto& t = w.tags();
    switch (e.kind) {
        case EntityKind::Line: {
            auto& l = static_cast<drawing::Line&>(e);
            w.start("LINE", e.handle, block.handle, e.layer, e.visible, paper, handles);
            w.subclass("AcDbLine");
            t.point(10, l.start.x, l.start.y, l.start.z);
            t.point(11, l.end.x, l.end.y, l.end.z);
            break;
        }
        case EntityKind::Circle: {
            auto& c = static_cast<drawing::Circle&>(e);
            w.start("CIRCLE", e.handle, block.handle, e.layer, e.visible, paper, handles);
            w.subclass("AcDbCircle");
            t.point(10, c.center.x, c.center.y, c.center.z);
            t.real(40, c.radius);
            break;
        }
        case EntityKind::Arc: {
            auto& a = static_cast<drawing::Arc&>(e);
            w.start("ARC", e.handle, block.handle, e.layer, e.visible, paper, handles);
            w.subclass("AcDbCircle");
            t.point(10, a.center.x, a.center.y, a.center.z);
            t.real(40, a.radius);
            w.subclass("AcDbArc");
            t.real(50, toDegrees(a.startAngle));
            t.real(51, toDegrees(a.endAngle));
            break;
        }
        case EntityKind::Text: {
            w.start("TEXT", e.handle, block.handle, e.layer, e.visible, paper, handles);
            w.text(static_cast<drawing::TextBase&>(e), 73, true);
            break;
        }
        case EntityKind::AttributeDefinition: {
            auto& a = static_cast<drawing::AttributeDefinition&>(e);
            w.start("ATTDEF", e.handle, block.handle, e.layer, e.visible, paper, handles);
            w.text(a, 74, false);
            w.subclass("AcDbAttributeDefinition");
            t.text(3, w.encode(a.prompt));
            t.text(2, w.encode(a.tag));
            t.integer(70, a.flags);
            const Justify j = kJustify[static_cast<int>(a.alignment) % 15];
            if (j.v) t.integer(74, j.v);
            break;
        }
        case EntityKind::BlockReference: {
            auto& r = static_cast<drawing::BlockReference&>(e);
            w.start("INSERT", e.handle, block.handle, e.layer, e.visible, paper, handles);
            w.subclass("AcDbBlockReference");
            if (!r.attributes.empty()) t.integer(66, 1);
            t.text(2, w.encode(r.name));
            t.point(10, r.insertion.x, r.insertion.y, r.insertion.z);
            if (r.xScale != 1.0) t.real(41, r.xScale);
            if (r.yScale != 1.0) t.real(42, r.yScale);
            if (r.zScale != 1.0) t.real(43, r.zScale);
            if (r.rotation != 0.0) t.real(50, toDegrees(r.rotation));
            w.xdata(e);
            writeAttribs(out, r, block, false);
            return;
        }
        case EntityKind::Hatch: {
            auto& h = static_cast<drawing::Hatch&>(e);
            if (r12_) {
                writeR12Fill(w, h, block, paper, handles);
                return;
            }
            w.start("HATCH", e.handle, block.handle, e.layer, e.visible, paper, handles);
            w.subclass("AcDbHatch");
            t.point(10, 0.0, 0.0, h.elevation);
            t.point(210, 0.0, 0.0, 1.0);
            t.text(2, w.encode(h.patternName));
            t.integer(70, h.solid() ? 1 : 0);
            t.integer(71, h.associative ? 1 : 0);
            t.integer(91, static_cast<std::int64_t>(h.loops.size()));
            for (const auto& loop : h.loops) {
                t.integer(92, loop.flags);
                t.integer(93, static_cast<std::int64_t>(loop.edges.size()));
                for (const auto& edge : loop.edges) {
                    if (const auto* l = std::get_if<drawing::LineEdge>(&edge)) {
                        t.integer(72, 1);
                        t.real(10, l->start.x);
                        t.real(20, l->start.y);
                        t.real(11, l->end.x);
                        t.real(21, l->end.y);
                    } else {
                        const auto& a = std::get<drawing::ArcEdge>(edge);
                        t.integer(72, 2);
                        t.real(10, a.center.x);
                        t.real(20, a.center.y);
                        t.real(40, a.radius);
                        // Clockwise arcs store their angles mirrored, as AutoCAD does.
                        double s = toDegrees(a.startAngle), en = toDegrees(a.endAngle);
                        if (!a.counterClockwise) s = 360.0 - s, en = 360.0 - en;
                        t.real(50, s);
                        t.real(51, en);
                        t.integer(73, a.counterClockwise ? 1 : 0);
                    }
                }
                t.integer(97, 0);
            }
            t.integer(75, 0);
            t.integer(76, h.patternType);
            if (!h.solid()) {
                t.real(52, 0.0);
                t.real(41, 1.0);
                t.integer(77, 0);
                t.integer(78, 0);
            }
            t.integer(98, 0);
            break;
        }
        case EntityKind::Attribute:
        case EntityKind::Other:
            // The database does not create these on their own; nothing to write.
            return;
    }
    w.xdata(e);
}

// R12 has no HATCH entity. A solid fill is written as SOLID triangles fanned from the middle of
// each boundary (arcs in short chords), the form that readers of R12 files know; the fan is
// exact for boundaries seen whole from their middle, as the annotation blocks' quadrants are.
// A pattern cannot be expressed and is refused before anything is written.
void Saver::writeR12Fill(EntityWriter& w, drawing::Hatch& h, const drawing::BlockDefinition& block,
                         bool paper, bool handles) {
    if (!h.solid())
        throw drawing::FileError("an R12 drawing cannot hold the pattern hatch \"" + h.patternName +
                                 "\"; save the drawing in a newer version");
    auto& t = w.tags();
    bool first = true;
    for (const auto& loop : h.loops) {
        std::vector<drawing::Point3> points;
        for (const auto& edge : loop.edges) {
            if (const auto* l = std::get_if<drawing::LineEdge>(&edge)) {
                points.push_back(l->start);
                continue;
            }
            const auto& a = std::get<drawing::ArcEdge>(edge);
            constexpr double turn = 6.283185307179586;
            double sweep =
                a.counterClockwise ? a.endAngle - a.startAngle : a.startAngle - a.endAngle;
            sweep = std::fmod(sweep, turn);
            if (sweep <= 0) sweep += turn;
            const int steps = std::max(4, static_cast<int>(std::ceil(sweep / (turn / 128))));
            for (int k = 0; k < steps; ++k) {
                double angle = a.startAngle + (a.counterClockwise ? 1 : -1) * sweep * k / steps;
                points.push_back({a.center.x + a.radius * std::cos(angle),
                                  a.center.y + a.radius * std::sin(angle), a.center.z});
            }
        }
        if (points.size() < 3) continue;
        drawing::Point3 mid{};
        for (const auto& p : points)
            mid = {mid.x + p.x, mid.y + p.y, mid.z + p.z};
        const double n = static_cast<double>(points.size());
        mid = {mid.x / n, mid.y / n, h.elevation};
        for (std::size_t i = 0; i < points.size(); ++i) {
            const auto& p = points[i];
            const auto& q = points[(i + 1) % points.size()];
            const double area = (p.x - mid.x) * (q.y - mid.y) - (p.y - mid.y) * (q.x - mid.x);
            if (std::fabs(area) < 1e-12) continue;  // along a line through the middle
            const Handle handle = first ? h.handle : (handles ? doc_.newHandle() : 0);
            first = false;
            w.start("SOLID", handle, block.handle, h.layer, h.visible, paper, handles);
            t.point(10, mid.x, mid.y, h.elevation);
            t.point(11, p.x, p.y, h.elevation);
            t.point(12, q.x, q.y, h.elevation);
            t.point(13, q.x, q.y, h.elevation);
        }
    }
}

void Saver::writeAttribs(std::string& out, drawing::BlockReference& ref,
                         const drawing::BlockDefinition& block, bool merged) {
    EntityWriter w(out, L_.file.lineEnd, *L_.codec, r12_);
    const bool paper = paperBlock(block);
    for (auto& a : ref.attributes) {
        if (a->erased) continue;
        if (merged && a->source && !a->modified && !ref.modified) {
            out += L_.file.span(*static_cast<const Record*>(a->source));
            continue;
        }
        if (merged && a->source) {
            writeMerged(out, *a, block);
            continue;
        }
        if (a->handle == 0) a->handle = doc_.newHandle();
        w.start("ATTRIB", a->handle, ref.handle, a->layer, a->visible, paper, hasHandles());
        w.text(*a, 74, false);
        w.subclass("AcDbAttribute");
        w.tags().text(2, w.encode(a->tag));
        w.tags().integer(70, a->flags);
        const Justify j = kJustify[static_cast<int>(a->alignment) % 15];
        if (j.v) w.tags().integer(74, j.v);
        w.xdata(*a);
    }
    if (ref.attributes.empty()) return;
    if (ref.endMarker == 0) ref.endMarker = doc_.newHandle();
    w.tags().text(0, "SEQEND");
    if (hasHandles()) w.tags().handle(5, ref.endMarker);
    if (!r12_) {
        w.tags().handle(330, ref.handle);
        w.tags().text(100, "AcDbEntity");
    }
    if (paper) w.tags().integer(67, 1);
    w.tags().text(8, w.encode(ref.layer));
}

// A changed entity from the file: its own tags, with the values the database holds put in
// and its XData as the database has it now.
void Saver::writeMerged(std::string& out, Entity& e, const drawing::BlockDefinition& block) {
    const Record& r = *static_cast<const Record*>(e.source);
    const auto tags = L_.file.tags(r);
    EntityWriter w(out, L_.file.lineEnd, *L_.codec, r12_);
    auto& t = w.tags();
    std::unordered_map<int, std::string> values;  // group code -> new value text
    auto pt = [&](int code, const Point3& p) {
        values[code] = doubleText(p.x);
        values[code + 10] = doubleText(p.y);
        values[code + 20] = doubleText(p.z);
    };
    values[8] = w.encode(e.layer);
    switch (e.kind) {
        case EntityKind::Line: {
            auto& l = static_cast<drawing::Line&>(e);
            pt(10, l.start);
            pt(11, l.end);
            break;
        }
        case EntityKind::Circle: {
            auto& c = static_cast<drawing::Circle&>(e);
            pt(10, c.center);
            values[40] = doubleText(c.radius);
            break;
        }
        case EntityKind::Arc: {
            auto& a = static_cast<drawing::Arc&>(e);
            pt(10, a.center);
            values[40] = doubleText(a.radius);
            values[50] = doubleText(toDegrees(a.startAngle));
            values[51] = doubleText(toDegrees(a.endAngle));
            break;
        }
        case EntityKind::Text:
        case EntityKind::AttributeDefinition:
        case EntityKind::Attribute: {
            auto& x = static_cast<drawing::TextBase&>(e);
            pt(10, x.insertion);
            pt(11, x.alignmentPoint);
            values[1] = w.encode(x.text);
            values[40] = doubleText(x.height);
            break;
        }
        case EntityKind::BlockReference: {
            auto& x = static_cast<drawing::BlockReference&>(e);
            pt(10, x.insertion);
            values[41] = doubleText(x.xScale);
            values[42] = doubleText(x.yScale);
            values[43] = doubleText(x.zScale);
            values[50] = doubleText(toDegrees(x.rotation));
            break;
        }
        default:
            break;
    }
    bool wroteVisibility = false;
    bool embedded = false;
    // A reference given a z, scales or a rotation where the file had the defaults (and so
    // no tags): they go after the insertion point, in AutoCAD's order.
    constexpr int kPlaced[] = {30, 41, 42, 43, 50};
    std::set<int> present, placed;
    bool pointDone = false, placing = false;
    if (e.kind == EntityKind::BlockReference) {
        for (const Tag& tag : tags) {
            if (tag.code >= 1000) break;
            present.insert(tag.code);
        }
    }
    auto nonDefault = [&](int code) {
        const auto& x = static_cast<const drawing::BlockReference&>(e);
        switch (code) {
            case 30:
                return x.insertion.z != 0.0;
            case 41:
                return x.xScale != 1.0;
            case 42:
                return x.yScale != 1.0;
            case 43:
                return x.zScale != 1.0;
            default:
                return x.rotation != 0.0;
        }
    };
    auto placeMissing = [&](int below) {
        for (int code : kPlaced) {
            if (code >= below) break;
            if (present.count(code) || placed.count(code)) continue;
            placed.insert(code);
            if (nonDefault(code)) t.text(code, values[code]);
        }
    };
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const Tag& tag = tags[i];
        if (tag.code >= 1000) break;  // XData follows from the database
        if (tag.code == 101) embedded = true;
        if (placing && !embedded) {
            if (tag.code == 41 || tag.code == 42 || tag.code == 43 || tag.code == 50) {
                placeMissing(tag.code);
            } else {
                placeMissing(1000);
                placing = false;
            }
        }
        if (i == 0) {
            t.text(0, tag.value);
            continue;
        }
        if (tag.code == 5) {
            t.handle(5, e.handle);
            continue;
        }
        if (tag.code == 60) {
            t.integer(60, e.visible ? 0 : 1);
            wroteVisibility = true;
            continue;
        }
        if (!embedded && !pointDone && e.kind == EntityKind::BlockReference &&
            (tag.code == 10 || tag.code == 20 || tag.code == 30)) {
            const bool last =
                i + 1 >= tags.size() || (tags[i + 1].code != 20 && tags[i + 1].code != 30);
            if (last) pointDone = placing = true;
        }
        auto v = values.find(tag.code);
        if (!embedded && v != values.end()) {
            t.text(tag.code, v->second);
            if (tag.code != 8) values.erase(v);
            if (tag.code == 30 || (tag.code >= 41 && tag.code <= 43) || tag.code == 50)
                placed.insert(tag.code);
            if (tag.code == 8 && !wroteVisibility && !e.visible) {
                t.integer(60, 1);
                wroteVisibility = true;
            }
            continue;
        }
        t.text(tag.code, tag.value);
    }
    if (placing) placeMissing(1000);
    w.xdata(e);
    if (e.kind == EntityKind::BlockReference) {
        auto& ref = static_cast<drawing::BlockReference&>(e);
        writeAttribs(out, ref, block, true);
    }
}

void Saver::entities(drawing::BlockDefinition& block, std::string& added) {
    for (auto& ep : block.entities) {
        Entity& e = *ep;
        const Record* r = static_cast<const Record*>(e.source);
        if (e.added || !r) {
            if (!e.erased) writeNew(added, e, block);
            continue;
        }
        bool changed = e.modified || e.erased;
        if (!changed && e.kind == EntityKind::BlockReference)
            for (const auto& a : static_cast<drawing::BlockReference&>(e).attributes)
                changed = changed || a->modified || a->erased;
        if (!changed) continue;
        std::string text;
        if (!e.erased) writeMerged(text, e, block);
        changes_.replace[r->index] = std::move(text);
        for (std::uint32_t k = 1; k <= r->following; ++k)
            changes_.replace[r->index + k] = "";
    }
}

void Saver::newBlock(drawing::BlockDefinition& block) {
    auto src = std::static_pointer_cast<BlockSource>(block.source);
    if (!src) {
        src = std::make_shared<BlockSource>();
        block.source = src;
    }
    if (block.handle == 0) block.handle = doc_.newHandle();
    if (src->beginHandle == 0) src->beginHandle = doc_.newHandle();
    if (src->endHandle == 0) src->endHandle = doc_.newHandle();
    const std::string name = L_.codec->encode(block.name);
    if (!r12_) {
        TagWriter br(beforeEndtab("BLOCK_RECORD"), L_.file.lineEnd);
        br.text(0, "BLOCK_RECORD");
        br.handle(5, block.handle);
        br.handle(330, tableHandle("BLOCK_RECORD"));
        br.text(100, "AcDbSymbolTableRecord");
        br.text(100, "AcDbBlockTableRecord");
        br.text(2, name);
        if (block.layout) br.handle(340, block.layout->handle);
        br.integer(70, 0);
        br.integer(280, 1);
        br.integer(281, 0);
    }
    std::string& out =
        L_.blocksSection == npos ? newBlocks_ : changes_.sectionEnd[L_.blocksSection];
    TagWriter b(out, L_.file.lineEnd);
    bool attdefs = false;
    for (const auto& e : block.entities)
        attdefs = attdefs || (e->kind == EntityKind::AttributeDefinition && !e->erased);
    const bool paper = paperBlock(block);
    b.text(0, "BLOCK");
    if (hasHandles()) b.handle(5, src->beginHandle);
    if (!r12_) {
        b.handle(330, block.handle);
        b.text(100, "AcDbEntity");
    }
    if (paper) b.integer(67, 1);
    b.text(8, "0");
    if (!r12_) b.text(100, "AcDbBlockBegin");
    b.text(2, name);
    b.integer(70, attdefs ? 2 : 0);
    b.point(10, block.base.x, block.base.y, block.base.z);
    b.text(3, name);
    b.text(1, "");
    for (auto& e : block.entities)
        if (!e->erased) writeNew(out, *e, block);
    b.text(0, "ENDBLK");
    if (hasHandles()) b.handle(5, src->endHandle);
    if (!r12_) {
        b.handle(330, block.handle);
        b.text(100, "AcDbEntity");
    }
    if (paper) b.integer(67, 1);
    b.text(8, "0");
    if (!r12_) b.text(100, "AcDbBlockEnd");
}

void Saver::header() {
    auto set = [&](const char* name, auto write) {
        std::string text;
        TagWriter w(text, L_.file.lineEnd);
        w.text(9, name);
        write(w);
        auto it = L_.header.find(name);
        if (it != L_.header.end()) {
            changes_.replace[it->second] = std::move(text);
        } else if (L_.headerSection != npos) {
            changes_.sectionEnd[L_.headerSection] += text;
        }
    };
    if (doc_.textSize != L_.textSize)
        set("$TEXTSIZE", [&](TagWriter& w) { w.real(40, doc_.textSize); });
    if (doc_.activeLayer != L_.activeLayer && doc_.activeLayer) {
        const std::string clayer = doc_.activeLayer->name;
        set("$CLAYER", [&](TagWriter& w) { w.text(8, L_.codec->encode(clayer)); });
    }
    // Model or paper space active. (Making another paper layout the active one would also
    // take renaming the spaces' blocks; the file keeps its paper space then.)
    if (const bool paper = !doc_.currentLayout().isModel(); paper != L_.paperActive)
        set("$TILEMODE", [&](TagWriter& w) { w.integer(70, paper ? 0 : 1); });
    // The seed goes last: everything above may have taken handles.
    const Handle seed = std::max<Handle>(doc_.handseed, L_.file.maxHandle + 1);
    const bool raised = L_.file.handseed != 0 && L_.file.handseed < L_.seed;
    if ((seed != L_.seed || raised) && hasHandles())
        set("$HANDSEED", [&](TagWriter& w) { w.handle(5, seed); });
}

std::string Saver::run() {
    // New layers and application names.
    for (const auto& layer : doc_.layers()) {
        if (layer->source) continue;
        TagWriter t(beforeEndtab("LAYER"), L_.file.lineEnd);
        if (layer->handle == 0) layer->handle = doc_.newHandle();
        t.text(0, "LAYER");
        if (hasHandles()) t.handle(5, layer->handle);
        if (!r12_) {
            t.handle(330, tableHandle("LAYER"));
            t.text(100, "AcDbSymbolTableRecord");
            t.text(100, "AcDbLayerTableRecord");
        }
        t.text(2, L_.codec->encode(layer->name));
        t.integer(70, 0);
        t.integer(62, 7);
        t.text(6, "Continuous");
    }
    for (const auto& app : doc_.appIds()) {
        if (L_.appIds.count(upper(app))) continue;
        TagWriter t(beforeEndtab("APPID"), L_.file.lineEnd);
        t.text(0, "APPID");
        if (hasHandles()) t.handle(5, doc_.newHandle());
        if (!r12_) {
            t.handle(330, tableHandle("APPID"));
            t.text(100, "AcDbSymbolTableRecord");
            t.text(100, "AcDbRegAppTableRecord");
        }
        t.text(2, L_.codec->encode(app));
        t.integer(70, 0);
    }
    std::string newEntities;  // for a file without an ENTITIES section: one for all spaces
    for (const auto& bp : doc_.blocks()) {
        auto& block = *bp;
        auto* src = static_cast<BlockSource*>(block.source.get());
        const bool fromFile = src && (src->begin != npos || src->inEntities);
        if (!fromFile) {
            newBlock(block);
            continue;
        }
        std::string added;
        entities(block, added);
        if (added.empty()) continue;
        // The model space and the active paper space keep their entities in ENTITIES (R12
        // files may also have an empty definition of them, $MODEL_SPACE, in BLOCKS).
        const bool inEntities =
            src->inEntities ||
            (block.isLayout() && (drawing::sameName(block.name, "*Model_Space") ||
                                  drawing::sameName(block.name, "*Paper_Space") ||
                                  drawing::sameName(block.name, "$MODEL_SPACE") ||
                                  drawing::sameName(block.name, "$PAPER_SPACE")));
        if (inEntities) {
            if (L_.entitiesSection != npos)
                changes_.sectionEnd[L_.entitiesSection] += added;
            else
                newEntities += added;
        } else if (src->end != npos) {
            changes_.insertBefore[src->end] += added;
        }
    }
    if (!newEntities.empty()) {
        TagWriter t(changes_.newSections, L_.file.lineEnd);
        t.text(0, "SECTION");
        t.text(2, "ENTITIES");
        t.raw(newEntities);
        t.text(0, "ENDSEC");
    }
    // Definitions erased through the host: a file's own leaves the file, its BLOCK_RECORD,
    // BLOCK ... ENDBLK and entities with it; one added since it was read was never written.
    for (const auto& block : doc_.erasedBlocks()) {
        const auto* src = static_cast<const BlockSource*>(block->source.get());
        if (!src || src->begin == npos) continue;
        if (src->blockRecord != npos) changes_.replace[src->blockRecord] = "";
        const auto& records = L_.file.records;
        const std::size_t sectionEnd = L_.file.sections[records[src->begin].section].last;
        for (std::size_t i = src->begin; i < sectionEnd; ++i) {
            // Up to its ENDBLK; without one, up to the next definition.
            if (src->end == npos && i > src->begin && records[i].type() == "BLOCK") break;
            changes_.replace[i] = "";
            if (i == src->end) break;
        }
    }
    newLayouts();
    missingSections();
    header();
    if (!lost_.empty())
        throw drawing::FileError(
            "the file has no place for what was added (a table without its end, or no "
            "OBJECTS section for a new layout)");
    return writeFile(L_.file, changes_);
}

// Tables and definitions the file had no place for: tables at the end of its TABLES section,
// or TABLES and BLOCKS sections of their own, in the order AutoCAD reads them (before the
// first section that comes after them).
void Saver::missingSections() {
    const std::string_view eol = L_.file.lineEnd;
    std::string tables;
    TagWriter t(tables, eol);
    for (const char* name : {"LAYER", "APPID", "BLOCK_RECORD"}) {
        auto it = newTables_.find(name);
        if (it == newTables_.end() || it->second.empty()) continue;
        std::int64_t records = 0;
        TagScanner scan(it->second);
        for (Tag tag; scan.next(tag);)
            records += tag.code == 0;
        t.text(0, "TABLE");
        t.text(2, name);
        if (!r12_) {
            t.handle(5, newTableHandles_[name]);
            t.handle(330, 0);
            t.text(100, "AcDbSymbolTable");
        }
        t.integer(70, records);
        t.raw(it->second);
        t.text(0, "ENDTAB");
    }
    std::string blocks;
    if (!newBlocks_.empty()) {
        TagWriter b(blocks, eol);
        b.text(0, "SECTION");
        b.text(2, "BLOCKS");
        b.raw(newBlocks_);
        b.text(0, "ENDSEC");
    }
    const auto& sections = L_.file.sections;
    auto find = [&](std::string_view name) {
        for (std::size_t i = 0; i < sections.size(); ++i)
            if (sections[i].name == name) return i;
        return npos;
    };
    // The first section that must follow the given ones.
    auto after = [&](std::initializer_list<std::string_view> before) {
        for (std::size_t i = 0; i < sections.size(); ++i)
            if (std::find(before.begin(), before.end(), sections[i].name) == before.end()) return i;
        return npos;
    };
    auto place = [&](std::size_t at, const std::string& text) {
        if (at == npos)
            changes_.newSections += text;
        else
            changes_.beforeSection[at] += text;
    };
    if (!tables.empty()) {
        if (const std::size_t at = find("TABLES"); at != npos) {
            changes_.sectionEnd[at] += tables;
        } else {
            std::string section;
            TagWriter w(section, eol);
            w.text(0, "SECTION");
            w.text(2, "TABLES");
            w.raw(tables);
            w.text(0, "ENDSEC");
            place(after({"HEADER", "CLASSES"}), section);
        }
    }
    if (!blocks.empty()) place(after({"HEADER", "CLASSES", "TABLES"}), blocks);
}

// Paper-space layouts the program added: a LAYOUT object each (with the plot settings of a
// new layout), entered in the layout dictionary. Their blocks are written with the others.
void Saver::newLayouts() {
    if (r12_) return;  // one paper space only, and no layout objects
    std::size_t dictionary = npos;
    if (L_.layoutDictionary != 0 && L_.objectsSection != npos) {
        const Section& s = L_.file.sections[L_.objectsSection];
        for (std::size_t i = s.first; i < s.last && dictionary == npos; ++i)
            if (L_.file.records[i].type() == "DICTIONARY" &&
                L_.file.handleOf(L_.file.records[i]) == L_.layoutDictionary)
                dictionary = i;
    }
    std::string entries;
    TagWriter e(entries, L_.file.lineEnd);
    for (const auto& layout : doc_.layouts()) {
        if (!layout->added || layout->source || layout->isModel() || !layout->block) continue;
        if (layout->handle == 0) layout->handle = doc_.newHandle();
        const Handle owner = dictionary != npos ? L_.layoutDictionary : 0;
        std::string& out =
            L_.objectsSection == npos ? lost_ : changes_.sectionEnd[L_.objectsSection];
        TagWriter t(out, L_.file.lineEnd);
        t.text(0, "LAYOUT");
        t.handle(5, layout->handle);
        if (owner) {
            t.text(102, "{ACAD_REACTORS");
            t.handle(330, owner);
            t.text(102, "}");
            t.handle(330, owner);
        }
        t.text(100, "AcDbPlotSettings");
        t.text(1, "");
        t.text(2, "none_device");
        t.text(4, "");
        t.text(6, "");
        for (int code : {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 140, 141})
            t.real(code, 0.0);
        t.real(142, 1.0);
        t.real(143, 1.0);
        t.integer(70, 688);
        t.integer(72, 0);
        t.integer(73, 0);
        t.integer(74, 5);
        t.text(7, "");
        t.integer(75, 16);
        t.integer(76, 0);
        t.integer(77, 2);
        t.integer(78, 300);
        t.real(147, 1.0);
        t.real(148, 0.0);
        t.real(149, 0.0);
        t.text(100, "AcDbLayout");
        t.text(1, L_.codec->encode(layout->name));
        t.integer(70, 1);
        t.integer(71, layout->tabOrder);
        t.real(10, 0.0);
        t.real(20, 0.0);
        t.real(11, 12.0);
        t.real(21, 9.0);
        t.point(12, 0.0, 0.0, 0.0);
        t.point(14, 1e20, 1e20, 1e20);
        t.point(15, -1e20, -1e20, -1e20);
        t.real(146, 0.0);
        t.point(13, 0.0, 0.0, 0.0);
        t.point(16, 1.0, 0.0, 0.0);
        t.point(17, 0.0, 1.0, 0.0);
        t.integer(76, 0);
        t.handle(330, layout->block->handle);
        if (owner) {
            e.text(3, L_.codec->encode(layout->name));
            e.handle(350, layout->handle);
        }
    }
    if (!entries.empty()) changes_.replace[dictionary] = recordText(L_.file, dictionary) + entries;
}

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

std::unique_ptr<drawing::Document> DxfStore::read(std::string bytes, const std::string& name,
                                                  std::vector<std::string>& repairs) {
    auto doc = std::make_unique<drawing::Document>();
    auto loaded = std::make_shared<LoadedFile>();
    Binder binder(*doc, loaded);
    try {
        DxfFile::parseInto(loaded->file, std::move(bytes), name, &binder);
    } catch (const DxfError& e) {
        throw drawing::FileError(e.what());
    }
    binder.finish();
    for (const auto& r : loaded->file.repairs)
        repairs.push_back(r.text);
    doc->source = loaded;
    return doc;
}

std::string DxfStore::write(drawing::Document& document) {
    std::shared_ptr<LoadedFile> loaded = std::static_pointer_cast<LoadedFile>(document.source);
    if (!loaded) {
        // A drawing made in the program: the empty drawing it started as, then its content.
        loaded = std::make_shared<LoadedFile>();
        auto blank = std::make_unique<drawing::Document>();
        Binder binder(*blank, loaded);
        DxfFile::parseInto(loaded->file, templateDrawing(document.handseed + 16), "(new drawing)",
                           &binder);
        binder.finish();
        adoptTemplate(document, *blank);
        document.source = loaded;
    }
    Saver saver(document, *loaded);
    return saver.run();
}

std::unique_ptr<drawing::Document> DxfStore::load(const std::filesystem::path& path,
                                                  std::vector<std::string>& repairs) {
    std::string bytes;
    try {
        bytes = readWholeFile(path.string());
    } catch (const std::exception& e) {
        throw drawing::FileError(e.what());
    }
    auto doc = read(std::move(bytes), path.string(), repairs);
    doc->path = path;
    return doc;
}

void DxfStore::save(drawing::Document& document, const std::filesystem::path& path) {
    std::string text;
    try {
        text = write(document);
    } catch (const drawing::FileError& e) {
        throw drawing::FileError("cannot save " + path.string() + ": " + e.what());
    }
    try {
        saveAtomically(path.string(), text);
    } catch (const SaveError& e) {
        throw drawing::FileError(e.what());
    }
}

}  // namespace dxf
