#include "http/outbound_pool.hpp"

#include <future>
#include <memory>
#include <optional>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "http/blocking_context.hpp"
#include "http/deadline_watch.hpp"
#include "http/tls_verify.hpp"
#include "platform/tcp_socket.hpp"

namespace tabrix::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kPieceSize = 64 * 1024;
constexpr std::size_t kMaxIdleConnections = 32;
constexpr std::uint32_t kHeaderLimit = 64 * 1024;

// A piece buffer left unfilled: every request and answer would otherwise pay
// for zeroing 64 KiB that is always written before it is read.
struct PieceBuffer {
    std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(kPieceSize);
    char* data() { return bytes.get(); }
    std::size_t size() const { return kPieceSize; }
};

// Request bodies are read and sent within one call on the caller's thread, so
// each thread keeps one buffer for them: allocating and freeing 64 KiB per
// request made the allocator return and refetch pages all the time.
PieceBuffer& requestPiece() {
    thread_local PieceBuffer buffer;
    return buffer;
}
constexpr int kMaxInformationalAnswers = 8;
// An idle connection is likely closed by the peer by then.
constexpr auto kIdleLifetime = std::chrono::seconds(90);

// The threads that open outbound connections: name lookup, connect and TLS
// handshake, each with a deadline. Handlers only hand results over to waiting
// callers and never block, so a pair of threads serves any number of callers.
class IoThreads {
public:
    // The work guard keeps run() from returning while nothing is queued, which would end the
    // threads before the first connection is opened.
    IoThreads() : work_(asio::make_work_guard(context_)) {
        for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { context_.run(); });
    }
    ~IoThreads() {
        work_.reset();
        // stop() makes run() return even with operations pending. The joins must finish before
        // context_ is destroyed, since the threads are still inside it.
        context_.stop();
        for (auto& thread : threads_) thread.join();
    }
    asio::io_context& context() { return context_; }

private:
    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::vector<std::thread> threads_;
};

// Shared by every pool alive; started again when a pool appears after all were gone.
std::shared_ptr<IoThreads> sharedIoThreads() {
    static std::mutex mutex;
    // A weak pointer lets the threads end with their last user. The lock spans both check and
    // creation, so two pools appearing at once still share one set.
    static std::weak_ptr<IoThreads> current;
    std::lock_guard lock(mutex);
    auto threads = current.lock();
    if (!threads) {
        threads = std::make_shared<IoThreads>();
        current = threads;
    }
    return threads;
}

struct Outcome {
    error_code ec;
    std::size_t bytes = 0;
};

// Completion handler that hands an operation's result to the waiting caller.
struct Deliver {
    // Held through a shared pointer so the handler can be copied and the promise lives until asio
    // calls it. It can be fulfilled only once, so one Deliver serves one operation.
    std::shared_ptr<std::promise<Outcome>> promise;
    void operator()(error_code ec) const { promise->set_value({ec, 0}); }
    void operator()(error_code ec, std::size_t bytes) const { promise->set_value({ec, bytes}); }
    void operator()(error_code ec, const tcp::endpoint&) const { promise->set_value({ec, 0}); }
};

// Starts an operation on a connection's strand and waits for its result.
// Every touch of a stream happens on its strand, one operation at a time.
template <class Start>
Outcome await(const asio::any_io_executor& strand, Start&& start) {
    // Capturing `start` by reference works because this call blocks until the operation has
    // completed. Calling it from the strand itself would deadlock: get() would block the strand
    // that has to run the completion.
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    asio::dispatch(strand, [&start, promise] { start(Deliver{promise}); });
    return future.get();
}

OutboundError failure(std::string_view stage, const error_code& ec) {
    if (ec == beast::error::timeout) return {std::string(stage) + ": timed out"};
    return {std::string(stage) + ": " + ec.message()};
}

OutboundError requestFailure(std::string message) { return {std::move(message), false}; }

bool isToken(std::string_view s) {
    // A space, colon or line break in a method or field name would change how the receiver splits
    // the head, so only token characters pass, and at least one is required.
    return !s.empty() && std::ranges::all_of(s, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

bool isFieldValue(std::string_view s) {
    // A line break inside a value would end the field early and turn the rest into further header
    // lines. An empty value is accepted.
    return std::ranges::none_of(s, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

bool isTarget(std::string_view s) {
    // Spaces would split the request line. Bytes above 0x7f are refused whether char is signed or
    // not: as negative values they fail the first comparison, as positive ones the second.
    return !s.empty() && s.front() == '/' &&
           std::ranges::all_of(s, [](char c) { return c > ' ' && c < 0x7f; });
}

}  // namespace

class OutboundConnection {
public:
    explicit OutboundConnection(asio::any_io_executor strand)
        : strand(strand), stream(std::in_place_index<0>, strand) {}

    beast::tcp_stream& tcp() {
        return stream.index() == 0 ? std::get<0>(stream)
                                   : beast::get_lowest_layer(std::get<1>(stream));
    }
    template <class F>
    decltype(auto) visit(F&& f) {
        return std::visit(std::forward<F>(f), stream);
    }

    asio::any_io_executor strand;
    std::variant<beast::tcp_stream, beast::ssl_stream<beast::tcp_stream>> stream;
    beast::flat_buffer buffer;  // bytes read past the last answer; empty between exchanges
    PieceBuffer piece;  // answer body pieces, kept with the connection for the next exchange
    // Set by giveBack and read by takeIdle; it has no meaning while an exchange is running.
    Clock::time_point idleSince;
};

struct OutboundPoolState {
    OutboundPoolState(OutboundTarget target, OutboundTimeouts timeouts)
        : target(std::move(target)), timeouts(timeouts) {
        tls.set_default_verify_paths();
        // The peer's certificate must chain to the system's default trust store, or the handshake
        // fails. The check of the name or address is added per connection in open().
        tls.set_verify_mode(asio::ssl::verify_peer);
        SSL_CTX_set_min_proto_version(tls.native_handle(), TLS1_2_VERSION);
        // ALPN names are each preceded by their length: 8, then the eight characters of
        // "http/1.1", nine bytes with no terminating zero. Offering nothing else matters because
        // the parser here reads only HTTP/1.
        static constexpr unsigned char alpn[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
        SSL_CTX_set_alpn_protos(tls.native_handle(), alpn, sizeof alpn);
    }

    std::expected<std::unique_ptr<OutboundConnection>, OutboundError> open();
    std::unique_ptr<OutboundConnection> takeIdle();
    void giveBack(std::unique_ptr<OutboundConnection> connection);

    std::shared_ptr<IoThreads> io = sharedIoThreads();  // first: outlives the connections
    const OutboundTarget target;
    const OutboundTimeouts timeouts;
    asio::ssl::context tls{asio::ssl::context::tls_client};
    std::mutex mutex;
    // Guarded by `mutex` and used as a stack. Being declared last, it is destroyed first, while
    // the TLS context and the I/O threads still exist.
    std::vector<std::unique_ptr<OutboundConnection>> idle;
};

std::expected<std::unique_ptr<OutboundConnection>, OutboundError> OutboundPoolState::open() {
    auto connection = std::make_unique<OutboundConnection>(asio::make_strand(io->context()));
    const auto& strand = connection->strand;
    auto deadline = Clock::now() + timeouts.connect;
    std::string port = std::to_string(target.port);

    tcp::resolver::results_type endpoints;
    if (target.numericHost) {
        error_code ec;
        auto address = asio::ip::make_address(target.host, ec);
        if (ec) return std::unexpected(failure("address", ec));
        endpoints = tcp::resolver::results_type::create(tcp::endpoint(address, target.port),
                                                        target.host, port);
    } else {
        struct Lookup {
            explicit Lookup(const asio::any_io_executor& strand)
                : resolver(strand), timer(strand) {}
            tcp::resolver resolver;
            asio::steady_timer timer;
            tcp::resolver::results_type results;
            bool timedOut = false;
        };
        auto lookup = std::make_shared<Lookup>(strand);
        auto outcome = await(strand, [&](Deliver done) {
            lookup->timer.expires_at(deadline);
            lookup->timer.async_wait([lookup](error_code ec) {
                if (ec) return;
                lookup->timedOut = true;
                lookup->resolver.cancel();
            });
            lookup->resolver.async_resolve(
                target.host, port,
                [lookup, done](error_code ec, tcp::resolver::results_type results) {
                    lookup->timer.cancel();
                    lookup->results = std::move(results);
                    done(ec);
                });
        });
        if (lookup->timedOut) return std::unexpected(failure("name lookup", beast::error::timeout));
        if (outcome.ec) return std::unexpected(failure("name lookup", outcome.ec));
        endpoints = lookup->results;
    }

    auto& tcpStream = connection->tcp();
    tcpStream.expires_at(deadline);
    auto connected = await(strand, [&](Deliver done) { tcpStream.async_connect(endpoints, done); });
    if (connected.ec) return std::unexpected(failure("connect", connected.ec));
    error_code ignored;
    tcpStream.socket().set_option(tcp::no_delay(true), ignored);
    platform::setTcpKeepAlive(tcpStream.socket().native_handle(),
                              std::chrono::duration_cast<std::chrono::seconds>(timeouts.keepAlive));

    if (target.tls) {
        beast::tcp_stream plain = std::move(std::get<0>(connection->stream));
        auto& tlsStream = connection->stream.emplace<1>(std::move(plain), tls);
        SSL* ssl = tlsStream.native_handle();
        if (target.numericHost) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), target.host.c_str());
        } else {
            // Names are checked and sent without the trailing dot of a fully qualified name.
            std::string name = target.host.ends_with('.')
                                   ? target.host.substr(0, target.host.size() - 1)
                                   : target.host;
            SSL_set_tlsext_host_name(ssl, name.c_str());
            SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            SSL_set1_host(ssl, name.c_str());
        }
        connection->tcp().expires_after(timeouts.tlsHandshake);
        auto handshake = await(strand, [&](Deliver done) {
            tlsStream.async_handshake(asio::ssl::stream_base::client, done);
        });
        if (handshake.ec) {
            if (auto problem = certificateProblem(ssl))
                return std::unexpected(OutboundError{"TLS handshake: " + *problem});
            return std::unexpected(failure("TLS handshake", handshake.ec));
        }
    }
    // From here on the caller's own thread exchanges on the connection with
    // blocking calls: no hand-over between threads per read or write.
    connection->tcp().expires_never();
    auto& socket = connection->tcp().socket();
    error_code ec;
    auto protocol = socket.local_endpoint(ec).protocol();
    if (ec) return std::unexpected(failure("socket", ec));
    auto descriptor = socket.release(ec);
    if (ec) return std::unexpected(failure("socket", ec));
    socket = tcp::socket(blockingContext());
    socket.assign(protocol, descriptor, ec);
    if (ec) {
        platform::closeSocket(descriptor);
        return std::unexpected(failure("socket", ec));
    }
    socket.non_blocking(false, ec);
    if (ec) return std::unexpected(failure("socket mode", ec));
    return connection;
}

// Takes the most recently returned connection first, as it is the least likely to have been closed
// by the peer. One idle for 90 s or more, or found stale, is dropped and the next is tried; null
// means the caller must open a new one. The checks and the closing of rejects happen outside the
// lock, so other callers need not wait for them.
std::unique_ptr<OutboundConnection> OutboundPoolState::takeIdle() {
    for (;;) {
        std::unique_ptr<OutboundConnection> connection;
        {
            std::lock_guard lock(mutex);
            if (idle.empty()) return nullptr;
            connection = std::move(idle.back());
            idle.pop_back();
        }
        if (Clock::now() - connection->idleSince < kIdleLifetime &&
            !platform::idleSocketIsStale(connection->tcp().socket().native_handle()))
            return connection;
    }
}

void OutboundPoolState::giveBack(std::unique_ptr<OutboundConnection> connection) {
    connection->idleSince = Clock::now();
    std::lock_guard lock(mutex);
    // With 32 connections already held, this one is not stored and closes when the argument is
    // destroyed.
    if (idle.size() < kMaxIdleConnections) idle.push_back(std::move(connection));
}

struct OutboundResponse::Exchange {
    using Parser = bhttp::response_parser<bhttp::buffer_body>;

    ~Exchange() {
        if (connection && !failed && parser->is_done() && parser->keep_alive() &&
            connection->buffer.size() == 0)
            pool->giveBack(std::move(connection));
    }

    std::shared_ptr<OutboundPoolState> pool;
    std::unique_ptr<OutboundConnection> connection;
    std::unique_ptr<Parser> parser;
    bool failed = false;
};

OutboundResponse::OutboundResponse(std::unique_ptr<Exchange> exchange, int status, Headers headers)
    : exchange_(std::move(exchange)), status_(status), headers_(std::move(headers)) {}
// Defaulted at this point because destroying or replacing an Exchange needs its full definition.
OutboundResponse::OutboundResponse(OutboundResponse&&) noexcept = default;
OutboundResponse& OutboundResponse::operator=(OutboundResponse&&) noexcept = default;
OutboundResponse::~OutboundResponse() = default;

// Can be true before any read(), for instance for an answer to HEAD or one with a zero length.
bool OutboundResponse::complete() const { return exchange_->parser->is_done(); }

std::expected<std::string_view, OutboundError> OutboundResponse::read() {
    auto& x = *exchange_;
    auto& connection = *x.connection;
    while (!x.parser->is_done()) {
        auto& body = x.parser->get().body();
        body.data = connection.piece.data();
        body.size = connection.piece.size();
        // No deadline for the body: a long answer may take as long as it needs.
        error_code ec;
        connection.visit(
            [&](auto& stream) { bhttp::read_some(stream, connection.buffer, *x.parser, ec); });
        if (ec && ec != bhttp::error::need_buffer) {
            x.failed = true;
            return std::unexpected(failure("reading the answer", ec));
        }
        std::size_t got = connection.piece.size() - x.parser->get().body().size;
        if (got > 0) return std::string_view(connection.piece.data(), got);
    }
    return std::string_view{};
}

namespace {

// `framing` is either empty or a whole header line with its line break; the final "\r\n" is the
// blank line that ends the head. Names and values go in unescaped, so send() must have checked
// them before.
std::string requestHead(const OutboundRequest& request, std::string_view framing) {
    std::string head = request.method + " " + request.target + " HTTP/1.1\r\n";
    for (const auto& field : request.headers) head += field.name + ": " + field.value + "\r\n";
    head += framing;
    head += "\r\n";
    return head;
}

// Sends the head and the whole body. `first` is the part of a body without a
// length already read from the caller, in this thread's request piece (sent before
// the next piece is read into it); `bodyEnded` says there is no more.
std::expected<void, OutboundError> writeRequest(OutboundConnection& connection,
                                                OutboundRequest& request, std::string_view first,
                                                bool bodyEnded) {
    auto& piece = requestPiece();
    auto readPiece = [&](std::size_t most) -> std::expected<std::string_view, OutboundError> {
        if (!request.body) return std::string_view{};
        auto n = request.body->read(std::span<char>(piece.data(), std::min(most, piece.size())));
        if (!n) return std::unexpected(requestFailure("reading the request body: " + n.error()));
        return std::string_view(piece.data(), *n);
    };
    auto send = [&](std::initializer_list<asio::const_buffer> buffers)
        -> std::expected<void, OutboundError> {
        error_code ec;
        connection.visit([&](auto& stream) { asio::write(stream, buffers, ec); });
        if (ec) return std::unexpected(failure("sending the request", ec));
        return {};
    };

    if (request.contentLength) {
        std::string head = requestHead(
            request, "Content-Length: " + std::to_string(*request.contentLength) + "\r\n");
        if (auto sent = send({asio::buffer(head)}); !sent) return sent;
        for (std::uint64_t remaining = *request.contentLength; remaining > 0;) {
            auto bytes =
                readPiece(static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kPieceSize)));
            if (!bytes) return std::unexpected(bytes.error());
            if (bytes->empty())
                return std::unexpected(requestFailure("the request body ended early"));
            if (auto sent = send({asio::buffer(*bytes)}); !sent) return sent;
            remaining -= bytes->size();
        }
        return {};
    }
    if (bodyEnded) {
        bool expectsBody =
            request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
        return send(
            {asio::buffer(requestHead(request, expectsBody ? "Content-Length: 0\r\n" : ""))});
    }
    // A body of unknown length goes out chunked, each piece as it is read.
    std::string head = requestHead(request, "Transfer-Encoding: chunked\r\n");
    if (auto sent = send({asio::buffer(head)}); !sent) return sent;
    for (std::string_view bytes = first; !bytes.empty();) {
        char size[20];
        int length = std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
        if (auto sent =
                send({asio::buffer(size, length), asio::buffer(bytes), asio::buffer("\r\n", 2)});
            !sent)
            return sent;
        auto next = readPiece(kPieceSize);
        if (!next) return std::unexpected(next.error());
        bytes = *next;
    }
    return send({asio::buffer("0\r\n\r\n", 5)});
}

}  // namespace

OutboundPool::OutboundPool(OutboundTarget target, OutboundTimeouts timeouts)
    : state_(std::make_shared<OutboundPoolState>(std::move(target), timeouts)) {}

OutboundPool::~OutboundPool() = default;

std::expected<OutboundResponse, OutboundError> OutboundPool::send(OutboundRequest& request) {
    if (!isToken(request.method) || !isTarget(request.target))
        return std::unexpected(requestFailure("malformed request line"));
    for (const auto& field : request.headers)
        if (!isToken(field.name) || !isFieldValue(field.value))
            return std::unexpected(requestFailure("malformed header " + field.name));

    // Without a length, the first piece tells an empty body from one to send chunked.
    std::string_view firstPiece;
    bool bodyEnded = !request.body || request.contentLength;
    if (!request.contentLength && request.body) {
        auto& piece = requestPiece();
        auto n = request.body->read(std::span<char>(piece.data(), piece.size()));
        if (!n) return std::unexpected(requestFailure("reading the request body: " + n.error()));
        firstPiece = std::string_view(piece.data(), *n);
        bodyEnded = *n == 0;
    }
    bool bodyEmpty = request.contentLength ? *request.contentLength == 0 : bodyEnded;
    bool mayResend = bodyEmpty && (request.method == "GET" || request.method == "HEAD");

    for (bool fresh = false;; fresh = true) {
        std::unique_ptr<OutboundConnection> connection = fresh ? nullptr : state_->takeIdle();
        bool reused = connection != nullptr;
        if (!connection) {
            auto opened = state_->open();
            if (!opened) return std::unexpected(opened.error());
            connection = std::move(*opened);
        }
        // Only a reused connection may have gone stale; a fresh one's failure is the answer.
        bool retry = reused && mayResend;

        if (auto written = writeRequest(*connection, request, firstPiece, bodyEnded); !written) {
            if (retry) continue;
            return std::unexpected(written.error());
        }

        auto exchange = std::make_unique<OutboundResponse::Exchange>();
        exchange->pool = state_;
        auto deadline = Clock::now() + state_->timeouts.responseHeaders;
        bool resend = false;
        for (int informational = 0;; ++informational) {
            exchange->parser = std::make_unique<OutboundResponse::Exchange::Parser>();
            auto& parser = *exchange->parser;
            parser.body_limit(boost::none);
            parser.header_limit(kHeaderLimit);
            if (request.method == "HEAD") parser.skip(true);
            error_code ec;
            {
                DeadlineGuard guard(connection->tcp().socket().native_handle(), deadline);
                connection->visit([&](auto& stream) {
                    bhttp::read_header(stream, connection->buffer, parser, ec);
                });
                if (guard.expired()) ec = beast::error::timeout;
            }
            if (ec) {
                resend = retry && !parser.got_some() && ec != beast::error::timeout;
                if (resend) break;
                return std::unexpected(failure("reading the answer's head", ec));
            }
            int status = static_cast<int>(parser.get().result_int());
            // Nothing here asks for a protocol switch; one cannot be relayed.
            if (status == 101) return std::unexpected(OutboundError{"unexpected protocol switch"});
            if (status >= 200) break;
            if (informational == kMaxInformationalAnswers)
                return std::unexpected(OutboundError{"too many informational answers"});
        }
        if (resend) continue;

        Headers headers;
        for (const auto& field : exchange->parser->get())
            headers.add(std::string(field.name_string()), std::string(field.value()));
        int status = static_cast<int>(exchange->parser->get().result_int());
        exchange->connection = std::move(connection);
        return OutboundResponse(std::move(exchange), status, std::move(headers));
    }
}

}  // namespace tabrix::http
