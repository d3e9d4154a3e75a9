#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "http/headers.hpp"

namespace tabrix::http {

// A request body read in pieces, so large bodies stream instead of being held.
class Body {
public:
    virtual ~Body() = default;
    // Reads up to buffer.size() bytes; 0 means the body has ended.
    virtual std::expected<std::size_t, std::string> read(std::span<char> buffer) = 0;
};

class StringBody final : public Body {
public:
    explicit StringBody(std::string bytes = {}) : bytes_(std::move(bytes)) {}
    std::expected<std::size_t, std::string> read(std::span<char> buffer) override;

private:
    std::string bytes_;
    std::size_t offset_ = 0;
};

struct Request {
    std::string method;
    std::string path;       // percent-decoded
    std::string rawPath;    // as received, escapes intact
    std::string rawQuery;   // after "?", escapes intact; empty when none
    bool hasQuery = false;  // a "?" was present, even with nothing after it
    Headers headers;
    std::optional<std::uint64_t> contentLength;
    Body* body = nullptr;  // never null once a transport hands the request over

    // The request target as it would be sent on: rawPath plus "?query".
    std::string target() const;
};

// Answer side of a handler. Headers may change until the first writeHeader or write.
class ResponseWriter {
public:
    virtual ~ResponseWriter() = default;
    virtual Headers& headers() = 0;
    // Sends the status line and headers; later calls are ignored.
    virtual void writeHeader(int status) = 0;
    // Sends body bytes (status 200 first when no status was sent).
    // False when the receiver has gone away; the handler should stop.
    virtual bool write(std::string_view bytes) = 0;
    // The answer cannot be completed (an upstream broke mid-body): the
    // transport must drop the connection instead of ending the answer.
    virtual void abort() {}
};

// Transports honour a Content-Length header set by a handler (the body is
// then exactly that long); without one they frame the body themselves.

using Handler = std::function<void(ResponseWriter&, Request&)>;
using Middleware = std::function<Handler(Handler)>;

enum class ReadFailure { tooLarge, broken };

// Reads the whole body, refusing more than `limit` bytes without reading much past it.
std::expected<std::string, ReadFailure> readBody(Request& request, std::size_t limit);

// Splits a request target into decoded path, raw path and query.
// Fails for a target that is not origin-form or has a malformed escape.
std::optional<Request> parseTarget(std::string_view target);

// The standard escaping of a decoded path: RFC 3986 path characters stay,
// every other byte becomes %XX with upper-case hex.
std::string escapePath(std::string_view decodedPath);

// True when the request's path was written exactly in the standard escaping.
bool hasStandardEscaping(const Request& request);

// Helpers for answers the host makes itself.
void writeText(ResponseWriter& w, int status, std::string_view body);  // plain text, nosniff
void writeNotFound(ResponseWriter& w);                                 // "404 page not found\n"

}  // namespace tabrix::http
