#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "acad/module_autocad.h"
#include "controls/list_view.h"
#include "numbers/number_format.h"

// The drift check: marks that no longer say the truth about their drawing. A mark drifts when
// it was moved or edited after it was placed, when its record went missing or was rewritten
// by another program, or when its block definition is not the one the program makes.
namespace views {

enum class DriftKind : std::uint8_t {
    // The kind's block definition has other attributes than the program defines.
    Definition,
    // The reference's attributes are not those of its block definition.
    ReferenceAttributes,
    // No record under the kind's application name.
    MissingRecord,
    // A record under that name, but not in the program's layout.
    RecordShape,
    // The attribute differs from the record's initial value.
    EditedAttribute,
    // A level mark's attribute no longer reads its insertion point's Z.
    MovedElevation,
};

struct Drift {
    DriftKind kind;
    std::string text;  // what differs, in words
    friend bool operator==(const Drift&, const Drift&) = default;
};

// One attribute of a reference, or of a block definition (its text then unused).
struct AttributeFacts {
    std::string tag;
    std::string text;
};

// What the check reads of one reference of the five names.
struct MarkFacts {
    std::string blockName;
    acad::Point3 insertion{};
    std::vector<AttributeFacts> attributes;
    // As GetXData gives it under the kind's application name; empty when there is none.
    acad::XData record;
};

// The attribute definitions of a block definition: their tags, in its order.
struct DefinitionFacts {
    std::vector<std::string> tags;
};

// The attribute tags the program defines for the kind of `blockName`: its one tag, as its
// block definition procedure makes it.
std::vector<std::string> definedTags(std::string_view blockName);

// How the kind's block definition differs from the program's; nothing when it does not.
std::optional<Drift> definitionDrift(std::string_view blockName, const DefinitionFacts& definition);

// How a record differs from the program's layout (five items: 1001 with the application
// name, 1000, 1000, 1040, 1071); nothing when it has that layout. `data` must not be empty.
std::optional<std::string> recordShapeDifference(const acad::XData& data,
                                                 std::string_view blockName);

// Everything that drifted on one mark, in the order of DriftKind. `formats` are the number
// formats in which the program may have written a level mark's Z (the users' regional
// formats): the first is the one a finding names; the attribute matches when any of them
// gives its text.
std::vector<Drift> markDrift(const MarkFacts& mark, const DefinitionFacts& definition,
                             std::span<const numbers::NumberFormat> formats);

// The formats a check accepts a level mark's Z in: `user` first, then "." and "," decimal
// separators, each once.
std::vector<numbers::NumberFormat> elevationFormats(const numbers::NumberFormat& user);

// One drifted mark's finding, with where the mark is.
struct DriftFinding {
    std::string drawing;  // the drawing's full name, or its name when never saved
    std::string layout;
    std::string handle;
    std::string blockName;
    std::int64_t objectId = 0;
    Drift drift;
};

// The cells of a finding's line, in order: drawing, layout, handle, block name, what differs.
std::vector<std::string> findingCells(const DriftFinding& finding);

// What a check of one drawing found, and what it could not read (one line each, naming the
// drawing).
struct DriftOutcome {
    std::vector<DriftFinding> findings;
    std::vector<std::string> unreadable;
};

// Checks every reference of the five names in every layout's own space of the drawing, in
// the search's order (drawing, layout, entity), references without attributes included.
// A reference that cannot be read is passed over and counted; a drawing that stops
// answering ends its check, with what was found until then.
DriftOutcome CheckDrift(const acad::Document& drawing,
                        std::span<const numbers::NumberFormat> formats);

// The text colour of a row whose mark drifted (0xBBGGRR): dark red.
inline constexpr std::int32_t DriftColor = 0x0000C0;

// Marks the rows of a results list whose marks drifted: each such row's text in DriftColor
// and its findings as its tool tip, one line each; every other row as the list shows it.
// Rows are matched to findings by their object ID (column "ID") and drawing ("Drawing File
// Name"). Returns the number of rows marked.
int markDriftedRows(controls::ListView& list, std::span<const DriftFinding> findings);

// Checks the open drawings that the results list shows rows of and marks the rows; a drawing
// that cannot be checked leaves its rows unmarked.
int MarkDriftedRows(const acad::ModuleAutoCAD& acad, controls::ListView& list,
                    const numbers::NumberFormat& format);

}  // namespace views
