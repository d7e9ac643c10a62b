#include "views/kind_references.h"

#include "acad/block_kinds.h"
#include "automation/error.h"

namespace views {

std::string literalPattern(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (std::string_view("#@.*?~[]-,`").find(c) != std::string_view::npos) out += '`';
        out += c;
    }
    return out;
}

const std::string& kindNamesPattern() {
    static const std::string names = [] {
        std::string out;
        for (const acad::BlockKind& kind : acad::BlockKinds)
            out += (out.empty() ? "" : ",") + literalPattern(kind.blockName);
        return out;
    }();
    return names;
}

namespace {

// Deletes the set when it goes out of scope, whatever ended its use. A set that cannot be
// deleted is left to the drawing: the next use replaces it.
class SetDeleter {
  public:
    explicit SetDeleter(acad::SelectionSet set) : set_(std::move(set)) {}
    SetDeleter(const SetDeleter&) = delete;
    SetDeleter& operator=(const SetDeleter&) = delete;
    ~SetDeleter() {
        try {
            set_.erase();
        } catch (const automation::Error&) {
        }
    }

  private:
    acad::SelectionSet set_;
};

}  // namespace

std::optional<std::vector<acad::Entity>> selectKindReferences(const acad::SelectionSets& sets,
                                                              const std::string& layoutName,
                                                              const char* setName) {
    try {
        acad::SelectionSet set;
        try {
            set = sets.add(setName);
        } catch (const automation::Error&) {
            // Left behind by a use that could not delete it: it goes, and a new one is made.
            sets.item(setName).erase();
            set = sets.add(setName);
        }
        const SetDeleter deleter(set);
        set.select(acad::SelectionSet::All, {0, 2, 410},
                   {"INSERT", kindNamesPattern(), literalPattern(layoutName)});
        std::vector<acad::Entity> references;
        set.forEachEntity([&](const acad::Entity& entity) {
            references.push_back(entity);
            return true;
        });
        return references;
    } catch (const automation::Error&) {
        return std::nullopt;
    }
}

}  // namespace views
