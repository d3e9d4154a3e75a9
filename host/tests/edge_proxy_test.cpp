#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "edge_proxy.hpp"
#include "http/recorder.hpp"
#include "support/test_edge.hpp"
#include "support/test_tls.hpp"

using namespace std::chrono_literals;
using tabrix::kEdgeUnreachableBody;
using tabrix::newEdgeProxy;
using tabrix::ProxyTimeouts;
using tabrix::validAPIPath;
using tabrix::http::Handler;
using tabrix::http::Headers;
using tabrix::http::RecordingWriter;
using tabrix::testing::EdgeAnswer;
using tabrix::testing::EdgeRequest;
using tabrix::testing::EdgeSink;
using tabrix::testing::TestCa;
using tabrix::testing::TestCertificate;
using tabrix::testing::TestEdge;
using tabrix::testing::trustedTestCa;

namespace {

// A request as a transport hands it over, owning its body.
class TestRequest {
public:
    TestRequest(std::string method, std::string_view target, Headers headers = {},
                std::string body = {}, bool withLength = true)
        : body_(std::move(body)) {
        auto parsed = tabrix::http::parseTarget(target);
        if (!parsed) throw std::invalid_argument("bad target");
        request = std::move(*parsed);
        request.method = std::move(method);
        request.headers = std::move(headers);
        if (withLength && (!body_.empty() || request.method == "POST"))
            request.contentLength = body_.size();
        stream_ = std::make_unique<tabrix::http::StringBody>(body_);
        request.body = stream_.get();
    }
    tabrix::http::Request request;

private:
    std::string body_;
    std::unique_ptr<tabrix::http::StringBody> stream_;
};

// A long answer's bytes: byte i is i % 251, so a lost, doubled or reordered
// piece shows.
constexpr std::size_t kPatternPiece = 251 * 256;

// The buffer is 251 bytes longer than a piece, so a slice can start at any phase and still be
// full: the worst case starts at 250 and needs 250 + 64256 = 64506 of the 64507 bytes. A length
// above kPatternPiece could be cut short by substr, so callers split longer runs. Offset 300, for
// example, starts at 300 % 251 = 49. The static is initialised once even if the sending and the
// checking thread arrive together.
std::string_view patternAt(std::uint64_t offset, std::size_t length) {
    static const std::string pattern = [] {
        std::string bytes(kPatternPiece + 251, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
        return bytes;
    }();
    return std::string_view(pattern).substr(offset % 251, length);
}

// Counts and checks a streamed answer without keeping it.
class CountingWriter final : public tabrix::http::ResponseWriter {
public:
    Headers& headers() override { return headers_; }
    // The first status wins. That lets write() call this with 200 each time, which supplies the
    // implicit status only if none was set before.
    void writeHeader(int status) override {
        if (status_ == 0) status_ = status;
    }
    bool write(std::string_view bytes) override {
        writeHeader(200);
        std::uint64_t offset = received;
        // A write may be longer than the pattern buffer can serve, so it is checked in steps of at
        // most kPatternPiece. One mismatch clears patternIntact for good, because the flag is only
        // ever and-ed.
        for (std::size_t done = 0; done < bytes.size();) {
            std::size_t n = std::min(bytes.size() - done, kPatternPiece);
            patternIntact &= bytes.substr(done, n) == patternAt(offset + done, n);
            done += n;
        }
        received = offset + bytes.size();
        // The bytes are counted before the limit is looked at, so the write that crosses stopAfter
        // still adds to received in full. Zero means no limit.
        return stopAfter == 0 || received < stopAfter;
    }
    void abort() override { aborted = true; }

    int status() const { return status_; }
    // Atomic because an edge callback polls it from another thread while the proxy is still
    // writing here.
    std::atomic<std::uint64_t> received{0};
    std::uint64_t stopAfter = 0;  // report the receiver gone once this much arrived
    bool patternIntact = true;
    bool aborted = false;

private:
    Headers headers_;
    int status_ = 0;
};

// Sends `total` bytes of the pattern the counting writer checks.
void sendPattern(const EdgeSink& send, std::uint64_t total,
                 const std::function<void(std::uint64_t)>& atOffset = {}) {
    for (std::uint64_t offset = 0; offset < total;) {
        if (atOffset) atOffset(offset);
        std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kPatternPiece, total - offset));
        if (!send(patternAt(offset, n))) return;
        offset += n;
    }
}

// Short limits let a test that hangs fail within seconds. Tests that depend on a time-out lower
// them further.
ProxyTimeouts testTimeouts() {
    ProxyTimeouts t;
    t.connect = 2s;
    t.tlsHandshake = 2s;
    t.responseHeaders = 5s;
    return t;
}

class EdgeProxyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ca = &trustedTestCa();
        certificate = ca->issue({"localhost", "127.0.0.1"});
    }

    // Turns a refused origin into an exception, so a test with a bad setup stops there with the
    // proxy's own message instead of using a handler that does not exist.
    static Handler proxyTo(const std::string& origin, ProxyTimeouts timeouts = testTimeouts(),
                           bool allowLoopback = false) {
        auto proxy = newEdgeProxy(origin, allowLoopback, timeouts);
        if (!proxy) throw std::runtime_error(proxy.error().message);
        return *proxy;
    }

    static RecordingWriter get(const Handler& proxy, std::string_view target,
                               Headers headers = {}) {
        TestRequest request("GET", target, std::move(headers));
        RecordingWriter w;
        proxy(w, request.request);
        return w;
    }

    static void expectEdgeUnreachable(const RecordingWriter& w) {
        EXPECT_EQ(w.status(), 502);
        EXPECT_EQ(w.body, kEdgeUnreachableBody);
        // The comparison above uses the same constant as the proxy and would pass whatever its
        // text became. The fixed size makes a change to the text show up.
        EXPECT_EQ(w.body.size(), 141u);
        EXPECT_EQ(w.sentHeaders.get("Content-Type"), "application/json");
        EXPECT_EQ(w.sentHeaders.get("Cache-Control"), "no-store");
    }

    static inline TestCa* ca = nullptr;
    static inline TestCertificate certificate;
};

TEST_F(EdgeProxyTest, ForwardsOnlyTheApiHeadersBothWays) {
    TestEdge edge(
        [](const EdgeRequest&) {
            EdgeAnswer answer = EdgeAnswer::json(201, R"({"id":"o-1"})");
            answer.headers.add("Set-Cookie", "session=secret; HttpOnly");
            answer.headers.add("set-cookie", "tracking=1");
            answer.headers.add("X-Request-Id", "r-77");
            answer.headers.add("Cache-Control", "no-store");
            answer.headers.add("Connection", "X-Hop");
            answer.headers.add("X-Hop", "only for the next hop");
            answer.headers.add("Keep-Alive", "timeout=5");
            answer.headers.add("Proxy-Authenticate", "Basic");
            answer.headers.add("Upgrade", "h2c");
            return answer;
        },
        certificate);
    auto proxy = proxyTo(edge.origin("localhost"));

    Headers headers;
    for (auto [name, value] : std::initializer_list<std::pair<const char*, const char*>>{
             {"Accept", "application/json"},
             {"Authorization", "Bearer t0ken"},
             {"X-Outlet-ID", "outlet-1"},
             {"x-outlet-id", "outlet-2"},
             {"Idempotency-Key", "k-123"},
             {"Content-Type", "application/json"},
             {"Cookie", "tabrix_key=abc"},
             {"User-Agent", "WebKit"},
             {"X-Custom", "1"},
             {"Origin", "tabrix://app"},
             {"Referer", "tabrix://app/pos"},
             {"X-Forwarded-For", "10.0.0.9"},
             {"Forwarded", "for=10.0.0.9"},
             {"Host", "evil.example"},
         })
        headers.add(name, value);
    TestRequest request("POST", "/api/v1/orders?draft=1", headers, R"({"lines":[]})");
    RecordingWriter w;
    proxy(w, request.request);

    auto received = edge.requests();
    ASSERT_EQ(received.size(), 1u);
    const EdgeRequest& seen = received[0];
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/api/v1/orders?draft=1");
    EXPECT_EQ(seen.body, R"({"lines":[]})");
    EXPECT_EQ(seen.headers.values("Host"),
              std::vector<std::string_view>{"localhost:" + std::to_string(edge.port())});
    EXPECT_EQ(seen.headers.get("Accept"), "application/json");
    EXPECT_EQ(seen.headers.get("Authorization"), "Bearer t0ken");
    EXPECT_EQ(seen.headers.values("X-Outlet-ID"),
              (std::vector<std::string_view>{"outlet-1", "outlet-2"}));
    EXPECT_EQ(seen.headers.get("Idempotency-Key"), "k-123");
    EXPECT_EQ(seen.headers.get("Content-Type"), "application/json");
    for (const char* absent :
         {"Cookie", "User-Agent", "X-Custom", "Origin", "Referer", "X-Forwarded-For", "Forwarded"})
        EXPECT_FALSE(seen.headers.has(absent)) << absent;

    EXPECT_EQ(w.status(), 201);
    EXPECT_EQ(w.body, R"({"id":"o-1"})");
    EXPECT_EQ(w.sentHeaders.get("X-Request-Id"), "r-77");
    EXPECT_EQ(w.sentHeaders.get("Content-Type"), "application/json");
    EXPECT_EQ(w.sentHeaders.get("Content-Length"), "12");
    for (const char* absent :
         {"Set-Cookie", "Connection", "X-Hop", "Keep-Alive", "Proxy-Authenticate", "Upgrade"})
        EXPECT_FALSE(w.sentHeaders.has(absent)) << absent;
}

TEST_F(EdgeProxyTest, PassesFormQueriesAndDropsUnreadablePairs) {
    TestEdge edge([](const EdgeRequest&) { return EdgeAnswer::json(200, "{}"); }, certificate);
    auto proxy = proxyTo(edge.origin());
    struct Case {
        const char* target;
        const char* forwarded;
    };
    const Case cases[] = {
        {"/api/v1/orders?status=open&page=2", "/api/v1/orders?status=open&page=2"},
        {"/api/v1/orders?q=caf%C3%A9+au+lait&flag&x=",
         "/api/v1/orders?q=caf%C3%A9+au+lait&flag&x="},
        {"/api/v1/orders?a=1&&b=2", "/api/v1/orders?a=1&&b=2"},
        {"/api/v1/orders?", "/api/v1/orders"},
        {"/api/v1/orders?a=1;b=2&c=3", "/api/v1/orders?c=3"},
        {"/api/v1/orders?a=%zz&b=%2", "/api/v1/orders"},
        {"/api/v1/orders?bad=%zz&q=a%2Fb&s=x%20y", "/api/v1/orders?q=a%2Fb&s=x+y"},
        {"/api/v1/orders?q=a b&r=\"1\"", "/api/v1/orders?q=a+b&r=%221%22"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(get(proxy, c.target).status(), 200);
        ASSERT_FALSE(edge.requests().empty());
        EXPECT_EQ(edge.requests().back().target, c.forwarded);
    }
}

TEST_F(EdgeProxyTest, RedirectsBecomeEdgeUnreachable) {
    for (int status : {301, 302, 303, 307, 308, 300, 304}) {
        SCOPED_TRACE(status);
        TestEdge edge(
            [&](const EdgeRequest&) {
                return EdgeAnswer::redirect(status, "https://elsewhere.example/");
            },
            certificate);
        RecordingWriter w = get(proxyTo(edge.origin()), "/api/v1/session");
        expectEdgeUnreachable(w);
        EXPECT_FALSE(w.sentHeaders.has("Location"));
    }
}

TEST_F(EdgeProxyTest, UnreachableOrUntrustedEdgesGetTheFixedAnswer) {
    TestCa unknownCa;
    auto answerOk = [](const EdgeRequest&) { return EdgeAnswer::json(200, "{}"); };
    struct Case {
        const char* name;
        std::optional<TestCertificate> certificate;
        const char* host;
        EdgeAnswer answer;
    };
    EdgeAnswer slow = EdgeAnswer::json(200, "{}");
    slow.delay = 3s;
    EdgeAnswer reset;
    reset.reset = true;
    std::vector<Case> cases = {
        {"certificate for another name", ca->issue({"edge.example"}), "localhost", {}},
        {"certificate for another address", ca->issue({"localhost", "127.0.0.2"}), "127.0.0.1", {}},
        {"unknown authority", unknownCa.issue({"localhost", "127.0.0.1"}), "localhost", {}},
        {"self-signed", ca->selfSigned({"localhost", "127.0.0.1"}), "127.0.0.1", {}},
        {"expired", ca->issue({"localhost", "127.0.0.1"}, {.expired = true}), "localhost", {}},
        {"plain HTTP behind an https origin", std::nullopt, "127.0.0.1", {}},
        {"headers slower than the time-out", certificate, "127.0.0.1", slow},
        {"connection reset before the answer", certificate, "localhost", reset},
    };
    ProxyTimeouts timeouts = testTimeouts();
    timeouts.responseHeaders = 300ms;
    timeouts.tlsHandshake = 1s;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EdgeAnswer answer = c.answer;
        TestEdge edge([&](const EdgeRequest&) { return answer; }, c.certificate);
        std::string origin = "https://" + std::string(c.host) + ":" + std::to_string(edge.port());
        expectEdgeUnreachable(get(proxyTo(origin, timeouts), "/api/v1/orders"));
    }

    std::string closedPort;
    {
        TestEdge gone(answerOk, certificate);
        closedPort = std::to_string(gone.port());
    }
    SCOPED_TRACE("connection refused");
    expectEdgeUnreachable(
        get(proxyTo("https://127.0.0.1:" + closedPort, timeouts), "/api/v1/orders"));
}

// The .invalid top-level domain is reserved and never resolves, so this fails at name lookup
// without depending on a real host.
TEST_F(EdgeProxyTest, NameThatDoesNotResolveGetsTheFixedAnswer) {
    ProxyTimeouts timeouts = testTimeouts();
    timeouts.connect = 1s;
    expectEdgeUnreachable(get(proxyTo("https://edge.invalid", timeouts), "/api/v1/orders"));
}

// Whoever supports the till sees why the edge cannot be reached, once for
// each change and never per request; the page's answer stays the fixed one.
TEST_F(EdgeProxyTest, LogsWhyTheEdgeCannotBeReachedOncePerChange) {
    TestCa unknownCa;
    EdgeAnswer slow = EdgeAnswer::json(200, "{}");
    slow.delay = 3s;
    struct Case {
        const char* name;
        std::optional<TestCertificate> certificate;
        const char* host;
        EdgeAnswer answer;
        std::string cause;
    };
    std::vector<Case> cases = {
        {"certificate for another name",
         ca->issue({"edge.example"}),
         "localhost",
         {},
         "TLS handshake: certificate not trusted (hostname mismatch)"},
        {"certificate for another address",
         ca->issue({"localhost", "127.0.0.2"}),
         "127.0.0.1",
         {},
         "TLS handshake: certificate not trusted (IP address mismatch)"},
        {"unknown authority",
         unknownCa.issue({"localhost", "127.0.0.1"}),
         "localhost",
         {},
         "TLS handshake: certificate not trusted (unable to get local issuer certificate)"},
        {"expired",
         ca->issue({"localhost", "127.0.0.1"}, {.expired = true}),
         "localhost",
         {},
         "TLS handshake: certificate not trusted (certificate has expired)"},
        {"headers slower than the time-out", certificate, "127.0.0.1", slow,
         "reading the answer's head: timed out"},
        {"redirect", certificate, "127.0.0.1", EdgeAnswer::redirect(302, "https://elsewhere/"),
         "it answers with redirects (HTTP 302), which are never followed"},
    };
    ProxyTimeouts timeouts = testTimeouts();
    timeouts.responseHeaders = 300ms;
    timeouts.tlsHandshake = 1s;
    auto expectOneLine = [&](const std::string& origin, const std::string& cause) {
        std::vector<std::string> lines;
        auto proxy = newEdgeProxy(origin, false, timeouts,
                                  [&](std::string_view line) { lines.emplace_back(line); });
        ASSERT_TRUE(proxy);
        expectEdgeUnreachable(get(*proxy, "/api/v1/orders?token=secret"));
        expectEdgeUnreachable(get(*proxy, "/api/v1/orders"));
        EXPECT_EQ(lines, std::vector<std::string>{"edge " + origin + " unreachable: " + cause});
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EdgeAnswer answer = c.answer;
        TestEdge edge([&](const EdgeRequest&) { return answer; }, c.certificate);
        expectOneLine("https://" + std::string(c.host) + ":" + std::to_string(edge.port()),
                      c.cause);
    }
    std::string closedPort;
    {
        TestEdge gone([](const EdgeRequest&) { return EdgeAnswer::json(200, "{}"); }, certificate);
        closedPort = std::to_string(gone.port());
    }
    SCOPED_TRACE("connection refused");
    expectOneLine("https://127.0.0.1:" + closedPort, "connect: Connection refused");
}

TEST_F(EdgeProxyTest, LogsOnceWhenTheEdgeAnswersAgain) {
    std::atomic<bool> down{true};
    TestEdge edge(
        [&](const EdgeRequest&) {
            return down ? EdgeAnswer::redirect(307, "/elsewhere") : EdgeAnswer::json(200, "{}");
        },
        certificate);
    std::vector<std::string> lines;
    auto proxy = newEdgeProxy(edge.origin(), false, testTimeouts(),
                              [&](std::string_view line) { lines.emplace_back(line); });
    ASSERT_TRUE(proxy);
    get(*proxy, "/api/v1/orders");
    down = false;
    EXPECT_EQ(get(*proxy, "/api/v1/orders").status(), 200);
    EXPECT_EQ(get(*proxy, "/api/v1/orders").status(), 200);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "edge " + edge.origin() + " answers again");
}

TEST_F(EdgeProxyTest, StreamsALargeAnswerWhileTheEdgeIsStillSending) {
    // The size is not the point: the edge pauses halfway until the page holds
    // nearly all it has sent, which no proxy that gathers the body could pass.
    constexpr std::uint64_t total = 32ull << 20;
    CountingWriter w;
    std::atomic<bool> sawProgressMidway = false;
    TestEdge edge(
        [&](const EdgeRequest&) {
            EdgeAnswer answer;
            answer.headers.add("Content-Type", "application/octet-stream");
            answer.stream = [&](const EdgeSink& send) {
                bool checked = false;
                sendPattern(send, total, [&](std::uint64_t offset) {
                    if (checked || offset < total / 2) return;
                    checked = true;
                    // Half is sent: the page must already hold most of it.
                    for (int i = 0; i < 20000 && w.received < total / 2 - (4 << 20); ++i)
                        std::this_thread::sleep_for(1ms);
                    sawProgressMidway = w.received >= total / 2 - (4 << 20);
                });
            };
            return answer;
        },
        certificate);
    TestRequest request("GET", "/api/v1/reports/export");
    proxyTo(edge.origin())(w, request.request);

    EXPECT_EQ(w.status(), 200);
    EXPECT_EQ(w.received, total);
    EXPECT_TRUE(w.patternIntact);
    EXPECT_FALSE(w.aborted);
    EXPECT_TRUE(sawProgressMidway);
    EXPECT_FALSE(w.headers().has("Transfer-Encoding"));
}

TEST_F(EdgeProxyTest, ForwardsRequestBodiesIntact) {
    std::string body(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 % 256);
    TestEdge edge(
        [](const EdgeRequest& r) { return EdgeAnswer::json(200, std::to_string(r.body.size())); },
        certificate);
    auto proxy = proxyTo(edge.origin());
    for (bool withLength : {true, false}) {
        SCOPED_TRACE(withLength ? "with a length" : "chunked");
        Headers headers;
        headers.add("Content-Type", "application/octet-stream");
        headers.add("Idempotency-Key", "k-1");
        TestRequest request("POST", "/api/v1/menu/import", headers, body, withLength);
        RecordingWriter w;
        proxy(w, request.request);
        EXPECT_EQ(w.status(), 200);
        auto received = edge.requests();
        ASSERT_FALSE(received.empty());
        const EdgeRequest& seen = received.back();
        EXPECT_TRUE(seen.body == body);
        EXPECT_EQ(seen.headers.has("Transfer-Encoding"), !withLength);
    }
}

TEST_F(EdgeProxyTest, ReusesConnectionsAcrossConcurrentRequests) {
    TestEdge edge(
        [](const EdgeRequest& r) {
            EdgeAnswer answer = EdgeAnswer::json(200, r.target);
            answer.delay = 2ms;
            return answer;
        },
        certificate);
    auto proxy = proxyTo(edge.origin());
    constexpr int threads = 12, perThread = 10;
    std::atomic<int> good = 0;
    {
        std::vector<std::jthread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                for (int i = 0; i < perThread; ++i) {
                    std::string target =
                        "/api/v1/orders/" + std::to_string(t) + "-" + std::to_string(i);
                    RecordingWriter w = get(proxy, target);
                    if (w.status() == 200 && w.body == target) ++good;
                }
            });
    }
    EXPECT_EQ(good, threads * perThread);
    // A connection goes back to the pool before its caller returns, so no
    // more are ever open than callers at once.
    EXPECT_LE(edge.connectionsAccepted(), static_cast<std::size_t>(threads));
}

TEST_F(EdgeProxyTest, ManyCallsWaitingAtOnceAllComplete) {
    constexpr int callers = 200;
    std::mutex mutex;
    std::condition_variable allWaiting;
    int arrived = 0;
    // The edge holds every answer until all callers wait on it at once.
    TestEdge edge([&](const EdgeRequest& r) {
        std::unique_lock lock(mutex);
        ++arrived;
        allWaiting.notify_all();
        allWaiting.wait_for(lock, 30s, [&] { return arrived == callers; });
        return EdgeAnswer::json(200, r.target);
    });
    // Plain HTTP spares 200 handshakes; the time-outs are generous because
    // the first caller waits until the last one has connected.
    auto proxy = proxyTo(edge.origin(), ProxyTimeouts{10s, 30s, 10s, 30s}, true);
    std::atomic<int> good = 0;
    {
        std::vector<std::jthread> workers;
        for (int i = 0; i < callers; ++i)
            workers.emplace_back([&, i] {
                std::string target = "/api/v1/orders/" + std::to_string(i);
                RecordingWriter w = get(proxy, target);
                if (w.status() == 200 && w.body == target) ++good;
            });
    }
    EXPECT_EQ(arrived, callers);
    EXPECT_EQ(good, callers);
}

TEST_F(EdgeProxyTest, ConnectionsClosedByTheEdgeAreNotReused) {
    TestEdge edge(
        [](const EdgeRequest&) {
            EdgeAnswer answer = EdgeAnswer::json(200, "{}");
            answer.dropAfter = true;
            return answer;
        },
        certificate);
    auto proxy = proxyTo(edge.origin());
    EXPECT_EQ(get(proxy, "/api/v1/orders").status(), 200);
    for (int i = 0; i < 5000 && edge.connectionsClosed() == 0; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(edge.connectionsClosed(), 1u);
    TestRequest post("POST", "/api/v1/orders", {}, "{}");
    RecordingWriter w;
    proxy(w, post.request);
    EXPECT_EQ(w.status(), 200);
    EXPECT_EQ(edge.connectionsAccepted(), 2u);
}

TEST_F(EdgeProxyTest, OnlyReadsAreSentAgainWhenAReusedConnectionFails) {
    // The second request on the kept connection is met with a reset, as when
    // an edge drops an idle connection just as the request goes out.
    struct Case {
        std::string method;
        int status;
        std::size_t timesSent;  // how often the second request reached the edge
    };
    for (const Case& c : {Case{"GET", 200, 2}, Case{"HEAD", 200, 2}, Case{"POST", 502, 1}}) {
        SCOPED_TRACE(c.method);
        std::atomic<int> count = 0;
        TestEdge edge(
            [&](const EdgeRequest&) {
                EdgeAnswer answer = EdgeAnswer::json(200, "{}");
                answer.reset = ++count == 2;
                return answer;
            },
            certificate);
        auto proxy = proxyTo(edge.origin());
        EXPECT_EQ(get(proxy, "/api/v1/session").status(), 200);
        TestRequest second(c.method, "/api/v1/orders", {}, c.method == "POST" ? "{}" : "");
        RecordingWriter w;
        proxy(w, second.request);
        EXPECT_EQ(w.status(), c.status);
        auto seen = edge.requests();
        ASSERT_EQ(seen.size(), 1 + c.timesSent);
        for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i].method, c.method);
    }
}

// The edge promises 1048576 bytes, sends 102400 and resets. Status 200 and the length have gone to
// the page by then, so the fixed 502 is no longer possible and abort() is the one way left to mark
// the answer as incomplete.
TEST_F(EdgeProxyTest, AnswerBrokenMidBodyIsAborted) {
    TestEdge edge(
        [](const EdgeRequest&) {
            EdgeAnswer answer;
            answer.streamLength = 1 << 20;
            answer.stream = [](const EdgeSink& send) { sendPattern(send, 100 * 1024); };
            answer.resetAfterBody = true;
            return answer;
        },
        certificate);
    CountingWriter w;
    TestRequest request("GET", "/api/v1/orders");
    proxyTo(edge.origin())(w, request.request);
    EXPECT_EQ(w.status(), 200);
    EXPECT_TRUE(w.aborted);
    EXPECT_LT(w.received, 1u << 20);
    EXPECT_EQ(w.headers().get("Content-Length"), "1048576");
}

// Once write() returns false the proxy must stop reading and drop the connection, which the edge
// sees as a failed send. The writer gives up at 1 MiB of a possible 1 GiB. patternIntact is not
// looked at, since this body is not the pattern.
TEST_F(EdgeProxyTest, PageThatGoesAwayStopsTheDownload) {
    std::atomic<bool> edgeNoticed = false;
    TestEdge edge(
        [&](const EdgeRequest&) {
            EdgeAnswer answer;
            answer.stream = [&](const EdgeSink& send) {
                std::string piece(64 * 1024, 'x');
                for (int i = 0; i < 16 * 1024; ++i)  // up to 1 GiB
                    if (!send(piece)) {
                        edgeNoticed = true;
                        return;
                    }
            };
            return answer;
        },
        certificate);
    auto proxy = proxyTo(edge.origin());
    CountingWriter w;
    w.stopAfter = 1 << 20;
    TestRequest request("GET", "/api/v1/reports/export");
    proxy(w, request.request);
    // The bound is looser than stopAfter because the write that crosses the limit is counted in
    // full, whatever its size.
    EXPECT_LT(w.received, 8u << 20);
    // The edge may learn of the closed connection a little after the proxy has returned, so poll
    // for up to about 5 s.
    for (int i = 0; i < 5000 && !edgeNoticed; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(edgeNoticed);
}

TEST_F(EdgeProxyTest, HeadAnswersCarryNoBodyAndKeepTheConnection) {
    TestEdge edge([](const EdgeRequest&) { return EdgeAnswer::json(200, std::string(5000, 'a')); },
                  certificate);
    auto proxy = proxyTo(edge.origin());
    TestRequest head("HEAD", "/api/v1/menu");
    RecordingWriter w;
    proxy(w, head.request);
    EXPECT_EQ(w.status(), 200);
    EXPECT_EQ(w.body, "");
    EXPECT_EQ(w.sentHeaders.get("Content-Length"), "5000");
    EXPECT_EQ(get(proxy, "/api/v1/menu").body.size(), 5000u);
    EXPECT_EQ(edge.connectionsAccepted(), 1u);
}

TEST_F(EdgeProxyTest, PlainHttpToLoopbackOnlyUnderTheSwitch) {
    TestEdge edge([](const EdgeRequest&) { return EdgeAnswer::json(200, R"({"ok":true})"); });
    EXPECT_EQ(newEdgeProxy(edge.origin(), false).error().message,
              "edge must use verified HTTPS; --dev-loopback allows numeric loopback synthetic demo "
              "HTTP only");
    RecordingWriter w = get(proxyTo(edge.origin(), testTimeouts(), true), "/api/v1/session");
    EXPECT_EQ(w.status(), 200);
    EXPECT_EQ(w.body, R"({"ok":true})");
}

// A refused path gets the proxy's own plain 404. The empty request list at the end shows that the
// check comes before anything is sent.
TEST_F(EdgeProxyTest, RefusedPathsNeverReachTheEdge) {
    TestEdge edge([](const EdgeRequest&) { return EdgeAnswer::json(200, "{}"); }, certificate);
    auto proxy = proxyTo(edge.origin());
    for (const char* target : {"/api/v2/x", "/api/v1//x", "/api/v1/a%2Fb", "/healthz"}) {
        SCOPED_TRACE(target);
        RecordingWriter w = get(proxy, target);
        EXPECT_EQ(w.status(), 404);
        EXPECT_EQ(w.body, "404 page not found\n");
        EXPECT_EQ(w.sentHeaders.get("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(w.sentHeaders.get("X-Content-Type-Options"), "nosniff");
    }
    EXPECT_TRUE(edge.requests().empty());
}

TEST(ValidAPIPath, AcceptsOnlyPlainVersionOnePaths) {
    struct Case {
        std::string target;
        bool valid;
    };
    const Case cases[] = {
        {"/api/v1/orders", true},     {"/api/v1/orders/o-1/payments?x=1", true},
        {"/api/v1/", true},           {"/api/v1/menu/caf%C3%A9", true},
        {"/api/v1/a%20b", true},      {"/api/v1/a.b/..c/...", true},
        {"/api/v1", false},           {"/api/v2/x", false},
        {"/API/v1/orders", false},    {"/api/v1//x", false},
        {"/api/v1/x//", false},       {"/api/v1/a/../b", false},
        {"/api/v1/..", false},        {"/api/v1/./x", false},
        {"/api/v1/x/.", false},       {"/api/v1/%2e%2e/x", false},
        {"/api/v1/%2E/x", false},     {"/api/v1/a%2Fb", false},
        {"/api/v1/a%2fb", false},     {"/api/v1/a\\b", false},
        {"/api/v1/a%5Cb", false},     {"/api/v1/a%00b", false},
        {"/api/v1/a%0D%0Ab", false},  {"/api/v1/a%25b", false},
        {"/api/v1/caf%c3%a9", false}, {"/api/v1/%61", false},
        {"/api/v1/a%3Fb", true},      {"/api%2Fv1/orders", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        TestRequest request("GET", c.target);
        EXPECT_EQ(validAPIPath(request.request), c.valid);
    }
}

TEST(EdgeProxy, RefusesOriginsWithTheOriginRuleMessage) {
    auto proxy = newEdgeProxy("https://example.com/api", false);
    ASSERT_FALSE(proxy);
    EXPECT_EQ(
        proxy.error().message,
        "edge must be a configured HTTPS origin without credentials, path, query or fragment");
}

}  // namespace
