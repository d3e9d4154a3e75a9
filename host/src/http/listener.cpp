#include "http/listener.hpp"

#include "http/blocking_context.hpp"
#include "http/deadline_watch.hpp"
#include "platform/tcp_socket.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <charconv>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace tabrix::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bh = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

Result<ListenAddress> parseListenAddress(std::string_view text) {
    static constexpr char kUsage[] =
        "--listen needs a loopback IP address and port, such as 127.0.0.1:0 or [::1]:0";
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon + 1 == text.size()) return fail(kUsage);
    std::string_view host = text.substr(0, colon), portText = text.substr(colon + 1);
    unsigned long port = 0;
    for (char c : portText) {
        if (c < '0' || c > '9' || portText.size() > 5) return fail(kUsage);
        port = port * 10 + unsigned(c - '0');
    }
    if (port > 65535) return fail(kUsage);
    bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
    std::string literal(bracketed ? host.substr(1, host.size() - 2) : host);
    error_code ec;
    auto address = asio::ip::make_address(literal, ec);
    if (ec || address.is_v6() != bracketed || !address.is_loopback()) return fail(kUsage);
    return ListenAddress{bracketed ? "[" + address.to_string() + "]" : address.to_string(),
                         std::uint16_t(port)};
}

namespace {

constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr std::size_t kMaxBodyRead = 64 * 1024;

// One connection, served by its own thread with blocking calls; each call
// has a deadline kept by the watchdog.
struct Connection {
    explicit Connection(tcp::socket s) : socket(std::move(s)) {}
    tcp::socket socket;
    std::atomic<bool> closing{false};

    template <class Operation>
    error_code run(std::chrono::milliseconds timeout, Operation operation) {
        // Keeps a connection that is being closed from starting another blocking call.
        if (closing) return asio::error::operation_aborted;
        error_code ec;
        // The deadline covers the whole operation, not each packet, so a peer that trickles bytes
        // cannot stretch it.
        DeadlineGuard guard(socket.native_handle(), DeadlineGuard::Clock::now() + timeout);
        operation(ec);
        // The expiry is asked first because the watchdog's shutdown makes the call end with some
        // other result, such as end of stream.
        if (guard.expired()) return beast::error::timeout;
        return ec;
    }
};

bool cleanHeaderText(std::string_view text) {
    // The explicit length of 3 keeps the NUL in the set. A line break inside a value would
    // otherwise start a new header line.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The writer decides framing and connection lifetime itself, so the handler's versions of these
// fields are left out.
bool isHopByHop(std::string_view name) {
    return equalsIgnoreCase(name, "Connection") || equalsIgnoreCase(name, "Transfer-Encoding") ||
           equalsIgnoreCase(name, "Keep-Alive");
}

class ListenerWriter;

// Streams the request body from the parser into the handler's buffers. The
// whole body must arrive within its own deadline, so a client sending a byte
// at a time cannot hold a connection and its thread for long.
class ListenerBody final : public Body {
public:
    ListenerBody(Connection& c, beast::flat_buffer& buffer,
                 bh::request_parser<bh::buffer_body>& parser, const ListenerLimits& limits,
                 bool expectContinue, ListenerWriter& writer)
        : c_(c),
          buffer_(buffer),
          parser_(parser),
          limits_(limits),
          expectContinue_(expectContinue),
          writer_(writer),
          deadline_(DeadlineGuard::Clock::now() + limits.body) {}

    std::expected<std::size_t, std::string> read(std::span<char> out) override;

    // The client still waits for permission to send the body.
    bool awaitingContinue() const { return expectContinue_; }
    // Body bytes are still to come from the client.
    bool pending() const { return !parser_.is_done(); }

private:
    std::unexpected<std::string> failed(std::string why) {
        failure_ = why;
        return std::unexpected(std::move(why));
    }

    Connection& c_;
    beast::flat_buffer& buffer_;
    bh::request_parser<bh::buffer_body>& parser_;
    const ListenerLimits& limits_;
    bool expectContinue_;
    ListenerWriter& writer_;
    DeadlineGuard::Clock::time_point deadline_;
    std::optional<std::string> failure_;
};

// Frames the handler's answer: its Content-Length when it set one, else
// chunked (close-delimited for HTTP/1.0); nothing after the headers for HEAD.
class ListenerWriter final : public ResponseWriter {
public:
    ListenerWriter(Connection& c, const ListenerLimits& limits, bool head, bool http10)
        : c_(c), limits_(limits), head_(head), http10_(http10) {}

    void watchBody(const ListenerBody* body) { body_ = body; }

    Headers& headers() override { return headers_; }

    void writeHeader(int status) override {
        if (status_ != 0) return;
        status_ = status;
        auto reason = bh::obsolete_reason(bh::int_to_status(unsigned(status)));
        pending_ = "HTTP/1.1 " + std::to_string(status) + " " +
                   std::string(reason.data(), reason.size()) + "\r\n";
        bool bodiless = head_ || status == 204 || status == 304 || (status >= 100 && status < 200);
        // A refused request's body is not worth waiting for.
        if (status >= 400 && body_ && body_->pending()) wantsClose_ = true;
        for (const auto& h : headers_) {
            if (isHopByHop(h.name) || !cleanHeaderText(h.name) || !cleanHeaderText(h.value))
                continue;
            if (equalsIgnoreCase(h.name, "Content-Length")) {
                std::uint64_t n = 0;
                auto [end, err] =
                    std::from_chars(h.value.data(), h.value.data() + h.value.size(), n);
                if (err != std::errc() || end != h.value.data() + h.value.size() || length_)
                    continue;
                length_ = n;
            }
            pending_ += h.name + ": " + h.value + "\r\n";
        }
        if (bodiless) {
            length_ = length_.value_or(0);
            sendsNoBody_ = true;
        } else if (!length_) {
            if (http10_)
                closeAfter_ = true;
            else {
                chunked_ = true;
                pending_ += "Transfer-Encoding: chunked\r\n";
            }
        }
        if (closeAfter_ || wantsClose_)
            pending_ += "Connection: close\r\n";
        else if (http10_)
            pending_ += "Connection: keep-alive\r\n";
        pending_ += "\r\n";
    }

    bool write(std::string_view bytes) override {
        if (status_ == 0) writeHeader(200);
        if (broken_ || refused_) return false;
        if (sendsNoBody_) return flush({});
        if (length_) {
            std::uint64_t room = *length_ - written_;
            if (bytes.size() > room) bytes = bytes.substr(0, std::size_t(room));
        }
        written_ += bytes.size();
        if (bytes.empty()) return true;
        if (!chunked_) return flush(bytes);
        char size[20];
        auto [end, err] = std::to_chars(size, size + sizeof size, bytes.size(), 16);
        (void)err;
        pending_.append(size, end).append("\r\n");
        pending_.append(bytes).append("\r\n");
        return flush({});
    }

    void abort() override { aborted_ = true; }

    // The request's own framing was broken: the listener answers instead of
    // the handler and closes; the handler's answer goes nowhere.
    void refuse(int status, std::string_view text) {
        if (status_ != 0) {
            aborted_ = true;
            return;
        }
        wantsClose_ = true;
        headers_ = Headers();
        headers_.set("Content-Type", "text/plain; charset=utf-8");
        headers_.set("Content-Length", std::to_string(text.size()));
        writeHeader(status);
        write(text);
        refused_ = true;
    }

    // Completes the answer; false when the connection must be closed.
    bool finish() {
        // The closing chunk is left out after an abort, so the client can tell that a chunked
        // answer was cut short.
        if (aborted_) return false;
        // A handler that wrote nothing still gets an answer: status 200 with an empty body, unless
        // it set a length itself.
        if (status_ == 0) {
            if (!headers_.has("Content-Length")) headers_.set("Content-Length", "0");
            writeHeader(200);
        }
        if (chunked_) pending_ += "0\r\n\r\n";
        if (!flush({})) return false;
        // The client still waits for the missing bytes, and a next answer would be taken for them,
        // so the connection cannot be reused.
        if (!sendsNoBody_ && length_ && written_ < *length_) return false;
        return !closeAfter_ && !wantsClose_;
    }

    void closeAfterAnswer() { wantsClose_ = true; }
    bool started() const { return status_ != 0; }
    bool broken() const { return broken_; }

private:
    bool flush(std::string_view body) {
        if (pending_.empty() && body.empty()) return !broken_;
        std::array<asio::const_buffer, 2> buffers{asio::buffer(pending_),
                                                  asio::buffer(body.data(), body.size())};
        auto ec = c_.run(limits_.write, [&](error_code& e) { asio::write(c_.socket, buffers, e); });
        pending_.clear();
        if (ec) broken_ = true;
        return !broken_;
    }

    Connection& c_;
    const ListenerLimits& limits_;
    bool head_, http10_;
    Headers headers_;
    int status_ = 0;
    std::string pending_;
    std::optional<std::uint64_t> length_;
    std::uint64_t written_ = 0;
    bool chunked_ = false, sendsNoBody_ = false, closeAfter_ = false, wantsClose_ = false;
    bool broken_ = false, aborted_ = false, refused_ = false;
    const ListenerBody* body_ = nullptr;
};

std::expected<std::size_t, std::string> ListenerBody::read(std::span<char> out) {
    if (failure_) return std::unexpected(*failure_);
    if (out.empty()) return 0;
    if (expectContinue_) {
        expectContinue_ = false;
        if (auto ec = c_.run(limits_.write, [&](error_code& e) {
                asio::write(c_.socket, asio::buffer(kContinue), e);
            }))
            return failed(ec.message());
    }
    // Read as much as the caller can take at once: left to itself the
    // buffer grows by 512 bytes a read, and each piece costs a round on
    // to the edge.
    if (buffer_.capacity() < out.size())
        buffer_.reserve(std::min<std::size_t>(out.size(), kMaxBodyRead));
    while (!parser_.is_done()) {
        auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline_ - DeadlineGuard::Clock::now());
        if (left.count() <= 0) {
            platform::shutdownSocket(c_.socket.native_handle());
            return failed("request body timed out");
        }
        auto& body = parser_.get().body();
        body.data = out.data();
        body.size = out.size();
        auto ec = c_.run(std::min(limits_.idle, left),
                         [&](error_code& e) { bh::read_some(c_.socket, buffer_, parser_, e); });
        if (ec == beast::error::timeout) return failed("request body timed out");
        if (ec && ec != bh::error::need_buffer) {
            // Bad chunk framing from a client that is still there.
            if (ec.category() == bh::make_error_code(bh::error::bad_chunk).category() &&
                ec != bh::error::partial_message)
                writer_.refuse(400, "bad request body\n");
            return failed(ec.message());
        }
        std::size_t n = out.size() - body.size;
        if (n > 0) return n;
    }
    return 0;
}

// After answering a request whose body is still coming and before closing:
// stop sending, then drop what arrives for a moment, so that closing with
// unread bytes does not reset the connection before the client has read the
// answer.
void lingerBeforeClose(Connection& c, const ListenerLimits& limits) {
    error_code ignored;
    c.socket.shutdown(tcp::socket::shutdown_send, ignored);
    auto until = DeadlineGuard::Clock::now() + limits.linger;
    std::size_t dropped = 0;
    char scratch[16384];
    while (dropped < limits.drainBytes) {
        auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - DeadlineGuard::Clock::now());
        if (left.count() <= 0) return;
        std::size_t n = 0;
        if (c.run(left, [&](error_code& e) { n = c.socket.read_some(asio::buffer(scratch), e); }))
            return;
        dropped += n;
    }
}

void answerAndClose(Connection& c, const ListenerLimits& limits, int status,
                    std::string_view text) {
    ListenerWriter w(c, limits, false, false);
    w.closeAfterAnswer();
    w.headers().set("Content-Type", "text/plain; charset=utf-8");
    w.headers().set("Content-Length", std::to_string(text.size()));
    w.writeHeader(status);
    w.write(text);
    w.finish();
    if (!w.broken()) lingerBeforeClose(c, limits);
}

void serveConnection(Connection& c, const Handler& handler, const ListenerLimits& limits) {
    beast::flat_buffer buffer;
    for (;;) {
        bh::request_parser<bh::buffer_body> parser;
        parser.header_limit(std::uint32_t(limits.headerBytes));
        parser.body_limit(boost::none);
        auto ec = c.run(limits.idle,
                        [&](error_code& e) { bh::read_header(c.socket, buffer, parser, e); });
        if (ec == bh::error::header_limit)
            return answerAndClose(c, limits, 431, "request header too large\n");
        if (ec == bh::error::end_of_stream || ec == asio::error::eof ||
            ec == beast::error::timeout || ec == asio::error::operation_aborted ||
            ec == asio::error::connection_reset || (c.closing && ec))
            return;
        if (ec) return answerAndClose(c, limits, 400, "bad request\n");

        const auto& message = parser.get();
        // Only chunked framing can end a body of unknown length; with any
        // other coding last, where the next request starts is a guess.
        if (message.count(bh::field::transfer_encoding) && !parser.chunked())
            return answerAndClose(c, limits, 400, "bad transfer encoding\n");
        auto target = std::string_view(message.target().data(), message.target().size());
        auto parsed = parseTarget(target);
        if (!parsed) return answerAndClose(c, limits, 400, "bad request target\n");
        Request request = std::move(*parsed);
        request.method = std::string(message.method_string());
        for (const auto& field : message)
            request.headers.add(std::string(field.name_string()), std::string(field.value()));
        if (auto length = parser.content_length()) request.contentLength = *length;
        bool expectContinue = equalsIgnoreCase(message[bh::field::expect], "100-continue");
        bool keepAlive = message.keep_alive();

        ListenerWriter writer(c, limits, request.method == "HEAD", message.version() < 11);
        ListenerBody body(c, buffer, parser, limits, expectContinue && !parser.is_done(), writer);
        writer.watchBody(&body);
        request.body = &body;
        if (!keepAlive) writer.closeAfterAnswer();
        handler(writer, request);
        if (!writer.finish()) {
            if (body.pending() && !body.awaitingContinue() && !writer.broken())
                lingerBeforeClose(c, limits);
            return;
        }

        // Skip what the handler left unread, within reason, to keep the
        // connection; a body never invited with 100 Continue may not come at all.
        if (!parser.is_done() && body.awaitingContinue()) return;
        std::size_t skipped = 0;
        char scratch[16384];
        while (!parser.is_done()) {
            auto n = body.read(scratch);
            if (!n || *n == 0 || (skipped += *n) > limits.drainBytes) return;
        }
    }
}

}  // namespace

struct Listener::Impl : std::enable_shared_from_this<Listener::Impl> {
    asio::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    asio::signal_set signals{ioc};
    ListenerLimits limits;
    Handler handler;

    std::mutex mu;
    std::condition_variable idle;
    std::set<std::shared_ptr<Connection>> live;
    std::map<std::thread::id, std::thread> threads;  // every connection thread not yet joined
    std::vector<std::thread::id> finished;  // of those, the ones whose connection has ended

    void accept() {
        acceptor.async_accept(blockingContext(), [this](error_code ec, tcp::socket socket) {
            // Not asking for another accept after the acceptor is closed lets the event loop run
            // out of work. Other errors skip one connection and go on.
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
            if (!ec) start(std::move(socket));
            accept();
        });
    }

    void start(tcp::socket socket) {
        error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        socket.non_blocking(false, ignored);
        auto c = std::make_shared<Connection>(std::move(socket));
        std::vector<std::thread> ended;
        {
            std::lock_guard lock(mu);
            live.insert(c);
            ended = takeFinished();
        }
        auto serveThread = [self = shared_from_this(), c]() mutable {
            serveConnection(*c, self->handler, self->limits);
            {
                // Leaves the list before its descriptor is closed, so stop()
                // never shuts down a number the system has handed out again.
                std::lock_guard lock(self->mu);
                self->live.erase(c);
            }
            error_code ignoredClose;
            c->socket.shutdown(tcp::socket::shutdown_both, ignoredClose);
            c->socket.close(ignoredClose);
            c.reset();
            std::lock_guard lock(self->mu);
            self->finished.push_back(std::this_thread::get_id());
            self->idle.notify_all();
        };
        try {
            std::thread thread(std::move(serveThread));
            std::lock_guard lock(mu);
            auto id = thread.get_id();
            threads.emplace(id, std::move(thread));
        } catch (const std::system_error&) {
            // Out of threads: this connection is closed, the others go on.
            std::lock_guard lock(mu);
            live.erase(c);
        }
        // Threads that ended are joined as new ones start, so a long run
        // keeps no stacks of connections long gone; outside the lock, which
        // ending connections need.
        for (auto& thread : ended) thread.join();
    }

    // With `mu` held: the threads of ended connections, to be joined. One
    // that ended before it was listed waits for the next round.
    std::vector<std::thread> takeFinished() {
        std::vector<std::thread> ended;
        std::erase_if(finished, [&](std::thread::id id) {
            // Extracting moves the thread out of the map without a second lookup. An id without a
            // thread returns false and is kept.
            auto node = threads.extract(id);
            if (!node) return false;
            ended.push_back(std::move(node.mapped()));
            return true;
        });
        return ended;
    }
};

Listener::Listener(std::shared_ptr<Impl> i) : impl_(std::move(i)) {}

Listener::~Listener() { stop(); }

Result<std::unique_ptr<Listener>> Listener::open(const ListenAddress& address,
                                                 ListenerLimits limits) {
    auto i = std::make_shared<Impl>();
    i->limits = limits;
    std::string literal = address.host;
    if (literal.starts_with('[')) literal = literal.substr(1, literal.size() - 2);
    error_code ec;
    tcp::endpoint endpoint(asio::ip::make_address(literal, ec), address.port);
    if (!ec) i->acceptor.open(endpoint.protocol(), ec);
    if (!ec) i->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) i->acceptor.bind(endpoint, ec);
    if (!ec) i->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        return fail("listen on " + address.host + ":" + std::to_string(address.port) + ": " +
                    ec.message());
    return std::make_unique<Listener>(std::move(i));
}

std::uint16_t Listener::port() const { return impl_->acceptor.local_endpoint().port(); }

void Listener::serve(Handler handler, bool stopOnSignals) {
    impl_->handler = std::move(handler);
    if (stopOnSignals) {
        impl_->signals.add(SIGINT);
        impl_->signals.add(SIGTERM);
        impl_->signals.async_wait([this](error_code ec, int) {
            if (!ec) stop();
        });
    }
    impl_->accept();
    impl_->ioc.run();

    // Close what is still open and give running handlers a moment to end.
    std::unique_lock lock(impl_->mu);
    for (const auto& c : impl_->live) {
        c->closing = true;
        platform::shutdownSocket(c->socket.native_handle());
    }
    impl_->idle.wait_for(lock, impl_->limits.stopGrace,
                         [this] { return impl_->threads.size() == impl_->finished.size(); });
    auto ended = impl_->takeFinished();
    // A handler still blocked elsewhere (on an edge that never answers) must
    // not hold up the process's exit: its thread is let go, keeping the
    // listener's state alive until it ends.
    for (auto& [id, thread] : impl_->threads) thread.detach();
    impl_->threads.clear();
    lock.unlock();
    for (auto& thread : ended) thread.join();
}

void Listener::stop() {
    asio::post(impl_->ioc, [i = impl_.get()] {
        error_code ignored;
        i->acceptor.close(ignored);
        i->signals.cancel(ignored);
    });
}

}  // namespace tabrix::http
