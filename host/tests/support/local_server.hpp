#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include "http/listener.hpp"

namespace tabrix::testing {

// An in-process HTTP server on a free loopback port, stopped on destruction.
class LocalServer {
public:
    explicit LocalServer(tabrix::http::Handler handler, tabrix::http::ListenerLimits limits = {});
    ~LocalServer();
    std::uint16_t port() const { return port_; }

private:
    std::unique_ptr<tabrix::http::Listener> listener_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace tabrix::testing
