#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "error.hpp"

namespace tabrix {

// A canonical edge origin: "https://host[:port]" with nothing after it.
struct EdgeOrigin {
    std::string scheme;    // "https", or "http" for numeric loopback under the switch
    std::string host;      // canonical, without brackets ("2001:db8::1", "example.com.")
    std::uint16_t port;    // effective port, the scheme's default when none is written
    bool numeric = false;  // an IP address rather than a DNS name
    bool ipv6 = false;
    std::string text;  // the canonical text, e.g. "https://[2001:db8::1]:8443"
    // Value for the Host header and TLS name: host[:port] with brackets for IPv6.
    std::string hostHeader() const;
};

Result<EdgeOrigin> parseEdgeOrigin(std::string_view text, bool allowLoopback);

}  // namespace tabrix
