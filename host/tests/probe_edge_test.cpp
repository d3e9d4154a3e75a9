#include <gtest/gtest.h>

#include "probe_edge.hpp"
#include "support/test_edge.hpp"
#include "support/test_tls.hpp"

namespace tabrix {
namespace {

using testing::EdgeAnswer;
using testing::EdgeRequest;
using testing::TestEdge;

constexpr ProbeTimeouts kShort{std::chrono::milliseconds(500), std::chrono::milliseconds(500),
                               std::chrono::milliseconds(800)};

class ProbeEdge : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certificate = testing::trustedTestCa().issue({"localhost", "127.0.0.1"});
    }
    static inline testing::TestCertificate certificate;

    static std::string outcome(const EdgeAnswer& answer,
                               testing::TestCertificate cert = certificate) {
        TestEdge edge([&](const EdgeRequest&) { return answer; }, cert);
        auto error = probeEdge(edge.origin(), kShort);
        return error ? "passed" : error.error().message;
    }
};

TEST_F(ProbeEdge, OnlyA200OverVerifiedHttpsPasses) {
    std::vector<EdgeRequest> seen;
    TestEdge edge(
        [&](const EdgeRequest& r) {
            seen.push_back(r);
            return EdgeAnswer::json(200, R"({"status":"ok"})");
        },
        certificate);
    EXPECT_TRUE(probeEdge(edge.origin(), kShort));
    EXPECT_TRUE(probeEdge(edge.origin("localhost"), kShort));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/healthz");
    EXPECT_EQ(seen[0].headers.get("Accept"), "application/json");
    EXPECT_FALSE(seen[0].headers.has("User-Agent"));

    EXPECT_EQ(outcome(EdgeAnswer::json(204, "")), "edge health check returned HTTP 204");
    EXPECT_EQ(outcome(EdgeAnswer::json(503, "{}")), "edge health check returned HTTP 503");
    EXPECT_EQ(outcome(EdgeAnswer::redirect(302, "https://127.0.0.1:1/healthz")),
              "edge redirects are not allowed");
    EXPECT_EQ(outcome(EdgeAnswer::redirect(307, "/elsewhere")), "edge redirects are not allowed");
}

TEST_F(ProbeEdge, FailuresNeverPass) {
    EXPECT_NE(outcome(EdgeAnswer::json(200, "{}"), testing::TestCa().issue({"127.0.0.1"})),
              "passed");
    EXPECT_NE(
        outcome(EdgeAnswer::json(200, "{}"), testing::trustedTestCa().issue({"other.example"})),
        "passed");

    EdgeAnswer slow = EdgeAnswer::json(200, "{}");
    slow.delay = std::chrono::milliseconds(1500);
    EXPECT_EQ(outcome(slow), "edge health check timed out");

    EXPECT_EQ(probeEdge("http://127.0.0.1:1", kShort).error().message,
              "edge must use verified HTTPS; --dev-loopback allows numeric loopback synthetic demo "
              "HTTP only");
    EXPECT_FALSE(probeEdge("https://127.0.0.1:1", kShort));
}

TEST_F(ProbeEdge, ReadsOnlyTheStartOfALongBody) {
    std::atomic<std::size_t> sent{0};
    EdgeAnswer endless;
    endless.stream = [&](const testing::EdgeSink& sink) {
        const std::string piece(16384, 'x');
        while (sent < (64u << 20) && sink(piece)) sent += piece.size();
    };
    TestEdge edge([&](const EdgeRequest&) { return endless; }, certificate);
    EXPECT_TRUE(probeEdge(edge.origin(), kShort));
    EXPECT_LT(sent.load(), std::size_t{64u << 20});
}

}  // namespace
}  // namespace tabrix
