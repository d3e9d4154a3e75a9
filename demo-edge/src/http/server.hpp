#pragma once
// HTTP/1.1 transport (Boost.Beast), plain or TLS, feeding App::handle and
// applying the injected faults around it.
#include "core/app.hpp"

#include <boost/asio/io_context.hpp>

#include <memory>
#include <string>

namespace edge {

class Server {
public:
    // Binds at once; throws std::runtime_error with a readable message.
    Server(App& app, const Config& config);
    ~Server();
    unsigned short port() const;
    std::string origin() const;  // http(s)://127.0.0.1:PORT
    // Serves until stop(); runs the worker threads.
    void run();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "HOST:PORT" with a numeric or bracketed IPv6 host; true when loopback.
bool isLoopbackListen(const std::string& listen);

}  // namespace edge
