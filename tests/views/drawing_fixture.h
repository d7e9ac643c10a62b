#pragma once

// Drawings for scenario tests: the built-in drawing host behind an in-process runtime, and
// annotation references put straight into its drawing database, as a user's earlier work
// would have left them.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "acad/block_kinds.h"
#include "acad/module_autocad.h"
#include "acad/xdata_record.h"
#include "automation/runtime.h"
#include "controls/message_box.h"
#include "drawing/document.h"
#include "host/drawing_host.h"

namespace fixture {

struct Annotation {
    std::string block;
    std::string attribute;
    std::optional<acad::RecordValues> record;
    std::string layer = "0";
    bool visible = true;
    bool withAttribute = true;
};

inline drawing::BlockReference& place(drawing::Document& doc, drawing::BlockDefinition& space,
                                      const Annotation& a) {
    auto reference = std::make_unique<drawing::BlockReference>();
    reference->name = a.block;
    reference->layer = a.layer;
    reference->visible = a.visible;
    if (a.withAttribute) {
        auto attribute = std::make_unique<drawing::Attribute>();
        attribute->tag = "TAG";
        attribute->text = a.attribute;
        attribute->handle = doc.newHandle();
        reference->attributes.push_back(std::move(attribute));
    }
    if (a.record) {
        drawing::XDataRecord record{acad::xDataApplicationName(a.block), {}};
        record.items = {{1000, a.record->initialValue},
                        {1000, a.record->text},
                        {1040, a.record->real},
                        {1071, a.record->whole}};
        doc.registerAppId(record.application);
        reference->xdata.push_back(std::move(record));
    }
    return static_cast<drawing::BlockReference&>(doc.append(space, std::move(reference)));
}

inline void addLine(drawing::Document& doc, drawing::BlockDefinition& space) {
    auto line = std::make_unique<drawing::Line>();
    line->end = {1, 1, 0};
    doc.append(space, std::move(line));
}

inline drawing::BlockDefinition& layoutSpace(drawing::Document& doc, const std::string& layout) {
    return *doc.findLayout(layout)->block;
}

// A running host with one new drawing, and the program's connection state.
class DrawingScenario {
  public:
    DrawingScenario() { host->start(true); }

    drawing::Document& drawing(std::size_t index) { return host->document(index); }
    // A new drawing, which becomes the active one.
    drawing::Document& addDrawing() {
        acad::Application(host->active()).documents().add();
        return host->document(host->documentCount() - 1);
    }
    acad::Document document(std::size_t index) {
        return acad::Application(host->active()).documents().list().at(index);
    }
    void refresh() { acad::ConnectAcad(acad, environment, true); }

    automation::InProcessRuntime runtime;
    std::shared_ptr<host::DrawingHost> host = host::DrawingHost::registerWith(runtime);
    controls::ScriptedMessageBoxes messages;
    acad::ModuleAutoCAD acad;
    acad::AcadEnvironment environment{runtime, messages, {}};
};

}  // namespace fixture
