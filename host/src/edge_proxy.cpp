/*
 * Relays requests whose path passes validAPIPath to one fixed edge origin and streams the answer
 * back piece by piece. newEdgeProxy parses the origin once and returns a handler that holds one
 * connection pool and one EdgeHealth for all its requests; forward builds a new outbound request
 * from chosen parts of the page's request. Until the answer's head is written, a failure becomes
 * the fixed 502 body. After that the status can no longer change, so a broken read aborts the
 * answer instead.
 */
#include "edge_proxy.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include "edge_origin.hpp"
#include "percent_encoding.hpp"
#include "http/outbound_pool.hpp"

namespace tabrix {

namespace {

using http::equalsIgnoreCase;

// Only these request headers are copied, so a Cookie, for example, stays behind. forward sets Host
// itself.
constexpr std::array<std::string_view, 5> kForwardedHeaders = {
    "Accept", "Content-Type", "Authorization", "X-Outlet-ID", "Idempotency-Key"};
constexpr std::array<std::string_view, 6> kHopByHopHeaders = {
    "Connection", "Keep-Alive", "Transfer-Encoding", "TE", "Trailer", "Upgrade"};

bool isUnreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Characters a query may carry as they are; anything else is re-encoded.
bool isPlainQueryChar(char c) {
    // "&" is missing because pairs are already split on it, and "%" and "+" may stay because
    // formDecode has read them by then.
    return isUnreserved(c) || std::string_view("!$'()*+,=:@/?%").find(c) != std::string_view::npos;
}

// Plus signs become spaces before the escapes are decoded. In the other order an escaped plus,
// "%2B", would end up as a space.
std::optional<std::string> formDecode(std::string_view text) {
    std::string plus(text);
    std::ranges::replace(plus, '+', ' ');
    return percentDecode(plus);
}

std::string formEncode(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 127: 0xC3 becomes "%C3".
    for (unsigned char c : text) {
        if (isUnreserved(static_cast<char>(c))) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// A query that reads as a form ("a=1&b=2") passes unchanged. Otherwise the
// pairs that cannot be read (a ";" or a malformed escape) are dropped and the
// rest written again in the standard form encoding.
std::string forwardQuery(std::string_view raw) {
    // Both results are prepared in one pass. For "a=1;b&c=%7E" the first pair is dropped, which
    // clears the flag, and the second is rebuilt, giving "c=~".
    bool unchanged = true;
    std::string rebuilt;
    std::size_t start = 0;
    while (start <= raw.size()) {
        auto end = std::min(raw.find('&', start), raw.size());
        std::string_view pair = raw.substr(start, end - start);
        // For the last pair end is raw.size(), so start moves one past it and the loop stops.
        start = end + 1;
        if (pair.empty()) continue;
        auto equals = pair.find('=');
        auto key = formDecode(pair.substr(0, equals));
        auto value = formDecode(equals == std::string_view::npos ? std::string_view{}
                                                                 : pair.substr(equals + 1));
        if (pair.find(';') != std::string_view::npos || !key || !value) {
            unchanged = false;
            continue;
        }
        // One such character causes the whole query to be rebuilt, including the pairs that were
        // fine.
        if (!std::ranges::all_of(pair, isPlainQueryChar)) unchanged = false;
        if (!rebuilt.empty()) rebuilt += '&';
        rebuilt += formEncode(*key);
        // Keeps "a" and "a=" distinct in the rebuilt query.
        if (equals != std::string_view::npos) rebuilt += '=' + formEncode(*value);
    }
    return unchanged ? std::string(raw) : rebuilt;
}

bool isHopByHop(std::string_view name, const std::vector<std::string_view>& connectionOptions) {
    auto same = [&](std::string_view other) { return equalsIgnoreCase(name, other); };
    if (std::ranges::any_of(kHopByHopHeaders, same) || std::ranges::any_of(connectionOptions, same))
        return true;
    // The prefix covers fields such as Proxy-Authenticate without listing them.
    return name.size() >= 6 && equalsIgnoreCase(name.substr(0, 6), "Proxy-");
}

// The header names listed in the answer's Connection fields.
std::vector<std::string_view> connectionOptions(const http::Headers& headers) {
    // The result holds views, not copies, of the field text. "close, X-Trace" gives "close" and
    // "X-Trace"; blank items are skipped.
    std::vector<std::string_view> out;
    for (std::string_view value : headers.values("Connection")) {
        while (!value.empty()) {
            auto comma = std::min(value.find(','), value.size());
            std::string_view token = value.substr(0, comma);
            // Without a comma, comma equals value.size(), so the minimum keeps remove_prefix
            // within the view.
            value.remove_prefix(std::min(comma + 1, value.size()));
            auto first = token.find_first_not_of(" \t");
            auto last = token.find_last_not_of(" \t");
            if (first != std::string_view::npos)
                out.push_back(token.substr(first, last - first + 1));
        }
    }
    return out;
}

// Must run before any other head is written, because it sets the status itself.
void writeEdgeUnreachable(http::ResponseWriter& w) {
    w.headers().set("Content-Type", "application/json");
    w.headers().set("Cache-Control", "no-store");
    w.headers().set("Content-Length", std::to_string(kEdgeUnreachableBody.size()));
    w.writeHeader(502);
    w.write(kEdgeUnreachableBody);
}

void forward(http::OutboundPool& pool, EdgeHealth& health, const std::string& host,
             http::ResponseWriter& w, http::Request& r) {
    http::OutboundRequest out;
    out.method = r.method;
    out.target = r.rawPath;
    if (std::string query = forwardQuery(r.rawQuery); !query.empty()) out.target += "?" + query;
    out.headers.add("Host", host);
    for (std::string_view name : kForwardedHeaders)
        for (std::string_view value : r.headers.values(name))
            out.headers.add(std::string(name), std::string(value));
    out.contentLength = r.contentLength;
    out.body = r.body;

    auto answer = pool.send(out);
    if (!answer) {
        // Only errors marked fromEdge count against the edge; the page gets the same 502 either
        // way.
        if (answer.error().fromEdge) health.failed(answer.error().message);
        writeEdgeUnreachable(w);
        return;
    }
    // A redirect would lead the page's credentials elsewhere.
    if (answer->status() >= 300 && answer->status() < 400) {
        health.failed("it answers with redirects (HTTP " + std::to_string(answer->status()) +
                      "), which are never followed");
        writeEdgeUnreachable(w);
        return;
    }
    // Any status outside 300 to 399 counts as an answer here, a 500 included. A body that breaks
    // later is still reported as a failure below.
    health.answered();

    // Headers named by the edge's own Connection field concern that connection only, so they are
    // dropped with the fixed list. Set-Cookie is withheld too, since the browser would store it
    // for the page's origin.
    auto options = connectionOptions(answer->headers());
    for (const auto& field : answer->headers())
        if (!equalsIgnoreCase(field.name, "Set-Cookie") && !isHopByHop(field.name, options))
            w.headers().add(field.name, field.value);
    w.writeHeader(answer->status());
    for (;;) {
        auto piece = answer->read();
        if (!piece) {
            health.failed("reading an answer: " + piece.error().message);
            w.abort();  // the head is out: the page must see a broken answer, not a short one
            return;
        }
        // An empty piece marks the end of the body.
        if (piece->empty()) return;
        if (!w.write(*piece))
            return;  // the page has gone; dropping the answer closes the edge connection
    }
}

http::OutboundTarget outboundTarget(const EdgeOrigin& origin) {
    http::OutboundTarget target;
    target.tls = origin.scheme == "https";
    target.host = origin.host;
    target.numericHost = origin.numeric;
    target.port = origin.port;
    return target;
}

}  // namespace

Result<http::Handler> newEdgeProxy(std::string_view text, bool allowLoopback,
                                   ProxyTimeouts timeouts, EdgeHealth::Log log) {
    auto origin = parseEdgeOrigin(text, allowLoopback);
    if (!origin) return std::unexpected(origin.error());
    // Shared ownership lets copies of the handler use the same pool and health state, which live
    // as long as any copy does.
    auto pool = std::make_shared<http::OutboundPool>(
        outboundTarget(*origin),
        http::OutboundTimeouts{timeouts.connect, timeouts.keepAlive, timeouts.tlsHandshake,
                               timeouts.responseHeaders});
    auto health = std::make_shared<EdgeHealth>(origin->text, std::move(log));
    return [pool, health, host = origin->hostHeader()](http::ResponseWriter& w, http::Request& r) {
        if (!validAPIPath(r)) {
            http::writeNotFound(w);
            return;
        }
        forward(*pool, *health, host, w, r);
    };
}

bool validAPIPath(const http::Request& request) {
    std::string_view path = request.path;
    if (!path.starts_with("/api/v1/") || !http::hasStandardEscaping(request)) return false;
    // The length 5 keeps the final NUL in the set; without it the literal would end there. A "%"
    // left after decoding means the path was escaped twice, as in "%252e".
    if (path.find_first_of(std::string_view("\\%\r\n\0", 5)) != std::string_view::npos ||
        path.find("//") != std::string_view::npos)
        return false;
    // Starts after the leading slash. "/api/v1/../x" fails at its third segment, while a trailing
    // slash only yields an empty last segment, which passes.
    for (std::size_t start = 1; start <= path.size();) {
        auto end = std::min(path.find('/', start), path.size());
        std::string_view segment = path.substr(start, end - start);
        if (segment == "." || segment == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace tabrix
