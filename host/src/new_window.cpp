/*
 * Parses the link and the page's origin, compares scheme, host and port, and picks a place;
 * whatever fails a check gets the default choice, refused.
 */
#include "new_window.hpp"

#include <boost/url/parse.hpp>

namespace tabrix {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

}  // namespace

NewWindowChoice chooseNewWindow(std::string_view pageOrigin, std::string_view url) {
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed || !parsed->has_authority()) return {};
    auto page = boost::urls::parse_absolute_uri(pageOrigin);
    if (!page) return {};

    std::string scheme = lower(parsed->scheme());
    std::string host = lower(parsed->encoded_host());
    if (host.empty() || parsed->has_userinfo()) return {};

    bool sameOrigin = scheme == lower(page->scheme()) && host == lower(page->encoded_host()) &&
                      parsed->has_port() == page->has_port() && parsed->port() == page->port();
    if (sameOrigin) return {NewWindowPlace::appWindow, std::string(parsed->buffer())};
    // Verified TLS only: a plain http: page would leave the outlet unprotected on the way.
    if (scheme == "https") return {NewWindowPlace::browser, std::string(parsed->buffer())};
    return {};
}

}  // namespace tabrix
