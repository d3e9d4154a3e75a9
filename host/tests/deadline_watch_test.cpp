/*
 * Tests that DeadlineGuard ends a blocking read at its deadline and otherwise leaves the socket
 * alone. Each test uses a connected pair of local sockets, so no network is involved, and the
 * other end stays silent until data is wanted. guardedRead measures the read and reports whether
 * the guard expired; the upper time bounds are wide to allow for slow machines.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <boost/asio.hpp>

#include "http/deadline_watch.hpp"

using tabrix::http::DeadlineGuard;
namespace asio = boost::asio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Pair = std::pair<asio::local::stream_protocol::socket, asio::local::stream_protocol::socket>;

namespace {

// The context is never run, as the tests make only blocking calls, but it must outlive both
// sockets.
Pair connectedPair(asio::io_context& ioc) {
    Pair pair{asio::local::stream_protocol::socket(ioc), asio::local::stream_protocol::socket(ioc)};
    asio::local::connect_pair(pair.first, pair.second);
    return pair;
}

// Blocks reading one byte under a guard; gives how long it took and whether it timed out.
std::pair<Clock::duration, bool> guardedRead(asio::local::stream_protocol::socket& socket,
                                             Clock::duration limit) {
    auto start = Clock::now();
    // Counted from the same start as the measured time, so a read that timed out cannot seem
    // shorter than its limit.
    DeadlineGuard guard(socket.native_handle(), start + limit);
    char byte;
    boost::system::error_code ec;
    // With ec a read that is cut off returns instead of throwing; expired() tells why it ended.
    socket.read_some(asio::buffer(&byte, 1), ec);
    return {Clock::now() - start, guard.expired()};
}

}  // namespace

TEST(DeadlineGuard, EndsABlockedReadAtItsDeadline) {
    asio::io_context ioc;
    auto [reader, writer] = connectedPair(ioc);
    auto [took, expired] = guardedRead(reader, 150ms);
    EXPECT_TRUE(expired);
    EXPECT_GE(took, 150ms);
    EXPECT_LT(took, 5s);
}

TEST(DeadlineGuard, AnEarlierDeadlineArmedLaterStillFiresOnTime) {
    asio::io_context ioc;
    auto [slowReader, slowWriter] = connectedPair(ioc);
    auto [fastReader, fastWriter] = connectedPair(ioc);
    auto slow = std::async(std::launch::async, [&] { return guardedRead(slowReader, 60s); });
    std::this_thread::sleep_for(50ms);  // the watchdog now sleeps toward the 60 s deadline

    auto [took, expired] = guardedRead(fastReader, 100ms);
    EXPECT_TRUE(expired);
    // Far below 60 s, so this fails if the watchdog sleeps on toward the earlier guard's deadline.
    EXPECT_LT(took, 5s);

    // The slow read is still waiting and its socket untouched: data ends it normally.
    asio::write(slowWriter, asio::buffer("x", 1));
    auto [slowTook, slowExpired] = slow.get();
    EXPECT_FALSE(slowExpired);
    EXPECT_LT(slowTook, 30s);
}

TEST(DeadlineGuard, AGuardGoneBeforeItsDeadlineLeavesTheSocketAlone) {
    asio::io_context ioc;
    auto [reader, writer] = connectedPair(ioc);
    {
        DeadlineGuard guard(reader.native_handle(), Clock::now() + 50ms);
        EXPECT_FALSE(guard.expired());
    }
    // Waits past the 50 ms deadline of the guard that is already gone. Had it still fired, the two
    // bytes would not get through.
    std::this_thread::sleep_for(150ms);
    asio::write(writer, asio::buffer("ok", 2));
    char bytes[2];
    asio::read(reader, asio::buffer(bytes));
    EXPECT_EQ(std::string_view(bytes, 2), "ok");
}
