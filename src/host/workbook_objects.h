#pragma once

#include <memory>

#include "automation/object.h"
#include "host/workbook_model.h"

namespace host {

// The automation face of a workbook application instance: the object that attaching to or
// starting the application hands out. Everything else is reached through its members.
automation::ObjectRef applicationObject(std::shared_ptr<WorkbookApp> app);

}  // namespace host
