#pragma once

// Shared set-up of the drawing host's tests: a running host reached through the runtime, and
// helpers to call members and check failures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "automation/runtime.h"
#include "automation/variant.h"
#include "host/drawing_host.h"

namespace automation {
// Readable values in failure messages.
inline void PrintTo(const Variant& v, std::ostream* os) {
    switch (v.type()) {
        case VarType::Empty:
            *os << "Empty";
            return;
        case VarType::Object:
            *os << "Object";
            return;
        case VarType::Array: {
            *os << typeName(v.toArray().elementType) << "[";
            const char* sep = "";
            for (const auto& item : v.toArray().items) {
                *os << sep;
                PrintTo(item, os);
                sep = ", ";
            }
            *os << "]";
            return;
        }
        default:
            *os << typeName(v.type()) << " " << v.toText();
    }
}
}  // namespace automation

namespace drawing_test {

using automation::ObjectRef;
using automation::Variant;
using automation::VarType;

inline Variant P(double x, double y, double z) {
    return Variant::point(x, y, z);
}

inline ObjectRef obj(const Variant& v) {
    return v.toObject();
}

// Values equal, doubles (also inside arrays) to within 1e-9.
inline bool nearlyEqual(const Variant& a, const Variant& b) {
    if (a.type() == VarType::Double && b.type() == VarType::Double)
        return std::fabs(a.toDouble() - b.toDouble()) <= 1e-9;
    if (a.isArray() && b.isArray()) {
        const auto& x = a.toArray();
        const auto& y = b.toArray();
        if (x.elementType != y.elementType || x.items.size() != y.items.size()) return false;
        for (std::size_t i = 0; i < x.items.size(); ++i) {
            if (!nearlyEqual(x.items[i], y.items[i])) return false;
        }
        return true;
    }
    return a == b;
}

MATCHER_P(IsValue, expected, "") {
    return nearlyEqual(arg, expected);
}

// Runs `call` and expects it to fail with an automation error whose text holds `text`.
inline void expectFailure(const std::function<void()>& call, const std::string& text) {
    try {
        call();
        ADD_FAILURE() << "expected a failure with \"" << text << "\", but the call succeeded";
    } catch (const automation::Error& e) {
        EXPECT_THAT(e.text(), ::testing::HasSubstr(text));
    }
}

// A host that was never running, registered with a runtime, with a scripted point picker.
class HostTest : public ::testing::Test {
  protected:
    automation::InProcessRuntime runtime;
    std::shared_ptr<host::DrawingHost> host = host::DrawingHost::registerWith(runtime);
    std::shared_ptr<host::ScriptedPicker> picker = std::make_shared<host::ScriptedPicker>();

    HostTest() { host->setPointPicker(picker); }
};

// A started host with its one new drawing.
class DrawingTest : public HostTest {
  protected:
    ObjectRef app;
    ObjectRef doc;
    ObjectRef model;

    DrawingTest() {
        app = runtime.create("AutoCAD.Application");
        doc = obj(app->get("ActiveDocument"));
        model = obj(doc->get("ModelSpace"));
    }

    ObjectRef paperSpace(const char* layout = "Layout1") {
        return obj(obj(obj(doc->get("Layouts"))->get("Item", {layout}))->get("Block"));
    }

    // A definition with one attribute definition (tag, default) at (5, -3.75, 0).
    ObjectRef defineBlock(const char* name, const char* tag = "TAG", const char* value = "-") {
        ObjectRef def = obj(obj(doc->get("Blocks"))->call("Add", {P(0, 0, 0), name}));
        ObjectRef att = obj(def->call("AddAttribute", {2.5, 8, "Prompt:", P(0, 0, 0), tag, value}));
        att->put("Alignment", 9);
        att->call("Move", {P(0, 0, 0), P(5, -3.75, 0)});
        return def;
    }

    ObjectRef insert(const ObjectRef& space, const char* name, Variant at = P(0, 0, 0)) {
        return obj(space->call("InsertBlock", {at, name, 1.0, 1.0, 1.0, 0.0}));
    }
};

}  // namespace drawing_test
