/*
 * Sends one HTTP/1.1 request over a blocking loopback socket and copies the parsed response into
 * an HttpAnswer.
 */
#include "support/http_client.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace tabrix::testing {

namespace asio = boost::asio;
namespace bh = boost::beast::http;

HttpAnswer httpCall(std::uint16_t port, const HttpCall& call) {
    asio::io_context ioc;
    asio::ip::tcp::socket socket(ioc);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    bh::request<bh::string_body> request{bh::string_to_verb(call.method), call.target, 11};
    // A method Beast does not know has no verb value, so its text is set directly.
    if (request.method() == bh::verb::unknown) request.method_string(call.method);
    bool hostGiven = false;
    for (const auto& [name, value] : call.headers) {
        // Inserting keeps repeated names, where set would replace the earlier one.
        request.insert(name, value);
        hostGiven = hostGiven || tabrix::http::equalsIgnoreCase(name, "Host");
    }
    if (!hostGiven) request.set(bh::field::host, "127.0.0.1:" + std::to_string(port));
    request.body() = call.body;
    // Adds the Content-Length; an empty POST states a length of 0, while an empty GET carries
    // none.
    if (!call.body.empty() || call.method == "POST") request.prepare_payload();
    bh::write(socket, request);

    boost::beast::flat_buffer buffer;
    bh::response_parser<bh::string_body> parser;
    parser.body_limit(64 << 20);
    // A HEAD response may announce a length without sending a body; without this the read would
    // wait for those bytes.
    if (call.method == "HEAD") parser.skip(true);
    bh::read(socket, buffer, parser);
    HttpAnswer answer;
    answer.status = int(parser.get().result_int());
    answer.reason = std::string(parser.get().reason());
    for (const auto& field : parser.get())
        answer.headers.add(std::string(field.name_string()), std::string(field.value()));
    answer.body = parser.get().body();
    return answer;
}

}  // namespace tabrix::testing
