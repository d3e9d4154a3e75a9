#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/listener.hpp"

namespace tabrix::testing {

// An in-process HTTP server on a free loopback port, stopped on destruction.
class LocalServer {
public:
    explicit LocalServer(tabrix::http::Handler handler, tabrix::http::listenerLimits limits = {});
    ~LocalServer();
    std::uint16_t port() const { return port_; }

private:
    std::unique_ptr<tabrix::http::listener> listener_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace tabrix::testing
