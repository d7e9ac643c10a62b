#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "automation/runtime.h"

namespace scenarios {

// Where the program's flows run: the runtime the program is given, and the user's side of
// the CAD and spreadsheet applications. The same scenarios run in-process against the
// built-in hosts and, on Windows, against the same hosts behind cross-process COM.
class World {
  public:
    virtual ~World() = default;

    virtual automation::Runtime& runtime() = 0;

    // The CAD application as the user handles it.
    virtual void startCad(bool withDrawing) = 0;  // started by the user
    virtual void uninstallCad() = 0;              // neither running nor installed
    virtual bool cadVisible() = 0;
    virtual int cadWindowState() = 0;
    virtual void pushPoint(double x, double y, double z) = 0;  // what the user picks next

    // The spreadsheet application.
    virtual void startSheets(int workbooks) = 0;  // started by the user
    // Its workbooks and their cells, as host::sheetsText gives them; "" when none runs.
    virtual std::string sheets() = 0;
};

struct WorldKind {
    std::string name;
    std::function<std::unique_ptr<World>()> make;
};

inline void PrintTo(const WorldKind& kind, std::ostream* out) {
    *out << kind.name;
}

// The worlds of this build: in-process everywhere, and COM on Windows.
std::vector<WorldKind> worlds();

}  // namespace scenarios
