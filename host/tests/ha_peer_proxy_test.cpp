#include <gtest/gtest.h>

#include "edge_proxy.hpp"
#include "ha_peer_proxy.hpp"
#include "http/recorder.hpp"

namespace tabrix {
namespace {

// What a peer saw of one request, with the slot prefix already removed from both forms of the
// path.
struct Forwarded {
    std::string origin;
    std::string path;
    std::string rawPath;
};

// Peers that record what reaches them and, like a real edge proxy, refuse
// paths outside the API.
class SlotRouter : public ::testing::Test {
protected:
    // Filled by the peer handlers through the fixture pointer they capture, so the router must not
    // be called once the fixture is gone.
    std::vector<Forwarded> seen;
    http::Handler router;

    void SetUp() override {
        HAConfig config{"tenant-1",
                        "outlet-1",
                        "cluster-1",
                        {{"node-a", "https://a.example", ""},
                         {"node-b", "https://b.example", ""},
                         {"node-c", "https://c.example", ""}},
                        false};
        // The third argument makes the handler for each peer, which keeps the test away from the
        // network.
        auto built = newHAPeerProxy(false, config,
                                    [this](std::string_view origin, bool) -> Result<http::Handler> {
                                        // The origin arrives as a view, and the handler runs long
                                        // after this call, so it keeps a string of its own.
                                        return [this, origin = std::string(origin)](
                                                   http::ResponseWriter& w, http::Request& r) {
                                            if (!validAPIPath(r)) return http::writeNotFound(w);
                                            seen.push_back({origin, r.path, r.rawPath});
                                            w.writeHeader(204);
                                        };
                                    });
        ASSERT_TRUE(built) << built.error().message;
        // The build result ends with SetUp, so the router kept here has to work without it.
        router = built->handler;
    }

    // Headers are added one by one in the given order, so a list with the same name twice sends
    // both. The body is a local that lives until the router returns.
    http::RecordingWriter send(std::string_view target, std::vector<http::Header> headers = {}) {
        auto request = http::parseTarget(target);
        EXPECT_TRUE(request);
        http::StringBody body;
        request->method = "GET";
        request->body = &body;
        for (auto& h : headers) request->headers.add(h.name, h.value);
        http::RecordingWriter w;
        router(w, *request);
        return w;
    }
};

TEST_F(SlotRouter, ForwardsTheRestToThePeerOfTheSlot) {
    // Slots count from 0, so slot 2 is the third peer, node-c. The query is not part of either
    // recorded path.
    auto w = send("/__tabrix_peers/2/api/v1/orders?limit=5");
    EXPECT_EQ(w.status(), 204);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].origin, "https://c.example");
    EXPECT_EQ(seen[0].path, "/api/v1/orders");
    EXPECT_EQ(seen[0].rawPath, "/api/v1/orders");
}

TEST_F(SlotRouter, RefusesAnythingButAStrictSlot) {
    // A slot is a plain decimal index of an existing peer: no sign, no leading zero, no
    // hexadecimal. %30 decodes to 0 and is still refused, so the encoded form counts. Slot 3 is
    // one past the last of three peers, and the long number exceeds 64 bits, so it must not wrap
    // round to a valid slot.
    for (const char* target :
         {"/__tabrix_peers/01/api/v1/session", "/__tabrix_peers/+1/api/v1/session",
          "/__tabrix_peers/3/api/v1/session", "/__tabrix_peers/0",
          "/__tabrix_peers//api/v1/session", "/__tabrix_peers/-0/api/v1/session",
          "/__tabrix_peers/0x1/api/v1/session", "/__tabrix_peers/%30/api/v1/session",
          "/api/v1/session", "/__tabrix_peers/0/",
          "/__tabrix_peers/99999999999999999999/api/v1/x"}) {
        auto w = send(target);
        EXPECT_EQ(w.status(), 404) << target;
        EXPECT_EQ(w.body, "404 page not found\n") << target;
    }
    // A 404 could also come from a peer, but an accepted request would have been recorded.
    EXPECT_TRUE(seen.empty());
}

TEST_F(SlotRouter, EnforcesTheProvisionedOutlet) {
    struct ScopeCase {
        const char* name;
        std::vector<http::Header> headers;
        bool forwarded;
    };
    // A request carrying a token must name the outlet, and an empty Authorization value counts as
    // no token. The outlet may appear only once, even with equal values, and must match exactly,
    // letter case included.
    const std::vector<ScopeCase> cases = {
        {"outlet and token", {{"X-Outlet-ID", "outlet-1"}, {"Authorization", "Bearer t"}}, true},
        {"neither outlet nor token", {}, true},
        {"empty token, no outlet", {{"Authorization", ""}}, true},
        {"token without outlet", {{"Authorization", "Bearer t"}}, false},
        {"two outlet headers", {{"X-Outlet-ID", "outlet-1"}, {"X-Outlet-ID", "outlet-1"}}, false},
        {"another outlet", {{"X-Outlet-ID", "outlet-2"}}, false},
        {"outlet in other case", {{"X-Outlet-ID", "OUTLET-1"}}, false},
    };
    for (const auto& c : cases) {
        // Emptied for each case, because the checks below count the requests of this case alone.
        seen.clear();
        auto w = send("/__tabrix_peers/0/api/v1/session", c.headers);
        if (c.forwarded) {
            EXPECT_EQ(w.status(), 204) << c.name;
            EXPECT_EQ(seen.size(), 1u) << c.name;
        } else {
            EXPECT_EQ(w.status(), 403) << c.name;
            EXPECT_EQ(w.body, kScopeMismatchBody) << c.name;
            // Pins the length separately, so an edit to the shared constant is noticed even though
            // the comparison above would still pass.
            EXPECT_EQ(w.body.size(), 112u);
            EXPECT_EQ(w.sentHeaders.get("Content-Type"), "application/json");
            EXPECT_EQ(w.sentHeaders.get("Cache-Control"), "no-store");
            EXPECT_TRUE(seen.empty()) << c.name;
        }
    }
}

TEST(NewHAPeerProxy, ReturnsValidationErrorsAndTheValidatedCopy) {
    // The base is the canonical form of the origin, which validation accepts although the two
    // texts differ.
    HAConfig config{"t", "o", "c", {{"a", "https://A.example/", "https://a.example"}}, false};
    auto built = newHAPeerProxy(false, config);
    ASSERT_TRUE(built) << built.error().message;
    // The returned configuration is the validated copy, with the origin in canonical form and the
    // base replaced by the slot path.
    EXPECT_EQ(built->config.peers[0].origin, "https://a.example");
    EXPECT_EQ(built->config.peers[0].base, "/__tabrix_peers/0");

    config.peers.clear();
    auto refused = newHAPeerProxy(false, config);
    ASSERT_FALSE(refused);
    // The validator's message is passed on unchanged, with no prefix added.
    EXPECT_EQ(refused.error().message,
              "HA configuration requires between 1 and 7 explicitly provisioned peers");
}

}  // namespace
}  // namespace tabrix
