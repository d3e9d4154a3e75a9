#pragma once

#include <chrono>
#include <string_view>

#include "edge_health.hpp"
#include "error.hpp"
#include "log.hpp"
#include "http/message.hpp"

namespace tabrix {

struct ProxyTimeouts {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds keepAlive{30000};
    std::chrono::milliseconds tlsHandshake{10000};
    std::chrono::milliseconds responseHeaders{15000};
};

// The exact 141-byte answer for every failure to get an acceptable edge answer.
inline constexpr std::string_view kEdgeUnreachableBody =
    R"({"error":{"code":"edge_unreachable","message":"Outlet server is unreachable. Keep this order and retry when the local server is available."}})";

// A reverse proxy to one edge origin; the error is parseEdgeOrigin's. Why
// the edge cannot be reached goes to `log` when it changes.
Result<http::Handler> newEdgeProxy(std::string_view origin, bool allowLoopback,
                                   ProxyTimeouts timeouts = {}, EdgeHealth::Log log = logLine);

// Whether a request path may be forwarded to an edge.
bool validAPIPath(const http::Request& request);

}  // namespace tabrix
