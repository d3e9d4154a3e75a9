/*
 * Makes the listener's key and wraps a handler in checks that each request must pass in turn:
 * Host, then the key cookie, then Origin for methods other than GET and HEAD. One path,
 * /__tabrix_open, is answered before the cookie check, because it trades a key in the query for
 * that cookie. A request that passes goes on with the key cookie stripped and its other cookies
 * kept; one that fails gets a plain-text refusal and the next handler is not called.
 */
#include "http/listen_guard.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <memory>
#include <vector>

#include "percent_encoding.hpp"

namespace tabrix::http {

namespace {

// The key goes into Set-Cookie unescaped, so a character such as ';' or a space would cut or break
// the value.
bool cookieSafe(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not reveal how much
// of a guess was right. It reads key.size() bytes from both sides, hence the size test first.
bool sameKey(std::string_view given, std::string_view key) {
    return given.size() == key.size() && CRYPTO_memcmp(given.data(), key.data(), key.size()) == 0;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The value of `name` in a query string, percent-decoded.
std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        auto eq = pair.find('=');
        // The first match wins, and names are compared undecoded. For "a=1&key=x%2Dy" the second
        // pair matches and "x%2Dy" is decoded; a bare "key" counts as an empty value.
        if (pair.substr(0, eq) == name)
            return percentDecode(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
    }
    return std::nullopt;
}

void refuse(ResponseWriter& w, int status, std::string_view text) {
    w.headers().set("Cache-Control", "no-store");
    writeText(w, status, text);
}

}  // namespace

Result<std::string> listenKey(std::optional<std::string_view> configured) {
    if (configured) {
        bool safe = configured->size() >= kMinListenKeyLength;
        for (char c : *configured) safe = safe && cookieSafe(c);
        if (!safe)
            return fail(
                "TABRIX_LISTEN_KEY must be at least 32 characters of letters, digits, '-', '.', "
                "'_' or '~'");
        return std::string(*configured);
    }
    std::array<unsigned char, 32> bytes{};
    // Any result but 1 means the bytes are not random, so no key is made from them.
    if (RAND_bytes(bytes.data(), int(bytes.size())) != 1)
        return fail("cannot make a random listen key");
    static constexpr char digits[] = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        // High half first: byte 0xa7 becomes "a7", so 32 bytes give 64 characters, all allowed by
        // cookieSafe.
        key += digits[b >> 4];
        key += digits[b & 15];
    }
    return key;
}

Middleware listenGuard(std::string addressHost, std::uint16_t port, std::string key) {
    std::string suffix = ":" + std::to_string(port);
    // Shared, so that copies of the handler use one list. With port 8080 it holds entries such as
    // "localhost:8080"; a Host without the port does not match.
    auto hosts = std::make_shared<std::vector<std::string>>();
    for (std::string host : {std::string("tabrix.localhost"), std::string("127.0.0.1"),
                             std::string("localhost"), addressHost})
        hosts->push_back(host + suffix);
    auto origins = std::make_shared<std::vector<std::string>>();
    for (const auto& host : *hosts) origins->push_back("http://" + host);

    return [hosts, origins, key = std::move(key)](Handler next) -> Handler {
        return [hosts, origins, key, next = std::move(next)](ResponseWriter& w, Request& r) {
            auto hostValues = r.headers.values("Host");
            auto listed = [](const std::vector<std::string>& list, std::string_view value) {
                for (const auto& item : list)
                    if (equalsIgnoreCase(item, value)) return true;
                return false;
            };
            // A foreign name that resolves to the loopback address still arrives with its own name
            // in Host, and is refused here. So are missing and repeated Host fields.
            if (hostValues.size() != 1 || !listed(*hosts, hostValues.front()))
                return refuse(w, 403,
                              "403 forbidden: this address does not name the Tabrix listener\n");

            bool safeMethod = r.method == "GET" || r.method == "HEAD";
            if (r.path == "/__tabrix_open") {
                if (!safeMethod) return refuse(w, 405, "405 method not allowed\n");
                auto given = queryValue(r.rawQuery, "key");
                if (!given || !sameKey(*given, key))
                    return refuse(
                        w, 403,
                        "403 forbidden: the key does not match; use the link printed at start\n");
                w.headers().set("Set-Cookie", std::string(kListenCookie) + "=" + key +
                                                  "; Path=/; HttpOnly; SameSite=Strict");
                // The redirect takes the browser to an address without the key in it.
                w.headers().set("Location", "/");
                w.headers().set("Cache-Control", "no-store");
                w.headers().set("Content-Length", "0");
                w.writeHeader(303);
                return;
            }

            // Keep every cookie but the key, which is the listener's alone.
            bool keyed = false;
            std::vector<std::string> kept;
            for (auto value : r.headers.values("Cookie")) {
                std::string rest;
                while (!value.empty()) {
                    auto semi = value.find(';');
                    std::string_view pair = trim(value.substr(0, semi));
                    value = semi == std::string_view::npos ? std::string_view()
                                                           : value.substr(semi + 1);
                    auto eq = pair.find('=');
                    if (eq != std::string_view::npos && trim(pair.substr(0, eq)) == kListenCookie) {
                        // One matching cookie is enough, so a stale one of the same name does no
                        // harm. Matching or not, cookies of this name are dropped: "a=1;
                        // tabrix_key=K; b=2" leaves "a=1; b=2".
                        keyed = keyed || sameKey(trim(pair.substr(eq + 1)), key);
                        continue;
                    }
                    if (pair.empty()) continue;
                    if (!rest.empty()) rest += "; ";
                    rest += pair;
                }
                if (!rest.empty()) kept.push_back(std::move(rest));
            }
            if (!keyed)
                return refuse(w, 403, "403 forbidden: open the link printed when Tabrix started\n");

            auto origin = r.headers.values("Origin");
            // A request without Origin passes, having already shown the key; an Origin of "null"
            // is not in the list and is refused.
            if (!safeMethod && !origin.empty() &&
                (origin.size() != 1 || !listed(*origins, origin.front())))
                return refuse(w, 403, "403 forbidden: cross-origin request\n");

            // The kept cookies are copies, because this removal destroys the strings that the
            // earlier views pointed into.
            r.headers.remove("Cookie");
            for (auto& value : kept) r.headers.add("Cookie", std::move(value));
            next(w, r);
        };
    };
}

}  // namespace tabrix::http
