#include "automation/runtime.h"

namespace automation {

namespace {
[[noreturn]] void cannotCreate(std::string_view member, std::string_view progId,
                               std::string_view why) {
    throw Error(errors::CannotCreateObject, std::string(member),
                "ActiveX component can't create object: " + std::string(progId) + " (" +
                    std::string(why) + ")");
}
}  // namespace

bool InProcessRuntime::Caseless::operator()(std::string_view a, std::string_view b) const {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        char x = Member::lower(a[i]);
        char y = Member::lower(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

void InProcessRuntime::registerServer(std::string progId, std::shared_ptr<Server> server) {
    servers_[std::move(progId)] = std::move(server);
}

void InProcessRuntime::unregisterServer(std::string_view progId) {
    auto it = servers_.find(progId);
    if (it != servers_.end()) servers_.erase(it);
}

std::shared_ptr<Server> InProcessRuntime::server(std::string_view progId) const {
    auto it = servers_.find(progId);
    return it == servers_.end() ? nullptr : it->second;
}

ObjectRef InProcessRuntime::getActive(std::string_view progId) {
    auto s = server(progId);
    if (!s) cannotCreate("GetObject", progId, "not registered");
    ObjectRef active = s->active();
    if (!active) cannotCreate("GetObject", progId, "no running instance");
    return active;
}

ObjectRef InProcessRuntime::create(std::string_view progId) {
    auto s = server(progId);
    if (!s) cannotCreate("CreateObject", progId, "not registered");
    return s->create();
}

}  // namespace automation
