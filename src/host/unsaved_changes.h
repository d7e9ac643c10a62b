#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/drawing_host.h"
#include "host/workbook_host.h"

namespace host {

// What the user answers to "Save changes to <name>?".
enum class SaveChoice { Save, DontSave, Cancel };

// A drawing or a workbook whose changes are not saved yet.
struct UnsavedItem {
    enum class Kind { Drawing, Workbook };
    Kind kind = Kind::Drawing;
    std::string application;    // the host's name: the title of its questions
    std::string name;           // as the host shows it: "site-plan.dxf", "Book2"
    std::string suggestedFile;  // the name a Save As offers for an item without a file
    bool hasFile = false;       // false: Save asks for a file name first
    std::size_t drawing = 0;    // the drawing's place among the open drawings
    std::shared_ptr<Workbook> workbook;
};

// "Save changes to <name>?", as CAD programs and spreadsheets ask it.
std::string saveQuestion(const std::string& name);

// Every drawing with unsaved changes in opening order, then every workbook with unsaved
// changes in its order. `workbooks` may be nullptr.
std::vector<UnsavedItem> unsavedItems(DrawingHost& drawings, const WorkbookHost* workbooks);

// The host's drawing at that index as an item to offer, changed or not.
UnsavedItem drawingItem(DrawingHost& drawings, std::size_t drawing);

// How the hosts ask the user as they end. The desktop shows these on screen; tests script
// them.
struct EndQuestions {
    // Save / Don't Save / Cancel, Save the default.
    std::function<SaveChoice(const UnsavedItem& item, const std::string& question)> askSave;
    // The file to save an item into that has none yet; "" when the user cancelled.
    std::function<std::string(const UnsavedItem& item)> askFileName;
    // A save that failed, with the host's reason.
    std::function<void(const UnsavedItem& item, const std::string& text)> tell;
};

// Saves the item: into its own file, or into `path` (Save As). Throws automation::Error
// with the host's reason when it cannot.
void saveItem(DrawingHost& drawings, const UnsavedItem& item, const std::string& path = {});

// Offers each unsaved drawing and workbook, in the order of unsavedItems, Save / Don't Save /
// Cancel before the hosts end. Save writes the item at once (an item without a file asks
// for one first); Don't Save leaves it to be discarded with the hosts. True when the hosts may
// end; false when the user cancelled (at a question or at the file name) or a save failed,
// which is told: the program then keeps running with everything still open.
bool offerUnsavedChanges(DrawingHost& drawings, WorkbookHost* workbooks, const EndQuestions& ask);

}  // namespace host
