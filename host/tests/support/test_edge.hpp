#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/headers.hpp"
#include "support/test_tls.hpp"

namespace tabrix::testing {

// A request as the test edge received it.
struct EdgeRequest {
    std::string method;
    std::string target;
    http::Headers headers;
    std::string body;
};

// Sends one piece of a streamed body; false once the client has gone or the
// edge is stopping.
using EdgeSink = std::function<bool(std::string_view)>;

// How the test edge answers one request.
struct EdgeAnswer {
    int status = 200;
    http::Headers headers;  // sent as given, repeated names included
    std::string body;       // sent with a Content-Length (none is sent for HEAD)
    // Streams the body instead of `body`: with a Content-Length when
    // `streamLength` is set, else chunked.
    std::function<void(const EdgeSink&)> stream;
    std::optional<std::uint64_t> streamLength;
    std::chrono::milliseconds delay{0};  // wait before the head
    bool reset = false;           // drop the connection with a TCP reset instead of answering
    bool resetAfterBody = false;  // reset after the body instead of ending the answer
    bool close = false;           // "Connection: close", then close
    bool dropAfter = false;  // close after answering without saying so, as an idle time-out would

    static EdgeAnswer json(int status, std::string body);
    static EdgeAnswer redirect(int status, std::string location);
};

using EdgeScript = std::function<EdgeAnswer(const EdgeRequest&)>;

// A scriptable HTTP/1.1 server on 127.0.0.1 and a free port, plain or TLS,
// standing in for an outlet edge. Each connection runs on its own thread and
// serves keep-alive requests one after another; the script is called for each
// request (from several threads at once when clients connect in parallel).
// The destructor stops accepting, breaks open connections and joins all
// threads, also when a test fails half-way.
class TestEdge {
public:
    explicit TestEdge(EdgeScript script, std::optional<TestCertificate> tls = std::nullopt);
    ~TestEdge();
    TestEdge(const TestEdge&) = delete;
    TestEdge& operator=(const TestEdge&) = delete;

    std::uint16_t port() const;
    // "https://HOST:PORT" (or "http://" without TLS).
    std::string origin(std::string_view host = "127.0.0.1") const;
    // Every complete request so far, in arrival order.
    std::vector<EdgeRequest> requests() const;
    std::size_t connectionsAccepted() const;
    // Connections the edge has closed on its side.
    std::size_t connectionsClosed() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tabrix::testing
