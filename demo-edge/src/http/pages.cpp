/*
 * Maps a request path to a generated script, an info page or a file under the assets folder, and
 * wraps the result as a response. servePage first settles on a page name, then checks the method,
 * and then produces the content. Paths it does not recognise come back empty so that another
 * handler can take them. File names taken from the URL must pass a character check, and every file
 * read is confirmed to lie inside the assets folder.
 */
#include "http/pages.hpp"

#include "http/info_pages.hpp"

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace edge {
namespace {

namespace fs = std::filesystem;

// The same types the desktop host gives the embedded files.
constexpr std::array<std::pair<const char*, const char*>, 15> kTypes{{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".csv", "text/csv; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".txt", "text/plain; charset=utf-8"},
    {".woff2", "font/woff2"},
    {".webmanifest", "application/manifest+json"},
}};

// Every response built here is marked no-store, so a browser fetches pages and the runtime
// configuration afresh, and nosniff holds it to the declared type.
ApiResponse file(unsigned status, std::string type, std::string body) {
    return ApiResponse{status,
                       std::move(body),
                       {{"Content-Type", std::move(type)},
                        {"Cache-Control", "no-store"},
                        {"X-Content-Type-Options", "nosniff"}}};
}

ApiResponse notFound() { return file(404, "text/plain; charset=utf-8", "Not found.\n"); }

// "/kiosk/TOKEN" and the like: exactly one non-empty segment after the prefix.
bool devicePath(const std::string& path, std::string_view prefix) {
    // With prefix "/kiosk/", "/kiosk/abc" matches, while "/kiosk/" and "/kiosk/abc/d" do not.
    if (!path.starts_with(prefix) || path.size() == prefix.size()) return false;
    return path.find('/', prefix.size()) == std::string::npos;
}

// Plain names only: no dot files, no parent steps, nothing a shell or a
// file system reads specially.
bool plainRelative(const std::string& path) {
    // Starts at 1 to skip the leading slash, which the caller has already ensured is there.
    std::size_t start = 1;
    // The bound includes size() so that a trailing slash yields one last empty segment: "/a/" is
    // refused, while "/a" ends the loop after "a".
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string_view segment(path.data() + start, end - start);
        if (segment.empty() || segment.front() == '.') return false;
        for (char c : segment)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
                return false;
        start = end + 1;
    }
    return true;
}

std::optional<ApiResponse> readFile(const fs::path& root, const std::string& relative) {
    std::error_code ec;
    // Both paths are made canonical, with links and dots resolved, so that the component
    // comparison below is meaningful. A missing folder or file sets ec and gives no result.
    fs::path base = fs::canonical(root, ec);
    if (ec) return std::nullopt;
    fs::path target = fs::canonical(base / relative, ec);
    if (ec || !fs::is_regular_file(target, ec)) return std::nullopt;
    // A link inside the folder must not lead out of it.
    auto [rootEnd, _] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
    // The comparison goes by whole path components: for base /srv/web, a target in /srv/web2
    // differs at the last component and is refused.
    if (rootEnd != base.end()) return std::nullopt;
    std::ifstream in(target, std::ios::binary);
    if (!in) return std::nullopt;
    return file(200, contentTypeFor(relative),
                {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

// Produces a JavaScript module that the client imports to learn this edge's origin and sales
// address.
std::string runtimeConfig(const Config& config) {
    // Both validated at start (a plain https origin, a plain mail address):
    // safe inside a string literal.
    return "// Public endpoint configuration of this edge; contains no credentials.\n"
           "export const API_BASE = '" +
           config.publicOrigin +
           "';\n"
           "export const DEFAULT_SURFACE = 'pos';\n"
           "export const CLIENT_SURFACE = DEFAULT_SURFACE;\n"
           "export const HA_CONFIG = null;\n"
           "export const SALES_EMAIL = '" +
           config.salesEmail + "';\n";
}

}  // namespace

std::string contentTypeFor(const std::string& path) {
    auto dot = path.rfind('.');
    // The dot must belong to the last segment: "a.b/c" has no extension and gives an empty type.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return {};
    std::string ext = path.substr(dot);
    // Lower-casing lets "PHOTO.PNG" match the ".png" entry.
    for (auto& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (auto [e, type] : kTypes)
        if (ext == e) return type;
    // An unknown extension gives an empty string, which servePage uses to turn the path away, so
    // the type table is also the list of what may be served.
    return {};
}

std::optional<ApiResponse> servePage(const Config& config, const ApiRequest& request) {
    const std::string& p = request.path;
    std::string page;
    if (p == "/runtime-config.js")
        page = p;
    else if (p == "/signup" || p == "/signup/" || p == "/signup/verify")
        page = "signup.html";
    else if (p == "/admin" || p == "/admin/")
        page = "admin.html";
    else if (p == "/platform/signups")
        page = "platform-signups.html";
    else if (devicePath(p, "/order/") || devicePath(p, "/track/"))
        page = "index.html";
    else if (devicePath(p, "/kiosk/") || devicePath(p, "/scan/"))
        page = "kiosk.html";
    else if (devicePath(p, "/board/"))
        page = "board.html";
    else if (infoPage(config, p))
        page = p;
    else if (!p.starts_with("/api/") && p.size() > 1 && plainRelative(p) &&
             !contentTypeFor(p).empty())
        page = p.substr(1);
    // Checked before the method, so a POST to a path that is not a page still reaches the API
    // instead of getting a 405.
    if (page.empty()) return std::nullopt;
    if (request.method != "GET") {
        ApiResponse refused = file(405, "text/plain; charset=utf-8", "Method not allowed.\n");
        refused.headers.emplace_back("Allow", "GET");
        return refused;
    }
    if (page == "/runtime-config.js")
        return file(200, "text/javascript; charset=utf-8", runtimeConfig(config));
    if (auto info = infoPage(config, page)) return file(200, "text/html; charset=utf-8", *info);
    auto found = readFile(config.assetsDir, page);
    // The sign-up page's no-script notice names the deployment's sales address.
    if (found && page == "signup.html" && config.salesEmail != kDefaultSalesEmail) {
        // The search resumes after the inserted address. Otherwise a configured address that
        // contains the default one would be matched again without end.
        std::string& body = found->body;
        const std::string from = kDefaultSalesEmail;
        for (auto at = body.find(from); at != std::string::npos;
             at = body.find(from, at + config.salesEmail.size()))
            body.replace(at, from.size(), config.salesEmail);
    }
    if (found) return std::move(*found);
    // The path was recognised as a page or file but could not be read, so the answer is a 404 and
    // not the empty result that would pass it on.
    return notFound();
}

}  // namespace edge
