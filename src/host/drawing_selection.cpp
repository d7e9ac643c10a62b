#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/drawing_arguments.h"

namespace host::detail {

namespace {

// The selection mode that selects every entity of the drawing's layouts.
constexpr std::int32_t SelectAll = 5;  // acSelectionSetAll

// The characters of a UTF-8 text, for matching one character at a time. A byte that starts
// no valid sequence stands for itself.
std::u32string characters(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const int length = byte < 0x80         ? 1
                           : (byte >> 5) == 6  ? 2
                           : (byte >> 4) == 14 ? 3
                           : (byte >> 3) == 30 ? 4
                                               : 1;
        char32_t c = length == 1 ? byte : byte & (0x7F >> length);
        bool valid = i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next >> 6) != 2) valid = false;
            c = c << 6 | (next & 0x3F);
        }
        if (!valid) {
            out.push_back(byte);
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

char32_t folded(char32_t c) {
    return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
}
bool isDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}
// Letters beyond ASCII count as letters: names in other scripts are made of them.
bool isLetter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c >= 0x80;
}

// One alternative of a wildcard pattern, as the CAD program's filters read it: "*" any run
// of characters, "?" any one, "#" a digit, "@" a letter, "." anything but a letter or a
// digit, "[...]" one of the characters (ranges "a-z"; "[~...]" none of them), "`" takes the
// next character as it is. Letter case is ignored.
class Pattern {
  public:
    explicit Pattern(std::u32string text) : p_(std::move(text)) {}

    bool matches(const std::u32string& s) const { return match(0, s, 0); }

  private:
    bool match(std::size_t pi, const std::u32string& s, std::size_t si) const {
        while (pi < p_.size()) {
            const char32_t c = p_[pi];
            if (c == U'*') {
                while (pi < p_.size() && p_[pi] == U'*')
                    ++pi;
                if (pi == p_.size()) return true;
                for (std::size_t k = si; k <= s.size(); ++k)
                    if (match(pi, s, k)) return true;
                return false;
            }
            if (si == s.size()) return false;
            const char32_t x = s[si];
            bool ok = false;
            std::size_t next = pi + 1;
            switch (c) {
                case U'?':
                    ok = true;
                    break;
                case U'#':
                    ok = isDigit(x);
                    break;
                case U'@':
                    ok = isLetter(x);
                    break;
                case U'.':
                    ok = !isDigit(x) && !isLetter(x);
                    break;
                case U'[': {
                    std::size_t end = 0;
                    if (inClass(pi, x, ok, end)) {
                        next = end;
                    } else {
                        ok = folded(x) == U'[';  // no closing bracket: a plain "["
                    }
                    break;
                }
                case U'`':
                    if (pi + 1 < p_.size()) {
                        ok = folded(x) == folded(p_[pi + 1]);
                        next = pi + 2;
                    } else {
                        ok = x == U'`';
                    }
                    break;
                default:
                    ok = folded(x) == folded(c);
                    break;
            }
            if (!ok) return false;
            pi = next;
            ++si;
        }
        return si == s.size();
    }

    // The class that opens at `open`: whether `x` is in it, and where the pattern goes on
    // after it. False when the class is not closed.
    bool inClass(std::size_t open, char32_t x, bool& in, std::size_t& end) const {
        std::size_t i = open + 1;
        bool negated = false;
        if (i < p_.size() && p_[i] == U'~') {
            negated = true;
            ++i;
        }
        bool found = false;
        bool first = true;
        const char32_t fx = folded(x);
        while (i < p_.size() && (p_[i] != U']' || first)) {
            first = false;
            char32_t low = p_[i];
            if (low == U'`' && i + 1 < p_.size()) low = p_[++i];
            ++i;
            char32_t high = low;
            if (i + 1 < p_.size() && p_[i] == U'-' && p_[i + 1] != U']') {
                high = p_[++i];
                if (high == U'`' && i + 1 < p_.size()) high = p_[++i];
                ++i;
            }
            if ((fx >= folded(low) && fx <= folded(high)) || (x >= low && x <= high)) found = true;
        }
        if (i >= p_.size()) return false;
        in = found != negated;
        end = i + 1;
        return true;
    }

    std::u32string p_;
};

// A filter's text value: alternatives separated by commas (outside brackets, not escaped),
// each one negated by a leading "~". A name matches when one of the alternatives does.
class NamePattern {
  public:
    explicit NamePattern(std::string_view text) {
        const std::u32string all = characters(text);
        std::u32string current;
        bool inBrackets = false;
        for (std::size_t i = 0; i < all.size(); ++i) {
            const char32_t c = all[i];
            if (c == U'`' && i + 1 < all.size()) {
                current.push_back(c);
                current.push_back(all[++i]);
                continue;
            }
            if (c == U'[' && !inBrackets) {
                inBrackets = true;
            } else if (c == U']' && inBrackets) {
                inBrackets = false;
            } else if (c == U',' && !inBrackets) {
                add(std::move(current));
                current.clear();
                continue;
            }
            current.push_back(c);
        }
        add(std::move(current));
    }

    bool matches(std::string_view name) const {
        const std::u32string s = characters(name);
        for (const auto& [negated, pattern] : alternatives_)
            if (pattern.matches(s) != negated) return true;
        return false;
    }

  private:
    void add(std::u32string text) {
        const bool negated = !text.empty() && text.front() == U'~';
        if (negated) text.erase(text.begin());
        alternatives_.emplace_back(negated, Pattern(std::move(text)));
    }

    std::vector<std::pair<bool, Pattern>> alternatives_;
};

// The group codes a filter of this host may hold.
enum class FilterCode : std::int16_t {
    EntityType = 0,
    Name = 2,
    Layer = 8,
    Layout = 410,
};

struct FilterTest {
    FilterCode code;
    NamePattern pattern;
};

// The filter of a Select call: group codes as an Integer array, the values as a Variant array
// of the same length, as the CAD program takes them. Every test must pass.
std::vector<FilterTest> readFilter(std::span<Variant> args, Member member) {
    std::vector<FilterTest> tests;
    const bool hasTypes = args.size() > 3 && !args[3].isEmpty();
    const bool hasData = args.size() > 4 && !args[4].isEmpty();
    if (!hasTypes && !hasData) return tests;
    if (hasTypes != hasData)
        automation::throwBadArguments(member, "a filter needs both FilterType and FilterData");
    if (!args[3].isArray() || args[3].toArray().elementType != VarType::Int16)
        automation::throwBadArguments(member, "FilterType must be an array of Integer");
    if (!args[4].isArray() || args[4].toArray().elementType != VarType::Variant)
        automation::throwBadArguments(member, "FilterData must be an array of Variant");
    const Array& types = args[3].toArray();
    const Array& data = args[4].toArray();
    if (types.items.size() != data.items.size())
        automation::throwBadArguments(member, "FilterType has " +
                                                  std::to_string(types.items.size()) +
                                                  " group codes, FilterData " +
                                                  std::to_string(data.items.size()) + " values");
    for (std::size_t i = 0; i < types.items.size(); ++i) {
        const std::int16_t code = types.items[i].toInt16();
        switch (static_cast<FilterCode>(code)) {
            case FilterCode::EntityType:
            case FilterCode::Name:
            case FilterCode::Layer:
            case FilterCode::Layout:
                break;
            default:
                fail(member, "The group code " + std::to_string(code) +
                                 " cannot be filtered in this host (only 0, 2, 8 and 410)");
        }
        const Variant& value = data.items[i];
        if (!value.getIf<std::string>())
            automation::throwBadArguments(
                member, "the value for the group code " + std::to_string(code) + " must be a text");
        tests.push_back({static_cast<FilterCode>(code), NamePattern(value.toText())});
    }
    return tests;
}

// The tests of a filter as one Select call runs them over many entities. A layout's test is
// taken once for the layout; the others once for each name they see: the names of a drawing's
// entities are few (types, block names, layers) and each is one text, which the cache knows
// by where it is kept.
class FilterRun {
  public:
    explicit FilterRun(const std::vector<FilterTest>& filter) {
        for (const FilterTest& test : filter)
            tests_.emplace_back(&test);
    }

    bool takesLayout(const drawing::Layout& layout) const {
        for (const Test& t : tests_)
            if (t.test->code == FilterCode::Layout && !t.test->pattern.matches(layout.name))
                return false;
        return true;
    }

    // For an entity of a layout that takesLayout.
    bool passes(const drawing::Entity& e) {
        for (Test& t : tests_) {
            switch (t.test->code) {
                case FilterCode::EntityType:
                    if (!t.matchesType(e)) return false;
                    break;
                case FilterCode::Name:
                    // A reference's block name; other entities have no name to match.
                    if (e.kind != drawing::EntityKind::BlockReference ||
                        !t.matches(static_cast<const drawing::BlockReference&>(e).name.str()))
                        return false;
                    break;
                case FilterCode::Layer:
                    if (!t.matches(e.layer.str())) return false;
                    break;
                case FilterCode::Layout:
                    break;
            }
        }
        return true;
    }

  private:
    struct Test {
        explicit Test(const FilterTest* t) : test(t) {}
        const FilterTest* test;
        // By the text's place and length: one text, one answer.
        struct Key {
            const char* at;
            std::size_t size;
            bool operator==(const Key&) const = default;
        };
        struct KeyHash {
            std::size_t operator()(const Key& k) const {
                return std::hash<const void*>()(k.at) ^ (k.size * 0x9E3779B97F4A7C15ull);
            }
        };
        std::unordered_map<Key, bool, KeyHash> answers;
        const char* lastAt = nullptr;  // the answer of the name asked last
        std::size_t lastSize = 0;
        bool last = false;

        // A modelled kind has one type name: its answer is kept by the kind (-1: not asked yet).
        static constexpr std::array<std::int8_t, 16> NotAsked = [] {
            std::array<std::int8_t, 16> a{};
            a.fill(-1);
            return a;
        }();
        std::array<std::int8_t, 16> kinds = NotAsked;
        bool matchesType(const drawing::Entity& e) {
            const auto k = static_cast<std::size_t>(e.kind);
            if (e.kind == drawing::EntityKind::Other || k >= kinds.size())
                return matches(e.dxfType());
            if (kinds[k] < 0) kinds[k] = matches(e.dxfType()) ? 1 : 0;
            return kinds[k] == 1;
        }

        bool matches(std::string_view name) {
            if (name.data() == lastAt && name.size() == lastSize) return last;
            const Key key{name.data(), name.size()};
            auto it = answers.find(key);
            if (it == answers.end()) it = answers.emplace(key, test->pattern.matches(name)).first;
            lastAt = name.data();
            lastSize = name.size();
            last = it->second;
            return last;
        }
    };
    std::vector<Test> tests_;
};

bool sameName(std::string_view a, std::string_view b) {
    return Member(a).is(b);
}

class SelectionSetObject final : public SlotObject {
  public:
    SelectionSetObject(std::shared_ptr<DocumentSlot> slot, std::shared_ptr<SelectionSetState> set)
        : SlotObject(std::move(slot)), set_(std::move(set)) {}

    const void* identity() const override { return set_.get(); }
    const automation::TypeDescription* description() const override { return &types::SelectionSet; }

    void forEach(const automation::Visitor& visit) override {
        check("_NewEnum");
        // By index: the visitor may erase entities, or add to the set.
        for (std::size_t i = 0; i < set_->items.size(); ++i) {
            drawing::Entity* e = set_->items[i];
            if (e->erased) continue;
            if (!visit(Variant(entityObject(slot_, e)))) return;
            if (!slot_->open || set_->deleted) return;
        }
    }

    Variant invoke(CallKind kind, Member member, std::span<Variant> args) override {
        drawing::Document& d = check(member);
        const bool put = kind == CallKind::Put;
        switch (member.hash()) {
            case "Name"_member:
                if (put) readOnly(member);
                return Variant(set_->name);
            case "Count"_member: {
                if (put) readOnly(member);
                std::int32_t n = 0;
                for (const drawing::Entity* e : set_->items)
                    n += e->erased ? 0 : 1;
                return Variant(n);
            }
            case ""_member:
                return invoke(kind, "Item", args);
            case "Item"_member: {
                const ItemKey key = itemKey(args, member);
                if (key.byName)
                    automation::throwBadArguments(member, "a selection set's items have no names");
                std::int64_t n = 0;
                for (drawing::Entity* e : set_->items) {
                    if (e->erased) continue;
                    if (n++ == key.index) return entityObject(slot_, e);
                }
                noItem(member, key, "entity", static_cast<std::size_t>(n));
            }
            case "Select"_member:
                select(d, args, member);
                return {};
            case "Clear"_member:
                set_->items.clear();
                return {};
            case "Erase"_member:
                for (drawing::Entity* e : set_->items)
                    if (!e->erased) d.erase(*e);
                set_->items.clear();
                return {};
            case "Delete"_member:
                set_->deleted = true;
                set_->items.clear();
                std::erase(slot_->selectionSets, set_);
                return {};
            case "ObjectName"_member:
                if (put) readOnly(member);
                return Variant("AcDbSelectionSet");
            default:
                automation::throwNoSuchMember(member);
        }
    }

  private:
    drawing::Document& check(Member member) const {
        drawing::Document& d = doc(member);
        if (set_->deleted) fail(member, "The selection set '" + set_->name + "' was deleted");
        return d;
    }

    // Select(Mode, [Point1], [Point2], [FilterType], [FilterData]): the entities of every
    // layout that pass the filter are added, in the order of their handles, as the CAD
    // program gives them.
    void select(const drawing::Document& d, std::span<Variant> args, Member member) {
        need(args, 1, member);
        const std::int32_t mode = args[0].toInt32();
        if (mode != SelectAll)
            fail(member, "The selection mode " + std::to_string(mode) +
                             " cannot be used in this host; it selects all (5) only");
        const std::vector<FilterTest> filter = readFilter(args, member);
        FilterRun run(filter);
        std::vector<drawing::Entity*> chosen;
        for (const auto& layout : d.layouts()) {
            if (!layout->block || !run.takesLayout(*layout)) continue;
            for (const auto& e : layout->block->entities)
                if (!e->erased && run.passes(*e)) chosen.push_back(e.get());
        }
        std::stable_sort(chosen.begin(), chosen.end(),
                         [](const drawing::Entity* a, const drawing::Entity* b) {
                             return a->handle < b->handle;
                         });
        // An entity already in the set stays where it is.
        std::erase_if(chosen, [&](const drawing::Entity* e) {
            return std::find(set_->items.begin(), set_->items.end(), e) != set_->items.end();
        });
        set_->items.insert(set_->items.end(), chosen.begin(), chosen.end());
    }

    std::shared_ptr<SelectionSetState> set_;
};

class SelectionSetsObject final : public SlotObject {
  public:
    using SlotObject::SlotObject;

    const void* identity() const override { return &slot_->selectionSets; }
    const automation::TypeDescription* description() const override {
        return &types::SelectionSets;
    }

    void forEach(const automation::Visitor& visit) override {
        doc("_NewEnum");
        const auto sets = slot_->selectionSets;
        for (const auto& set : sets)
            if (!visit(Variant(setObject(set)))) return;
    }

    Variant invoke(CallKind kind, Member member, std::span<Variant> args) override {
        doc(member);
        const bool put = kind == CallKind::Put;
        auto& sets = slot_->selectionSets;
        switch (member.hash()) {
            case "Count"_member:
                if (put) readOnly(member);
                return Variant(static_cast<std::int32_t>(sets.size()));
            case ""_member:
                return invoke(kind, "Item", args);
            case "Item"_member: {
                const ItemKey key = itemKey(args, member);
                if (key.byName) {
                    for (const auto& set : sets)
                        if (sameName(set->name, key.name)) return setObject(set);
                } else if (key.index >= 0 && static_cast<std::size_t>(key.index) < sets.size()) {
                    return setObject(sets[static_cast<std::size_t>(key.index)]);
                }
                noItem(member, key, "selection set", sets.size());
            }
            case "Add"_member: {
                need(args, 1, member);
                const std::string name = args[0].toText();
                if (name.empty()) automation::throwBadArguments(member, "the name is empty");
                for (const auto& set : sets)
                    if (sameName(set->name, name)) fail(member, "Duplicate record name");
                auto set = std::make_shared<SelectionSetState>();
                set->name = name;
                sets.push_back(set);
                return setObject(set);
            }
            default:
                automation::throwNoSuchMember(member);
        }
    }

  private:
    Variant setObject(const std::shared_ptr<SelectionSetState>& set) const {
        return object(std::make_shared<SelectionSetObject>(slot_, set));
    }
};

}  // namespace

ObjectRef selectionSetsObject(std::shared_ptr<DocumentSlot> slot) {
    return std::make_shared<SelectionSetsObject>(std::move(slot));
}

}  // namespace host::detail
