/*
 * Checks over verified HTTPS that an edge answers its health path with 200. probeEdge parses the
 * origin, then runs the exchange coroutine on a private io_context and blocks its caller until a
 * result or the overall deadline. Expected failures come back as a Result, while network errors
 * travel as exceptions that the completion handler turns into messages.
 */
#include "probe_edge.hpp"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "edge_origin.hpp"
#include "http/tls_verify.hpp"

namespace tabrix {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace ssl = asio::ssl;
using asio::use_awaitable;

constexpr std::size_t kMaxBodyRead = 4096;

asio::awaitable<Result<void>> exchange(ssl::context& tls, EdgeOrigin origin,
                                       ProbeTimeouts timeouts) {
    auto executor = co_await asio::this_coro::executor;
    asio::ip::tcp::resolver resolver(executor);
    beast::ssl_stream<beast::tcp_stream> stream(executor, tls);

    // The stream's timers do not cover the name lookup; only the overall deadline in probeEdge
    // bounds it.
    auto endpoints =
        co_await resolver.async_resolve(origin.host, std::to_string(origin.port), use_awaitable);
    beast::get_lowest_layer(stream).expires_after(timeouts.connect);
    co_await beast::get_lowest_layer(stream).async_connect(endpoints, use_awaitable);

    if (!origin.ipv6 && origin.host.find_first_not_of("0123456789.") != std::string::npos)
        SSL_set_tlsext_host_name(stream.native_handle(), origin.host.c_str());
    stream.set_verify_mode(ssl::verify_peer);
    stream.set_verify_callback(ssl::host_name_verification(origin.host));
    beast::get_lowest_layer(stream).expires_after(timeouts.tlsHandshake);
    beast::error_code handshakeError;
    co_await stream.async_handshake(ssl::stream_base::client,
                                    asio::redirect_error(use_awaitable, handshakeError));
    // A certificate problem gets its specific message; other handshake errors, timeouts included,
    // are thrown for probeEdge to word.
    if (handshakeError) {
        if (auto problem = http::certificateProblem(stream.native_handle()))
            co_return fail("edge health check failed: " + *problem);
        throw boost::system::system_error(handshakeError);
    }

    // The whole exchange is bounded by the caller's deadline.
    beast::get_lowest_layer(stream).expires_never();
    bhttp::request<bhttp::empty_body> request(bhttp::verb::get, "/healthz", 11);
    request.set(bhttp::field::host, origin.hostHeader());
    request.set(bhttp::field::accept, "application/json");
    co_await bhttp::async_write(stream, request, use_awaitable);

    beast::flat_buffer buffer;
    bhttp::response_parser<bhttp::buffer_body> parser;
    // The loop below sets its own bound, so a large declared length must not fail the header read
    // before the status is known.
    parser.body_limit(boost::none);
    co_await bhttp::async_read_header(stream, buffer, parser, use_awaitable);
    const unsigned status = parser.get().result_int();

    // Read and discard a little of the body so a well-behaved edge sees a
    // complete exchange; never more than a small bound.
    char sink[kMaxBodyRead];
    std::size_t total = 0;
    while (!parser.is_done() && total < kMaxBodyRead) {
        parser.get().body().data = sink;
        parser.get().body().size = kMaxBodyRead - total;
        beast::error_code ec;
        co_await bhttp::async_read_some(stream, buffer, parser,
                                        asio::redirect_error(use_awaitable, ec));
        // need_buffer only means the sink is full. Other errors end the reading without failing
        // the probe, because the status already decides the outcome.
        if (ec && ec != bhttp::error::need_buffer) break;
        // The parser leaves the unused space in size: with total 0 and 3996 left of 4096, total
        // becomes 100.
        total += kMaxBodyRead - total - parser.get().body().size;
    }

    if (status >= 300 && status <= 399) co_return fail("edge redirects are not allowed");
    if (status != 200) co_return fail("edge health check returned HTTP " + std::to_string(status));
    co_return Result<void>{};
}

}  // namespace

Result<void> probeEdge(const std::string& originText, ProbeTimeouts timeouts) {
    auto origin = parseEdgeOrigin(originText, false);
    if (!origin) return std::unexpected(origin.error());

    ssl::context tls(ssl::context::tls_client);
    tls.set_default_verify_paths();

    asio::io_context io;
    std::optional<Result<void>> outcome;
    asio::co_spawn(
        io, exchange(tls, *origin, timeouts), [&](std::exception_ptr failure, Result<void> result) {
            if (!failure) {
                outcome.emplace(std::move(result));
                return;
            }
            try {
                std::rethrow_exception(failure);
            } catch (const boost::system::system_error& e) {
                outcome.emplace(fail("edge health check failed: " +
                                     (e.code() == beast::error::timeout ? std::string("timed out")
                                                                        : e.code().message())));
            } catch (const std::exception& e) {
                outcome.emplace(fail(std::string("edge health check failed: ") + e.what()));
            }
        });
    // Returns when the coroutine finishes or time runs out, and an empty outcome means the latter.
    // With the default limits, a 3.5 s connect and a 3 s handshake each fit their 4 s but together
    // exceed the 6 s allowed here.
    io.run_for(timeouts.whole);
    if (!outcome) return fail("edge health check timed out");
    return std::move(*outcome);
}

}  // namespace tabrix
