#include "views/go_to_block.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "acad/block_kinds.h"
#include "automation/error.h"
#include "views/search.h"

namespace views {

using automation::Variant;

Table objectInfoTable(const std::vector<Variant>& values) {
    Table table = makeTable(ObjectInfoColumnCount, 4);
    table[0][0] = Variant("Value");
    table[1][0] = Variant("Object Data");
    table[1][1] = Variant("xData String");
    table[1][2] = Variant("xData Double");
    table[1][3] = Variant("xData Long");
    for (std::size_t item = 2; item <= 4; ++item)
        if (item < values.size()) table[0][item - 1] = values[item];
    return table;
}

namespace {

std::optional<std::int64_t> parseObjectId(const std::string& text) {
    std::int64_t id = 0;
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, id);
    if (error != std::errc() || at != end || text.empty()) return std::nullopt;
    return id;
}

void showFailure(controls::MessageBoxes& messages, const std::string& what,
                 const automation::Error& error) {
    const std::string reason = error.text().empty() ? std::string(error.what()) : error.text();
    messages.show(what + "\n\n" + reason, "", controls::MessageButtons::Ok,
                  controls::MessageIcon::Critical);
}

}  // namespace

bool GoToListedBlock(ModuleVIEWS& views, const acad::ModuleAutoCAD& acad, controls::ListView& list,
                     controls::MessageBoxes& messages, const ShowEditDialog& showEditDialog) {
    controls::ListItem* row = list.selectedItem();
    if (!row || list.columnHeaders().count() <= DrawingColumn) return false;
    const std::string rowDrawing = row->subItem(DrawingColumn);
    const std::string rowId = row->text();

    std::vector<acad::Document> drawings;
    try {
        drawings = acad.AcadApp.documents().list();
    } catch (const automation::Error& error) {
        showFailure(messages, "The open drawings could not be read.", error);
        return false;
    }

    std::optional<automation::Error> unanswered;
    for (const acad::Document& drawing : drawings) {
        std::string path;
        try {
            const std::string fullName = drawing.fullName();
            path = fullName.empty() ? drawing.name() : fullName;
        } catch (const automation::Error& error) {
            // It may be the row's drawing: say so if no other drawing is.
            if (!unanswered) unanswered = error;
            continue;
        }
        if (path != rowDrawing) continue;

        bool shown = false;
        try {
            drawing.activate();
            const std::optional<std::int64_t> id = parseObjectId(rowId);
            if (!id) {
                throw automation::Error(automation::errors::TypeMismatch, "ObjectID",
                                        "The row holds no object ID: \"" + rowId + "\"");
            }
            acad::BlockReference reference(drawing.objectIdToObject(*id));
            const acad::XData data =
                reference.getXData(acad::xDataApplicationName(reference.name()));
            views.EditBlockRef = reference;
            views.ObjectInfoTable = objectInfoTable(data.values);
            views.ObjectInfoWidths = {3200, 2000};
            shown = true;
            showEditDialog();
        } catch (const automation::Error& error) {
            showFailure(messages,
                        shown ? "The block could not be edited."
                              : "The block of this row could not be opened in " + rowDrawing +
                                    ". It may have been erased, or the drawing closed and "
                                    "opened again since the search; search again.",
                        error);
        }
        try {
            acad.AcadDoc.activate();
        } catch (const automation::Error& error) {
            showFailure(messages, "The active drawing could not be made active again.", error);
        }
        return shown;
    }
    if (unanswered) {
        showFailure(messages, "The drawing of this row, " + rowDrawing + ", could not be reached.",
                    *unanswered);
    }
    return false;
}

}  // namespace views
