#pragma once

#include <memory>

#include "connection_state.hpp"
#include "http/message.hpp"

namespace tabrix {

// Answers /runtime-config.js from the current connection. Passes everything
// on until the generated module is built.
http::Middleware runtimeConfigMiddleware(std::shared_ptr<connectionState> state);

}  // namespace tabrix
