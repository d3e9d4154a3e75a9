/*
 * Plays the server side of HTTP/1.1 connections from a script, including delays, cut-off bodies
 * and resets. An accept thread hands each connection to a thread of its own, which reads a
 * request, records it, calls the script and writes the answer by hand, so that a test can also
 * send broken ones. Counters, recorded requests, open descriptors and the stop flag are shared
 * under one mutex. Stopping shuts the sockets down to wake blocked calls and then joins the
 * threads.
 */
#include "support/test_edge.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/socket.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace tabrix::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

EdgeAnswer EdgeAnswer::json(int status, std::string body) {
    EdgeAnswer answer;
    answer.status = status;
    answer.headers.add("Content-Type", "application/json");
    answer.body = std::move(body);
    return answer;
}

EdgeAnswer EdgeAnswer::redirect(int status, std::string location) {
    // The small JSON body gives the redirect a payload of its own, apart from the Location header.
    EdgeAnswer answer = json(status, R"({"moved":true})");
    answer.headers.add("Location", std::move(location));
    return answer;
}

// Holds the state shared by the accept thread and the connection threads. The script, TLS context
// and port are set before the accept thread starts and are read without the lock.
struct TestEdge::Impl {
    Impl(EdgeScript script, std::optional<TestCertificate> certificate)
        : script(std::move(script)) {
        if (certificate) {
            tls.emplace(asio::ssl::context::tls_server);
            tls->use_certificate_chain_file(certificate->certFile.string());
            tls->use_private_key_file(certificate->keyFile.string(), asio::ssl::context::pem);
        }
        // Port 0 lets the system choose a free one, which is read back after the bind.
        tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
        acceptor.open(endpoint.protocol());
        acceptor.set_option(tcp::acceptor::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen();
        port = acceptor.local_endpoint().port();
        acceptThread = std::thread([this] { acceptLoop(); });
    }

    ~Impl() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            // Shutting down wakes threads blocked in a read or write; closing is left to the
            // thread that owns the socket.
            for (int socket : openSockets) ::shutdown(socket, SHUT_RDWR);
        }
        wake.notify_all();
        ::shutdown(acceptor.native_handle(), SHUT_RDWR);  // wakes the blocked accept
        // Once the accept thread has ended, no new entry can appear in connections, so the swap
        // below catches them all.
        acceptThread.join();
        std::map<std::thread::id, std::thread> threads;
        {
            std::lock_guard lock(mutex);
            threads.swap(connections);
        }
        // Joined without the lock, because a connection thread needs it in forget and at the end
        // of serve.
        for (auto& [id, thread] : threads) thread.join();
    }

    void acceptLoop() {
        for (;;) {
            error_code ec;
            tcp::socket socket = acceptor.accept(ec);
            // Every connection takes the lock to record its requests, so
            // starting and joining threads happens without it: a join waits
            // until that thread is scheduled once more, and on a busy machine
            // holding the lock meanwhile stalled the whole edge past the
            // proxy's time-outs.
            std::vector<std::thread> ended;
            {
                std::lock_guard lock(mutex);
                // Checked before the error, since the shutdown in the destructor makes accept fail
                // and a retry would then loop.
                if (stopping) return;
                if (ec) continue;
                ++accepted;
                socket.set_option(tcp::no_delay(true), ec);  // answers go out in several writes
                // Listed in the same locked step that checks stopping, so the destructor either
                // finds this socket here or it is never served.
                openSockets.push_back(socket.native_handle());
                // Threads that ended are joined as new ones start: a long run
                // with many reconnects would otherwise keep thousands of
                // stacks mapped. One that ended before it was listed waits
                // for the next round.
                std::erase_if(finished, [&](std::thread::id id) {
                    auto node = connections.extract(id);
                    if (!node) return false;
                    ended.push_back(std::move(node.mapped()));
                    return true;
                });
            }
            std::thread thread([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
            {
                std::lock_guard lock(mutex);
                auto id = thread.get_id();
                connections.emplace(id, std::move(thread));
            }
            for (auto& thread : ended) thread.join();
        }
    }

    void serve(tcp::socket socket) {
        // Kept as a number because the TLS branch moves the socket away.
        int fd = socket.native_handle();
        if (tls) {
            // The stream owns the socket and closes it at the end of this block, after forget has
            // taken the descriptor off the list.
            asio::ssl::stream<tcp::socket> stream(std::move(socket), *tls);
            error_code ec;
            stream.handshake(asio::ssl::stream_base::server, ec);
            if (!ec) serveRequests(stream, fd);
            forget(fd);
        } else {
            serveRequests(socket, fd);
            forget(fd);
            error_code ignored;
            socket.close(ignored);
        }
        std::lock_guard lock(mutex);  // the socket is closed now
        ++closed;
        // A thread cannot join itself, so it leaves its id for the accept loop or the destructor.
        finished.push_back(std::this_thread::get_id());
    }

    // Called before the socket closes, so a stopping edge never touches a reused descriptor.
    void forget(int fd) {
        std::lock_guard lock(mutex);
        std::erase(openSockets, fd);
    }

    // False when the edge is stopping.
    bool wait(std::chrono::milliseconds delay) {
        std::unique_lock lock(mutex);
        // wait_for returns the value of stopping, so a delay that ran its full time gives true.
        return !wake.wait_for(lock, delay, [this] { return stopping; });
    }

    bool isStopping() {
        // Takes the mutex, which is not recursive, so callers must not hold it already.
        std::lock_guard lock(mutex);
        return stopping;
    }

    static void reset(int fd) {
        // With a linger time of zero, closing the socket discards unsent data and resets the
        // connection. Using the descriptor lets plain and TLS streams share this.
        linger abort{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::shutdown(fd, SHUT_RDWR);
    }

    template <class Stream>
    void serveRequests(Stream& stream, int fd) {
        // Lives across requests, because one read may already take in the start of the next
        // request.
        beast::flat_buffer buffer;
        for (;;) {
            bhttp::request_parser<bhttp::string_body> parser;
            // Lifts Beast's default limit, so large uploads reach the script.
            parser.body_limit(boost::none);
            error_code ec;
            bhttp::read(stream, buffer, parser, ec);
            // Covers a client that closed, a malformed request and the shutdown by the destructor
            // alike.
            if (ec) return;
            auto& message = parser.get();
            EdgeRequest request{std::string(message.method_string()),
                                std::string(message.target()),
                                {},
                                message.body()};
            for (const auto& field : message)
                request.headers.add(std::string(field.name_string()), std::string(field.value()));
            {
                std::lock_guard lock(mutex);
                // Recorded before the script runs, so a client that has its answer finds the
                // request in requests().
                received.push_back(request);
            }
            // Called without the lock, so a slow script does not hold up other connections.
            EdgeAnswer answer = script(request);
            if (answer.delay.count() > 0 && !wait(answer.delay)) return;
            if (answer.reset) return reset(fd);
            if (!answer_(stream, request, answer)) return;
            if (answer.resetAfterBody) return reset(fd);
            // dropAfter closes here although the head said nothing about it; otherwise the loop
            // goes on only if the client allows keep-alive.
            if (answer.close || answer.dropAfter || !message.keep_alive()) return;
        }
    }

    // Writes one answer and returns false once a write fails, which ends the connection. For HEAD
    // the head still states the length of the body that is left out.
    template <class Stream>
    bool answer_(Stream& stream, const EdgeRequest& request, const EdgeAnswer& answer) {
        bool head = request.method == "HEAD";
        bool chunked = answer.stream && !answer.streamLength;
        auto send = [&](std::string_view bytes) {
            error_code ec;
            asio::write(stream, asio::buffer(bytes.data(), bytes.size()), ec);
            return !ec;
        };
        // The reason text comes from Beast's table: 404 gives "HTTP/1.1 404 Not Found".
        std::string text =
            "HTTP/1.1 " + std::to_string(answer.status) + " " +
            std::string(bhttp::obsolete_reason(bhttp::int_to_status(answer.status))) + "\r\n";
        for (const auto& field : answer.headers) text += field.name + ": " + field.value + "\r\n";
        if (chunked)
            text += "Transfer-Encoding: chunked\r\n";
        else
            text += "Content-Length: " +
                    std::to_string(answer.stream ? *answer.streamLength : answer.body.size()) +
                    "\r\n";
        if (answer.close) text += "Connection: close\r\n";
        text += "\r\n";
        if (!send(text)) return false;
        if (head) return true;
        if (!answer.stream) return send(answer.body);

        // With a set streamLength the pieces go out as they are and are not counted against it, so
        // a script can leave a body short.
        EdgeSink sink = [&](std::string_view piece) {
            if (isStopping()) return false;
            if (!chunked) return send(piece);
            char size[20];
            std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
            // A piece of 26 bytes is sent as "1a", a line break, the bytes and a line break. Empty
            // pieces are skipped, since a chunk of size zero would end the body.
            return piece.empty() || (send(size) && send(piece) && send("\r\n"));
        };
        answer.stream(sink);
        // The closing zero chunk is left out before a reset, so the client sees a body that was
        // cut off.
        return !chunked || answer.resetAfterBody || send("0\r\n\r\n");
    }

    EdgeScript script;
    std::optional<asio::ssl::context> tls;
    // Declared before the acceptor, which is built from it.
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::uint16_t port = 0;
    std::thread acceptThread;

    // Guards the fields below; wake is signalled when stopping changes.
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::vector<EdgeRequest> received;
    std::map<std::thread::id, std::thread> connections;
    std::vector<std::thread::id> finished;
    std::vector<int> openSockets;
    std::size_t accepted = 0;
    std::size_t closed = 0;
};

TestEdge::TestEdge(EdgeScript script, std::optional<TestCertificate> tls)
    : impl_(std::make_unique<Impl>(std::move(script), std::move(tls))) {}

// Defined here because destroying impl_ needs the complete Impl.
TestEdge::~TestEdge() = default;

std::uint16_t TestEdge::port() const { return impl_->port; }

std::string TestEdge::origin(std::string_view host) const {
    return std::string(impl_->tls ? "https://" : "http://") + std::string(host) + ":" +
           std::to_string(port());
}

std::vector<EdgeRequest> TestEdge::requests() const {
    std::lock_guard lock(impl_->mutex);
    // Returns a copy, so the caller can go through it while connections keep adding requests.
    return impl_->received;
}

std::size_t TestEdge::connectionsAccepted() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->accepted;
}

std::size_t TestEdge::connectionsClosed() const {
    std::lock_guard lock(impl_->mutex);
    // Counted after the socket has closed, so accepted minus closed covers the connections still
    // being served.
    return impl_->closed;
}

}  // namespace tabrix::testing
