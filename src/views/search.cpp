#include "views/search.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "acad/block_kinds.h"
#include "automation/error.h"
#include "views/kind_references.h"
#include "views/list_procedures.h"
#include "views/tree_procedures.h"

namespace views {

using automation::Variant;

std::string drawingPathName(const std::string& fullName, const std::string& name) {
    return fullName.empty() ? name : fullName;
}

namespace {

// What could not be read in one drawing: the drawing itself from some point on, or single
// entities. Only the first error text is kept; the rest are alike.
struct Trouble {
    std::string drawing;
    bool drawingStopped = false;
    int entities = 0;
    // The listed blocks passed over because their record could not be read, by their name
    // and attribute value, as the tree would have shown them.
    std::vector<std::string> records;
    std::string firstError;

    bool any() const { return drawingStopped || entities > 0 || !records.empty(); }
    void note(const automation::Error& error) {
        if (firstError.empty()) firstError = error.text().empty() ? error.what() : error.text();
    }
    std::string line() const {
        std::vector<std::string> parts;
        if (drawingStopped) parts.emplace_back("could not be read to the end");
        if (entities > 0) {
            parts.push_back(std::to_string(entities) + (entities == 1 ? " entity" : " entities") +
                            " could not be read");
        }
        if (!records.empty()) {
            std::string names;
            for (std::size_t i = 0; i < records.size(); ++i)
                names += (i == 0 ? "" : i + 1 == records.size() ? " and " : ", ") + records[i];
            parts.push_back(
                (records.size() == 1 ? "the xData record of " : "the xData records of ") + names +
                " could not be read");
        }
        std::string text = drawing + ": ";
        for (std::size_t i = 0; i < parts.size(); ++i)
            text += (i == 0 ? "" : ", and ") + parts[i];
        return text + " (" + firstError + ")";
    }
};

// A block whose xData record could not be read: it is passed over, and named.
struct RecordUnreadable {
    std::string block;  // name and attribute value
    automation::Error error;
};

// One row of the list, read in full before anything is shown, so that a block that stops
// answering halfway leaves neither a node nor a row behind.
struct FoundBlock {
    std::int64_t id = 0;
    std::string name;
    std::string attribute;
    std::array<Variant, 4> record;  // items 1 … 4 of the XData record; empty when absent
    std::string layer;
    bool visible = true;
};

// The XData application names of the kinds, in the kinds' order, made once.
const std::string& applicationOf(const acad::BlockKind& kind) {
    static const std::array<std::string, acad::BlockKinds.size()> names = [] {
        std::array<std::string, acad::BlockKinds.size()> out;
        for (std::size_t k = 0; k < out.size(); ++k)
            out[k] = acad::xDataApplicationName(acad::BlockKinds[k].blockName);
        return out;
    }();
    return names[static_cast<std::size_t>(&kind - acad::BlockKinds.data())];
}

// One object of each type the search reads, the first it met: a reference a selection set
// gave, an attribute reference. The objects of the same type met later take what the runtime
// learnt of its members (every reference such a set gives is a block reference, every item of
// GetAttributes an attribute reference).
struct TypeModels {
    acad::Entity reference;
    acad::AttributeReference attribute;

    template <class T>
    static void adopt(const T& object, T& model) {
        if (model)
            object.adoptTypeOf(model);
        else
            model = object;
    }
};

// Reads the reference's row into `found` when it is one the program lists; false for any
// other entity. `selected`: the entity came from a selection of block references, so it is
// one (its ObjectName is not asked). Every record item becomes a value the list can show,
// whatever its type. `found` is the caller's, filled anew for each reference: a walk over many
// entities makes no row for the entities it passes over.
bool readFoundBlock(const acad::Entity& entity, bool selected, TypeModels& models,
                    const numbers::NumberFormat& format, FoundBlock& found) {
    if (!selected && entity.objectName() != "AcDbBlockReference") return false;
    acad::BlockReference reference(entity);
    if (selected) TypeModels::adopt<acad::Entity>(reference, models.reference);
    found.name = reference.name();
    const acad::BlockKind* kind = acad::findBlockKind(found.name);
    if (!kind) return false;

    // A reference with attributes gives them; HasAttributes is asked only of one that gives
    // none (or fails to), and tells whether it is listed at all.
    acad::AttributeReference first;
    try {
        first = reference.firstAttribute();
    } catch (const automation::Error&) {
        if (!reference.hasAttributes()) return false;
        throw;
    }
    if (!first && !reference.hasAttributes()) return false;

    found.attribute.clear();
    if (first) {
        TypeModels::adopt(first, models.attribute);
        found.attribute = first.textString();
    }
    found.id = reference.objectId();
    acad::XData data;
    try {
        data = reference.getXData(applicationOf(*kind));
    } catch (const automation::Error& error) {
        throw RecordUnreadable{found.name + " " + found.attribute, error};
    }
    for (std::size_t item = 1; item <= found.record.size(); ++item) {
        Variant& cell = found.record[item - 1];
        if (item >= data.values.size()) {
            cell = Variant();
            continue;
        }
        cell = std::move(data.values[item]);
        // Reals in the regional form, as the window's labels show numbers.
        const automation::VarType type = cell.type();
        if (type == automation::VarType::Double || type == automation::VarType::Single ||
            cell.isArray() || cell.isObject())
            cell = Variant(shownText(cell, format));
    }
    found.layer = reference.layer();
    found.visible = reference.visible();
    return true;
}

// A record value as the list shows it: a text is handed over, anything else written out.
std::string listText(Variant& cell, const numbers::NumberFormat& format) {
    if (std::string* text = cell.getIf<std::string>()) return std::move(*text);
    return cellText(cell, format);
}

std::string errorText(const automation::Error& error) {
    return error.text().empty() ? std::string(error.what()) : error.text();
}

// The name of the selection set the search reads a layout's references through.
constexpr const char* SearchSetName = "PINMARK_SEARCH";

}  // namespace

SearchOutcome SearchBlocks(ModuleVIEWS& views, const acad::ModuleAutoCAD& acad, SearchScope scope,
                           controls::ListView& list, controls::TreeView& tree,
                           controls::MessageBoxes& messages, SearchProgress* progress,
                           const numbers::NumberFormat& format) {
    return SearchBlocks(views, acad, scope, list, &tree, messages, progress, format);
}

namespace {

// The search itself: into the list (and the table as well with `keepTable`), or, with `rows`
// and no list, into the caller's rows alone.
SearchOutcome search(ModuleVIEWS& views, const acad::ModuleAutoCAD& acad, SearchScope scope,
                     controls::ListView* list, ResultRows* rows, controls::TreeView* tree,
                     controls::MessageBoxes& messages, SearchProgress* progress,
                     const numbers::NumberFormat& format, bool keepTable) {
    if (tree) tree->nodes().clear();
    if (list) list->listItems().clear();

    for (std::size_t c = 0; c < ResultColumnCount; ++c)
        views.ResultColumnWidths[c] = ResultColumns[c].width;
    // A caller that keeps the rows itself has no table.
    Table& table = views.ResultsTable;
    table = {};
    if (list) {
        table = makeTable(ResultColumnCount, 1);
        for (std::size_t c = 0; c < ResultColumnCount; ++c)
            table[c][0] = Variant(ResultColumns[c].caption);
        // Without the table, the list's columns are set up first and each row goes straight in.
        if (!keepTable)
            FillListView(*list, 0, static_cast<std::int32_t>(ResultColumnCount),
                         views.ResultColumnWidths, table, White, Black, true, 0, false);
    }

    SearchOutcome outcome;
    std::vector<std::string> troubles;

    std::vector<acad::Document> drawings;
    std::string activeName;
    std::string activeFullName;
    try {
        if (scope == SearchScope::ActiveDrawing) {
            activeName = acad.AcadDoc.name();
            activeFullName = acad.AcadDoc.fullName();
        }
    } catch (const automation::Error& error) {
        troubles.push_back("The active drawing could not be read (" + errorText(error) + ")");
    }
    if (troubles.empty()) {
        try {
            drawings = acad.AcadApp.documents().list();
        } catch (const automation::Error& error) {
            troubles.push_back("The list of open drawings could not be read (" + errorText(error) +
                               ")");
            drawings.clear();
        }
    }

    std::int32_t& n = outcome.found;
    TypeModels models;
    std::size_t number = 0;
    // The drawings searched so far, of how many, for the progress.
    int searched = 0;
    const int toSearch = scope == SearchScope::AllWindows ? static_cast<int>(drawings.size()) : 1;
    for (const acad::Document& drawing : drawings) {
        if (outcome.cancelled) break;
        ++number;
        Trouble trouble;
        trouble.drawing = "Drawing " + std::to_string(number);
        // With the active drawing only, another drawing is read no further than its names,
        // and a drawing whose names cannot be read is not the one looked for: AcadDoc itself
        // is known without reading.
        if (scope == SearchScope::ActiveDrawing && !drawing.sameAs(acad.AcadDoc)) {
            try {
                if (!(drawing.name() == activeName && drawing.fullName() == activeFullName))
                    continue;
            } catch (const automation::Error&) {
                continue;
            }
        }
        try {
            // Searching the active drawing only, the drawing's names are those just compared.
            const bool active = scope == SearchScope::ActiveDrawing;
            const std::string name = active ? activeName : drawing.name();
            const std::string fullName = active ? activeFullName : drawing.fullName();
            const std::string path = drawingPathName(fullName, name);
            trouble.drawing = path;
            controls::TreeNode* drawingNode =
                tree ? &AddTreeNode(*tree, path, name, DrawingImage) : nullptr;
            ++searched;

            const std::vector<acad::Layout> layouts = drawing.layouts().list();
            // Each layout's references are read through a selection set where the drawing
            // offers them, and by a walk over all its entities where it does not.
            std::optional<acad::SelectionSets> sets;
            if (!layouts.empty()) {
                try {
                    sets = drawing.selectionSets();
                } catch (const automation::Error&) {
                }
            }
            for (std::size_t l = 0; l < layouts.size() && !outcome.cancelled; ++l) {
                const acad::Layout& layout = layouts[l];
                const std::string layoutName = layout.name();
                if (progress) progress->searching(searched, toSearch, name, layoutName);
                controls::TreeNode* layoutNode =
                    tree ? &AddTreeNode(*tree, path + layoutName, layoutName, LayoutImage,
                                        drawingNode)
                         : nullptr;

                FoundBlock found;
                // Whether the entities visited come from a selection of the references.
                bool selected = false;
                const auto visit = [&](const acad::Entity& entity) {
                    try {
                        if (!readFoundBlock(entity, selected, models, format, found)) return true;
                    } catch (const RecordUnreadable& unreadable) {
                        trouble.records.push_back(unreadable.block);
                        trouble.note(unreadable.error);
                        return true;
                    } catch (const automation::Error& error) {
                        ++trouble.entities;
                        trouble.note(error);
                        return true;
                    }

                    if (tree) {
                        AddTreeNode(*tree,
                                    name + layoutName + found.name + std::to_string(found.id),
                                    found.name + " " + found.attribute, BlockImage, layoutNode);
                    }
                    ++n;
                    if (!keepTable) {
                        // Straight into the list, each cell as FillListView shows it.
                        std::array<std::string, ResultColumnCount> row{
                            std::to_string(found.id),
                            std::move(found.name),
                            std::move(found.attribute),
                            listText(found.record[0], format),
                            listText(found.record[1], format),
                            listText(found.record[2], format),
                            listText(found.record[3], format),
                            layoutName,
                            std::move(found.layer),
                            found.visible ? "True" : "False",
                            path};
                        if (rows)
                            rows->add(row, entity);
                        else
                            list->listItems().addRow(row);
                        return true;
                    }
                    table[0].emplace_back(found.id);
                    table[1].emplace_back(std::move(found.name));
                    table[2].emplace_back(std::move(found.attribute));
                    for (std::size_t item = 0; item < found.record.size(); ++item)
                        table[3 + item].push_back(std::move(found.record[item]));
                    table[7].emplace_back(layoutName);
                    table[8].emplace_back(std::move(found.layer));
                    table[9].emplace_back(found.visible);
                    table[10].emplace_back(path);
                    return true;
                };
                std::optional<std::vector<acad::Entity>> references;
                if (sets) references = selectKindReferences(*sets, layoutName, SearchSetName);
                if (references) {
                    selected = true;
                    for (const acad::Entity& reference : *references)
                        visit(reference);
                } else {
                    // Refused once, refused for the drawing's other layouts as well.
                    sets.reset();
                    layout.block().forEachEntity(visit);
                }
                // Asked only while something is left to search.
                const bool more = l + 1 < layouts.size() || searched < toSearch;
                if (progress && more && progress->cancelled()) outcome.cancelled = true;
            }
        } catch (const automation::Error& error) {
            trouble.drawingStopped = true;
            trouble.note(error);
        }
        if (trouble.any()) troubles.push_back(trouble.line());
    }

    if (keepTable)
        FillListView(*list, n, static_cast<std::int32_t>(ResultColumnCount),
                     views.ResultColumnWidths, table, White, Black, true, n);
    if (list) list->refresh();
    if (tree) CollapseTree(*tree);

    if (!troubles.empty() || outcome.cancelled) {
        std::string text =
            outcome.cancelled
                ? std::string(SearchCancelledText) + (troubles.empty() ? "" : "\n")
                : "The search could not read everything; the list shows what was found.\n";
        for (const std::string& line : troubles)
            text += "\n" + line;
        outcome.unreadable = std::move(troubles);
        messages.show(text, "", controls::MessageButtons::Ok,
                      outcome.unreadable.empty() ? controls::MessageIcon::Information
                                                 : controls::MessageIcon::Warning);
    }
    return outcome;
}

}  // namespace

SearchOutcome SearchBlocks(ModuleVIEWS& views, const acad::ModuleAutoCAD& acad, SearchScope scope,
                           controls::ListView& list, controls::TreeView* tree,
                           controls::MessageBoxes& messages, SearchProgress* progress,
                           const numbers::NumberFormat& format, bool keepTable) {
    return search(views, acad, scope, &list, nullptr, tree, messages, progress, format, keepTable);
}

SearchOutcome SearchBlocks(ModuleVIEWS& views, const acad::ModuleAutoCAD& acad, SearchScope scope,
                           ResultRows& rows, controls::MessageBoxes& messages,
                           SearchProgress* progress, const numbers::NumberFormat& format) {
    return search(views, acad, scope, nullptr, &rows, nullptr, messages, progress, format, false);
}

}  // namespace views
