/*
 * Ties the setup page middleware and the setup route to one shared ConnectionState.
 */
#include "setup_middleware.hpp"

#include "setup.hpp"

namespace tabrix {

http::Middleware setupMiddleware(std::shared_ptr<ConnectionState> state) {
    return setupPageMiddleware([state] { return state->needsSetup(); }, handleSetup(state));
}

}  // namespace tabrix
