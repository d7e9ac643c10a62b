#include "drawing/shared_name.h"

#include <functional>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace drawing {

namespace {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Names are few (the layers, styles and blocks of the drawings opened) and are kept for the
// life of the process; the set's nodes keep their addresses.
struct Pool {
    std::mutex mutex;
    std::unordered_set<std::string, TextHash, std::equal_to<>> names;
};

Pool& pool() {
    static Pool* p = new Pool;  // never destroyed: names may be read during shutdown
    return *p;
}

}  // namespace

const std::string& SharedName::emptyText() {
    static const std::string& e = intern({});
    return e;
}

// Drawings read on many threads at once would queue on the pool's lock for every name; each
// thread keeps the names it has met in a table of its own, keyed by the pool's text. Names
// made while the thread ends, after its table is gone, go to the pool directly.
namespace {

thread_local bool knownGone = false;

struct Known {
    std::unordered_map<std::string_view, const std::string*, TextHash> names;
    ~Known() { knownGone = true; }
};

}  // namespace

const std::string& SharedName::intern(std::string_view text) {
    thread_local Known known;
    if (!knownGone) {
        if (auto seen = known.names.find(text); seen != known.names.end()) return *seen->second;
    }
    Pool& p = pool();
    const std::string* name;
    {
        std::lock_guard lock(p.mutex);
        auto it = p.names.find(text);
        if (it == p.names.end()) it = p.names.emplace(text).first;
        name = &*it;
    }
    if (!knownGone) known.names.emplace(*name, name);
    return *name;
}

}  // namespace drawing
