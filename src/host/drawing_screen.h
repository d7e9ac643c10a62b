#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "host/drawing_host.h"
#include "host/unsaved_changes.h"

namespace host {

// What the drawing host's window shows: a tab for each open drawing, the active drawing's
// layouts as tabs and its layers in a drop-down, and its title. Read from the host whenever
// it changed; the window shows it as it is.
struct DrawingScreen {
    struct Tab {
        std::string text;  // "site-plan.dxf", "Drawing1.dxf *"
        std::string name;
        bool unsaved = false;
        friend bool operator==(const Tab&, const Tab&) = default;
    };
    std::vector<Tab> drawings;         // in opening order
    std::size_t activeDrawing = 0;     // == drawings.size() when none is open
    std::vector<std::string> layouts;  // the active drawing's, in tab order (Model first)
    std::size_t activeLayout = 0;
    std::vector<std::string> layers;  // the active drawing's, by name
    std::size_t activeLayer = 0;
    std::string title;
    bool visible = false;  // the application's Visible
    int windowState = 1;   // its WindowState: 1 normal, 2 minimised, 3 maximised

    bool hasDrawing() const { return activeDrawing < drawings.size(); }
    friend bool operator==(const DrawingScreen&, const DrawingScreen&) = default;
};

// "site-plan.dxf", and " *" after it for a drawing with unsaved changes.
std::string drawingTabText(const std::string& name, bool unsaved);
// "site-plan.dxf * - AutoCAD"; the application's name alone when no drawing is open.
std::string drawingWindowTitle(const DrawingScreen& screen);

DrawingScreen screenOf(DrawingHost& host);

// The drawing window's commands, through the host as the user gives them. Those that can
// fail or ask use the questions the hosts ask as they end (Save / Don't Save / Cancel, the
// file to save into, a failure told) and answer whether they were done.
class DrawingCommands {
  public:
    DrawingCommands(DrawingHost& host, EndQuestions questions)
        : host_(host), ask_(std::move(questions)) {}

    // A drawing tab, a layout tab, a layer of the drop-down chosen (by their place in the
    // screen's lists).
    void chooseDrawing(std::size_t drawing);
    void chooseLayout(std::size_t layout);
    void chooseLayer(std::size_t layer);

    // File New: a new drawing, active.
    void newDrawing();
    // File Open…: the drawing in the file (the open one when it is open already) becomes
    // active; a file that cannot be read is told, and false.
    bool open(const std::string& path);
    // File Save: into the active drawing's own file; a drawing never saved asks for one.
    bool save();
    // File Save As…: into a file the user chooses.
    bool saveAs();
    // File Close: a drawing with unsaved changes is offered Save, Don't Save or Cancel
    // first; false when it stays open.
    bool close();

    // The question told to `tell` for a file that cannot be opened.
    static std::string openFailedText(const std::string& path, const std::string& reason);

  private:
    UnsavedItem itemOf(std::size_t drawing) const;
    bool saveItemTo(const UnsavedItem& item, const std::string& path);

    DrawingHost& host_;
    EndQuestions ask_;
};

}  // namespace host
