/*
 * Builds a plain-value snapshot of the host's window and carries out the user's commands on the
 * host. screenOf reads the host into a DrawingScreen, sorting layouts and layers for display, and
 * the choose commands build the same snapshot again to turn a list position back into a name. The
 * file commands act on the active drawing, put their questions through the EndQuestions callbacks
 * and turn exceptions into a told message and false. Nothing is cached between calls, so the host
 * remains the one source of state.
 */
#include "host/drawing_screen.h"

#include <algorithm>
#include <exception>

#include "automation/error.h"
#include "host/file_names.h"

namespace host {

namespace {

// Prefers the text of an automation::Error; any other exception, or an Error whose text is empty,
// falls back to what().
std::string reasonOf(const std::exception& error) {
    if (auto* e = dynamic_cast<const automation::Error*>(&error); e && !e->text().empty())
        return e->text();
    return error.what();
}

// Folds only A to Z, so bytes of non-ASCII letters compare as they stand. "Walls" and "WALLS"
// count as equal here, and the stable sort then leaves them in document order.
bool lessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) < lower(y);
    });
}

// The pointers are borrowed from the document, so the list must not outlive its layouts.
std::vector<const drawing::Layout*> layoutsInTabOrder(const drawing::Document& d) {
    std::vector<const drawing::Layout*> layouts;
    for (const auto& l : d.layouts())
        layouts.push_back(l.get());
    std::stable_sort(layouts.begin(), layouts.end(),
                     [](const drawing::Layout* a, const drawing::Layout* b) {
                         return drawing::inTabOrder(*a, *b);
                     });
    return layouts;
}

std::vector<const drawing::Layer*> layersByName(const drawing::Document& d) {
    std::vector<const drawing::Layer*> layers;
    // Where layers share a name, only the one findLayer returns is listed, so a name chosen from
    // the list leads back to that same layer.
    for (const auto& l : d.layers())
        if (d.findLayer(l->name) == l.get()) layers.push_back(l.get());  // a name once
    std::stable_sort(layers.begin(), layers.end(),
                     [](const drawing::Layer* a, const drawing::Layer* b) {
                         return lessIgnoringCase(a->name, b->name);
                     });
    return layers;
}

}  // namespace

std::string drawingTabText(const std::string& name, bool unsaved) {
    return unsaved ? name + " *" : name;
}

std::string drawingWindowTitle(const DrawingScreen& screen) {
    const std::string application(DrawingHost::ApplicationName);
    if (!screen.hasDrawing()) return application;
    return screen.drawings[screen.activeDrawing].text + " - " + application;
}

DrawingScreen screenOf(DrawingHost& host) {
    DrawingScreen screen;
    screen.visible = host.visible();
    screen.windowState = host.windowState();
    for (std::size_t i = 0; i < host.documentCount(); ++i) {
        const std::string name = host.documentName(i);
        const bool unsaved = host.document(i).modified;
        screen.drawings.push_back({drawingTabText(name, unsaved), name, unsaved});
    }
    // Needs the tabs filled in first. An index past the end is brought down to the "none open"
    // value: with 2 drawings, 5 becomes 2 and hasDrawing() is false.
    screen.activeDrawing = std::min(host.activeDocumentIndex(), screen.drawings.size());
    if (screen.hasDrawing()) {
        const drawing::Document& d = host.document(screen.activeDrawing);
        const drawing::Layout* currentLayout = &d.currentLayout();
        for (const drawing::Layout* l : layoutsInTabOrder(d)) {
            // The size before the push is the place this layout is about to take.
            if (l == currentLayout) screen.activeLayout = screen.layouts.size();
            screen.layouts.push_back(l->name);
        }
        // Looked up again by name to get the very pointer layersByName keeps; with a duplicated
        // name, the current layer's own address might not be in the list.
        const drawing::Layer* currentLayer = d.findLayer(d.currentLayer().name);
        for (const drawing::Layer* l : layersByName(d)) {
            if (l == currentLayer) screen.activeLayer = screen.layers.size();
            screen.layers.push_back(l->name);
        }
    }
    // Comes last because the title is made from the active tab's text.
    screen.title = drawingWindowTitle(screen);
    return screen;
}

void DrawingCommands::chooseDrawing(std::size_t drawing) {
    // Choosing the tab that is already active, or a place beyond the last drawing, leaves the host
    // untouched.
    if (drawing < host_.documentCount() && drawing != host_.activeDocumentIndex())
        host_.activateDocument(drawing);
}

void DrawingCommands::chooseLayout(std::size_t layout) {
    // The position counts in tab order, not document order, so it is resolved through a fresh
    // snapshot.
    const DrawingScreen screen = screenOf(host_);
    if (!screen.hasDrawing() || layout >= screen.layouts.size()) return;
    host_.setActiveLayout(screen.activeDrawing, screen.layouts[layout]);
}

void DrawingCommands::chooseLayer(std::size_t layer) {
    const DrawingScreen screen = screenOf(host_);
    if (!screen.hasDrawing() || layer >= screen.layers.size()) return;
    host_.setActiveLayer(screen.activeDrawing, screen.layers[layer]);
}

void DrawingCommands::newDrawing() {
    host_.newDocument();
}

std::string DrawingCommands::openFailedText(const std::string& path, const std::string& reason) {
    return "The drawing " + path + " could not be opened.\n\n" + reason;
}

bool DrawingCommands::open(const std::string& path) {
    if (path.empty()) return false;  // cancelled
    try {
        host_.openDocument(path);
    } catch (const std::exception& error) {
        if (ask_.tell) {
            UnsavedItem item;
            item.application = std::string(DrawingHost::ApplicationName);
            // A failed open leaves no document to describe, so the path stands in as the item's
            // name.
            item.name = path;
            ask_.tell(item, openFailedText(path, reasonOf(error)));
        }
        return false;
    }
    return true;
}

UnsavedItem DrawingCommands::itemOf(std::size_t drawing) const {
    return drawingItem(host_, drawing);
}

// An empty path is passed for an item that already has its file. The result is false after a
// failure, whether or not a tell callback is set.
bool DrawingCommands::saveItemTo(const UnsavedItem& item, const std::string& path) {
    try {
        saveItem(host_, item, path);
    } catch (const std::exception& error) {
        if (ask_.tell)
            ask_.tell(item,
                      "The drawing " + item.name + " could not be saved.\n\n" + reasonOf(error));
        return false;
    }
    return true;
}

bool DrawingCommands::save() {
    const std::size_t active = host_.activeDocumentIndex();
    if (active >= host_.documentCount()) return false;
    const UnsavedItem item = itemOf(active);
    if (!item.hasFile) return saveAs();
    return saveItemTo(item, {});
}

bool DrawingCommands::saveAs() {
    const std::size_t active = host_.activeDocumentIndex();
    if (active >= host_.documentCount()) return false;
    const UnsavedItem item = itemOf(active);
    // With no callback to ask for a file name, the command ends as if the user had cancelled.
    const std::string path = ask_.askFileName ? ask_.askFileName(item) : std::string();
    if (path.empty()) return false;  // cancelled
    return saveItemTo(item, path);
}

bool DrawingCommands::close() {
    const std::size_t active = host_.activeDocumentIndex();
    if (active >= host_.documentCount()) return false;
    if (host_.document(active).modified) {
        const UnsavedItem item = itemOf(active);
        // Without an askSave callback the answer is Cancel, so a modified drawing stays open
        // rather than losing its changes.
        const SaveChoice choice =
            ask_.askSave ? ask_.askSave(item, saveQuestion(item.name)) : SaveChoice::Cancel;
        if (choice == SaveChoice::Cancel) return false;
        if (choice == SaveChoice::Save) {
            std::string path;
            // Only a drawing without a file needs a name; otherwise path stays empty, as in
            // save().
            if (!item.hasFile) {
                path = ask_.askFileName ? ask_.askFileName(item) : std::string();
                if (path.empty()) return false;
            }
            // A save that fails must stop here, since closing would drop the changes.
            if (!saveItemTo(item, path)) return false;
        }
    }
    host_.closeDocument(active);
    return true;
}

}  // namespace host
