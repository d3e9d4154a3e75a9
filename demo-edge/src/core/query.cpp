/*
 * Splits a query string at each & and the first = of a pair, then decodes both halves into a map.
 */
#include "core/query.hpp"

namespace edge {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            // Both digits must lie within the text, so a trailing "%4" is copied as written; "%41"
            // becomes "A".
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

QueryParams parseQuery(std::string_view query) {
    QueryParams params;
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        auto eq = pair.find('=');
        // Decoding comes after splitting, so an escaped %26 or %3D ends up inside a name or value
        // and separates nothing.
        std::string name = decode(pair.substr(0, eq));
        std::string value =
            eq == std::string_view::npos ? std::string() : decode(pair.substr(eq + 1));
        // try_emplace leaves an existing entry alone, which makes the first value win.
        params.try_emplace(std::move(name), std::move(value));
    }
    return params;
}

}  // namespace edge
