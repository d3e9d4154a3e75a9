#pragma once

#include <chrono>
#include <string>

#include "error.hpp"

namespace tabrix {

struct ProbeTimeouts {
    std::chrono::milliseconds connect{4000};
    std::chrono::milliseconds tlsHandshake{4000};
    std::chrono::milliseconds whole{6000};
};

// The trusted health check run before a connection is saved: GET /healthz
// over verified HTTPS on a client of its own. Succeeds when the edge answered 200.
Result<void> probeEdge(const std::string& origin, ProbeTimeouts timeouts = {});

}  // namespace tabrix
