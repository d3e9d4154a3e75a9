#pragma once

#include <memory>

#include "connection_state.hpp"
#include "http/message.hpp"

namespace tabrix {

// Sees every request first: the setup route, and the setup page while setup
// is needed. Passes everything on until the setup flow is built.
http::Middleware setupMiddleware(std::shared_ptr<connectionState> state);

}  // namespace tabrix
