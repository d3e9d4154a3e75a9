/*
 * Runs the real program with --listen and talks to it over HTTP, checking which requests it
 * answers itself, which it passes to the edge and which it refuses. The fixture starts one fake
 * edge and one host for the whole suite, so its tests share the host's key and the list of
 * requests the edge has seen. An API request goes from call() through the host to the fake edge,
 * which records it before answering; takeEdgeRequests() then hands over the record and empties it.
 * The last test stands outside the fixture because it needs a host without a connection.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include "embedded_files.hpp"
#include "routes.hpp"
#include "setup.hpp"
#include "support/http_client.hpp"
#include "support/local_server.hpp"
#include "support/tabrix_binary.hpp"

using namespace tabrix;
using namespace tabrix::testing;

namespace {

// Valid, but names another edge than the temporary one, so a host that saved its command-line edge
// would change these bytes.
const char kSavedFile[] = R"({"mode":"edge","edge":"https://edge.example"})";

// Cookies holds one entry per Cookie header received, so an entry may carry several cookies.
struct EdgeRequest {
    std::string method, target, host;
    std::vector<std::string> cookies;
};

// `tabrix --listen` with a temporary edge over a valid saved file, the edge
// being a local server that records what reaches it.
class HostOverListener : public ::testing::Test {
protected:
    // The order matters: the saved file must exist before the host starts, and the edge must
    // already have its port, which goes on the host's command line.
    static void SetUpTestSuite() {
        home_ = std::make_unique<TempFolder>();
        writeWholeFile(savedPath(), kSavedFile);
        edge_ = std::make_unique<LocalServer>([](http::ResponseWriter& w, http::Request& r) {
            {
                // The handler runs on a server thread while the tests read the list from their
                // own, hence the lock. Recording before answering means that a test holding its
                // answer will find the request in the list.
                std::lock_guard lock(edgeMu_);
                EdgeRequest seen{r.method, r.target(), std::string(r.headers.get("Host")), {}};
                for (auto cookie : r.headers.values("Cookie")) seen.cookies.emplace_back(cookie);
                edgeRequests_.push_back(std::move(seen));
            }
            w.headers().set("Content-Type", "application/json");
            w.writeHeader(200);
            w.write(R"({"ok":true})");
        });
        // The edge speaks plain HTTP on a loopback address, which the host accepts only with
        // --dev-loopback.
        host_ = std::make_unique<RunningListener>(startListener(
            {"--dev-loopback", "--edge", "http://127.0.0.1:" + std::to_string(edge_->port())},
            isolatedEnvironment(home_->path())));
    }
    static void TearDownTestSuite() {
        // The host goes first, since it uses both the edge and the folder.
        host_.reset();
        edge_.reset();
        home_.reset();
    }
    // Must be the place where the host looks under isolatedEnvironment(home), or the check that
    // the file is unchanged would watch a file the host does not use.
    static std::filesystem::path savedPath() {
        return home_->path() / "config" / "Tabrix" / "connection.json";
    }

    // Takes the call by value so that the key can be added to a copy. The key goes in a Cookie
    // header of its own, after the caller's; withKey = false is for calls that carry no key or
    // bring their own cookie.
    static HttpAnswer call(HttpCall c, bool withKey = true) {
        if (withKey) c.headers.emplace_back("Cookie", host_->cookie());
        return httpCall(host_->port, c);
    }
    // Swaps in an empty list under the lock, so a call returns just what arrived since the one
    // before.
    static std::vector<EdgeRequest> takeEdgeRequests() {
        std::lock_guard lock(edgeMu_);
        return std::exchange(edgeRequests_, {});
    }

    // Static because GoogleTest builds a new fixture object for each test, and pointers so that
    // start and stop follow the order chosen above.
    static inline std::unique_ptr<TempFolder> home_;
    static inline std::unique_ptr<LocalServer> edge_;
    static inline std::unique_ptr<RunningListener> host_;
    static inline std::mutex edgeMu_;
    static inline std::vector<EdgeRequest> edgeRequests_;
};

std::string indexHtml() { return std::string(*embeddedIndexHtml(embedded::assetFiles())); }

}  // namespace

TEST_F(HostOverListener, PrintsReadyAndOpenLines) {
    std::string base = "http://tabrix.localhost:" + std::to_string(host_->port) + "/";
    EXPECT_EQ(host_->readyLine, "Listening on " + base);
    EXPECT_EQ(host_->openLine, "Open " + base + "__tabrix_open?key=" + host_->key);
    EXPECT_EQ(host_->key.size(), 64u);
}

TEST_F(HostOverListener, RoutesSurfacePathsFilesAndTheRest) {
    struct Case {
        const char* method;
        const char* target;
        int status;
        const char* contentType;  // null: not the host's own answer
    };
    // Method and path must both match exactly, and the trailing slash counts: /pos and /order/ are
    // pages, /pos/ and /order are not. The query plays no part, so /pos?table=4 is still the page.
    const Case cases[] = {
        {"GET", "/pos", 200, "text/html; charset=utf-8"},
        {"GET", "/captain", 200, "text/html; charset=utf-8"},
        {"GET", "/kitchen", 200, "text/html; charset=utf-8"},
        {"GET", "/order/", 200, "text/html; charset=utf-8"},
        {"GET", "/track/abc", 200, "text/html; charset=utf-8"},
        {"GET", "/", 200, "text/html; charset=utf-8"},
        {"GET", "/index.html", 200, "text/html; charset=utf-8"},
        {"GET", "/pos?table=4", 200, "text/html; charset=utf-8"},
        {"GET", "/pos/", 404, nullptr},
        {"HEAD", "/pos", 404, nullptr},
        {"POST", "/kitchen", 404, nullptr},
        {"GET", "/order", 404, nullptr},
        {"POST", "/index.html", 404, nullptr},
        {"GET", "/no-such-file.js", 404, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        auto answer = call({c.method, c.target, {}, ""});
        EXPECT_EQ(answer.status, c.status);
        if (c.contentType) {
            EXPECT_EQ(answer.body, indexHtml());
            EXPECT_EQ(answer.headers.get("Content-Type"), c.contentType);
            EXPECT_EQ(answer.headers.get("Cache-Control"), "no-store");
            EXPECT_EQ(answer.headers.get("X-Content-Type-Options"), "nosniff");
        }
    }
    // An embedded file is served under its own type, while the unknown /no-such-file.js above is a
    // 404 and not the index page.
    auto script = call({"GET", "/app.js", {}, ""});
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.headers.get("Content-Type"), "text/javascript; charset=utf-8");
    // In definition order no earlier test sends an API request, so the list needs no emptying
    // first.
    EXPECT_TRUE(takeEdgeRequests().empty());  // none of these is an API path
}

TEST_F(HostOverListener, ForwardsAPIRequestsToTheTemporaryEdgeWithoutTheKey) {
    takeEdgeRequests();
    // The request arrives with two Cookie headers, theme=dark and the key added by call(). The
    // check below asks only that the key is gone, not what becomes of the other cookie.
    auto answer = call({"GET", "/api/v1/menu?outlet=2", {{"Cookie", "theme=dark"}}, ""});
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, R"({"ok":true})");
    auto seen = takeEdgeRequests();
    // Stops the test here if the count is wrong, because seen[0] is read next.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/api/v1/menu?outlet=2");
    for (const auto& cookie : seen[0].cookies)
        EXPECT_THAT(cookie, ::testing::Not(::testing::HasSubstr("tabrix_key")));
    EXPECT_EQ(readWholeFile(savedPath()), kSavedFile);  // the temporary edge is never saved
}

TEST_F(HostOverListener, GuardsTheListener) {
    std::string port = std::to_string(host_->port);
    std::string self = "http://tabrix.localhost:" + port;
    struct Case {
        std::string name;
        HttpCall call;
        bool withKey;
        int status;
    };
    // The key is needed first, then a Host of tabrix.localhost or localhost with the listener's
    // own port. Origin is checked on the POST rows but not on GET; a missing one passes, while
    // "null" counts as foreign. The wrong key has the full 64 characters, so it is refused for its
    // value and not its length.
    const Case cases[] = {
        {"no cookie", {"GET", "/pos", {}, ""}, false, 403},
        {"wrong key",
         {"GET", "/pos", {{"Cookie", "tabrix_key=" + std::string(64, '0')}}, ""},
         false,
         403},
        {"key among other cookies",
         {"GET", "/pos", {{"Cookie", "a=1; " + host_->cookie() + "; b=2"}}, ""},
         false,
         200},
        {"foreign Host", {"GET", "/pos", {{"Host", "evil.example:" + port}}, ""}, true, 403},
        {"Host with another port",
         {"GET", "/pos", {{"Host", "tabrix.localhost:1"}}, ""},
         true,
         403},
        {"tabrix.localhost",
         {"GET", "/pos", {{"Host", "tabrix.localhost:" + port}}, ""},
         true,
         200},
        {"localhost", {"GET", "/pos", {{"Host", "localhost:" + port}}, ""}, true, 200},
        {"foreign Origin on POST",
         {"POST", "/api/v1/orders", {{"Origin", "http://evil.example"}}, "{}"},
         true,
         403},
        {"null Origin on POST", {"POST", "/api/v1/orders", {{"Origin", "null"}}, "{}"}, true, 403},
        {"own Origin on POST", {"POST", "/api/v1/orders", {{"Origin", self}}, "{}"}, true, 200},
        {"POST without Origin", {"POST", "/api/v1/orders", {}, "{}"}, true, 200},
        {"foreign Origin on GET",
         {"GET", "/pos", {{"Origin", "http://evil.example"}}, ""},
         true,
         200},
        {"open with wrong key", {"GET", "/__tabrix_open?key=nope", {}, ""}, false, 403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = call(c.call, c.withKey);
        EXPECT_EQ(answer.status, c.status) << answer.body;
    }

    // Opening with the right key needs no cookie yet: the answer sets it and redirects to "/",
    // which takes the key out of the address shown.
    auto open = call(
        {"GET", "/__tabrix_open?key=" + host_->key, {{"Host", "tabrix.localhost:" + port}}, ""},
        false);
    EXPECT_EQ(open.status, 303);
    EXPECT_EQ(open.headers.get("Location"), "/");
    EXPECT_EQ(open.headers.get("Set-Cookie"),
              "tabrix_key=" + host_->key + "; Path=/; HttpOnly; SameSite=Strict");
}

// Without a connection the setup page stands in front of the proxy, whose
// own 503 the connection state tests cover.
TEST(HostWithoutConnection, AnswersTheSetupPageAndStopsCleanly) {
    TempFolder home;
    auto host = startListener({}, isolatedEnvironment(home.path()));
    // Even an API path gets the setup page with status 200 while there is no connection.
    auto answer = httpCall(host.port, {"GET", "/api/v1/menu", {{"Cookie", host.cookie()}}, ""});
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, setupPage());
    EXPECT_EQ(answer.headers.get("Content-Type"), "text/html; charset=utf-8");
    // Status 0 shows that the program handled the signal and ended by itself within the 20
    // seconds.
    host.process->signal(SIGTERM);
    EXPECT_EQ(host.process->wait(std::chrono::seconds(20)), 0);
}
