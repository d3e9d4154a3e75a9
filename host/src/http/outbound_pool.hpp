#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/headers.hpp"
#include "http/message.hpp"

namespace tabrix::http {

// Where an outbound pool connects: one scheme, host and port.
struct OutboundTarget {
    bool tls = true;
    std::string host;  // a DNS name (a trailing dot allowed) or an IP address without brackets
    bool numericHost = false;
    std::uint16_t port = 443;
};

struct OutboundTimeouts {
    std::chrono::milliseconds connect{5000};  // name lookup and TCP connect together
    std::chrono::milliseconds keepAlive{30000};
    std::chrono::milliseconds tlsHandshake{10000};
    std::chrono::milliseconds responseHeaders{
        15000};  // from the end of the request to the answer's head
};

// One request to send. Headers go out exactly as given (the caller sets Host);
// framing headers are made here: Content-Length when `contentLength` is set,
// else chunked when the body turns out not to be empty.
struct OutboundRequest {
    std::string method;
    std::string target;  // origin-form, already escaped
    Headers headers;
    std::optional<std::uint64_t> contentLength;
    Body* body = nullptr;  // may be null for no body
};

struct OutboundError {
    std::string message;   // for logs and tests; never shown to users
    bool fromEdge = true;  // false when the request itself could not be sent as it was
};

class OutboundConnection;
struct OutboundPoolState;

// An answer whose head has arrived; its body is read in pieces. Destroying it
// returns the connection to its pool when the exchange ended well framed and
// both sides allow keep-alive, and closes it otherwise.
class OutboundResponse {
public:
    OutboundResponse(OutboundResponse&&) noexcept;
    OutboundResponse& operator=(OutboundResponse&&) noexcept;
    ~OutboundResponse();

    int status() const { return status_; }
    const Headers& headers() const { return headers_; }
    // The next piece of the body, as it arrives; empty once the body has ended.
    // The view is valid until the next call.
    std::expected<std::string_view, OutboundError> read();
    bool complete() const;

private:
    friend class OutboundPool;
    struct Exchange;
    OutboundResponse(std::unique_ptr<Exchange> exchange, int status, Headers headers);

    std::unique_ptr<Exchange> exchange_;
    int status_ = 0;
    Headers headers_;
};

// A keep-alive HTTP/1.1 client for one target, safe to use from many threads
// at once. Calls block the calling thread, which then reads and writes on its
// connection itself; opening a connection runs on a process-wide pair of
// background threads, so any number of callers may wait at the same time.
// TLS peers are verified against the system trust store (SSL_CERT_FILE is
// honoured) with a host-name or IP check; there is no way to turn that off,
// and no outbound proxy is used.
class OutboundPool {
public:
    OutboundPool(OutboundTarget target, OutboundTimeouts timeouts);
    ~OutboundPool();
    OutboundPool(const OutboundPool&) = delete;
    OutboundPool& operator=(const OutboundPool&) = delete;

    // Sends the request and waits for the answer's head (1xx answers are
    // skipped). A GET or HEAD without a body that fails on a reused
    // connection before any byte of the answer is sent once more on a fresh
    // connection; nothing else is ever sent twice.
    std::expected<OutboundResponse, OutboundError> send(OutboundRequest& request);

private:
    std::shared_ptr<OutboundPoolState> state_;
};

}  // namespace tabrix::http
