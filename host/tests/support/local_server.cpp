/*
 * Runs an HTTP listener on its own thread, with the port known before serving starts.
 */
#include "support/local_server.hpp"

#include <stdexcept>

namespace tabrix::testing {

LocalServer::LocalServer(tabrix::http::Handler handler, tabrix::http::ListenerLimits limits) {
    auto opened = tabrix::http::Listener::open({"127.0.0.1", 0}, limits);
    if (!opened) throw std::runtime_error(opened.error().message);
    listener_ = std::move(*opened);
    port_ = listener_->port();
    thread_ = std::thread([this, handler = std::move(handler)] { listener_->serve(handler); });
}

LocalServer::~LocalServer() {
    // serve occupies the thread, so it must be told to stop before the join.
    listener_->stop();
    thread_.join();
}

}  // namespace tabrix::testing
