/*
 * Turns a recorded answer into the status, headers and body handed to a web view. An aborted
 * answer fails at once. Otherwise the headers are filtered first, because the one Content-Length
 * kept there decides whether the body is cut to size or the answer fails as too short.
 */
#include "http/web_view_answer.hpp"

#include <boost/beast/http/status.hpp>

#include <charconv>
#include <cstdint>
#include <optional>

namespace tabrix::http {

namespace {

// The explicit length 3 keeps the NUL in the set; read as a plain C string, the set would end
// before it.
bool cleanText(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Framing of the transport, not of the answer: the listener never passes these on.
bool isHopByHop(std::string_view name) {
    return equalsIgnoreCase(name, "Connection") || equalsIgnoreCase(name, "Transfer-Encoding") ||
           equalsIgnoreCase(name, "Keep-Alive");
}

// The whole text must be digits that fit 64 bits: "12" gives 12, while "", "+5", "-1" and "12 "
// give none.
std::optional<std::uint64_t> parseLength(std::string_view text) {
    std::uint64_t n = 0;
    auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (err != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return n;
}

}  // namespace

WebViewAnswer toWebViewAnswer(RecordingWriter&& answer, std::string_view method) {
    WebViewAnswer out;
    if (answer.aborted) {
        out.failed = true;
        return out;
    }
    // A handler that wrote nothing answered 200 with an empty body.
    bool started = answer.started();
    const Headers& given = started ? answer.sentHeaders : answer.headers();
    out.status = answer.status();
    auto reason = boost::beast::http::obsolete_reason(
        boost::beast::http::int_to_status(unsigned(out.status)));
    out.reason.assign(reason.data(), reason.size());

    std::optional<std::uint64_t> length;
    for (const auto& h : given) {
        if (isHopByHop(h.name) || !cleanText(h.name) || !cleanText(h.value)) continue;
        if (equalsIgnoreCase(h.name, "Content-Length")) {
            // Only the first well-formed length counts; the rest would contradict it.
            auto n = parseLength(h.value);
            if (!n || length) continue;
            length = n;
        }
        if (equalsIgnoreCase(h.name, "Content-Type") && out.contentType.empty())
            out.contentType = h.value;
        out.headers.add(h.name, h.value);
    }
    // A length the handler set without writing anything is kept and checked against the empty body
    // below.
    if (!started && !length) {
        length = 0;
        out.headers.add("Content-Length", "0");
    }

    bool bodiless = method == "HEAD" || out.status == 204 || out.status == 304 ||
                    (out.status >= 100 && out.status < 200);
    // Returns before the length check, since a HEAD answer may declare 500 bytes and rightly carry
    // none.
    if (bodiless) return out;
    out.body = std::move(answer.body);
    if (length) {
        // With a declared length of 10, a body of 7 bytes fails and one of 12 is cut to 10.
        if (out.body.size() < *length) {
            out.failed = true;
            out.body.clear();
        } else {
            out.body.resize(std::size_t(*length));
        }
    }
    return out;
}

}  // namespace tabrix::http
