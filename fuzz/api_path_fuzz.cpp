/*
 * Feeds arbitrary bytes to the HTTP target parser and checks two separate properties of whatever
 * parses: the shape of a path the API check accepts, and what the slot router passes on. The
 * router is built once over stub proxies that write what they receive into the global `forwarded`,
 * and the entry point compares that record with the request it sent. The record outlives each
 * input, so a changed call count, not its contents, shows that the current request was forwarded.
 */
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "edge_proxy.hpp"
#include "ha_peer_proxy.hpp"
#include "http/recorder.hpp"

namespace {

// Starts at 1 to skip the leading slash. "/a/.." yields "a" and then "..", which matches, while
// "/a..b" is one segment and does not.
bool hasDotSegment(std::string_view path) {
    for (std::size_t start = 1; start <= path.size();) {
        auto end = std::min(path.find('/', start), path.size());
        auto segment = path.substr(start, end - start);
        if (segment == "." || segment == "..") return true;
        start = end + 1;
    }
    return false;
}

struct Forwarded {
    std::size_t peer = 0;
    std::string path, rawPath;
    int calls = 0;
};

Forwarded forwarded;

// Three peers whose proxies only record what reached them.
const tabrix::http::Handler& slotRouter() {
    static const tabrix::http::Handler router = [] {
        tabrix::HAConfig config{"tenant-1", "outlet-1", "cluster-1", {}, false};
        for (int i = 0; i < 3; ++i)
            config.peers.push_back(
                {"peer-" + std::to_string(i), "https://peer" + std::to_string(i) + ".example", ""});
        std::size_t next = 0;
        auto proxy = tabrix::newHAPeerProxy(
            false, config,
            [&next](std::string_view, bool) -> tabrix::Result<tabrix::http::Handler> {
                return [peer = next++](tabrix::http::ResponseWriter& w, tabrix::http::Request& r) {
                    // The old count is read before the assignment replaces the record, so it keeps
                    // rising across inputs.
                    forwarded = {peer, r.path, r.rawPath, forwarded.calls + 1};
                    w.writeHeader(204);
                };
            });
        FUZZ_CHECK(proxy);
        return std::move(proxy->handler);
    }();
    return router;
}

}  // namespace

// Whatever target arrives, an accepted API path is plain (no dot segments,
// doubled slashes, escapes or control bytes), and the slot router passes on
// only the remainder of a well-formed slot path to an existing peer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view target(reinterpret_cast<const char*>(data), size);
    auto parsed = tabrix::http::parseTarget(target);
    if (!parsed) return 0;
    tabrix::http::Request request = std::move(*parsed);
    request.method = "GET";
    tabrix::http::StringBody body;
    request.body = &body;

    if (tabrix::validAPIPath(request)) {
        FUZZ_CHECK(request.path.starts_with("/api/v1/"));
        FUZZ_CHECK(request.path.find("//") == std::string::npos);
        // The explicit length keeps the final zero byte in the set; without it the literal would
        // end there.
        FUZZ_CHECK(request.path.find_first_of(std::string_view("\\%\r\n\0", 5)) ==
                   std::string::npos);
        FUZZ_CHECK(!hasDotSegment(request.path));
        FUZZ_CHECK(tabrix::http::escapePath(request.path) == request.rawPath);
    }

    int before = forwarded.calls;
    tabrix::http::RecordingWriter w;
    slotRouter()(w, request);
    if (forwarded.calls == before) {
        FUZZ_CHECK(w.status() == 404 || w.status() == 403);
        return 0;
    }
    FUZZ_CHECK(forwarded.peer < 3);
    std::string slot = tabrix::peerSlot(forwarded.peer);
    FUZZ_CHECK(request.path == slot + forwarded.path);
    FUZZ_CHECK(forwarded.path.starts_with("/"));
    FUZZ_CHECK(tabrix::http::escapePath(forwarded.path) == forwarded.rawPath);
    return 0;
}
