/*
 * Tests the setup route and the middleware in front of it by calling their handlers directly, with
 * no network or files. The route reaches the outside through four things it is given: the hosted
 * origin and callbacks that report the state, decode a body and probe an origin. The fixture
 * scripts these callbacks through its fields, so a test sets the fields, sends a request, then
 * reads back what was probed, saved and installed. The order under test is decode, probe, save,
 * install, and a failure at one step must stop the later ones. The middleware tests use unusual
 * status codes to show which handler answered.
 */
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "http/recorder.hpp"
#include "setup.hpp"

namespace tabrix {
namespace {

namespace json = boost::json;

// Runs one request through a handler and returns what it wrote. The target must be one that
// parseTarget accepts, since the result is used directly. The request holds a pointer to a local
// body, so it is valid only during the handler call. An empty type leaves the Content-Type header
// out.
http::RecordingWriter call(const http::Handler& handler, std::string method,
                           std::string_view target, std::string bytes = {},
                           std::string_view type = "application/json") {
    auto request = http::parseTarget(target);
    http::StringBody body(std::move(bytes));
    request->method = std::move(method);
    request->body = &body;
    if (!type.empty()) request->headers.add("Content-Type", std::string(type));
    http::RecordingWriter w;
    handler(w, *request);
    return w;
}

// The route against a scripted connection state: which targets are healthy,
// whether saving works, and what was installed.
class SetupRouteTest : public ::testing::Test {
protected:
    std::vector<std::string> probed;
    std::vector<std::string> healthy;
    bool saveWorks = true;
    // Counts attempts, so a save that fails is counted too.
    int saves = 0;
    std::string installed;
    std::string reason;
    // Null until a test sets it, which stands for having no current connection.
    json::value saved;

    // The callbacks read the fields at the time of each call, so a test can change them between
    // requests. The body format is a simplified one with the mode and the list of targets given
    // outright, which keeps the real decoding rules out of these tests.
    http::Handler route = setupRoute(SetupPorts{
        "https://cloud.tabrix.example",
        [this] {
            return std::pair{saved, reason};
        },
        [this](std::string_view body) -> Result<SetupChoice> {
            if (body.empty())
                return fail(
                    "connection configuration must be a nonempty JSON file smaller than 64 KiB");
            auto value = json::parse(body).as_object();
            std::vector<std::string> targets;
            for (auto& t : value.at("targets").as_array()) targets.emplace_back(t.as_string());
            std::string mode(value.at("mode").as_string());
            // The choice carries its own save and install steps, and the route decides if and when
            // to run them. The install step copies `mode` because that local is gone by the time
            // it runs.
            return SetupChoice{mode, targets,
                               [this]() -> Result<void> {
                                   ++saves;
                                   if (!saveWorks) return fail("disk full");
                                   return {};
                               },
                               [this, mode] { installed = mode; }};
        },
        [this](const std::string& origin) -> Result<void> {
            probed.push_back(origin);
            if (std::find(healthy.begin(), healthy.end(), origin) != healthy.end()) return {};
            return fail("down");
        }});

    static std::pair<std::string, std::string> errorOf(const http::RecordingWriter& w) {
        auto e = json::parse(w.body).at("error");
        return {std::string(e.at("code").as_string()), std::string(e.at("message").as_string())};
    }
};

TEST_F(SetupRouteTest, ChecksTargetsInOrderThenSavesThenInstalls) {
    healthy = {"https://b.example"};
    auto w = call(
        route, "POST", "/__tabrix_setup",
        R"({"mode":"ha","targets":["https://a.example","https://b.example","https://c.example"]})");
    EXPECT_EQ(w.status(), 200);
    EXPECT_EQ(w.body, "{\"mode\":\"ha\",\"ok\":true}\n");
    EXPECT_EQ(w.sentHeaders.get("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(w.sentHeaders.get("Cache-Control"), "no-store");
    // The first target fails and the second passes, so the third is never tried: one healthy
    // target is enough.
    EXPECT_EQ(probed, (std::vector<std::string>{"https://a.example", "https://b.example"}));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(installed, "ha");
}

TEST_F(SetupRouteTest, FailuresLeaveTheConnectionAlone) {
    auto down = call(route, "POST", "/__tabrix_setup",
                     R"({"mode":"edge","targets":["https://a.example"]})");
    EXPECT_EQ(down.status(), 422);
    EXPECT_EQ(errorOf(down).first, "edge_unreachable");
    EXPECT_EQ(errorOf(down).second,
              "No configured Tabrix edge passed the trusted HTTPS health check. Settings were not "
              "saved.");
    // The choice was decoded and probed, but with no healthy target its save step must not run.
    EXPECT_EQ(saves, 0);

    healthy = {"https://a.example"};
    saveWorks = false;
    auto unsaved = call(route, "POST", "/__tabrix_setup",
                        R"({"mode":"edge","targets":["https://a.example"]})");
    EXPECT_EQ(unsaved.status(), 500);
    EXPECT_EQ(errorOf(unsaved).first, "save_failed");
    EXPECT_EQ(errorOf(unsaved).second,
              "Connection settings could not be saved. Check this user's configuration folder "
              "permissions.");
    // Covers both halves of the test: neither the failed probe nor the failed save may lead to an
    // install.
    EXPECT_EQ(installed, "");
}

TEST_F(SetupRouteTest, RefusesBodiesBeforeDecoding) {
    struct Case {
        std::string body;
        std::string type;
        int status;
        std::string message;
    };
    // The stub decoder would throw on "{}", which has no "targets", and on a body of spaces, so
    // those rows pass only if the route refuses them first. The text in the empty row is the one
    // the stub decoder returns.
    const std::vector<Case> cases = {
        {"{}", "text/plain", 415, "Connection settings must be sent as JSON."},
        {"{}", "", 415, "Connection settings must be sent as JSON."},
        {"{}", "application/x-www-form-urlencoded", 415,
         "Connection settings must be sent as JSON."},
        {std::string(65537, ' '), "application/json", 413,
         "Connection configuration must be smaller than 64 KiB."},
        {"", "application/json", 400,
         "connection configuration must be a nonempty JSON file smaller than 64 KiB"},
    };
    for (const auto& c : cases) {
        auto w = call(route, "POST", "/__tabrix_setup", c.body, c.type);
        EXPECT_EQ(w.status(), c.status) << c.type;
        EXPECT_EQ(errorOf(w).first, "invalid_configuration");
        EXPECT_EQ(errorOf(w).second, c.message);
    }
    // The media type is matched without regard to case, and its parameters are ignored.
    healthy = {"https://a.example"};
    EXPECT_EQ(
        call(route, "POST", "/__tabrix_setup", R"({"mode":"edge","targets":["https://a.example"]})",
             "Application/JSON; charset=utf-8")
            .status(),
        200);
}

TEST_F(SetupRouteTest, GetDescribesTheStateAndOtherMethodsAre405) {
    // With a null state and an empty reason, both keys are left out, not sent as null or "".
    EXPECT_EQ(call(route, "GET", "/__tabrix_setup").body,
              "{\"hosted\":\"https://cloud.tabrix.example\"}\n");
    saved = json::parse(R"({"version":1,"mode":"edge","edge":"https://a.example"})");
    reason = "Saved connection settings are invalid. Review and save a corrected configuration.";
    EXPECT_EQ(
        call(route, "GET", "/__tabrix_setup").body,
        R"({"hosted":"https://cloud.tabrix.example","current":{"version":1,"mode":"edge","edge":"https://a.example"},)"
        R"("reason":"Saved connection settings are invalid. Review and save a corrected configuration."})"
        "\n");
    // HEAD is refused as well, although GET is allowed.
    for (const char* method : {"PUT", "HEAD", "DELETE"}) {
        auto w = call(route, method, "/__tabrix_setup");
        EXPECT_EQ(w.status(), 405);
        EXPECT_EQ(w.sentHeaders.get("Allow"), "GET, POST");
        EXPECT_EQ(w.body, "");
    }
}

class SetupMiddlewareTest : public ::testing::Test {
protected:
    bool needed = true;
    int routed = 0;
    int passed = 0;
    // The first callback is asked on each request, so changing `needed` takes effect at once. A
    // 299 means that the setup route answered and a 204 that the request was passed on to the
    // application.
    http::Handler chain = setupPageMiddleware([this] { return needed; },
                                              [this](http::ResponseWriter& w, http::Request&) {
                                                  ++routed;
                                                  w.writeHeader(299);
                                              })([this](http::ResponseWriter& w, http::Request&) {
        ++passed;
        w.writeHeader(204);
    });
};

TEST_F(SetupMiddlewareTest, ShowsThePageEverywhereWhileSetupIsNeeded) {
    for (const char* path : {"/pos", "/runtime-config.js", "/api/v1/session", "/", "/setup/"}) {
        auto w = call(chain, "GET", path);
        EXPECT_EQ(w.status(), 200) << path;
        EXPECT_EQ(w.body, setupPage());
        EXPECT_EQ(w.sentHeaders.get("Content-Type"), "text/html; charset=utf-8");
        EXPECT_EQ(w.sentHeaders.get("Cache-Control"), "no-store");
        EXPECT_EQ(w.sentHeaders.get("Content-Security-Policy"),
                  "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; "
                  "connect-src 'self'; "
                  "base-uri 'none'; form-action 'self'; frame-ancestors 'none'");
    }
    // HEAD gets the status of the page without its body.
    auto head = call(chain, "HEAD", "/pos");
    EXPECT_EQ(head.status(), 200);
    EXPECT_EQ(head.body, "");
    auto post = call(chain, "POST", "/api/v1/orders", "{}");
    EXPECT_EQ(post.status(), 405);
    EXPECT_EQ(post.sentHeaders.get("Allow"), "GET, HEAD");
    EXPECT_EQ(post.body, "");
    // The setup route must stay open while everything else is held back, or the page could not
    // send its settings. The counts below cover the whole test: one request routed, none passed
    // on.
    call(chain, "POST", "/__tabrix_setup");
    EXPECT_EQ(routed, 1);
    EXPECT_EQ(passed, 0);
    EXPECT_NE(setupPage().find("Connect this computer to your restaurant."),
              std::string_view::npos);
}

TEST_F(SetupMiddlewareTest, KeepsSetupReachableWhenConnected) {
    needed = false;
    EXPECT_EQ(call(chain, "GET", "/setup").body, setupPage());
    // The match is on the exact path, so the trailing slash makes this an application request.
    EXPECT_EQ(call(chain, "GET", "/setup/").status(), 204);
    EXPECT_EQ(call(chain, "POST", "/api/v1/orders").status(), 204);
    EXPECT_EQ(call(chain, "GET", "/__tabrix_setup").status(), 299);
    // The two are /setup/ and the order; the page and the setup route were answered before
    // reaching the application.
    EXPECT_EQ(passed, 2);
}

}  // namespace
}  // namespace tabrix
