#include "host/unsaved_changes.h"

#include <exception>

#include "automation/error.h"
#include "host/file_names.h"

namespace host {

std::string saveQuestion(const std::string& name) {
    return "Save changes to " + name + "?";
}

UnsavedItem drawingItem(DrawingHost& host, std::size_t drawing) {
    const drawing::Document& d = host.document(drawing);
    UnsavedItem item;
    item.kind = UnsavedItem::Kind::Drawing;
    item.application = std::string(DrawingHost::ApplicationName);
    item.name = host.documentName(drawing);
    item.suggestedFile = d.path.empty() ? item.name : textOf(d.path);
    item.hasFile = !d.path.empty();
    item.drawing = drawing;
    return item;
}

std::vector<UnsavedItem> unsavedItems(DrawingHost& host, const WorkbookHost* workbooks) {
    std::vector<UnsavedItem> items;
    for (std::size_t i = 0; i < host.documentCount(); ++i) {
        const drawing::Document& d = host.document(i);
        if (!d.modified) continue;
        items.push_back(drawingItem(host, i));
    }
    if (workbooks) {
        if (auto app = workbooks->application()) {
            for (const auto& book : app->workbooks()) {
                if (book->saved()) continue;
                UnsavedItem item;
                item.kind = UnsavedItem::Kind::Workbook;
                item.application = WorkbookHost::kApplicationName;
                item.name = book->name();
                item.suggestedFile = book->path().empty() ? book->name() + ".xlsx" : book->path();
                item.hasFile = !book->path().empty();
                item.workbook = book;
                items.push_back(std::move(item));
            }
        }
    }
    return items;
}

void saveItem(DrawingHost& drawings, const UnsavedItem& item, const std::string& path) {
    if (item.kind == UnsavedItem::Kind::Drawing) {
        if (path.empty()) {
            drawings.saveDocument(item.drawing);
        } else {
            drawings.saveDocumentAs(item.drawing, path);
        }
        return;
    }
    const std::string target = path.empty() ? item.workbook->path() : path;
    if (target.empty())
        throw automation::Error(automation::errors::HostError, "Save",
                                "The workbook '" + item.name + "' has no file yet");
    item.workbook->saveAs(target);
}

bool offerUnsavedChanges(DrawingHost& drawings, WorkbookHost* workbooks, const EndQuestions& ask) {
    for (const UnsavedItem& item : unsavedItems(drawings, workbooks)) {
        const SaveChoice choice =
            ask.askSave ? ask.askSave(item, saveQuestion(item.name)) : SaveChoice::Cancel;
        if (choice == SaveChoice::Cancel) return false;
        if (choice == SaveChoice::DontSave) continue;
        std::string path;
        if (!item.hasFile) {
            path = ask.askFileName ? ask.askFileName(item) : std::string();
            if (path.empty()) return false;
        }
        try {
            saveItem(drawings, item, path);
        } catch (const std::exception& error) {
            std::string reason = error.what();
            if (auto* e = dynamic_cast<const automation::Error*>(&error); e && !e->text().empty())
                reason = e->text();
            const char* what = item.kind == UnsavedItem::Kind::Drawing ? "drawing" : "workbook";
            if (ask.tell)
                ask.tell(item, "The " + std::string(what) + " " + item.name +
                                   " could not be saved.\n\n" + reason);
            return false;
        }
    }
    return true;
}

}  // namespace host
