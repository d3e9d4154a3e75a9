// How the edge behaves towards connections that flood it, idle, trickle or
// send what is not HTTP: it keeps answering the tills.
#include "support/fixture.hpp"

#include <boost/asio.hpp>

#include <atomic>
#include <chrono>
#include <thread>

namespace edge::test {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// A minimal one-item staff order. The caller varies only the key, so each request counts as a new
// order.
std::string placeOrderBody() {
    return json::serialize(json::object{
        {"table_id", "tbl_ind_2"},
        {"source", "pos"},
        {"items", json::array{json::object{
                      {"menu_item_id", "itm_ind_2"}, {"quantity", 1}, {"notes", ""}}}}});
}

// Failed connects are skipped without a word, so callers that need an exact number check the size.
// The sockets use io, which must outlive the returned vector.
std::vector<tcp::socket> openIdle(asio::io_context& io, unsigned short port, int count) {
    std::vector<tcp::socket> sockets;
    for (int i = 0; i < count; ++i) {
        tcp::socket s(io);
        boost::system::error_code ec;
        s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
        if (!ec) sockets.push_back(std::move(s));
    }
    return sockets;
}

// True when the peer has closed the socket (reads end).
bool closedByPeer(tcp::socket& s) {
    // Non-blocking mode makes an open but silent connection return would_block at once. Any other
    // error, such as end of file, counts as closed. The socket is left non-blocking, and a byte
    // that has arrived is consumed and reported as still open.
    s.non_blocking(true);
    char byte;
    boost::system::error_code ec;
    s.read_some(asio::buffer(&byte, 1), ec);
    return ec && ec != asio::error::would_block;
}

}  // namespace

TEST(Connections, IdleFloodUnderTheOpenFileLimitLeavesTheTillsServed) {
    TempDir dir;
    // prlimit caps the server process at 1024 open files, fewer than the 1100 connections opened
    // below.
    EdgeProcess edge(dir.path(), {"--connection-timeout-ms", "4000"}, true,
                     {"prlimit", "--nofile=1024:1024"});
    std::string token = edge.login("cashier@demo.example");
    ASSERT_FALSE(token.empty());

    std::atomic<bool> stop{false};
    std::atomic<int> placed{0};
    // failures and slowest need no lock: only the till thread touches them until join, and the
    // test reads them afterwards.
    std::vector<std::string> failures;
    std::chrono::milliseconds slowest{0};
    std::thread till([&] {
        for (int i = 0; !stop; ++i) {
            auto start = Clock::now();
            // A new key for each round keeps the server from treating an order as a repeat of the
            // one before.
            Reply r = edge.send({"POST", "/api/v1/orders", placeOrderBody(), token, kOutlet1,
                                 "flood-order-" + std::to_string(i)});
            slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                            Clock::now() - start));
            if (r.status == 200)
                ++placed;
            else
                failures.push_back(std::to_string(r.status) + " " + r.body);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    asio::io_context io;
    auto idle = openIdle(io, edge.port(), 1100);
    // An expectation and not an assertion: returning here would destroy a thread that is still
    // joinable, which ends the whole test program.
    EXPECT_EQ(idle.size(), 1100u);
    // The idle connections time out together while the till keeps ordering.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    stop = true;
    till.join();

    // The message is built only when the check fails, so failures[0] is never read from an empty
    // vector.
    EXPECT_TRUE(failures.empty()) << failures.size() << " orders failed, first: " << failures[0];
    // With a 20 ms pause, six seconds allow at most about 300 orders. The low bar of 20 leaves
    // room for slow answers during the flood.
    EXPECT_GT(placed.load(), 20);
    EXPECT_LT(slowest, std::chrono::seconds(2));
    std::size_t closed = 0;
    for (auto& s : idle) closed += closedByPeer(s);
    EXPECT_EQ(closed, idle.size()) << "every idle connection is cut by its deadline";
    EXPECT_TRUE(edge.alive());
    EXPECT_EQ(edge.send({"GET", "/healthz"}).status, 200u);
}

TEST(Connections, BusyConnectionsOverTheBoundAreAnswered503) {
    TempDir dir;
    EdgeProcess edge(dir.path(), {"--max-connections", "4"});
    asio::io_context io;
    // Four connections part-way through a request: none of them is idle.
    auto busy = openIdle(io, edge.port(), 4);
    // The request line is complete but the blank line that ends the headers is missing, so the
    // server has to go on waiting for the rest.
    for (auto& s : busy) asio::write(s, asio::buffer(std::string("GET /healthz HTTP/1.1\r\n")));
    // Gives the server time to read these bytes, so that all four count as busy when the fifth
    // connection arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    Reply refused = edge.send({"GET", "/healthz"});
    EXPECT_EQ(refused.status, 503u) << refused.body;
    EXPECT_EQ(refused.headers["retry-after"], "1");
    EXPECT_EQ(refused.json().at("error").at("code"), "too_many_connections");

    // Destroying the sockets closes them. The pause that follows lets the server notice and free
    // the four places.
    busy.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(edge.send({"GET", "/healthz"}).status, 200u);
}

TEST(Connections, ATricklingRequestIsCutAtItsDeadline) {
    TempDir dir;
    EdgeProcess edge(dir.path(), {"--connection-timeout-ms", "1500"});
    asio::io_context io;
    tcp::socket s(io);
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), edge.port()));
    // These 234 bytes never reach the end of the headers. At 100 ms each they would take over 23
    // seconds, so finishing within 5 shows that the connection was cut.
    std::string request = "GET /healthz HTTP/1.1\r\nX-Padding: " + std::string(200, 'a');
    auto start = Clock::now();
    boost::system::error_code ec;
    // One byte every 100 ms keeps each read short, but not the whole request.
    for (char c : request) {
        asio::write(s, asio::buffer(&c, 1), ec);
        if (ec || closedByPeer(s)) break;
        // closedByPeer left the socket non-blocking, and a write in that mode could fail with
        // would_block and end the loop too early.
        s.non_blocking(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    auto took = Clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(5));
    // The clock starts after connect, when the deadline may already be running, so the lower bound
    // sits 100 ms under the 1500 set above.
    EXPECT_GE(took, std::chrono::milliseconds(1400));
    EXPECT_TRUE(edge.alive());
}

TEST(Connections, MalformedRequestsAreAnsweredBeforeTheClose) {
    TempDir dir;
    EdgeProcess edge(dir.path());
    struct Case {
        const char* name;
        std::string bytes;
        unsigned status;
        const char* code;
    };
    // Each case breaks a different part of a request: the request line, the version, a header, a
    // chunk size that isn't hexadecimal (zz), and a header of 17408 bytes against the 16384 limit.
    for (const Case& c : {
             Case{"not http", "HELLO\r\n\r\n", 400, "malformed_request"},
             Case{"bad version", "GET /healthz HTTP/9\r\n\r\n", 400, "malformed_request"},
             Case{"bad header", "GET /healthz HTTP/1.1\r\nNo colon here\r\n\r\n", 400,
                  "malformed_request"},
             Case{"bad chunk",
                  "POST /api/v1/auth/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
                  "chunked\r\nContent-Type: application/json\r\n\r\nzz\r\n{}\r\n0\r\n\r\n",
                  400, "malformed_request"},
             Case{"headers over 16 KB",
                  "GET /healthz HTTP/1.1\r\nX-Big: " + std::string(17 * 1024, 'a') + "\r\n\r\n",
                  431, "headers_too_large"},
         }) {
        SCOPED_TRACE(c.name);
        Reply r = edge.sendRaw(c.bytes);
        // Fatal, because the checks below need an answer to parse. A connection closed without one
        // is the failure this test looks for.
        ASSERT_FALSE(r.dropped);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.json().at("error").at("code"), c.code);
    }
    EXPECT_EQ(edge.send({"GET", "/healthz"}).status, 200u);
}

}  // namespace edge::test
