#pragma once

// The XData members of entities: GetXData and SetXData, as the CAD program takes and gives
// the group codes and values.

#include <span>

#include "automation/member.h"
#include "automation/variant.h"
#include "drawing/document.h"

namespace host::detail {

// SetXData(codes, values): replaces each application's record; a record with no items
// removes it.
void setXData(drawing::Document& d, drawing::Entity& e, std::span<automation::Variant> args,
              automation::Member member);
// GetXData(application, codes, values): the records of that application, or of all for "".
void getXData(const drawing::Entity& e, std::span<automation::Variant> args,
              automation::Member member);

}  // namespace host::detail
