/*
 * Sends the same requests down two paths and checks that a web view page and a network client get
 * equal answers. A suite-wide edge server, connection state and proxy feed one handler chain,
 * which a loopback listener serves over HTTP and a helper calls directly, turning the recorded
 * response into a web view answer. The parity test takes the listener's answer as its expectation,
 * while the other tests spell out exact values. The table at the end skips chain and listener and
 * writes straight into a recorder, to reach aborted, wrongly sized and malformed answers.
 */
#include <gtest/gtest.h>

#include "connection_state.hpp"
#include "edge_proxy.hpp"
#include "embedded_files.hpp"
#include "file_saver.hpp"
#include "http/web_view_answer.hpp"
#include "routes.hpp"
#include "support/http_client.hpp"
#include "support/local_server.hpp"
#include "support/temp_folder.hpp"

using namespace tabrix;
using namespace tabrix::testing;

namespace {

// Headers that frame a connection rather than belong to the answer.
bool transportOnly(std::string_view name) {
    // Names match in any letter case. Content-Length is deliberately not filtered, so a length
    // present on one side only fails the comparison.
    return http::equalsIgnoreCase(name, "Transfer-Encoding") ||
           http::equalsIgnoreCase(name, "Connection");
}

// Order and duplicates are kept, so comparing two results checks both. For example, Content-Type,
// Connection, Content-Length gives two pairs, with Content-Type first.
std::vector<std::pair<std::string, std::string>> answerHeaders(const http::Headers& headers) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& h : headers)
        if (!transportOnly(h.name)) out.emplace_back(h.name, h.value);
    return out;
}

// The host's whole chain with a temporary loopback edge, served both ways.
class WindowAndListener : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        home_ = std::make_unique<TempFolder>();
        edge_ = std::make_unique<LocalServer>([](http::ResponseWriter& w, http::Request& r) {
            // Each special path returns early; any other path falls through to the 200 JSON answer
            // below.
            if (r.path == "/api/v1/empty") {
                w.writeHeader(204);
                return;
            }
            if (r.path == "/api/v1/missing") {
                w.headers().set("Content-Type", "application/json");
                w.headers().set("Content-Length", "2");
                w.writeHeader(404);
                w.write("{}");
                return;
            }
            // No length: the listener sends it chunked, the window whole.
            w.headers().set("Content-Type", "application/json; charset=utf-8");
            w.headers().set("Cache-Control", "private, max-age=0");
            w.writeHeader(200);
            // Two separate writes make one 12-byte body, {"items":[]}, so joining the pieces is
            // tested too.
            w.write(R"({"items":[)");
            w.write(R"(]})");
        });
        auto state = newConnectionState(home_->path() / "connection.json", false);
        // The edge must already be running here, because its port goes into the proxy's address.
        auto proxy = newEdgeProxy("http://127.0.0.1:" + std::to_string(edge_->port()), true);
        if (!proxy) throw std::runtime_error(proxy.error().message);
        state->setTemporary(std::make_shared<const http::Handler>(std::move(*proxy)), nullptr);
        auto index = embeddedIndexHtml(embedded::assetFiles());
        if (!index) throw std::runtime_error(index.error().message);
        // The folder lookup always fails, so the save request in the parity test gets no Downloads
        // folder from it, and both paths have the same refusal to report.
        FileSaver saver{
            [] { return Result<std::filesystem::path>(fail("Downloads folder is unavailable")); },
            [](const std::filesystem::path&) { return Result<void>{}; }};
        chain_ = hostHandler(embedded::assetFiles(), state, fallbackHandler(*index, state, saver));
        listener_ = std::make_unique<LocalServer>(chain_);
    }
    static void TearDownTestSuite() {
        // Tear down in reverse order of use: the listener's chain proxies to the edge, and the
        // connection state was given a path inside the temporary folder.
        listener_.reset();
        edge_.reset();
        home_.reset();
    }

    static http::WebViewAnswer throughWindow(const HttpCall& call) {
        auto request = http::parseTarget(call.target);
        if (!request) throw std::runtime_error("bad target");
        request->method = call.method;
        for (const auto& [name, value] : call.headers) request->headers.add(name, value);
        // The request holds only a pointer to this body, so the body has to stay in scope until
        // the chain has returned.
        http::StringBody body(call.body);
        request->body = &body;
        http::RecordingWriter recorded;
        chain_(recorded, *request);
        // The method is passed along because the answer depends on it: a HEAD answer keeps its
        // headers but loses its body.
        return http::toWebViewAnswer(std::move(recorded), call.method);
    }

    // Static because GoogleTest builds a new fixture object for each test, while these are set up
    // once and shared by the whole suite.
    static inline std::unique_ptr<TempFolder> home_;
    static inline std::unique_ptr<LocalServer> edge_;
    static inline std::unique_ptr<LocalServer> listener_;
    static inline http::Handler chain_;
};

}  // namespace

// A page must get the same answer in the window as through --listen: the
// style sheets arrived without their type in the window once, and nosniff
// then made WebKit refuse them.
TEST_F(WindowAndListener, GiveThePageTheSameAnswer) {
    // No expected values are listed, so a change that alters both paths alike still passes here.
    const HttpCall calls[] = {
        {"GET", "/styles.css", {}, ""},
        {"GET", "/app.js", {}, ""},
        {"GET", "/", {}, ""},
        {"GET", "/pos", {}, ""},
        {"GET", "/runtime-config.js", {}, ""},
        {"HEAD", "/runtime-config.js", {}, ""},
        {"PUT", "/runtime-config.js", {}, ""},
        {"GET", "/setup", {}, ""},
        {"GET", "/api/v1/menu", {}, ""},
        {"GET", "/api/v1/missing", {}, ""},
        {"GET", "/api/v1/empty", {}, ""},
        {"GET", "/no-such-page", {}, ""},
        {"POST", "/__tabrix_save?name=../x.pdf", {{"Content-Type", "application/pdf"}}, "%PDF"},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.method + " " + call.target);
        auto listened = httpCall(listener_->port(), call);
        auto window = throughWindow(call);
        // The other fields mean nothing after a failure, so this ends the whole test, not just the
        // current call.
        ASSERT_FALSE(window.failed);
        EXPECT_EQ(window.status, listened.status);
        EXPECT_EQ(window.reason, listened.reason);
        EXPECT_EQ(answerHeaders(window.headers), answerHeaders(listened.headers));
        EXPECT_EQ(window.body, listened.body);
        // The type is also a field of its own beside the header set, so it needs its own check
        // against the listener's header.
        EXPECT_EQ(window.contentType, std::string(listened.headers.get("Content-Type")));
    }
}

TEST_F(WindowAndListener, StyleSheetsCarryTheirTypeInTheHeaderSet) {
    // Fixed values catch what the parity test cannot, such as a header missing from both paths.
    auto sheet = throughWindow({"GET", "/styles.css", {}, ""});
    EXPECT_EQ(sheet.status, 200);
    EXPECT_EQ(sheet.headers.get("Content-Type"), "text/css; charset=utf-8");
    EXPECT_EQ(sheet.headers.get("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(sheet.headers.get("Cache-Control"), "no-store");
    EXPECT_EQ(sheet.headers.get("Content-Length"), std::to_string(sheet.body.size()));
}

// How the window frames answers a test server rarely gives: each as the listener would.
TEST(WebViewAnswer, FramesOddAnswersAsTheListenerDoes) {
    // When failed is true, only that flag is compared; the row's status, body and headers are
    // ignored.
    struct Case {
        std::string name;
        std::function<void(http::RecordingWriter&)> handler;
        std::string method;
        bool failed;
        int status;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
    };
    const Case cases[] = {
        {"nothing written",
         [](http::RecordingWriter&) {},
         "GET",
         false,
         200,
         "",
         {{"Content-Length", "0"}}},
        {"broke off",
         [](http::RecordingWriter& w) {
             // The abort outweighs the status and data already written, so the answer fails rather
             // than passing on half a body.
             w.writeHeader(200);
             w.write("half");
             w.abort();
         },
         "GET",
         true,
         0,
         "",
         {}},
        {"shorter than declared",
         [](http::RecordingWriter& w) {
             // Five bytes arrive where ten were declared, so the answer counts as failed. No
             // status is written in this row.
             w.headers().set("Content-Length", "10");
             w.write("short");
         },
         "GET",
         true,
         0,
         "",
         {}},
        {"longer than declared",
         [](http::RecordingWriter& w) {
             // Surplus bytes are not a failure: the 13 written are cut to the declared 4.
             w.headers().set("Content-Length", "4");
             w.write("four and more");
         },
         "GET",
         false,
         200,
         "four",
         {{"Content-Length", "4"}}},
        {"HEAD keeps the headers, sends no body",
         [](http::RecordingWriter& w) {
             w.headers().set("Content-Type", "text/css");
             w.headers().set("Content-Length", "3");
             w.write("a{}");
         },
         "HEAD",
         false,
         200,
         "",
         {{"Content-Type", "text/css"}, {"Content-Length", "3"}}},
        {"304 has no body",
         [](http::RecordingWriter& w) {
             // The written bytes are dropped and no Content-Length is added, unlike the first row,
             // where an empty 200 gets a length of 0.
             w.writeHeader(304);
             w.write("stray");
         },
         "GET",
         false,
         304,
         "",
         {}},
        {"framing and broken headers dropped, second length ignored",
         [](http::RecordingWriter& w) {
             w.headers().add("Transfer-Encoding", "chunked");
             w.headers().add("Connection", "close");
             // Sent as it is, the line break would start a second header, so the whole entry is
             // dropped rather than trimmed.
             w.headers().add("X-Bad", "a\r\nInjected: 1");
             // The first length fits the two bytes of "ok". If the 9 counted, the body would be
             // too short and the answer would fail.
             w.headers().add("Content-Length", "2");
             w.headers().add("Content-Length", "9");
             w.write("ok");
         },
         "GET",
         false,
         200,
         "ok",
         {{"Content-Length", "2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http::RecordingWriter w;
        c.handler(w);
        auto answer = http::toWebViewAnswer(std::move(w), c.method);
        EXPECT_EQ(answer.failed, c.failed);
        if (c.failed) continue;
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.body);
        EXPECT_EQ(answerHeaders(answer.headers), c.headers);
    }
}
