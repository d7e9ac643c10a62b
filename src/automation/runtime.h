#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "automation/object.h"

namespace automation {

// How the program reaches an application by its programmatic identifier: attach to the
// running instance or start a new one. Both throw Error 429 when there is none / it
// cannot be created.
class Runtime {
  public:
    virtual ~Runtime() = default;
    virtual ObjectRef getActive(std::string_view progId) = 0;
    virtual ObjectRef create(std::string_view progId) = 0;
};

// An in-process server answering one programmatic identifier.
class Server {
  public:
    virtual ~Server() = default;
    // The running instance, or nullptr when none runs.
    virtual ObjectRef active() = 0;
    // Starts an instance (it is then the active one). Throws Error when it cannot.
    virtual ObjectRef create() = 0;
};

// The runtime of the built-in hosts and of tests: a registry of in-process servers.
class InProcessRuntime : public Runtime {
  public:
    void registerServer(std::string progId, std::shared_ptr<Server> server);
    void unregisterServer(std::string_view progId);
    std::shared_ptr<Server> server(std::string_view progId) const;

    ObjectRef getActive(std::string_view progId) override;
    ObjectRef create(std::string_view progId) override;

  private:
    struct Caseless {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    std::map<std::string, std::shared_ptr<Server>, Caseless> servers_;
};

}  // namespace automation
