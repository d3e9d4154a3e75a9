/*
 * Builds small HTML pages from string literals and picks one by exact path. Each page goes through
 * one shared frame, and two of them also carry the configured sales address. An empty result tells
 * the caller to look elsewhere for the path.
 */
#include "http/info_pages.hpp"

namespace edge {
namespace {

// Title and body are inserted as they stand, so the caller passes text that is already valid HTML.
// The title appears twice, in the head and as the heading.
std::string page(const std::string& title, const std::string& body) {
    return "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           title +
           " · Tabrix</title>\n<link rel=\"stylesheet\" href=\"/styles.css\">\n</head>\n"
           "<body>\n<main id=\"main-content\" class=\"info-page\">\n<p><a "
           "href=\"/signup\">Tabrix</a></p>\n"
           "<h1>" +
           title + "</h1>\n" + body + "</main>\n</body>\n</html>\n";
}

// Needs nothing from the configuration, so the text is the same for every deployment.
std::string signInHelp() {
    return page("Sign in to your workspace",
                "<p>Staff sign in on the outlet's computer, in the Tabrix desktop app, with the "
                "workspace address, their email address and password.</p>\n"
                "<p>No workspace yet? <a href=\"/signup\">Create one</a>.</p>\n");
}

}  // namespace

std::optional<std::string> infoPage(const Config& config, const std::string& path) {
    // Inside the desktop app /pos is the workspace itself; here it says where that is.
    if (path == "/pos") return signInHelp();
    // Both spellings are listed because the comparison is exact; "/terms/x" falls through to the
    // empty result.
    if (path == "/terms" || path == "/terms/")
        return page("Terms",
                    "<p>This outlet server runs a demonstration workspace. Use it to try "
                    "Tabrix; do not rely on it for trading or keep the only copy of your "
                    "records in it.</p>\n<p>Questions: <a href=\"mailto:" +
                        config.salesEmail + "\">" + config.salesEmail + "</a>.</p>\n");
    if (path == "/privacy" || path == "/privacy/")
        return page("Privacy",
                    "<p>A sign-up keeps your name, email address, phone number, the "
                    "restaurant's name and city, and a salted hash of your password; the "
                    "email address receives only the verification message. Guests' orders "
                    "keep what the guest typed. The pages carry no tracking scripts and no "
                    "advertising.</p>\n<p>To have a workspace removed, write to <a "
                    "href=\"mailto:" +
                        config.salesEmail + "\">" + config.salesEmail + "</a>.</p>\n");
    // servePage reads this as "not an info page" and goes on to its asset check.
    return std::nullopt;
}

}  // namespace edge
