#include "http/message.hpp"

#include <algorithm>
#include <cstring>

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

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isPathChar(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::strchr("-._~!$&'()*+,;=:@/", c) != nullptr && c != 0;
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::string escapePath(std::string_view decodedPath) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(decodedPath.size());
    for (unsigned char c : decodedPath) {
        if (isPathChar(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

bool hasStandardEscaping(const Request& request) {
    return request.rawPath == escapePath(request.path);
}

std::optional<Request> parseTarget(std::string_view target) {
    if (target.empty() || target.front() != '/') return std::nullopt;
    Request r;
    auto q = target.find('?');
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
