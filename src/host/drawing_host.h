#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "automation/object.h"
#include "automation/runtime.h"
#include "drawing/document.h"
#include "drawing/document_store.h"

namespace host {

// Thrown by a picker that has no way to take a point where it runs (no user at a screen,
// nothing queued for it): GetPoint fails with its text rather than as a cancel.
class NoPointInput : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Answers the point prompt; std::nullopt means the user cancelled.
class PointPicker {
  public:
    virtual ~PointPicker() = default;
    virtual std::optional<std::array<double, 3>> pickPoint(std::string_view prompt) = 0;
};

// A queue of answers for tests: points and cancels, given out in order. An empty queue
// answers as a cancel, or, when the picker is given a text for it, throws NoPointInput with
// that text (a host that has nobody to ask once the queue is used up).
class ScriptedPicker : public PointPicker {
  public:
    ScriptedPicker() = default;
    explicit ScriptedPicker(std::string whenEmpty) : whenEmpty_(std::move(whenEmpty)) {}

    void pushPoint(double x, double y, double z);
    void pushCancel();
    const std::vector<std::string>& prompts() const { return prompts_; }
    std::size_t pending() const { return answers_.size(); }

    std::optional<std::array<double, 3>> pickPoint(std::string_view prompt) override;

  private:
    std::deque<std::optional<std::array<double, 3>>> answers_;
    std::vector<std::string> prompts_;
    std::string whenEmpty_;
};

struct DrawingSession;
struct DrawingHostSettings;

// The built-in stand-in for "AutoCAD.Application": an application object over the drawing
// database that answers the automation members the program uses, with the CAD program's
// behaviour where the program depends on it.
class DrawingHost : public automation::Server, public std::enable_shared_from_this<DrawingHost> {
  public:
    static constexpr std::string_view ProgId = "AutoCAD.Application";
    // The version text GetVariable("ACADVER") answers.
    static constexpr std::string_view VersionText = "24.1s (Pinmark built-in host)";
    // The application's name, as its Name member gives it and its own windows are titled.
    static constexpr std::string_view ApplicationName = "AutoCAD";

    DrawingHost();
    ~DrawingHost() override;

    // A new host, installed and not running, registered with the runtime under ProgId.
    static std::shared_ptr<DrawingHost> registerWith(automation::InProcessRuntime& runtime);

    void setInstalled(bool installed);  // not installed: create() fails with 429
    void setPointPicker(std::shared_ptr<PointPicker> picker);
    void setDocumentStore(std::shared_ptr<drawing::DocumentStore> store);  // Open/Save/SaveAs
    // Object IDs start above the 32-bit range, as they do in a 64-bit CAD program. They are
    // unique within one host; a program that runs several hosts may give each a range.
    static constexpr std::int64_t DefaultFirstObjectId = (std::int64_t{1} << 32) + 0x2A0;
    void setFirstObjectId(std::int64_t id);  // the ID the next object asked for gets

    // As if the user started the application, with one new drawing or none.
    automation::ObjectRef start(bool withNewDrawing = true);
    // The user closed the application: its objects fail from now on.
    void quit();
    // Told when a client ends the application with its Quit member (which it refuses while a
    // drawing has unsaved changes: nobody is there to be asked about them).
    void setQuitObserver(std::function<void()> observer);
    bool running() const;

    automation::ObjectRef active() override;  // nullptr when not running
    automation::ObjectRef create() override;  // starts it (one new drawing open), not visible

    // The user's side, for scenario tests of the program: the open drawings in opening order.
    std::size_t documentCount() const;
    drawing::Document& document(std::size_t index);
    // Opens a drawing as the user would (through the document store); it becomes active.
    drawing::Document& openDocument(const std::filesystem::path& path);
    // The drawing's name as the CAD program shows it: its file's name, or "DrawingN.dxf" for
    // a drawing never saved.
    std::string documentName(std::size_t index) const;
    // Saves the drawing to its own file / to `path` through the document store, which never
    // loses the file it replaces, and marks it unchanged; SaveAs gives the drawing its new
    // file (".dxf" added to a name without an extension). Throws automation::Error with the
    // reason when it cannot (Save of a drawing that has no file yet, or the store failed).
    void saveDocument(std::size_t index);
    void saveDocumentAs(std::size_t index, const std::filesystem::path& path);
    // The drawing the application works in (its ActiveDocument), or documentCount() when none
    // is open; choosing one makes it the active drawing.
    std::size_t activeDocumentIndex() const;
    void activateDocument(std::size_t index);
    // A new drawing, as the application's File New makes one; it becomes active.
    drawing::Document& newDocument();
    // Closes the drawing without saving it, as Close False does.
    void closeDocument(std::size_t index);
    // Makes the layout / layer of that name the drawing's active one, as its ActiveLayout /
    // ActiveLayer does. Throws std::invalid_argument for a name the drawing does not have.
    void setActiveLayout(std::size_t index, std::string_view layout);
    void setActiveLayer(std::size_t index, std::string_view layer);
    // Told, on the thread that made it, of every change of the drawings (anything added,
    // changed or erased in them, a drawing opened, closed, saved or made active) and of the
    // application window (Visible, WindowState), as it is made: several changes of one call
    // come as several. Nothing is told while none is set.
    void setChangeObserver(std::function<void()> observer);
    // Repairs reported by the store for the drawing opened last.
    const std::vector<std::string>& lastRepairs() const;
    // The application window, as the user sees it.
    bool visible() const;
    int windowState() const;

  private:
    std::shared_ptr<DrawingHostSettings> settings_;
    std::shared_ptr<DrawingSession> session_;
};

}  // namespace host
