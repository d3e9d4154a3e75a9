/*
 * Builds the handler chain that serves the client and forwards the rest. A request passes setup,
 * the runtime module and the embedded files, and what none of them answers reaches the fallback.
 * The handlers keep views of the embedded data rather than copies, so that data must outlive them.
 */
#include "routes.hpp"

#include <unordered_map>

#include "runtime_config.hpp"
#include "setup_middleware.hpp"

namespace tabrix {

namespace {

void writeFile(http::ResponseWriter& w, std::string_view contentType, std::string_view bytes) {
    auto& h = w.headers();
    h.set("Content-Type", std::string(contentType));
    h.set("Content-Length", std::to_string(bytes.size()));
    // The files change with every build and the window must never show a stale client.
    h.set("Cache-Control", "no-store");
    h.set("X-Content-Type-Options", "nosniff");
    w.writeHeader(200);
    w.write(bytes);
}

}  // namespace

Result<std::string_view> embeddedIndexHtml(std::span<const embedded::File> files) {
    for (const auto& file : files)
        if (file.path == "index.html") return file.bytes;
    return fail(
        "the client files were not embedded: index.html is missing from assets/; prepare the "
        "client files in "
        "assets/ and rebuild tabrix");
}

// The map is shared so that copies of the handler use one index. It points into `files`; if two
// entries have the same path, the later one wins.
http::Handler embeddedFilesHandler(std::span<const embedded::File> files, http::Handler next) {
    auto byPath = std::make_shared<std::unordered_map<std::string, const embedded::File*>>();
    for (const auto& file : files) {
        (*byPath)["/" + std::string(file.path)] = &file;
        if (file.path == "index.html") (*byPath)["/"] = &file;
    }
    return [byPath, next = std::move(next)](http::ResponseWriter& w, http::Request& r) {
        if (r.method == "GET") {
            if (auto found = byPath->find(r.path); found != byPath->end())
                return writeFile(w, found->second->contentType, found->second->bytes);
        }
        next(w, r);
    };
}

// The first three match exactly, so /pos/ is not a surface, while /order/ and /track/ are
// prefixes: /order/7 matches and /order does not.
bool isSurfaceRoute(const http::Request& r) {
    if (r.method != "GET") return false;
    const std::string& p = r.path;
    return p == "/pos" || p == "/captain" || p == "/kitchen" || p.starts_with("/order/") ||
           p.starts_with("/track/");
}

http::Handler fallbackHandler(std::string_view indexHtml, std::shared_ptr<ConnectionState> state,
                              http::Handler saveRoute) {
    return [indexHtml, state = std::move(state), saveRoute = std::move(saveRoute)](
               http::ResponseWriter& w, http::Request& r) {
        // Tested before the surfaces and for every method, so checking the method is left to the
        // save route.
        if (saveRoute && r.path == "/__tabrix_save") return saveRoute(w, r);
        if (isSurfaceRoute(r)) return writeFile(w, "text/html; charset=utf-8", indexHtml);
        state->serveProxy(w, r);
    };
}

// The innermost handler is built first. The runtime module sits outside the embedded files, so an
// embedded file at its path cannot replace it.
http::Handler hostHandler(std::span<const embedded::File> files,
                          std::shared_ptr<ConnectionState> state, http::Handler fallback) {
    return setupMiddleware(state)(
        runtimeConfigMiddleware(state)(embeddedFilesHandler(files, std::move(fallback))));
}

}  // namespace tabrix
