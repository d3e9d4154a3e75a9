/*
 * Tests connection setup end to end: a host is started with its own home folder, settings are
 * posted to it, and the effects are read back over HTTP and from the connection file. Local edges
 * answer as each test chooses and record their requests, which shows what the host really
 * contacted. start() must come before the first call, since the port and cookie belong to the
 * running listener, and files the host should meet at launch must be written before start(). Most
 * checks look at the answer, the file and the live behaviour together, because a refused or failed
 * change must alter none of the stored or active settings.
 */
#include <filesystem>
#include <fstream>
#include <mutex>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "ha_peer_proxy.hpp"
#include "setup.hpp"
#include "support/http_client.hpp"
#include "support/tabrix_binary.hpp"
#include "support/temp_folder.hpp"
#include "support/test_edge.hpp"
#include "support/test_tls.hpp"

namespace tabrix {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing::EdgeAnswer;
using testing::EdgeRequest;
using testing::HttpAnswer;
using testing::TestEdge;

const std::string kUnreachable =
    "No configured Tabrix edge passed the trusted HTTPS health check. Settings were not saved.";
const std::string kInsecure =
    "edge must use verified HTTPS; --dev-loopback allows numeric loopback synthetic demo HTTP only";

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, not an error.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The built host on a loopback port with its own configuration folder, and
// local HTTPS edges whose health answers the test chooses.
class SetupFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { certificate = testing::trustedTestCa().issue({"127.0.0.1"}); }
    static inline testing::TestCertificate certificate;

    testing::TempFolder home;
    // Its initialiser uses `home`, so it must stay declared after it.
    fs::path file = home.path() / "config" / "Tabrix" / "connection.json";
    // Null until start() runs. Members are destroyed in reverse order, so the listener goes before
    // the folder it works in.
    std::unique_ptr<testing::RunningListener> host;

    // Paths other than /healthz get a 404, including the redirect's own target. The status is
    // captured by value because the handler runs long after this function has returned.
    static std::unique_ptr<TestEdge> edge(int healthStatus) {
        return std::make_unique<TestEdge>(
            [healthStatus](const EdgeRequest& r) {
                if (r.target != "/healthz") return EdgeAnswer::json(404, "{}");
                return healthStatus == 302 ? EdgeAnswer::redirect(302, "/elsewhere")
                                           : EdgeAnswer::json(healthStatus, "{}");
            },
            certificate);
    }

    // An HTTPS origin where nothing listens.
    static std::string downOrigin() {
        // The origin is taken while the edge still exists; the edge is then destroyed on return,
        // which leaves an address with no listener.
        auto gone = edge(200);
        return gone->origin();
    }

    void start(std::vector<std::string> args = {}) {
        auto env = testing::isolatedEnvironment(home.path());
        // OpenSSL reads these two variables to find its default trusted certificates. Pointing
        // them at the test authority lets the host accept the local edges with verification still
        // on; without them the health checks would fail.
        env["SSL_CERT_FILE"] = testing::trustedTestCa().caFile().string();
        env["SSL_CERT_DIR"] = testing::trustedTestCa().caFile().parent_path().string();
        host = std::make_unique<testing::RunningListener>(testing::startListener(args, env));
    }

    HttpAnswer call(std::string method, std::string target, std::string body = {},
                    std::string type = "application/json") {
        testing::HttpCall c;
        c.method = std::move(method);
        c.target = std::move(target);
        c.body = std::move(body);
        // This assignment replaces the whole header list, so it must come before the Content-Type
        // is appended. An empty type sends no such header.
        c.headers = {{"Cookie", host->cookie()}};
        if (!type.empty()) c.headers.emplace_back("Content-Type", type);
        return testing::httpCall(host->port, c);
    }

    HttpAnswer post(const std::string& body) { return call("POST", "/__tabrix_setup", body); }

    // Throws when the body is not an error object, which fails the test just as a wrong message
    // would.
    static std::string message(const HttpAnswer& a) {
        return std::string(json::parse(a.body).at("error").at("message").as_string());
    }

    // /pos is an ordinary application path, so finding the setup page there means that no
    // connection is active.
    bool showsSetupPage() { return call("GET", "/pos").body == setupPage(); }

    // Builds a submission with peers named node-0, node-1 and so on, in the order given. No "base"
    // is sent, so one seen later was added by the host.
    static std::string haBody(const std::vector<std::string>& origins, bool synthetic = false) {
        json::array peers;
        for (std::size_t i = 0; i < origins.size(); ++i)
            peers.push_back(
                json::object{{"id", "node-" + std::to_string(i)}, {"origin", origins[i]}});
        json::object ha{{"tenantId", "tenant-1"},
                        {"outletId", "outlet-1"},
                        {"clusterId", "cluster-1"},
                        {"peers", peers},
                        {"syntheticLoopback", synthetic}};
        return json::serialize(json::object{{"version", 1}, {"mode", "ha"}, {"ha", ha}});
    }
};

TEST_F(SetupFlow, HAWithTheFirstPeerDownIsSavedInstalledAndRoundTrips) {
    auto healthy = edge(200);
    start();
    ASSERT_TRUE(showsSetupPage());
    const std::string down = downOrigin();
    const std::string second = healthy->origin();
    auto answer = post(haBody({down, second}));
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.body, "{\"mode\":\"ha\",\"ok\":true}\n");
    EXPECT_FALSE(showsSetupPage());
    // The single request is the health check; saving and installing the settings must not contact
    // the peer again.
    EXPECT_EQ(healthy->requests().size(), 1u);

    // Slots follow a peer's position in the list, not its health: the peer that is down keeps slot
    // 0 and the healthy one gets slot 1.
    const std::string ha =
        R"({"tenantId":"tenant-1","outletId":"outlet-1","clusterId":"cluster-1","peers":[)"
        R"({"id":"node-0","origin":")" +
        down +
        R"(","base":"/__tabrix_peers/0"},)"
        R"({"id":"node-1","origin":")" +
        second +
        R"(","base":"/__tabrix_peers/1"}],)"
        R"("syntheticLoopback":false})";
    EXPECT_TRUE(
        call("GET", "/runtime-config.js").body.ends_with("export const HA_CONFIG = " + ha + ";\n"));
    // The file is indented and has a space after each colon, unlike the compact text served to the
    // page, so `ha` cannot be searched for here.
    EXPECT_NE(readAll(file).find("\"base\": \"/__tabrix_peers/1\""), std::string::npos);
    EXPECT_TRUE(readAll(file).starts_with(
        "{\n  \"version\": 1,\n  \"mode\": \"ha\",\n  \"ha\": {\n    \"tenantId\""));

    auto details = json::parse(call("GET", "/__tabrix_setup").body).as_object();
    EXPECT_FALSE(details.contains("reason"));
    auto current = details.at("current");
    EXPECT_EQ(json::serialize(current.at("ha")), ha);
    // Posts back what the host itself reported, including the bases it added, so its own output
    // must be valid input.
    auto again = post(json::serialize(current));
    EXPECT_EQ(again.status, 200) << again.body;
}

TEST_F(SetupFlow, NothingChangesWhenNoTargetPasses) {
    auto good = edge(200);
    auto noContent = edge(204);
    auto redirecting = edge(302);
    start();
    // Connects first, so that there is a stored file and an active connection for the failed
    // attempts to damage.
    ASSERT_EQ(post(R"({"version":1,"mode":"edge","edge":")" + good->origin() + "\"}").status, 200);
    const std::string saved = readAll(file);

    // The first list has a peer that does not answer. The second has peers that do answer, with
    // 204 and 302, which shows that neither counts as a passed health check.
    for (const auto& origins : std::vector<std::vector<std::string>>{
             {downOrigin()}, {noContent->origin(), redirecting->origin()}}) {
        auto answer = post(haBody(origins));
        EXPECT_EQ(answer.status, 422);
        EXPECT_EQ(json::serialize(json::parse(answer.body).at("error").at("code")),
                  "\"edge_unreachable\"");
        EXPECT_EQ(message(answer), kUnreachable);
    }
    EXPECT_EQ(readAll(file), saved);
    EXPECT_FALSE(showsSetupPage());
    // The active connection is still the single edge, so no part of the refused HA settings
    // reached the page.
    EXPECT_TRUE(call("GET", "/runtime-config.js").body.ends_with("HA_CONFIG = null;\n"));
}

TEST_F(SetupFlow, RefusesUnsafeAndMalformedSubmissions) {
    auto plain = TestEdge([](const EdgeRequest&) { return EdgeAnswer::json(200, "{}"); });
    // The launch flag is set on purpose: settings posted to the route are held to the strict rules
    // even so, and both loopback rows are refused.
    start({"--dev-loopback"});
    struct Case {
        std::string name;
        std::string body;
        std::string type;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"loopback HTTP edge", R"({"mode":"edge","edge":")" + plain.origin() + "\"}",
         "application/json", 400, kInsecure},
        {"synthetic loopback HA", haBody({plain.origin()}, true), "application/json", 400,
         "syntheticLoopback requires the explicit --dev-loopback launch flag"},
        {"too large", std::string(65537, ' '), "application/json", 413,
         "Connection configuration must be smaller than 64 KiB."},
        {"empty", "", "application/json", 400,
         "connection configuration must be a nonempty JSON file smaller than 64 KiB"},
        {"plain text from another page", R"({"mode":"hosted"})", "text/plain", 415,
         "Connection settings must be sent as JSON."},
    };
    // Refusals must be JSON and must not be cached, just like a successful answer.
    for (const auto& c : cases) {
        auto answer = call("POST", "/__tabrix_setup", c.body, c.type);
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(message(answer), c.message) << c.name;
        EXPECT_EQ(answer.headers.get("Content-Type"), "application/json; charset=utf-8");
        EXPECT_EQ(answer.headers.get("Cache-Control"), "no-store");
    }
    for (const char* method : {"PUT", "HEAD"}) {
        auto answer = call(method, "/__tabrix_setup");
        EXPECT_EQ(answer.status, 405) << method;
        EXPECT_EQ(answer.headers.get("Allow"), "GET, POST");
    }
    // The edge saw no request, so the loopback address was refused before any health check was
    // sent to it.
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(showsSetupPage());
}

TEST_F(SetupFlow, AFailedSaveInstallsNothing) {
    auto good = edge(200);
    // A file where the configuration folder should be: creating it fails
    // whoever runs the test.
    fs::create_directories(home.path() / "config");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // host starts.
    std::ofstream(home.path() / "config" / "Tabrix") << "not a folder";
    start();
    // The edge is healthy, which leaves the save as the one step that can fail.
    auto answer = post(R"({"version":1,"mode":"edge","edge":")" + good->origin() + "\"}");
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(message(answer),
              "Connection settings could not be saved. Check this user's configuration folder "
              "permissions.");
    EXPECT_TRUE(showsSetupPage());
    // Settings that were not saved must not be reported as current either.
    EXPECT_EQ(call("GET", "/__tabrix_setup").body.find("\"current\""), std::string::npos);
}

TEST_F(SetupFlow, SetupPageGuardsEveryPathUntilConnected) {
    auto good = edge(200);
    start();
    for (const char* path :
         {"/pos", "/runtime-config.js", "/api/v1/session", "/__tabrix_save?name=a.pdf"}) {
        auto page = call("GET", path);
        EXPECT_EQ(page.status, 200) << path;
        EXPECT_EQ(page.body, setupPage()) << path;
        EXPECT_EQ(page.headers.get("Content-Security-Policy"), kSetupPolicy);
    }
    // A POST gets 405, not the page with status 200, which a client could take for an accepted
    // order.
    auto order = call("POST", "/api/v1/orders", "{}");
    EXPECT_EQ(order.status, 405);
    EXPECT_EQ(order.headers.get("Allow"), "GET, HEAD");

    ASSERT_EQ(post(R"({"version":1,"mode":"edge","edge":")" + good->origin() + "\"}").status, 200);
    EXPECT_EQ(call("GET", "/setup").body, setupPage());
    // Only the exact path /setup is kept by the host once connected; with the slash it goes on to
    // the edge like other paths.
    EXPECT_NE(call("GET", "/setup/").body, setupPage());
    EXPECT_NE(call("GET", "/pos").body, setupPage());
}

// A launch-time HA file: published with slot bases, served through the
// slots by the real edge proxies, and never written to the connection file.
TEST_F(SetupFlow, TemporaryHAFileServesItsSlots) {
    // The edge's handler uses this list and the mutex, so both are declared before `peer` and
    // outlive it.
    std::vector<EdgeRequest> seen;
    std::mutex seenMutex;
    TestEdge peer(
        [&](const EdgeRequest& r) {
            std::lock_guard lock(seenMutex);
            seen.push_back(r);
            return EdgeAnswer::json(200, R"({"ok":true})");
        },
        certificate);
    const std::string origin = peer.origin();
    const std::string shouted = "HTTPS://" + origin.substr(8) + "/";
    const fs::path haFile = home.path() / "peers.json";
    std::ofstream(haFile) << R"({"tenantId":"t","outletId":"outlet-1","clusterId":"c","peers":[)"
                          << R"({"id":"a","origin":")" << shouted << R"(","base":")" << origin
                          << R"("}]})";
    start({"--ha-config", haFile.string()});

    // The file's own "base" was the peer's origin and is replaced by the slot path.
    // "syntheticLoopback" is missing from the file and is published as false.
    EXPECT_TRUE(
        call("GET", "/runtime-config.js")
            .body.ends_with(
                R"(export const HA_CONFIG = {"tenantId":"t","outletId":"outlet-1","clusterId":"c","peers":[)"
                R"({"id":"a","origin":")" +
                origin +
                R"(","base":"/__tabrix_peers/0"}],"syntheticLoopback":false};)"
                "\n"));
    EXPECT_EQ(call("GET", "/__tabrix_setup").body.find("\"current\""), std::string::npos);
    EXPECT_FALSE(fs::exists(file));

    testing::HttpCall scoped{
        "GET",
        "/__tabrix_peers/0/api/v1/session?x=1",
        {{"Cookie", host->cookie()}, {"X-Outlet-ID", "outlet-1"}, {"Authorization", "Bearer s"}},
        ""};
    auto forwarded = testing::httpCall(host->port, scoped);
    EXPECT_EQ(forwarded.status, 200);
    EXPECT_EQ(forwarded.body, R"({"ok":true})");
    {
        // The lock has its own block so that it is released before the next calls, whose handling
        // could need it. One request in total also shows that the launch sent this peer no health
        // check. The slot prefix is removed and the query is kept.
        std::lock_guard lock(seenMutex);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].target, "/api/v1/session?x=1");
        EXPECT_EQ(seen[0].headers.get("X-Outlet-ID"), "outlet-1");
    }

    // Index 1 is X-Outlet-ID in the list above. The value no longer matches the configured
    // outlet-1, so the host refuses the call itself.
    scoped.headers[1].second = "outlet-2";
    auto refused = testing::httpCall(host->port, scoped);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body, kScopeMismatchBody);
    // With HA active, an API path outside the slots has no single edge to go to. Slot 1 fails
    // because the one peer holds slot 0.
    EXPECT_EQ(call("GET", "/api/v1/session").status, 404);
    EXPECT_EQ(call("GET", "/__tabrix_peers/1/api/v1/session").status, 404);
}

}  // namespace
}  // namespace tabrix
