#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "error.hpp"
#include "http/message.hpp"

namespace tabrix::http {

// A loopback IP literal and port: "127.0.0.1:0", "[::1]:8080".
struct ListenAddress {
    std::string host;  // as it appears in a URL: "127.0.0.1", "[::1]"
    std::uint16_t port = 0;
};
Result<ListenAddress> parseListenAddress(std::string_view text);

struct ListenerLimits {
    std::size_t headerBytes = 16 * 1024;
    std::chrono::milliseconds idle{60000};      // waiting for a request or for body bytes
    std::chrono::milliseconds body{60000};      // a whole request body, from its request's head
    std::chrono::milliseconds write{60000};     // one write to a slow reader
    std::size_t drainBytes = 1 << 20;           // unread request body skipped to keep a connection
    std::chrono::milliseconds linger{1000};     // reading on after refusing, so the answer arrives
    std::chrono::milliseconds stopGrace{5000};  // a stopping listener's wait for running handlers
};

// HTTP/1.1 over loopback: a thread per connection with blocking handlers,
// keep-alive, streamed request and answer bodies. A request whose body is
// framed wrongly or comes too slowly is answered 400 or 408 by the listener
// itself, and a refused request's unread body is never waited for: the
// connection closes.
class Listener {
public:
    static Result<std::unique_ptr<Listener>> open(const ListenAddress& address,
                                                  ListenerLimits limits = {});
    ~Listener();
    std::uint16_t port() const;
    // Serves until stop() or, when asked, SIGINT/SIGTERM; then closes the
    // open connections and joins their threads. A handler still running after
    // `stopGrace` is left to end on its own, so a stop never hangs.
    void serve(Handler handler, bool stopOnSignals = false);
    // Safe from any thread.
    void stop();

    struct Impl;
    // Only open() has an Impl to give.
    explicit Listener(std::shared_ptr<Impl> impl);

private:
    std::shared_ptr<Impl> impl_;  // shared with connection threads that outlive serve()
};

}  // namespace tabrix::http
