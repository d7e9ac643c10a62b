#include <algorithm>
#include <bit>

#include "host/drawing_objects.h"

namespace host {

std::size_t EntityIds::slotOf(const drawing::Entity* e) const {
    // Multiplicative hashing of the address: its top bits pick the slot.
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(e));
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> shift_);
}

void EntityIds::grow() {
    const std::size_t size = table_.empty() ? 1024 : table_.size() * 2;
    std::vector<Entry> old(size);
    old.swap(table_);
    shift_ = 64 - std::countr_zero(size);
    const std::size_t mask = size - 1;
    for (const Entry& entry : old) {
        if (!entry.entity) continue;
        std::size_t at = slotOf(entry.entity);
        while (table_[at].entity)
            at = (at + 1) & mask;
        table_[at] = entry;
    }
}

std::int64_t EntityIds::idOf(const drawing::Entity* e, std::atomic<std::int64_t>& next) {
    // Kept at most 70 % full, so that a look-up ends after a probe or two.
    if ((used_ + 1) * 10 > table_.size() * 7) grow();
    const std::size_t mask = table_.size() - 1;
    std::size_t at = slotOf(e);
    while (table_[at].entity) {
        if (table_[at].entity == e) return table_[at].id;
        at = (at + 1) & mask;
    }
    const std::int64_t id = next++;
    table_[at] = {e, id};
    ++used_;
    const std::pair<std::int64_t, drawing::Entity*> item{id, const_cast<drawing::Entity*>(e)};
    if (byId_.empty() || byId_.back().first < id) {
        byId_.push_back(item);
    } else {
        // The host's first ID was set back while this drawing was open: kept in order, and an
        // ID handed out twice keeps the entity it named first.
        auto place =
            std::lower_bound(byId_.begin(), byId_.end(), item,
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        if (place == byId_.end() || place->first != id) byId_.insert(place, item);
    }
    return id;
}

drawing::Entity* EntityIds::find(std::int64_t id) const {
    auto place =
        std::lower_bound(byId_.begin(), byId_.end(), id,
                         [](const auto& item, std::int64_t key) { return item.first < key; });
    return place != byId_.end() && place->first == id ? place->second : nullptr;
}

void EntityIds::clear() {
    std::vector<Entry>().swap(table_);
    decltype(byId_)().swap(byId_);
    used_ = 0;
    shift_ = 64;
}

}  // namespace host
