#include <gtest/gtest.h>

#include "edge_origin.hpp"

using tabrix::parseEdgeOrigin;

namespace {

constexpr const char* kNotAnOrigin =
    "edge must be a configured HTTPS origin without credentials, path, query or fragment";
constexpr const char* kNotHttps =
    "edge must use verified HTTPS; --dev-loopback allows numeric loopback synthetic demo HTTP only";
constexpr const char* kNotAsciiHost = "edge must have an ASCII DNS host or numeric IP address";
constexpr const char* kNumericName =
    "numeric edge addresses must use canonical IPv4 or IPv6 notation";
constexpr const char* kBadPort = "edge port must be between 1 and 65535";

struct OriginCase {
    std::string text;
    bool allowLoopback;
    std::string canonical;  // empty when an error is expected
    const char* error = nullptr;
};

OriginCase ok(std::string text, std::string canonical, bool allowLoopback = false) {
    return {std::move(text), allowLoopback, std::move(canonical)};
}
OriginCase bad(std::string text, const char* error, bool allowLoopback = false) {
    return {std::move(text), allowLoopback, "", error};
}

const std::vector<OriginCase>& originCases() {
    static const std::vector<OriginCase> cases = {
        // Canonical rewrites.
        ok("https://example.com", "https://example.com"),
        ok("HTTPS://Example.COM:0443/", "https://example.com"),
        ok("https://example.com:8443", "https://example.com:8443"),
        ok("https://example.com:08443", "https://example.com:8443"),
        ok("https://edge-1.outlet.example.", "https://edge-1.outlet.example."),
        ok("https://EDGE.example.:443/", "https://edge.example."),
        ok("https://1e100.net", "https://1e100.net"),
        ok("https://10.0.0.5.nip.io", "https://10.0.0.5.nip.io"),
        ok("https://[::1]:443", "https://[::1]"),
        ok("https://[::ffff:10.0.0.5]", "https://10.0.0.5"),
        ok("https://[::FFFF:0a00:0005]:8443", "https://10.0.0.5:8443"),
        ok("https://[2001:DB8::1]:8443", "https://[2001:db8::1]:8443"),
        ok("https://[2001:0db8:0000:0000:0000:0000:0000:0001]", "https://[2001:db8::1]"),
        ok("https://[2001:db8:0:1:0:0:0:1]", "https://[2001:db8:0:1::1]"),    // longest zero run
        ok("https://[2001:db8:0:0:1:0:0:1]", "https://[2001:db8::1:0:0:1]"),  // first of equal runs
        ok("https://[2001:db8:0:1:1:1:1:1]",
           "https://[2001:db8:0:1:1:1:1:1]"),  // a lone zero stays
        ok("https://[::]", "https://[::]"),
        ok("https://10.0.0.5", "https://10.0.0.5"),
        ok("https://10.0.0.5:443", "https://10.0.0.5"),
        ok("https://127.0.0.1:8443", "https://127.0.0.1:8443"),
        ok("http://127.0.0.1:8080", "http://127.0.0.1:8080", true),
        ok("http://127.9.8.7", "http://127.9.8.7", true),
        ok("HTTP://127.0.0.1:080", "http://127.0.0.1", true),
        ok("http://[::1]:8080/", "http://[::1]:8080", true),
        ok("http://[::ffff:127.0.0.1]:8080", "http://127.0.0.1:8080", true),

        // Not a bare origin.
        bad("", kNotAnOrigin),
        bad("example.com", kNotAnOrigin),
        bad("//example.com", kNotAnOrigin),
        bad("https://", kNotAnOrigin),
        bad("https://:443", kNotAnOrigin),
        bad("https:///example.com", kNotAnOrigin),
        bad("https:example.com", kNotAnOrigin),
        bad("mailto:edge@example.com", kNotAnOrigin),
        bad("https://user@example.com", kNotAnOrigin),
        bad("https://user:secret@example.com", kNotAnOrigin),
        bad("https://@example.com", kNotAnOrigin),
        bad("https://example.com/api", kNotAnOrigin),
        bad("https://example.com//", kNotAnOrigin),
        bad("https://example.com/%2F", kNotAnOrigin),
        bad("https://example.com?", kNotAnOrigin),
        bad("https://example.com/?a=1", kNotAnOrigin),
        bad("https://example.com#", kNotAnOrigin),
        bad("https://example.com/#x", kNotAnOrigin),
        bad("https://exa#mple.com", kNotAnOrigin),
        bad("https://example.com\\", kNotAnOrigin),
        bad(" https://example.com", kNotAnOrigin),
        bad("https://example.com ", kNotAnOrigin),
        bad("https://example.com\n", kNotAnOrigin),
        bad("https://example.com\r", kNotAnOrigin),
        bad("https://exam\tple.com", kNotAnOrigin),
        bad("https://[::1", kNotAnOrigin),
        bad("https://example.com:80a", kNotAnOrigin),
        bad("https://[fe80::1%eth0]", kNotAnOrigin),  // a bare "%" is a malformed escape
        bad("https://[fe80::1%25]", kNotAnOrigin),
        bad("https://[example.com]", kNotAnOrigin),
        bad("https://exa<mple.com", kNotAnOrigin),
        bad("https://example.com:-1", kNotAnOrigin),
        bad("1https://example.com", kNotAnOrigin),
        bad("http://user@127.0.0.1:8080", kNotAnOrigin, true),

        // Scheme.
        bad("http://example.com", kNotHttps),
        bad("http://127.0.0.1:8080", kNotHttps),
        bad("http://localhost:8080", kNotHttps, true),
        bad("http://10.0.0.5", kNotHttps, true),
        bad("http://[::2]", kNotHttps, true),
        bad("http://128.0.0.1", kNotHttps, true),
        bad("http://127.1", kNotHttps, true),  // not a numeric address at all
        bad("ftp://127.0.0.1", kNotHttps, true),
        bad("http://[fe80::1%25lo]", kNotHttps, true),  // a zone makes the host non-numeric
        bad("http://[::ffff:10.0.0.5]", kNotHttps, true),

        // Host characters.
        bad("https://exa_mple.com", kNotAsciiHost),
        bad("https://ex%41mple.com", kNotAsciiHost),
        bad("https://caf\xc3\xa9.example", kNotAsciiHost),
        bad("https://a..b", kNotAsciiHost),
        bad("https://.example.com", kNotAsciiHost),
        bad("https://example.com..", kNotAsciiHost),
        bad("https://[fe80::1%25eth0]", kNotAsciiHost),
        bad("https://[fe80::1%25eth0]:443", kNotAsciiHost),
        bad("https://[v1.fe80]", kNotAsciiHost),
        bad("https://a!b.example", kNotAsciiHost),

        // Names that read as numbers.
        bad("https://127.1", kNumericName),
        bad("https://10.0.0.010", kNumericName),
        bad("https://0x7f000001", kNumericName),
        bad("https://edge.0x", kNumericName),
        bad("https://edge.0X.", kNumericName),
        bad("https://0X7F000001:8443", kNumericName),
        bad("https://example.123", kNumericName),
        bad("https://127.0.0.1.", kNumericName),
        bad("https://256.1.1.1", kNumericName),
        bad("https://1.2.3.4.5", kNumericName),
        bad("https://4294967295", kNumericName),

        // Port.
        bad("https://example.com:", kBadPort),
        bad("https://example.com:0", kBadPort),
        bad("https://example.com:0000", kBadPort),
        bad("https://example.com:65536", kBadPort),
        bad("https://example.com:99999999999999999999", kBadPort),
        bad("https://[::1]:", kBadPort),
        bad("http://127.0.0.1:0", kBadPort, true),
        ok("https://example.com:65535", "https://example.com:65535"),
        ok("https://example.com:000001", "https://example.com:1"),
    };
    return cases;
}

}  // namespace

TEST(EdgeOrigin, AcceptsCanonicalisesOrRefusesWithTheFirstFailingRule) {
    for (const auto& c : originCases()) {
        SCOPED_TRACE(c.text + (c.allowLoopback ? " (loopback allowed)" : ""));
        auto origin = parseEdgeOrigin(c.text, c.allowLoopback);
        if (c.error) {
            ASSERT_FALSE(origin) << origin->text;
            EXPECT_EQ(origin.error().message, c.error);
        } else {
            ASSERT_TRUE(origin) << origin.error().message;
            EXPECT_EQ(origin->text, c.canonical);
        }
    }
}

TEST(EdgeOrigin, CanonicalTextParsesAgainToItself) {
    for (const auto& c : originCases()) {
        if (c.error) continue;
        SCOPED_TRACE(c.text);
        auto first = parseEdgeOrigin(c.text, c.allowLoopback);
        ASSERT_TRUE(first);
        auto again = parseEdgeOrigin(first->text, c.allowLoopback);
        ASSERT_TRUE(again) << again.error().message;
        EXPECT_EQ(again->text, first->text);
    }
}

TEST(EdgeOrigin, ExposesTheConnectionParts) {
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        std::uint16_t port;
        bool numeric;
        bool ipv6;
        const char* hostHeader;
    };
    const Case cases[] = {
        {"https://Example.com", "https", "example.com", 443, false, false, "example.com"},
        {"https://[2001:DB8::1]:8443/", "https", "2001:db8::1", 8443, true, true,
         "[2001:db8::1]:8443"},
        {"https://[::1]", "https", "::1", 443, true, true, "[::1]"},
        {"https://[::ffff:10.0.0.5]:444", "https", "10.0.0.5", 444, true, false, "10.0.0.5:444"},
        {"http://127.0.0.1:8080", "http", "127.0.0.1", 8080, true, false, "127.0.0.1:8080"},
        {"https://edge.example.", "https", "edge.example.", 443, false, false, "edge.example."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto origin = parseEdgeOrigin(c.text, true);
        ASSERT_TRUE(origin) << origin.error().message;
        EXPECT_EQ(origin->scheme, c.scheme);
        EXPECT_EQ(origin->host, c.host);
        EXPECT_EQ(origin->port, c.port);
        EXPECT_EQ(origin->numeric, c.numeric);
        EXPECT_EQ(origin->ipv6, c.ipv6);
        EXPECT_EQ(origin->hostHeader(), c.hostHeader);
    }
}
