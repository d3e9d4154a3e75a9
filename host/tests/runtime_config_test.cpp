#include <gtest/gtest.h>

#include "http/recorder.hpp"
#include "runtime_config.hpp"

namespace tabrix {
namespace {

constexpr std::string_view kPrefix =
    "// Public launch-time endpoint configuration; contains no credentials.\n"
    "export const API_BASE = '';\n"
    "export const DEFAULT_SURFACE = 'pos';\n"
    "export const CLIENT_SURFACE = DEFAULT_SURFACE;\n";

TEST(RuntimeConfigModule, ExactBytes) {
    EXPECT_EQ(runtimeConfigModule(nullptr),
              std::string(kPrefix) + "export const HA_CONFIG = null;\n");

    HAConfig input{
        "t-1",
        "o_1",
        "c",
        {{"a", "https://A.example:443", "https://a.example"}, {"b", "https://[::1]:8443", ""}},
        false};
    auto valid = validateHAConfig(false, input);
    ASSERT_TRUE(valid) << valid.error().message;
    EXPECT_EQ(
        runtimeConfigModule(&*valid),
        std::string(kPrefix) +
            R"(export const HA_CONFIG = {"tenantId":"t-1","outletId":"o_1","clusterId":"c","peers":[)"
            R"({"id":"a","origin":"https://a.example","base":"/__tabrix_peers/0"},)"
            R"({"id":"b","origin":"https://[::1]:8443","base":"/__tabrix_peers/1"}],"syntheticLoopback":false};)"
            "\n");
}

class RuntimeConfigMiddleware : public ::testing::Test {
protected:
    std::shared_ptr<const HAConfig> current;
    int passed = 0;
    http::Handler handler = runtimeConfigMiddlewareProvider([this] { return current; })(
        [this](http::ResponseWriter& w, http::Request&) {
            ++passed;
            w.writeHeader(204);
        });

    http::RecordingWriter send(std::string method, std::string_view target) {
        auto request = http::parseTarget(target);
        // The request only points at this body, so the handler must be done with it before send
        // returns.
        http::StringBody body;
        request->method = std::move(method);
        request->body = &body;
        http::RecordingWriter w;
        handler(w, *request);
        return w;
    }
};

TEST_F(RuntimeConfigMiddleware, AnswersOnlyItsPathWithThreeHeaders) {
    for (const char* method : {"GET", "HEAD", "PUT", "POST"}) {
        auto w = send(method, "/runtime-config.js");
        EXPECT_EQ(w.sentHeaders.get("Content-Type"), "text/javascript; charset=utf-8") << method;
        EXPECT_EQ(w.sentHeaders.get("Cache-Control"), "no-store") << method;
        EXPECT_EQ(w.sentHeaders.get("X-Content-Type-Options"), "nosniff") << method;
        bool allowed = std::string_view(method) == "GET" || std::string_view(method) == "HEAD";
        EXPECT_EQ(w.status(), allowed ? 200 : 405) << method;
        EXPECT_EQ(w.sentHeaders.get("Allow"), allowed ? "" : "GET, HEAD") << method;
        EXPECT_EQ(w.body.empty(), std::string_view(method) != "GET") << method;
    }
    EXPECT_EQ(passed, 0);
    for (const char* target : {"/runtime-config.js/", "/runtime-config.jsx", "/app.js"})
        send("GET", target);
    EXPECT_EQ(passed, 3);
}

TEST_F(RuntimeConfigMiddleware, FollowsTheCurrentConnection) {
    EXPECT_TRUE(send("GET", "/runtime-config.js").body.ends_with("HA_CONFIG = null;\n"));
    current = std::make_shared<HAConfig>(
        *validateHAConfig(false, HAConfig{"t", "o", "c", {{"a", "https://a.example", ""}}, false}));
    EXPECT_NE(send("GET", "/runtime-config.js").body.find(R"("base":"/__tabrix_peers/0")"),
              std::string::npos);
}

}  // namespace
}  // namespace tabrix
