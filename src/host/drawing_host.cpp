/*
 * Runs a drawing application inside the process: it starts and ends a session, and opens, saves,
 * activates and closes the drawings in it. The host holds the settings, which outlive a session
 * and are shared with it, while the session holds the open drawings and the window state. Client
 * objects share the session too, so ending it marks it dead and closes its drawings before the
 * host lets go. Calls that take an index go through the list of open drawings and throw when it is
 * out of range.
 */
#include "host/drawing_host.h"

#include <stdexcept>

#include "host/drawing_objects.h"

namespace host {

using automation::Error;
using detail::applicationObject;
using detail::ServerUnavailable;
namespace errors = automation::errors;

// ---------------------------------------------------------------------------------------
// The picker

void ScriptedPicker::pushPoint(double x, double y, double z) {
    answers_.push_back(std::array<double, 3>{x, y, z});
}

void ScriptedPicker::pushCancel() {
    answers_.push_back(std::nullopt);
}

std::optional<std::array<double, 3>> ScriptedPicker::pickPoint(std::string_view prompt) {
    // Recorded before the queue is looked at, so prompts() also holds those answered by a cancel
    // or an exception.
    prompts_.emplace_back(prompt);
    if (answers_.empty()) {
        if (!whenEmpty_.empty()) throw NoPointInput(whenEmpty_);
        return std::nullopt;
    }
    auto answer = answers_.front();
    answers_.pop_front();
    return answer;
}

// ---------------------------------------------------------------------------------------
// The host

DrawingHost::DrawingHost() : settings_(std::make_shared<DrawingHostSettings>()) {}

// Clients may still hold objects that share the session; ending it makes their calls fail instead
// of working on a drawing without a host.
DrawingHost::~DrawingHost() {
    if (session_) quit();
}

std::shared_ptr<DrawingHost> DrawingHost::registerWith(automation::InProcessRuntime& runtime) {
    auto host = std::make_shared<DrawingHost>();
    runtime.registerServer(std::string(ProgId), host);
    return host;
}

void DrawingHost::setInstalled(bool installed) {
    settings_->installed = installed;
}

void DrawingHost::setPointPicker(std::shared_ptr<PointPicker> picker) {
    settings_->picker = std::move(picker);
}

void DrawingHost::setDocumentStore(std::shared_ptr<drawing::DocumentStore> store) {
    settings_->store = std::move(store);
}

// Entities that already have an ID keep it, since each drawing remembers those it handed out; only
// later requests count from here.
void DrawingHost::setFirstObjectId(std::int64_t id) {
    settings_->objectIds->next = id;
}

// With a session already running, withNewDrawing has no effect and the caller gets an application
// object over that session.
automation::ObjectRef DrawingHost::start(bool withNewDrawing) {
    if (session_ && !session_->alive) session_.reset();  // a client quit it
    if (!session_) {
        session_ = std::make_shared<DrawingSession>();
        session_->settings = settings_;
        session_->visible = true;
        if (withNewDrawing) session_->addDocument(drawing::newDrawing());
        session_->changed();
    }
    return applicationObject(session_);
}

// Does not call the quit observer, which is kept for a client's Quit.
void DrawingHost::quit() {
    if (!session_) return;
    session_->end();
    session_.reset();
}

void DrawingHost::setQuitObserver(std::function<void()> observer) {
    settings_->onQuit = std::move(observer);
}

bool DrawingHost::running() const {
    return session_ && session_->alive;
}

automation::ObjectRef DrawingHost::active() {
    if (!running()) return nullptr;
    return applicationObject(session_);
}

automation::ObjectRef DrawingHost::create() {
    // Tested before the running session, so a host set to not installed refuses even while one is
    // up.
    if (!settings_->installed)
        throw Error(
            errors::CannotCreateObject, "CreateObject",
            "ActiveX component can't create object: " + std::string(ProgId) + " is not installed");
    if (running()) return active();
    start(true);
    // start() shows the window, so it is hidden afterwards. The observer hears of the new drawing,
    // of the start and then of this change.
    session_->visible = false;
    session_->changed();
    return active();
}

std::size_t DrawingHost::documentCount() const {
    return session_ ? session_->documents.size() : 0;
}

// The reference lasts until the drawing is closed, which destroys the document.
drawing::Document& DrawingHost::document(std::size_t index) {
    if (!session_ || index >= session_->documents.size())
        throw std::out_of_range("DrawingHost::document: no open drawing at index " +
                                std::to_string(index));
    return *session_->documents[index]->doc;
}

drawing::Document& DrawingHost::openDocument(const std::filesystem::path& path) {
    if (!session_) start(false);
    if (!settings_->store)
        throw drawing::FileError("No document store is set; cannot open " + textOf(path));
    // A file that is already open is brought to the front rather than loaded twice; lastRepairs()
    // then still tells of the earlier load.
    if (auto open = detail::openDrawingOf(*session_, path)) {
        session_->activate(open);
        return *open->doc;
    }
    // Collected aside, so a load that throws leaves the previous repairs in place.
    std::vector<std::string> repairs;
    auto doc = settings_->store->load(path, repairs);
    // Must come before addDocument, which gives a drawing without a path a "DrawingN.dxf" name and
    // uses up a number.
    if (doc->path.empty()) doc->path = pathOf(detail::absoluteText(path));
    settings_->lastRepairs = std::move(repairs);
    return *session_->addDocument(std::move(doc))->doc;
}

std::string DrawingHost::documentName(std::size_t index) const {
    if (!session_ || index >= session_->documents.size())
        throw std::out_of_range("DrawingHost::documentName: no open drawing at index " +
                                std::to_string(index));
    return session_->documents[index]->name();
}

void DrawingHost::saveDocument(std::size_t index) {
    drawing::Document& d = document(index);
    if (d.path.empty())
        throw Error(
            errors::HostError, "Save",
            "The drawing '" + documentName(index) + "' has no file yet; save it with SaveAs");
    detail::saveTo(*session_, d, d.path, "Save");
}

void DrawingHost::saveDocumentAs(std::size_t index, const std::filesystem::path& path) {
    drawing::Document& d = document(index);
    if (path.empty()) throw Error(errors::HostError, "SaveAs", "No file name was given");
    std::filesystem::path target = path;
    // "plan" becomes "plan.dxf", while "plan.v2" already counts as having an extension and stays
    // as it is.
    if (!target.has_extension()) target += ".dxf";
    detail::saveTo(*session_, d, target, "SaveAs");
    // Set only once the write has succeeded: when saveTo throws, the drawing keeps its old file.
    d.path = pathOf(detail::absoluteText(target));
    session_->changed();
}

std::size_t DrawingHost::activeDocumentIndex() const {
    if (!session_) return 0;
    const auto& docs = session_->documents;
    for (std::size_t i = 0; i < docs.size(); ++i)
        if (docs[i] == session_->activeDocument) return i;
    // One past the last index, equal to documentCount(), stands for no active drawing; without a
    // session both are 0.
    return docs.size();
}

void DrawingHost::activateDocument(std::size_t index) {
    document(index);  // throws for no such drawing
    session_->activate(session_->documents[index]);
}

drawing::Document& DrawingHost::newDocument() {
    if (!session_) start(false);
    return *session_->addDocument(drawing::newDrawing())->doc;
}

void DrawingHost::closeDocument(std::size_t index) {
    document(index);
    // A copy of the shared pointer, because removeDocument erases the list's own and the slot is
    // still needed to be closed. If C of A, B, C was active, B becomes active; closing A instead
    // leaves C active.
    auto slot = session_->documents[index];
    session_->removeDocument(slot);
    slot->close(errors::HostError, "The drawing was closed");
}

void DrawingHost::setActiveLayout(std::size_t index, std::string_view name) {
    drawing::Document& d = document(index);
    drawing::Layout* layout = d.findLayout(name);
    if (!layout)
        throw std::invalid_argument("No layout named '" + std::string(name) + "' in " +
                                    documentName(index));
    // Choosing the layout already in use is no change, so the drawing is not told of one.
    if (&d.currentLayout() == layout) return;
    d.activeLayout = layout;
    d.changed();
}

void DrawingHost::setActiveLayer(std::size_t index, std::string_view name) {
    drawing::Document& d = document(index);
    drawing::Layer* layer = d.findLayer(name);
    if (!layer)
        throw std::invalid_argument("No layer named '" + std::string(name) + "' in " +
                                    documentName(index));
    if (&d.currentLayer() == layer) return;
    d.activeLayer = layer;
    d.changed();
}

void DrawingHost::setChangeObserver(std::function<void()> observer) {
    // The signal object is shared with the callbacks of the open drawings, so a new observer also
    // hears of those opened before it was set.
    settings_->changes->observer = std::move(observer);
}

const std::vector<std::string>& DrawingHost::lastRepairs() const {
    return settings_->lastRepairs;
}

bool DrawingHost::visible() const {
    return session_ && session_->visible;
}

int DrawingHost::windowState() const {
    // 0 means there is no session; a new one begins at 1, the normal state.
    return session_ ? session_->windowState : 0;
}

}  // namespace host
