#pragma once

#include <memory>

#include "connection_state.hpp"
#include "http/message.hpp"

namespace tabrix {

// Sees every request first: the setup route always, and the setup page while
// setup is needed and at /setup.
http::Middleware setupMiddleware(std::shared_ptr<ConnectionState> state);

}  // namespace tabrix
