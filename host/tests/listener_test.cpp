/*
 * Drives the HTTP listener over raw sockets, so the tests control each byte and can see when the
 * server closes. Each listener test starts a LocalServer, most with testHandler, which picks its
 * behaviour by path, and sends requests through a Client that keeps its connection open. They
 * cover framing and connection reuse, refusal of bad input, the deadlines, and the joining of
 * threads at a stop. The last test needs no server and checks only the parsing of listen
 * addresses.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "http/listener.hpp"
#include "support/local_server.hpp"

using namespace tabrix;
using namespace tabrix::testing;
namespace asio = boost::asio;
namespace bh = boost::beast::http;

namespace {

// One client connection kept open across requests.
struct Client {
    // Declared before the socket, which uses it, so it is built first and destroyed last.
    asio::io_context ioc;
    asio::ip::tcp::socket socket{ioc};
    // Keeps bytes read beyond the end of one answer for the next receive(); with pipelined
    // requests, several answers can arrive in one read.
    boost::beast::flat_buffer buffer;

    explicit Client(std::uint16_t port) {
        socket.connect({asio::ip::make_address("127.0.0.1"), port});
    }
    void send(std::string_view raw) { asio::write(socket, asio::buffer(raw)); }
    // An answer to HEAD may state a Content-Length yet has no body. The caller must pass head =
    // true for it, or the parser would wait for bytes that do not come.
    bh::response<bh::string_body> receive(bool head = false) {
        bh::response_parser<bh::string_body> parser;
        parser.body_limit(64 << 20);
        if (head) parser.skip(true);
        bh::read(socket, buffer, parser);
        return parser.release();
    }
    // Blocks until a byte or the end of the connection arrives, so expected answers must be
    // received first: a byte gives false. A reset counts as closed because TCP may send one when a
    // socket is closed with unread input.
    bool closedByServer() {
        char c;
        boost::system::error_code ec;
        socket.read_some(asio::buffer(&c, 1), ec);
        return ec == asio::error::eof || ec == asio::error::connection_reset;
    }
};

// Each header line in extra must bring its own line end; the last one added here closes the header
// block.
std::string get(std::string_view target, std::string_view extra = "") {
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: x\r\n" + std::string(extra) + "\r\n";
}

// Answers by target, so one server covers the framing cases.
void testHandler(http::ResponseWriter& w, http::Request& r) {
    // Several writes with no Content-Length leave the listener to choose the framing, which the
    // first test expects to be chunked.
    if (r.path == "/pieces") {
        for (const char* piece : {"one,", "two,", "three"}) w.write(piece);
    } else if (r.path == "/sized") {
        w.headers().set("Content-Length", "5");
        w.write("hello");
    } else if (r.path == "/broken") {
        // Promises ten bytes, sends five and aborts, so the client can tell that the answer is
        // incomplete.
        w.headers().set("Content-Length", "10");
        w.write("hello");
        w.abort();
    } else if (r.path == "/count") {
        std::size_t total = 0;
        char buffer[7000];
        // Reads to the end of the body, where read() gives 0, and answers with the number of
        // bytes. A failed read is reported as 500.
        for (;;) {
            auto n = r.body->read(buffer);
            if (!n) return http::writeText(w, 500, n.error());
            if (*n == 0) break;
            total += *n;
        }
        http::writeText(w, 200, std::to_string(total));
    } else if (r.path == "/refuse") {
        // Answers without touching the body, which may still be on its way.
        http::writeText(w, 403, "no\n");
    } else {
        http::writeText(w, 200, r.method + " " + r.target());
    }
}

// Linux lists one entry per thread under /proc/self/task, so this counts the whole process, the
// test's own thread included.
long threadsOfThisProcess() {
    long n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

}  // namespace

TEST(Listener, KeepsConnectionsAliveAndFramesAnswers) {
    LocalServer server(testHandler);
    Client client(server.port());

    // All three requests go out in one write, and the answers must come back in the same order.
    client.send(get("/pieces") + get("/sized") + get("/echo?a=%20b"));  // pipelined
    auto pieces = client.receive();
    EXPECT_EQ(pieces.body(), "one,two,three");
    EXPECT_TRUE(pieces.chunked());
    auto sized = client.receive();
    EXPECT_EQ(sized.body(), "hello");
    EXPECT_FALSE(sized.chunked());
    EXPECT_EQ(sized[bh::field::content_length], "5");
    // The target comes back as sent: %20 is not turned into a space.
    EXPECT_EQ(client.receive().body(), "GET /echo?a=%20b");

    // The handler writes "hello" for HEAD as well, so the listener has to hold it back. Stray
    // bytes would be read as the start of the next answer and break that receive().
    client.send("HEAD /sized HTTP/1.1\r\nHost: x\r\n\r\n");
    auto head = client.receive(true);
    EXPECT_EQ(head[bh::field::content_length], "5");
    client.send(get("/after-head"));
    EXPECT_EQ(client.receive().body(), "GET /after-head");  // no stray body bytes were sent

    client.send(get("/last", "Connection: close\r\n"));
    EXPECT_EQ(client.receive().body(), "GET /last");
    EXPECT_TRUE(client.closedByServer());
}

TEST(Listener, StreamsRequestBodiesOfEitherFraming) {
    LocalServer server(testHandler);
    Client client(server.port());
    // Far larger than the handler's 7000-byte buffer, so the body must arrive over many reads.
    std::string big(3'000'000, 'x');
    client.send("POST /count HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(big.size()) +
                "\r\n\r\n" + big);
    EXPECT_EQ(client.receive().body(), "3000000");
    client.send(
        "POST /count HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
        "chunked\r\n\r\n5\r\nhello\r\n3\r\nabc\r\n0\r\n\r\n");
    // The chunks hold 5 and 3 bytes; the count is 8 because sizes and line ends are not part of
    // the body.
    EXPECT_EQ(client.receive().body(), "8");
    // An unread body is skipped and the connection stays usable.
    client.send("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nabcd" + get("/next"));
    EXPECT_EQ(client.receive().body(), "POST /echo");
    EXPECT_EQ(client.receive().body(), "GET /next");
}

TEST(Listener, ClosesConnectionsWhenAnswersBreakOrRequestsAreBad) {
    // The small header limit makes the 2000-byte X-Big header below too large, which is answered
    // with 431.
    LocalServer server(testHandler, {.headerBytes = 1024});
    {
        Client client(server.port());
        client.send(get("/broken"));
        boost::system::error_code ec;
        bh::response<bh::string_body> res;
        bh::read(client.socket, client.buffer, res, ec);
        EXPECT_TRUE(ec);  // the promised ten bytes never all arrive
    }
    struct Case {
        std::string request;
        unsigned status;
    };
    const Case cases[] = {
        {"GET nothing HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"GET /bad%zz HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(2000, 'a') + "\r\n\r\n", 431},
    };
    for (const auto& c : cases) {
        // Cut short so that a failure message does not print the 2000-byte header.
        SCOPED_TRACE(c.request.substr(0, 30));
        Client client(server.port());
        client.send(c.request);
        EXPECT_EQ(client.receive().result_int(), c.status);
        EXPECT_TRUE(client.closedByServer());
    }
}

// RFC 9112 section 6.3: a request body whose end cannot be known is answered
// 400 and the connection closed, so no body byte is read as a next request.
TEST(Listener, RefusesBodiesFramedWrongly) {
    LocalServer server(testHandler);
    // Placed after each broken body. Were it taken for a request, an answer would follow the 400
    // and closedByServer() would read a byte of it and return false.
    const std::string next = get("/smuggled");
    // The first three rows do not end in a chunked coding, and the fourth adds a Content-Length
    // that fits the bytes but must not be believed. The last two have broken chunks: "zz" is no
    // size, and "helloXX" runs on where a line end is due after 5 bytes.
    const std::string cases[] = {
        "Transfer-Encoding: xchunked\r\n\r\n" + next,
        "Transfer-Encoding: chunked, identity\r\n\r\n" + next,
        "Transfer-Encoding: gzip\r\n\r\n" + next,
        "Transfer-Encoding: gzip\r\nContent-Length: " + std::to_string(next.size()) + "\r\n\r\n" +
            next,
        "Transfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n" + next,
        "Transfer-Encoding: chunked\r\n\r\n5\r\nhelloXX3\r\nabc\r\n0\r\n\r\n" + next,
    };
    for (const auto& rest : cases) {
        SCOPED_TRACE(rest);
        Client client(server.port());
        client.send("POST /count HTTP/1.1\r\nHost: x\r\n" + rest);
        auto res = client.receive();
        // testHandler turns a failed read into a 500, yet the client must see 400 for the broken
        // chunks as well.
        EXPECT_EQ(res.result_int(), 400);
        EXPECT_EQ(res[bh::field::connection], "close");
        EXPECT_TRUE(client.closedByServer());
    }
}

// A refused request's body is never waited for, however slowly it comes:
// the answer says close and the connection ends.
TEST(Listener, ClosesInsteadOfWaitingForARefusedRequestsBody) {
    LocalServer server(testHandler, {.idle = std::chrono::seconds(30)});
    Client client(server.port());
    // Only 3 of the 5,000,000 promised bytes are sent. With an idle limit of 30 seconds, a server
    // waiting for the rest would hold its connection open that long.
    client.send("POST /refuse HTTP/1.1\r\nHost: x\r\nContent-Length: 5000000\r\n\r\nabc");
    auto res = client.receive();
    EXPECT_EQ(res.result_int(), 403);
    EXPECT_EQ(res[bh::field::connection], "close");
    EXPECT_TRUE(client.closedByServer());
}

// Each byte comes well within the idle deadline, but the body as a whole
// may not take longer than its own.
TEST(Listener, CutsABodyThatTricklesPastItsDeadline) {
    // The idle limit is far above the 50 ms between bytes, so only the 300 ms body deadline can
    // end this, after roughly six bytes.
    LocalServer server(testHandler,
                       {.idle = std::chrono::seconds(30), .body = std::chrono::milliseconds(300)});
    Client client(server.port());
    constexpr int kBytes = 200;  // 10 s at one byte every 50 ms
    client.send("POST /count HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(kBytes) +
                "\r\n\r\n");
    int sent = 0;
    for (; sent < kBytes; ++sent) {
        // A failed write also means that the server has gone, so it ends the loop instead of
        // failing the test.
        boost::system::error_code ec;
        asio::write(client.socket, asio::buffer("x", 1), ec);
        if (ec) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (client.socket.available(ec) > 0 || ec) break;  // the server has answered or gone
    }
    EXPECT_LT(sent, kBytes);
    // The connection may end with or without an answer, so the error is not checked. What must not
    // arrive is the count of a complete body, "200".
    boost::system::error_code ec;
    bh::response<bh::string_body> res;
    bh::read(client.socket, client.buffer, res, ec);
    EXPECT_NE(res.body(), std::to_string(kBytes));
    EXPECT_TRUE(client.closedByServer());
}

TEST(Listener, ClosesIdleConnections) {
    LocalServer server(testHandler, {.idle = std::chrono::milliseconds(100)});
    // The client sends nothing, so this is the wait for a first request; closedByServer() blocks
    // until the server gives up.
    Client client(server.port());
    EXPECT_TRUE(client.closedByServer());
}

// Threads still running after a stop would outlive whatever the test or the
// process frees next; every one that has ended must have been joined.
TEST(Listener, StoppingJoinsEveryConnectionThread) {
    {
        // Process-wide helpers (the deadline watchdog) start with the first connection.
        LocalServer warm(testHandler);
        Client client(warm.port());
        client.send(get("/"));
        client.receive();
    }
    // Taken after the warm-up server has stopped, so the count includes the lasting helper threads
    // but no connection.
    const long before = threadsOfThisProcess();
    // Lives outside the server's block, so the clients stay open through the stop and the closing
    // seen at the end is the server's.
    std::vector<std::unique_ptr<Client>> clients;
    {
        LocalServer server(testHandler);
        for (int i = 0; i < 4; ++i) {  // idle between requests
            clients.push_back(std::make_unique<Client>(server.port()));
            clients.back()->send(get("/"));
            EXPECT_EQ(clients.back()->receive().body(), "GET /");
        }
        clients.push_back(
            std::make_unique<Client>(server.port()));  // mid-body: the handler waits for the rest
        clients.back()->send(
            "POST /count HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n0123456789");
        clients.push_back(std::make_unique<Client>(server.port()));  // connected, nothing sent
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Six connections are open: four idle, one in the middle of its body and one silent. With
        // the serving thread that makes before + 1 + 6. Threads start a little after the connect,
        // so poll for up to ten seconds before checking.
        while (threadsOfThisProcess() < before + 1 + 6 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(threadsOfThisProcess(), before + 1 + 6)
            << "the serving thread and one per connection";
    }
    // The server is destroyed by now, and a count back at the start value means that no connection
    // thread is left.
    EXPECT_EQ(threadsOfThisProcess(), before);
    for (auto& client : clients) EXPECT_TRUE(client->closedByServer());
}

TEST(Listener, AHandlerThatNeverEndsDoesNotHoldUpTheStop) {
    std::promise<void> entered, release;
    std::atomic<bool> left{false};
    auto released = release.get_future().share();
    auto handler = [&](http::ResponseWriter& w, http::Request&) {
        // A promise can be set just once, so this handler can serve a single request.
        entered.set_value();
        released.wait();
        http::writeText(w, 200, "late");
        left = true;
    };
    {
        // The stop gives handlers 200 ms and then lets go of them. release is set only after this
        // block, so a stop that waited for the handler would hang the test here.
        LocalServer server(handler, {.stopGrace = std::chrono::milliseconds(200)});
        Client client(server.port());
        client.send(get("/"));
        // Makes sure that the handler is really blocked before the server is destroyed.
        entered.get_future().wait();
    }  // returns although the handler is still blocked
    release.set_value();
    // The thread let go still has the listener's state to finish with; the
    // sanitizers see any use of it after the server is gone.
    while (!left) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST(ListenAddress, AcceptsOnlyLoopbackLiterals) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        std::uint16_t port;
    };
    const Case cases[] = {
        {"127.0.0.1:0", true, "127.0.0.1", 0},
        {"127.1.2.3:8080", true, "127.1.2.3", 8080},
        {"[::1]:65535", true, "[::1]", 65535},
        {"localhost:0", false, "", 0},
        {"0.0.0.0:0", false, "", 0},
        {"192.168.1.2:80", false, "", 0},
        {"::1:80", false, "", 0},
        {"127.0.0.1", false, "", 0},
        {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:-1", false, "", 0},
        {"[127.0.0.1]:80", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = http::parseListenAddress(c.text);
        // Must hold before parsed is dereferenced below; refused rows have no value to compare.
        ASSERT_EQ(parsed.has_value(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(parsed->host, c.host);
        EXPECT_EQ(parsed->port, c.port);
    }
}
