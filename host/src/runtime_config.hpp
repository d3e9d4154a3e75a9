#pragma once

#include <functional>
#include <memory>
#include <string>

#include "connection_state.hpp"
#include "ha_config.hpp"
#include "http/message.hpp"

namespace tabrix {

inline constexpr std::string_view kRuntimeConfigPath = "/runtime-config.js";

// The module the page imports first; `ha` is the validated configuration or null.
std::string runtimeConfigModule(const HAConfig* ha);

// Answers /runtime-config.js from the HA configuration current at each request.
http::Middleware runtimeConfigMiddlewareProvider(
    std::function<std::shared_ptr<const HAConfig>()> currentHA);

// The same, reading the connection state's runtimeHA.
http::Middleware runtimeConfigMiddleware(std::shared_ptr<ConnectionState> state);

}  // namespace tabrix
