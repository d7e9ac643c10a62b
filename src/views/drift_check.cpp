#include "views/drift_check.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>

#include "acad/block_kinds.h"
#include "acad/xdata_record.h"
#include "automation/error.h"
#include "numbers/numeric_text.h"
#include "views/kind_references.h"
#include "views/search.h"

namespace views {

namespace {

// Tags and application names are kept in capitals by the CAD program, whatever was typed:
// they are compared without case.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

bool sameTags(std::span<const std::string> a, std::span<const std::string> b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](const std::string& x, const std::string& y) {
                                                  return equalIgnoringCase(x, y);
                                              });
}

std::string tagList(std::span<const std::string> tags) {
    std::string out;
    for (const std::string& tag : tags)
        out += (out.empty() ? "" : ", ") + tag;
    return out;
}

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::string errorText(const automation::Error& error) {
    return error.text().empty() ? std::string(error.what()) : error.text();
}

// The group code and value type each item of the program's record has.
struct RecordItem {
    std::int16_t code;
    const char* what;
};
constexpr RecordItem RecordItems[acad::record::ItemCount] = {
    {acad::record::ApplicationCode, "the application name"},
    {acad::record::StringCode, "a text"},
    {acad::record::StringCode, "a text"},
    {acad::record::RealCode, "a real number"},
    {acad::record::LongCode, "a whole number"},
};

// Whether `value` is of the type the record's item `index` holds.
bool holdsItemType(const automation::Variant& value, std::size_t index) {
    using automation::VarType;
    const VarType type = value.type();
    switch (RecordItems[index].code) {
        case acad::record::ApplicationCode:
        case acad::record::StringCode:
            return type == VarType::Text;
        case acad::record::RealCode:
            return type == VarType::Double || type == VarType::Single;
        default:
            return type == VarType::Int16 || type == VarType::Int32;
    }
}

}  // namespace

std::vector<std::string> definedTags(std::string_view blockName) {
    const acad::BlockKind* kind = acad::findBlockKind(blockName);
    if (!kind) return {};
    return {std::string(kind->tag)};
}

std::optional<Drift> definitionDrift(std::string_view blockName,
                                     const DefinitionFacts& definition) {
    const std::vector<std::string> defined = definedTags(blockName);
    if (sameTags(definition.tags, defined)) return std::nullopt;
    std::string text;
    const std::string program = "the program defines one, " + tagList(defined);
    if (definition.tags.empty()) {
        text = "the block definition has no attribute; " + program;
    } else if (definition.tags.size() == 1) {
        text = "the block definition's attribute is " + definition.tags.front() +
               "; the program defines " + tagList(defined);
    } else {
        text = "the block definition has " + std::to_string(definition.tags.size()) +
               " attributes (" + tagList(definition.tags) + "); " + program;
    }
    return Drift{DriftKind::Definition, std::move(text)};
}

std::optional<std::string> recordShapeDifference(const acad::XData& data,
                                                 std::string_view blockName) {
    const std::size_t count = std::min(data.codes.size(), data.values.size());
    if (data.codes.size() != data.values.size() || count != acad::record::ItemCount) {
        return "it has " + std::to_string(data.codes.size()) +
               (data.codes.size() == 1 ? " item" : " items") + ", not " +
               std::to_string(acad::record::ItemCount);
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (data.codes[i] != RecordItems[i].code) {
            return "item " + std::to_string(i) + " has group code " +
                   std::to_string(data.codes[i]) + ", not " + std::to_string(RecordItems[i].code);
        }
        if (!holdsItemType(data.values[i], i))
            return "item " + std::to_string(i) + " is not " + RecordItems[i].what;
    }
    const std::string application = acad::xDataApplicationName(blockName);
    const std::string* name = data.values[acad::record::ApplicationIndex].getIf<std::string>();
    if (!name || !equalIgnoringCase(*name, application))
        return "item 0 names " + (name ? *name : std::string()) + ", not " + application;
    return std::nullopt;
}

std::vector<numbers::NumberFormat> elevationFormats(const numbers::NumberFormat& user) {
    std::vector<numbers::NumberFormat> formats{user};
    for (const numbers::NumberFormat& other :
         {numbers::NumberFormat::point(), numbers::NumberFormat::comma()}) {
        if (std::find_if(formats.begin(), formats.end(), [&](const numbers::NumberFormat& f) {
                return f.decimalSeparator == other.decimalSeparator;
            }) == formats.end())
            formats.push_back(other);
    }
    return formats;
}

std::vector<Drift> markDrift(const MarkFacts& mark, const DefinitionFacts& definition,
                             std::span<const numbers::NumberFormat> formats) {
    std::vector<Drift> out;
    if (std::optional<Drift> drift = definitionDrift(mark.blockName, definition))
        out.push_back(std::move(*drift));

    // The reference against its own definition: a definition changed after the reference was
    // inserted leaves the reference's attributes as they were.
    std::vector<std::string> tags;
    for (const AttributeFacts& attribute : mark.attributes)
        tags.push_back(attribute.tag);
    const std::vector<std::string>& expected = definition.tags;
    if (!sameTags(tags, expected)) {
        std::string text;
        if (tags.empty()) {
            text = "the reference has no attribute; its block definition has " + tagList(expected);
        } else if (expected.empty()) {
            text = "the reference has the attributes " + tagList(tags) +
                   "; its block definition has none";
        } else {
            text = "the reference's attributes (" + tagList(tags) +
                   ") are not those of its block definition (" + tagList(expected) + ")";
        }
        out.push_back({DriftKind::ReferenceAttributes, std::move(text)});
    }

    const std::string application = acad::xDataApplicationName(mark.blockName);
    std::optional<acad::RecordValues> record;
    if (mark.record.empty()) {
        out.push_back({DriftKind::MissingRecord, "no xData record under " + application});
    } else if (std::optional<std::string> difference =
                   recordShapeDifference(mark.record, mark.blockName)) {
        out.push_back({DriftKind::RecordShape, "the xData record under " + application +
                                                   " is not the program's: " + *difference});
    } else {
        record = acad::readRecord(mark.record);
    }

    // The search and the program read the first attribute, whatever its tag.
    if (mark.attributes.empty()) return out;
    const std::string& value = mark.attributes.front().text;
    if (record && value != record->initialValue) {
        out.push_back({DriftKind::EditedAttribute, "the attribute reads " + quoted(value) +
                                                       ", but the record's initial value is " +
                                                       quoted(record->initialValue)});
    }
    if (mark.blockName == acad::ElevationBlockName && !formats.empty()) {
        const double z = mark.insertion[2];
        const bool matches = std::any_of(
            formats.begin(), formats.end(),
            [&](const numbers::NumberFormat& f) { return numbers::elevationText(z, f) == value; });
        if (!matches) {
            out.push_back(
                {DriftKind::MovedElevation, "the attribute reads " + quoted(value) +
                                                ", but the insertion point's Z is " +
                                                numbers::elevationText(z, formats.front())});
        }
    }
    return out;
}

std::vector<std::string> findingCells(const DriftFinding& finding) {
    return {finding.drawing, finding.layout, finding.handle, finding.blockName, finding.drift.text};
}

namespace {

// The name of the selection set the check reads a layout's references through.
constexpr const char* CheckSetName = "PINMARK_CHECK";

// A reference's definition is always there: a failure to reach it is a failure to read, not a
// finding.
DefinitionFacts readDefinition(const acad::Document& drawing, const std::string& blockName) {
    DefinitionFacts facts;
    const acad::BlockDefinition definition = drawing.blocks().item(blockName);
    definition.forEachEntity([&](const acad::Entity& entity) {
        if (entity.objectName() == "AcDbAttributeDefinition")
            facts.tags.push_back(acad::AttributeDefinition(entity.object()).tagString());
        return true;
    });
    return facts;
}

MarkFacts readMark(const acad::BlockReference& reference, std::string name) {
    MarkFacts facts;
    facts.blockName = std::move(name);
    facts.insertion = reference.insertionPoint();
    if (reference.hasAttributes()) {
        for (const acad::AttributeReference& attribute : reference.getAttributes())
            facts.attributes.push_back({attribute.tagString(), attribute.textString()});
    }
    facts.record = reference.getXData(acad::xDataApplicationName(facts.blockName));
    return facts;
}

}  // namespace

DriftOutcome CheckDrift(const acad::Document& drawing,
                        std::span<const numbers::NumberFormat> formats) {
    DriftOutcome outcome;
    std::string path = "the drawing";
    int unread = 0;
    std::string firstError;
    auto note = [&](const automation::Error& error) {
        if (firstError.empty()) firstError = errorText(error);
    };
    try {
        path = drawingPathName(drawing.fullName(), drawing.name());
        std::map<std::string, DefinitionFacts, std::less<>> definitions;
        std::optional<acad::SelectionSets> sets;
        const std::vector<acad::Layout> layouts = drawing.layouts().list();
        if (!layouts.empty()) {
            try {
                sets = drawing.selectionSets();
            } catch (const automation::Error&) {
            }
        }
        for (const acad::Layout& layout : layouts) {
            const std::string layoutName = layout.name();
            const auto visit = [&](const acad::Entity& entity) {
                try {
                    if (entity.objectName() != "AcDbBlockReference") return true;
                    const acad::BlockReference reference(entity);
                    std::string name = reference.name();
                    if (!acad::findBlockKind(name)) return true;
                    auto known = definitions.find(name);
                    if (known == definitions.end())
                        known = definitions.emplace(name, readDefinition(drawing, name)).first;
                    const MarkFacts mark = readMark(reference, std::move(name));
                    std::vector<Drift> drifts = markDrift(mark, known->second, formats);
                    if (drifts.empty()) return true;
                    const std::string handle = reference.handle();
                    const std::int64_t id = reference.objectId();
                    for (Drift& drift : drifts) {
                        outcome.findings.push_back(
                            {path, layoutName, handle, mark.blockName, id, std::move(drift)});
                    }
                } catch (const automation::Error& error) {
                    ++unread;
                    note(error);
                }
                return true;
            };
            std::optional<std::vector<acad::Entity>> references;
            if (sets) references = selectKindReferences(*sets, layoutName, CheckSetName);
            if (references) {
                for (const acad::Entity& reference : *references)
                    visit(reference);
            } else {
                sets.reset();
                layout.block().forEachEntity(visit);
            }
        }
    } catch (const automation::Error& error) {
        note(error);
        outcome.unreadable.push_back(path + ": could not be checked to the end (" + firstError +
                                     ")");
        return outcome;
    }
    if (unread > 0) {
        outcome.unreadable.push_back(path + ": " + std::to_string(unread) +
                                     (unread == 1 ? " reference" : " references") +
                                     " could not be checked (" + firstError + ")");
    }
    return outcome;
}

int markDriftedRows(controls::ListView& list, std::span<const DriftFinding> findings) {
    std::map<std::pair<std::string, std::string>, std::string> tips;
    for (const DriftFinding& finding : findings) {
        std::string& tip = tips[{std::to_string(finding.objectId), finding.drawing}];
        tip += (tip.empty() ? "" : "\n") + finding.drift.text;
    }
    int marked = 0;
    controls::ListItems& items = list.listItems();
    const int drawingSubItem = list.columnHeaders().count() > DrawingColumn ? DrawingColumn : 0;
    for (int i = 1; i <= items.count(); ++i) {
        controls::ListItem& item = items.item(i);
        const auto tip = drawingSubItem == 0
                             ? tips.end()
                             : tips.find({item.text(), item.subItem(drawingSubItem)});
        if (tip == tips.end()) {
            if (item.foreColor() != controls::ListItem::ListForeColor) {
                item.setForeColor(controls::ListItem::ListForeColor);
                item.setToolTipText("");
            }
            continue;
        }
        item.setForeColor(DriftColor);
        item.setToolTipText(tip->second);
        ++marked;
    }
    return marked;
}

int MarkDriftedRows(const acad::ModuleAutoCAD& acad, controls::ListView& list,
                    const numbers::NumberFormat& format) {
    std::set<std::string, std::less<>> shown;
    controls::ListItems& items = list.listItems();
    if (list.columnHeaders().count() <= DrawingColumn) return 0;
    for (int i = 1; i <= items.count(); ++i)
        shown.insert(items.item(i).subItem(DrawingColumn));
    if (shown.empty()) return 0;

    const std::vector<numbers::NumberFormat> formats = elevationFormats(format);
    std::vector<DriftFinding> findings;
    std::vector<acad::Document> drawings;
    try {
        drawings = acad.AcadApp.documents().list();
    } catch (const automation::Error&) {
        return 0;
    }
    for (const acad::Document& drawing : drawings) {
        try {
            if (!shown.contains(drawingPathName(drawing.fullName(), drawing.name()))) continue;
        } catch (const automation::Error&) {
            continue;
        }
        DriftOutcome outcome = CheckDrift(drawing, formats);
        std::move(outcome.findings.begin(), outcome.findings.end(), std::back_inserter(findings));
    }
    return markDriftedRows(list, findings);
}

}  // namespace views
