/*
 * Accepts TCP connections, optionally wraps them in TLS, and runs each as a coroutine that reads
 * requests, hands them to the App and writes the answers. The accept loop asks the slots for a
 * ticket first; without one the client gets a short 503 or is just closed. A ticket travels with
 * its connection through the handshake and the request loop, and its destruction returns the slot.
 * Deadlines are set afresh on the lowest layer before each network step. All coroutines share one
 * io_context, run by a small pool of threads until stop is called.
 */
#include "http/server.hpp"

#include "http/connection_slots.hpp"

#include <sys/resource.h>

#include <array>
#include <atomic>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace edge {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kWriteTimeout = std::chrono::seconds(30);
// Shorter than the normal write limit because a refused connection holds a descriptor without
// holding a slot.
constexpr auto kRefusalTimeout = std::chrono::seconds(2);
// 16384 bytes; a longer header ends in the 431 answer from malformed.
constexpr std::size_t kHeaderLimit = 16 * 1024;
// Descriptors kept for the databases, the workers' sockets and the refusals.
constexpr std::size_t kReservedDescriptors = 128;
// Limits how many refused connections are being answered at the same time; the rest are closed
// without a word.
constexpr std::size_t kMaxRefusing = 64;
constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);

// The bound on connections: what was asked, within the open-file limit.
std::size_t connectionCapacity(std::size_t asked) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        // A limit of 1024 leaves room for 896 connections. At 256 or below half is used instead,
        // so 256 gives 128 and 200 gives 100; the subtraction therefore never underflows.
        std::size_t room = limit.rlim_cur > 2 * kReservedDescriptors
                               ? static_cast<std::size_t>(limit.rlim_cur) - kReservedDescriptors
                               : static_cast<std::size_t>(limit.rlim_cur) / 2;
        // At least one slot remains even if zero was asked for.
        return std::max<std::size_t>(1, std::min(asked, room));
    }
    // The limit is unknown or infinite here, so the requested number stands.
    return asked;
}

// A request the parser refused: the answer it is owed before the close, if any.
std::optional<ApiError> malformed(const beast::error_code& ec) {
    if (ec == http::error::header_limit)
        return ApiError{431, "headers_too_large", "The request headers are too large."};
    // These get no answer from here: the client has gone or stopped midway, or, for body_limit,
    // serve has already chosen its own 413.
    if (ec == http::error::end_of_stream || ec == http::error::partial_message ||
        ec == http::error::body_limit)
        return std::nullopt;
    // Compares categories, so any other HTTP parser error becomes a 400, while socket errors and
    // timeouts, which belong to other categories, get no answer.
    if (ec.category() == http::make_error_code(http::error::bad_method).category())
        return ApiError{400, "malformed_request", "The request is not valid HTTP."};
    return std::nullopt;
}

bool splitListen(const std::string& listen, std::string& host, std::string& port) {
    // Searches from the right because an IPv6 host contains colons itself: "[::1]:8080" gives host
    // "::1" and port "8080", with the brackets stripped below.
    auto colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = listen.substr(0, colon);
    port = listen.substr(colon + 1);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return !port.empty();
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Lets decodePath tell a non-hex character from the digit zero.
    return -1;
}

// Percent-decodes a path; refuses bad escapes and decoded NUL.
bool decodePath(std::string_view in, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        // An escape needs two characters after the percent sign: "%4" is refused, while "%41"
        // becomes 4 * 16 + 1 = 65, the letter A.
        if (i + 2 >= in.size()) return false;
        int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
        out += static_cast<char>(hi * 16 + lo);
        // Skips both digits, so decoded output is never decoded again: "%2541" becomes "%41" and
        // stays so.
        i += 2;
    }
    return true;
}

// Who is at the other end of a connection.
struct Peer {
    bool loopback = false;
    std::string address;
};

// Copies a parsed request into the App's own type. The result is filled in even when ok is false;
// serve then answers 400 without passing it to the App.
ApiRequest toApiRequest(const http::request<http::string_body>& req, const Peer& peer, bool& ok) {
    ApiRequest r;
    r.method = std::string(req.method_string());
    std::string_view target = req.target();
    auto q = target.find('?');
    // Without a question mark q is npos and substr takes the whole target. The query below is
    // passed on still encoded.
    ok = decodePath(target.substr(0, q), r.path) && r.path.starts_with('/');
    if (q != std::string_view::npos) r.query = std::string(target.substr(q + 1));
    for (const auto& field : req) {
        std::string name(field.name_string());
        // Header names are case-insensitive in HTTP, so they are stored in lower case to give
        // lookups one spelling.
        for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        r.headers.emplace(std::move(name), std::string(field.value()));
    }
    r.body = req.body();
    r.fromLoopback = peer.loopback;
    r.remoteAddress = peer.address;
    return r;
}

http::response<http::string_body> toHttp(const ApiResponse& a, unsigned version, bool keepAlive) {
    http::response<http::string_body> res{static_cast<http::status>(a.status), version};
    res.set(http::field::server, "tabrix-demo-edge");
    res.set(http::field::content_type, "application/json; charset=utf-8");
    res.set(http::field::cache_control, "no-store");
    // A handler's own type and caching (a photo, a page) replace the JSON defaults.
    for (const auto& [name, value] : a.headers) {
        // set replaces the default, which avoids two content types in one answer. Other headers
        // use insert, so several Set-Cookie lines can stand side by side.
        if (beast::iequals(name, "Content-Type") || beast::iequals(name, "Cache-Control"))
            res.set(name, value);
        else
            res.insert(name, value);
    }
    res.body() = a.body;
    res.keep_alive(keepAlive);
    // Sets the Content-Length from the body, so it must come after the body is assigned.
    res.prepare_payload();
    return res;
}

}  // namespace

bool isLoopbackListen(const std::string& listen) {
    std::string host, port;
    // Text that cannot be split, or a host that is neither "localhost" nor a numeric address,
    // counts as not loopback.
    if (!splitListen(listen, host, port)) return false;
    if (host == "localhost") return true;
    boost::system::error_code ec;
    auto address = asio::ip::make_address(host, ec);
    return !ec && address.is_loopback();
}

struct Server::Impl {
    App& app;
    bool faultsEnabled;
    int threads;
    // Before the io_context: the connections it still holds when it goes
    // give their slots back and end their TLS sessions.
    ConnectionSlots slots;
    // Counts the refuse coroutines in progress; atomic because they run on different strands and
    // threads.
    std::atomic<std::size_t> refusing{0};
    // How long a connection may wait for the first byte of a request, and
    // then again for the whole request, header and body.
    std::chrono::milliseconds timeout;
    // Empty means plain HTTP. The accept loop, refusals and origin() all decide by it.
    std::optional<ssl::context> tls;
    asio::io_context io;
    tcp::acceptor acceptor{io};

    // Does all the setup that can fail, so a bad address, port, certificate or an occupied port
    // throws before any thread starts.
    Impl(App& a, const Config& config)
        : app(a),
          faultsEnabled(config.faults),
          threads(std::max(1, config.threads)),
          slots(connectionCapacity(config.maxConnections)),
          timeout(config.connectionTimeoutMs) {
        std::string host, port;
        if (!splitListen(config.listen, host, port))
            throw std::runtime_error("--listen must be HOST:PORT");
        // make_address takes numeric addresses only, so the one accepted name is translated by
        // hand, to IPv4.
        if (host == "localhost") host = "127.0.0.1";
        boost::system::error_code ec;
        auto address = asio::ip::make_address(host, ec);
        if (ec) throw std::runtime_error("--listen needs a numeric address, not " + host);
        unsigned long portNumber = 0;
        try {
            portNumber = std::stoul(port);
        } catch (...) {
            throw std::runtime_error("--listen has an invalid port " + port);
        }
        // Port 0 passes; the system then picks a free port, which port() and origin() report.
        if (portNumber > 65535) throw std::runtime_error("--listen has an invalid port " + port);
        if (!config.tlsCert.empty()) {
            tls.emplace(ssl::context::tls_server);
            // Rules out every protocol older than TLS 1.2.
            tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                             ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                             ssl::context::no_tlsv1_1);
            tls->use_certificate_chain_file(config.tlsCert, ec);
            if (ec)
                throw std::runtime_error("cannot read --tls-cert " + config.tlsCert + ": " +
                                         ec.message());
            tls->use_private_key_file(config.tlsKey, ssl::context::pem, ec);
            if (ec)
                throw std::runtime_error("cannot read --tls-key " + config.tlsKey + ": " +
                                         ec.message());
        }
        tcp::endpoint endpoint(address, static_cast<unsigned short>(portNumber));
        acceptor.open(endpoint.protocol());
        acceptor.set_option(asio::socket_base::reuse_address(true));
        acceptor.bind(endpoint, ec);
        if (ec) throw std::runtime_error("cannot listen on " + config.listen + ": " + ec.message());
        // From here the system queues incoming connections, though none is accepted until run
        // starts the loop.
        acceptor.listen();
    }

    asio::awaitable<void> accept() {
        asio::steady_timer pause(io);
        for (;;) {
            // Each connection lives on its own strand: its coroutine, its
            // deadline and an eviction never run at once, so only it closes
            // its socket.
            auto [ec, socket] = co_await acceptor.async_accept(asio::make_strand(io),
                                                               asio::as_tuple(asio::use_awaitable));
            if (ec) {
                // This is how the loop ends once stop has closed the acceptor.
                if (ec == asio::error::operation_aborted) co_return;
                // Out of descriptors (or memory): give connections time to end
                // instead of retrying at once.
                pause.expires_after(kAcceptBackoff);
                co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
                continue;
            }
            Peer peer;
            boost::system::error_code rec;
            auto remote = socket.remote_endpoint(rec);
            // The lookup fails if the client has already gone. The peer then keeps its defaults
            // and is not treated as loopback.
            if (!rec) peer = {remote.address().is_loopback(), remote.address().to_string()};
            auto executor = socket.get_executor();
            // May evict an idle connection. That one closes a little later on its own strand, so
            // for a moment more sockets can be open than the capacity.
            auto ticket = slots.admit();
            if (!ticket) {
                // A TLS client could not read a plain answer: it is only closed.
                if (!tls)
                    asio::co_spawn(executor, refuse(beast::tcp_stream(std::move(socket))),
                                   asio::detached);
            } else if (tls) {
                asio::co_spawn(executor,
                               serveTls(std::move(socket), std::move(peer), std::move(*ticket)),
                               asio::detached);
            } else {
                asio::co_spawn(executor,
                               serve(beast::tcp_stream(std::move(socket)), std::move(peer),
                                     std::move(*ticket), {}),
                               asio::detached);
            }
        }
    }

    // Every slot is busy: say so briefly, or just close when many are being told.
    asio::awaitable<void> refuse(beast::tcp_stream stream) {
        // fetch_add returns the count before this one, so values 0 to 63 are answered and the 65th
        // concurrent refusal is only closed.
        if (refusing.fetch_add(1) < kMaxRefusing) {
            ApiError full{503, "too_many_connections",
                          "The outlet server has too many open connections. Try again."};
            full.retryAfterSeconds = 1;
            if (co_await write(stream, toHttp(errorResponse(full), 11, false), kRefusalTimeout))
                co_await drainBeforeClose(stream);
        }
        // Balances the increment on both paths, including the one that sent nothing.
        refusing.fetch_sub(1);
    }

    // Lets the slots cut this connection while it waits for a request.
    struct Cutter {
        beast::tcp_stream* layer;
    };
    template <typename Stream>
    static std::function<void()> cutterFor(Stream& stream, std::shared_ptr<Cutter>& holder) {
        // The waiting coroutine owns the holder and the callback keeps only a weak pointer. Once
        // the wait is over the holder is gone, so a late cut finds nothing and cannot touch a
        // stream that has moved or ended.
        holder = std::make_shared<Cutter>(Cutter{&beast::get_lowest_layer(stream)});
        return [executor = holder->layer->get_executor(), weak = std::weak_ptr<Cutter>(holder)] {
            // Posted to the connection's own strand because the caller is another connection's
            // admit, running on a different one.
            asio::post(executor, [weak] {
                if (auto cutter = weak.lock()) cutter->layer->cancel();
            });
        };
    }

    // Waits for the client's first raw bytes before starting the handshake, so a socket that opens
    // and says nothing stays evictable like an idle plain connection.
    asio::awaitable<void> serveTls(tcp::socket socket, Peer peer, ConnectionSlots::Ticket ticket) {
        beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), *tls);
        beast::flat_buffer first;
        {
            std::shared_ptr<Cutter> cutter;
            ticket.idle(cutterFor(stream, cutter));
            auto& layer = beast::get_lowest_layer(stream);
            layer.expires_after(timeout);
            auto [ec, n] = co_await layer.async_read_some(first.prepare(4096),
                                                          asio::as_tuple(asio::use_awaitable));
            // Comes before the error check, so the entry drops its callback whichever way the read
            // ended.
            ticket.busy();
            if (ec) co_return;
            first.commit(n);
        }
        // The handshake gets a full timeout of its own, separate from the wait for the first byte.
        // Leaving on error destroys the ticket and so frees the slot.
        beast::get_lowest_layer(stream).expires_after(timeout);
        auto [ec, used] = co_await stream.async_handshake(ssl::stream_base::server, first.data(),
                                                          asio::as_tuple(asio::use_awaitable));
        if (ec) co_return;
        co_await serve(std::move(stream), std::move(peer), std::move(ticket), {});
    }

    // Closing with unread request bytes makes the kernel reset the connection,
    // which can destroy the answer before the client reads it; so stop sending
    // and read what the client still sends, for a bounded time and amount.
    template <typename Stream>
    static asio::awaitable<void> drainBeforeClose(Stream& stream) {
        // Works on the TCP layer even under TLS, since the bytes are thrown away and need no
        // decryption.
        auto& layer = beast::get_lowest_layer(stream);
        beast::error_code ignored;
        layer.socket().shutdown(tcp::socket::shutdown_send, ignored);
        layer.expires_after(std::chrono::seconds(2));
        std::array<char, 16384> scratch;
        // Stops at eight times the body limit or at the first error, which includes the client's
        // close and the two-second deadline.
        for (std::size_t drained = 0; drained < 8 * kBodyLimit;) {
            auto [ec, n] = co_await layer.async_read_some(asio::buffer(scratch),
                                                          asio::as_tuple(asio::use_awaitable));
            if (ec) break;
            drained += n;
        }
    }

    // Waits for the first byte of the next request, evictable meanwhile.
    template <typename Stream>
    asio::awaitable<bool> awaitRequest(Stream& stream, beast::flat_buffer& buffer,
                                       ConnectionSlots::Ticket& ticket) {
        // Bytes left over from the previous read, such as a pipelined request, mean the next one
        // has already begun, so the connection is not offered for eviction.
        if (buffer.size() > 0) co_return true;
        std::shared_ptr<Cutter> cutter;
        ticket.idle(cutterFor(stream, cutter));
        beast::get_lowest_layer(stream).expires_after(timeout);
        auto [ec, n] = co_await stream.async_read_some(buffer.prepare(4096),
                                                       asio::as_tuple(asio::use_awaitable));
        ticket.busy();
        // A timeout, a close by the client and an eviction all end here, and serve then leaves its
        // loop without an answer.
        if (ec) co_return false;
        buffer.commit(n);
        co_return true;
    }

    // Stream, ticket and buffer are taken by value so that they live in the coroutine frame: the
    // slot is held exactly as long as this coroutine exists. One pass of the loop handles one
    // request, and the buffer carries surplus bytes to the next.
    template <typename Stream>
    asio::awaitable<void> serve(Stream stream, Peer peer, ConnectionSlots::Ticket ticket,
                                beast::flat_buffer buffer) {
        for (;;) {
            if (!co_await awaitRequest(stream, buffer, ticket)) break;
            // A parser handles a single message, so each request gets a new one.
            http::request_parser<http::string_body> parser;
            // The limit depends on the route, so it is known only after the header.
            parser.body_limit(boost::none);
            parser.header_limit(kHeaderLimit);
            // Starts one deadline that covers the header and the body together; it is not renewed
            // between the two reads.
            beast::get_lowest_layer(stream).expires_after(timeout);
            auto [headerError, headerBytes] = co_await http::async_read_header(
                stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
            beast::error_code ec = headerError;
            if (!ec) {
                std::size_t limit = bodyLimit(parser.get());
                auto length = parser.content_length();
                // A declared length over the limit is refused before any of the body is read. A
                // chunked body declares none, so the parser's own limit catches it during the
                // read.
                if (length && *length > limit) {
                    ec = http::error::body_limit;
                } else {
                    parser.body_limit(limit);
                    auto [bodyError, bodyBytes] = co_await http::async_read(
                        stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
                    ec = bodyError;
                }
            }
            if (ec) {
                std::optional<ApiError> owed;
                if (ec == http::error::body_limit)
                    owed = ApiError{413, "payload_too_large", "The request body is too large."};
                else
                    owed = malformed(ec);
                if (owed) {
                    // The connection cannot be reused after a bad request, because where the next
                    // one starts is unknown. The version 11 stands for HTTP/1.1.
                    co_await write(stream, toHttp(errorResponse(*owed), 11, false));
                    co_await drainBeforeClose(stream);
                }
                break;
            }
            auto& req = parser.get();
            bool keepAlive = req.keep_alive();
            bool pathOk = false;
            ApiRequest apiRequest = toApiRequest(req, peer, pathOk);

            std::optional<FaultRule> fault;
            // Requests to "/__faults" never use up a rule, so the rules can still be managed while
            // faults are active.
            if (faultsEnabled && apiRequest.path != "/__faults")
                fault = app.faults().take(apiRequest.method, apiRequest.path);
            // A delay only postpones the request; it then goes through normal handling below. The
            // timer suspends this coroutine and leaves the worker thread free.
            if (fault && fault->action == FaultAction::Delay) {
                asio::steady_timer timer(co_await asio::this_coro::executor);
                timer.expires_after(std::chrono::milliseconds(fault->delayMs));
                co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
            }

            ApiResponse response;
            // The order matters: a bad path is answered first, and the status and redirect faults
            // replace the App's work altogether, so the request has no effect.
            if (!pathOk) {
                response = errorResponse({400, "invalid_path", "The request path is not valid."});
            } else if (fault && fault->action == FaultAction::Status) {
                response = errorResponse(
                    {fault->status, "injected_fault", "Injected failure for testing."});
            } else if (fault && fault->action == FaultAction::Redirect) {
                response = errorResponse(
                    {fault->status, "injected_redirect", "Injected redirect for testing."});
                response.headers.emplace_back("Location", fault->location);
            } else {
                // Blocks this worker for the short database work; the pool has several.
                response = app.handle(apiRequest);
                if (fault && fault->action == FaultAction::SetCookie)
                    response.headers.emplace_back("Set-Cookie", fault->cookie);
                // The App has already handled the request, so its changes stand while the client
                // sees the connection close. This lets a test exercise retries.
                if (fault && fault->action == FaultAction::DropAfterCommit)
                    break;  // the answer is lost
            }
            if (!co_await write(stream, toHttp(response, req.version(), keepAlive)) || !keepAlive)
                break;
        }
        boost::system::error_code ignored;
        // Errors are ignored because the client may have closed first. The socket itself closes
        // when the stream is destroyed with the coroutine.
        beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_both, ignored);
    }

    std::size_t bodyLimit(const http::request_parser<http::string_body>::value_type& req) const {
        std::string_view target = req.target();
        std::string path;
        // A path that cannot be decoded gets the general limit; serve goes on to answer it with
        // invalid_path.
        if (!decodePath(target.substr(0, target.find('?')), path)) return kBodyLimit;
        return app.bodyLimit(req.method_string(), path);
    }

    template <typename Stream>
    static asio::awaitable<bool> write(Stream& stream, http::response<http::string_body> response,
                                       std::chrono::seconds timeout = kWriteTimeout) {
        // Replaces the read deadline, so a slow request does not shorten the time for its answer.
        // The response is a by-value parameter because it must outlive the asynchronous write.
        beast::get_lowest_layer(stream).expires_after(timeout);
        auto [ec, n] =
            co_await http::async_write(stream, response, asio::as_tuple(asio::use_awaitable));
        co_return !ec;
    }
};

Server::Server(App& app, const Config& config) : impl_(std::make_unique<Impl>(app, config)) {}
Server::~Server() = default;

// Asks the socket instead of the configuration, so the answer is right even when port 0 was
// requested.
unsigned short Server::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string Server::origin() const {
    auto endpoint = impl_->acceptor.local_endpoint();
    std::string host = endpoint.address().to_string();
    if (endpoint.address().is_v6()) host = "[" + host + "]";
    return std::string(impl_->tls ? "https" : "http") + "://" + host + ":" +
           std::to_string(endpoint.port());
}

// Blocks until stop is called. The calling thread works too, so with 4 threads the loop starts 3
// more; they are joined before return because they use impl_.
void Server::run() {
    asio::co_spawn(impl_->io, impl_->accept(), asio::detached);
    std::vector<std::thread> workers;
    for (int i = 1; i < impl_->threads; ++i) workers.emplace_back([this] { impl_->io.run(); });
    impl_->io.run();
    for (auto& w : workers) w.join();
}

void Server::stop() {
    // Returns at once; the work is posted so that the acceptor is closed on a thread of the pool.
    asio::post(impl_->io, [this] {
        boost::system::error_code ignored;
        impl_->acceptor.close(ignored);
        // Makes every run call return without waiting for open connections. Their suspended
        // coroutines are destroyed later, together with the io_context.
        impl_->io.stop();
    });
}

}  // namespace edge
