#include "http/message.hpp"

#include <algorithm>
#include <cstring>

#include "percent_encoding.hpp"

namespace tabrix::http {

std::expected<std::size_t, std::string> StringBody::read(std::span<char> buffer) {
    std::size_t n = std::min(buffer.size(), bytes_.size() - offset_);
    std::memcpy(buffer.data(), bytes_.data() + offset_, n);
    offset_ += n;
    return n;
}

std::string Request::target() const {
    std::string out = rawPath;
    if (hasQuery) out += "?" + rawQuery;
    return out;
}

std::expected<std::string, ReadFailure> readBody(Request& request, std::size_t limit) {
    std::string out;
    if (!request.body) return out;
    if (request.contentLength && *request.contentLength > limit)
        return std::unexpected(ReadFailure::tooLarge);
    char buffer[16384];
    for (;;) {
        auto n = request.body->read(buffer);
        if (!n) return std::unexpected(ReadFailure::broken);
        if (*n == 0) return out;
        if (out.size() + *n > limit) return std::unexpected(ReadFailure::tooLarge);
        out.append(buffer, *n);
    }
}

std::string escapePath(std::string_view decodedPath) {
    return percentEncode(decodedPath, "!$&'()*+,;=:@/");
}

bool hasStandardEscaping(const Request& request) {
    return request.rawPath == escapePath(request.path);
}

std::optional<Request> parseTarget(std::string_view target) {
    if (target.empty() || target.front() != '/') return std::nullopt;
    Request r;
    auto q = target.find('?');
    // The split comes before decoding, so an escaped "%3F" stays part of the path. Without a "?",
    // q is npos and substr takes the whole target.
    r.rawPath = std::string(target.substr(0, q));
    if (q != std::string_view::npos) {
        r.hasQuery = true;
        r.rawQuery = std::string(target.substr(q + 1));
    }
    auto decoded = percentDecode(r.rawPath);
    if (!decoded) return std::nullopt;
    r.path = std::move(*decoded);
    return r;
}

void writeText(ResponseWriter& w, int status, std::string_view body) {
    w.headers().set("Content-Type", "text/plain; charset=utf-8");
    w.headers().set("X-Content-Type-Options", "nosniff");
    w.headers().set("Content-Length", std::to_string(body.size()));
    w.writeHeader(status);
    w.write(body);
}

void writeNotFound(ResponseWriter& w) { writeText(w, 404, "404 page not found\n"); }

}  // namespace tabrix::http
