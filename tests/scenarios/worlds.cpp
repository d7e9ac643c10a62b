/*
 * Pairs each world's name, which ends up in the test names, with the factory a test calls for its
 * own world.
 */
#include "world.h"

namespace scenarios {

std::unique_ptr<World> makeInProcessWorld();
#ifdef _WIN32
std::unique_ptr<World> makeComWorld();
#endif

std::vector<WorldKind> worlds() {
    std::vector<WorldKind> out{{"InProcess", makeInProcessWorld}};
#ifdef _WIN32
    out.push_back({"Com", makeComWorld});
#endif
    return out;
}

}  // namespace scenarios
