/*
 * Answers the automation calls a client makes on the application and on its collection of open
 * drawings. The objects hold nothing but a shared DrawingSession: they are thin wrappers made
 * afresh on request, and identity() tells which of them stand for the same thing. invoke() first
 * checks that the session is still alive, then dispatches on the hash of the member name. Changes
 * to the session, such as a new active drawing or window state, are therefore seen through every
 * wrapper of it.
 */
#include "host/drawing_arguments.h"

namespace host::detail {

namespace {

// Base of the session's objects. The shared pointer keeps the session in memory for a client that
// still holds an object after the application closed, so alive() has to come first in a call,
// before the drawings or settings are used.
class SessionObject : public automation::Object {
  public:
    explicit SessionObject(std::shared_ptr<DrawingSession> session)
        : session_(std::move(session)) {}

  protected:
    void alive(Member member) const {
        if (!session_->alive)
            throw Error(ServerUnavailable, std::string(member.name()),
                        "The application was closed (the remote server is unavailable)");
    }
    Variant documentObject(const std::shared_ptr<DocumentSlot>& slot) const {
        return Variant(detail::documentObject(slot, session_));
    }
    std::shared_ptr<DrawingSession> session_;
};

class DocumentsObject final : public SessionObject {
  public:
    using SessionObject::SessionObject;
    // The address of the session's list, not of this wrapper, so two Documents objects of one
    // session count as the same object.
    const void* identity() const override { return &session_->documents; }
    const automation::TypeDescription* description() const override { return &types::Documents; }

    void forEach(const automation::Visitor& visit) override {
        alive("_NewEnum");
        auto docs = session_->documents;  // a visitor may close drawings
        for (const auto& slot : docs) {
            // A drawing closed by an earlier visit is still in the copy and is passed over; one
            // opened during the walk is not visited.
            if (!slot->open) continue;
            if (!visit(documentObject(slot))) return;
        }
    }

    Variant invoke(CallKind kind, Member member, std::span<Variant> args) override {
        alive(member);
        // Refuses assignment before the name is looked at, so no case below has to handle a Put.
        if (kind == CallKind::Put) readOnly(member);
        auto& docs = session_->documents;
        switch (member.hash()) {
            case "Count"_member:
                return Variant(static_cast<std::int32_t>(docs.size()));
            case ""_member:
                return invoke(kind, "Item", args);
            case "Item"_member: {
                // Names are compared by sameName() and the first match wins. The index counts from
                // 0 by now: with three drawings 0 to 2 are found, while -1 and 3 end in noItem().
                // The sign is tested before the cast, which would turn -1 into a huge unsigned
                // number.
                ItemKey key = itemKey(args, member);
                if (key.byName) {
                    for (const auto& slot : docs) {
                        if (drawing::sameName(slot->name(), key.name)) return documentObject(slot);
                    }
                } else if (key.index >= 0 && static_cast<std::size_t>(key.index) < docs.size()) {
                    return documentObject(docs[static_cast<std::size_t>(key.index)]);
                }
                noItem(member, key, "open drawing", docs.size());
            }
            case "Add"_member:
                // An argument left out, empty or with empty text counts as no template.
                if (!args.empty() && !args[0].isEmpty() && !args[0].toText().empty())
                    fail(member, "The built-in host makes new drawings without a template ('" +
                                     args[0].toText() + "' was given)");
                return documentObject(session_->addDocument(drawing::newDrawing()));
            case "Open"_member: {
                need(args, 1, member);
                std::filesystem::path path = pathOf(args[0].toText());
                auto store = session_->settings->store;
                // Tested before the search among the open drawings, so without a store even a
                // drawing already open is refused.
                if (!store)
                    fail(member, "The built-in host has no drawing file support; cannot open '" +
                                     textOf(path) + "'");
                // A drawing already open is not read a second time: the open one answers, with
                // its changes, and becomes the active drawing.
                if (auto open = openDrawingOf(*session_, path)) {
                    session_->activate(open);
                    return documentObject(open);
                }
                std::vector<std::string> repairs;
                std::unique_ptr<drawing::Document> doc;
                // A load can fail by an exception or by a null document; both reach the client as
                // an error of this member.
                try {
                    doc = store->load(path, repairs);
                } catch (const std::exception& e) {
                    fail(member, std::string("The drawing could not be opened: ") + e.what());
                }
                if (!doc) fail(member, "The drawing '" + textOf(path) + "' could not be opened");
                // The path is set while the document is still owned here, as addDocument() takes
                // it over below. The repairs noted by an earlier Open stay in place until a load
                // succeeds.
                doc->path = pathOf(absoluteText(path));
                session_->settings->lastRepairs = std::move(repairs);
                return documentObject(session_->addDocument(std::move(doc)));
            }
            case "Application"_member:
                return object(std::make_shared<DocumentsObject>(session_));
            default:
                automation::throwNoSuchMember(member);
        }
    }
};

class ApplicationObject final : public SessionObject {
  public:
    using SessionObject::SessionObject;
    const void* identity() const override { return session_.get(); }
    const automation::TypeDescription* description() const override { return &types::Application; }

    Variant invoke(CallKind kind, Member member, std::span<Variant> args) override {
        alive(member);
        const bool put = kind == CallKind::Put;
        switch (member.hash()) {
            case "Documents"_member:
                if (put) readOnly(member);
                return automation::applyToDefault(
                    member, object(std::make_shared<DocumentsObject>(session_)), args);
            case "ActiveDocument"_member:
                if (put) {
                    // The drawing is matched by identity, not by name, so an object whose drawing
                    // is no longer in the list is refused.
                    ObjectRef o = value(args, member).toObject();
                    for (const auto& slot : session_->documents) {
                        if (slot.get() == o->identity()) {
                            session_->activate(slot);
                            return {};
                        }
                    }
                    fail(member, "The object given is no open drawing of this application");
                }
                if (!session_->activeDocument) fail(member, "No drawing is open");
                return documentObject(session_->activeDocument);
            case "Visible"_member:
                if (put) {
                    session_->visible = value(args, member).toBool();
                    session_->changed();
                    return {};
                }
                return Variant(session_->visible);
            case "WindowState"_member:
                if (put) {
                    std::int32_t s = value(args, member).toInt32();
                    // Checked before anything is stored, so a refused value such as 0 or 4 leaves
                    // the state as it was.
                    if (s < 1 || s > 3)
                        automation::throwBadArguments(
                            member,
                            "the window state must be 1 (normal), 2 (minimised) or 3 (maximised)");
                    session_->windowState = s;
                    session_->changed();
                    return {};
                }
                return Variant(static_cast<std::int32_t>(session_->windowState));
            case "Name"_member:
                if (put) readOnly(member);
                return Variant(DrawingHost::ApplicationName);
            case "Version"_member:
                if (put) readOnly(member);
                return Variant(DrawingHost::VersionText);
            case "Application"_member:
                if (put) readOnly(member);
                return object(std::make_shared<ApplicationObject>(session_));
            case "Quit"_member: {
                // A client has nobody to ask "Save changes?": unsaved work stops the Quit,
                // and the client saves or closes (Close False) each drawing first.
                for (const auto& slot : session_->documents)
                    if (slot->doc && slot->doc->modified)
                        fail(member, "The drawing '" + slot->name() +
                                         "' has unsaved changes: save it, or close it with "
                                         "Close False, before Quit");
                // Reached only when no drawing holds unsaved changes, so a refused Quit has
                // altered nothing. The session is ended before onQuit runs; the handler is
                // optional.
                session_->end();
                if (session_->settings->onQuit) session_->settings->onQuit();
                return {};
            }
            default:
                automation::throwNoSuchMember(member);
        }
    }
};

}  // namespace

// Each call makes a new wrapper. Wrappers of one session share an identity, so a caller need not
// keep the first one to have them compare as the same application.
ObjectRef applicationObject(std::shared_ptr<DrawingSession> session) {
    return std::make_shared<ApplicationObject>(std::move(session));
}

}  // namespace host::detail
