#include "edge_origin.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>

#include <boost/url/ipv4_address.hpp>
#include <boost/url/ipv6_address.hpp>

namespace tabrix {

namespace {

constexpr std::string_view kNotAnOrigin =
    "edge must be a configured HTTPS origin without credentials, path, query or fragment";
constexpr std::string_view kNotHttps =
    "edge must use verified HTTPS; --dev-loopback allows numeric loopback synthetic demo HTTP only";
constexpr std::string_view kNotAsciiHost = "edge must have an ASCII DNS host or numeric IP address";
constexpr std::string_view kNumericName =
    "numeric edge addresses must use canonical IPv4 or IPv6 notation";
constexpr std::string_view kBadPort = "edge port must be between 1 and 65535";

std::unexpected<Error> failWith(std::string_view message) { return fail(std::string(message)); }

struct IpAddress {
    bool v6 = false;
    std::array<unsigned char, 16> bytes{};  // IPv4 uses the first four

    bool isV4Mapped() const {
        static constexpr unsigned char prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        return v6 && std::equal(prefix, prefix + 12, bytes.begin());
    }
    // An IPv4-mapped IPv6 address is the IPv4 address it carries.
    IpAddress unmapped() const {
        if (!isV4Mapped()) return *this;
        IpAddress v4;
        std::copy(bytes.begin() + 12, bytes.end(), v4.bytes.begin());
        return v4;
    }
    bool isLoopback() const {
        IpAddress a = unmapped();
        if (!a.v6) return a.bytes[0] == 127;
        static constexpr std::array<unsigned char, 16> one = {0, 0, 0, 0, 0, 0, 0, 0,
                                                              0, 0, 0, 0, 0, 0, 0, 1};
        return a.bytes == one;
    }
};

// RFC 5952: lower-case hex without leading zeros, the longest run (first on a
// tie) of two or more zero groups shortened to "::".
std::string formatV6(const std::array<unsigned char, 16>& bytes) {
    unsigned groups[8];
    for (int i = 0; i < 8; ++i) groups[i] = bytes[2 * i] << 8 | bytes[2 * i + 1];
    int bestStart = -1, bestLength = 1;
    for (int i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && groups[j] == 0) ++j;
        if (j - i > bestLength) bestStart = i, bestLength = j - i;
        i = j;
    }
    std::string out;
    for (int i = 0; i < 8; ++i) {
        if (i == bestStart) {
            out += "::";
            i += bestLength - 1;
            continue;
        }
        if (!out.empty() && out.back() != ':') out += ':';
        char hex[8];
        std::snprintf(hex, sizeof hex, "%x", groups[i]);
        out += hex;
    }
    return out;
}

std::string formatIp(const IpAddress& address) {
    if (address.v6) return formatV6(address.bytes);
    const auto& b = address.bytes;
    return std::to_string(b[0]) + '.' + std::to_string(b[1]) + '.' + std::to_string(b[2]) + '.' +
           std::to_string(b[3]);
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
    return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

bool isScheme(std::string_view s) {
    return !s.empty() && isAlpha(s[0]) && std::ranges::all_of(s, [](char c) {
        return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
    });
}

// RFC 3986 reg-name: unreserved, sub-delims and well-formed escapes. Bytes
// outside ASCII count as escaped so that "café.example" fails on the host rule.
bool isRegName(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (isUnreserved(c) || isSubDelim(c) || static_cast<unsigned char>(c) >= 0x80) continue;
        if (c != '%' || i + 2 >= s.size() || !isHexDigit(s[i + 1]) || !isHexDigit(s[i + 2]))
            return false;
        i += 2;
    }
    return true;
}

bool isIpvFuture(std::string_view s) {
    auto dot = s.find('.');
    if (s.size() < 2 || (s[0] != 'v' && s[0] != 'V') || dot == std::string_view::npos || dot < 2 ||
        dot + 1 == s.size())
        return false;
    return std::all_of(s.begin() + 1, s.begin() + dot, isHexDigit) &&
           std::all_of(s.begin() + dot + 1, s.end(),
                       [](char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; });
}

// The parts of "scheme://host[:port][/]". Boost.URL 1.81 splits a name that
// begins like an IPv4 address ("10.0.0.5.nip.io") at the address, so the
// authority is split here and only the address literals go to its parsers.
struct OriginParts {
    std::string scheme;  // lower case
    std::string host;    // as written; brackets kept for a literal that is not a plain IPv6 address
    std::optional<IpAddress> ip;
    std::optional<std::string_view> port;  // the digits after ":", possibly none
};

std::optional<IpAddress> parseIpv4(std::string_view s) {
    auto parsed = boost::urls::parse_ipv4_address(s);
    if (!parsed) return std::nullopt;
    IpAddress out;
    auto b = parsed->to_bytes();
    std::copy(b.begin(), b.end(), out.bytes.begin());
    return out;
}

std::optional<IpAddress> parseIpv6(std::string_view s) {
    auto parsed = boost::urls::parse_ipv6_address(s);
    if (!parsed) return std::nullopt;
    IpAddress out;
    out.v6 = true;
    auto b = parsed->to_bytes();
    std::copy(b.begin(), b.end(), out.bytes.begin());
    return out;
}

std::optional<OriginParts> splitOrigin(std::string_view text) {
    OriginParts out;
    auto colon = text.find(':');
    if (colon == std::string_view::npos || !isScheme(text.substr(0, colon))) return std::nullopt;
    out.scheme = lower(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    if (!rest.starts_with("//")) return std::nullopt;  // opaque, or no authority
    rest.remove_prefix(2);
    auto authorityEnd = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view after =
        authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
    if (!after.empty() && after != "/") return std::nullopt;  // a path or a query
    if (authority.find('@') != std::string_view::npos) return std::nullopt;

    std::string_view hostPart;
    if (authority.starts_with("[")) {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        hostPart = authority.substr(0, close + 1);
        authority.remove_prefix(close + 1);
        std::string_view literal = hostPart.substr(1, hostPart.size() - 2);
        // A zoned address ("fe80::1%25eth0") names an address on one machine
        // only: it is well formed but not a numeric host.
        auto zone = literal.find("%25");
        if (zone != std::string_view::npos) {
            if (!parseIpv6(literal.substr(0, zone)) || zone + 3 == literal.size() ||
                !isRegName(literal.substr(zone + 3)))
                return std::nullopt;
        } else if ((out.ip = parseIpv6(literal))) {
            hostPart = literal;
        } else if (!isIpvFuture(literal)) {
            return std::nullopt;
        }
    } else {
        hostPart = authority.substr(0, authority.find(':'));
        authority.remove_prefix(hostPart.size());
        if (!isRegName(hostPart)) return std::nullopt;
        out.ip = parseIpv4(hostPart);
    }
    if (hostPart.empty()) return std::nullopt;
    out.host = std::string(hostPart);
    if (!authority.empty()) {
        if (authority[0] != ':' || !std::all_of(authority.begin() + 1, authority.end(), isDigit))
            return std::nullopt;
        out.port = authority.substr(1);
    }
    return out;
}

bool isDnsCharacter(char c) { return isAlpha(c) || isDigit(c) || c == '.' || c == '-'; }

// Letters, digits, "." and "-" only, with no empty label except after one trailing dot.
bool isDnsHost(std::string_view host) {
    if (host.empty() || !std::ranges::all_of(host, isDnsCharacter)) return false;
    if (host.back() == '.') host.remove_suffix(1);
    return !host.empty() && host.front() != '.' && host.back() != '.' &&
           host.find("..") == std::string_view::npos;
}

// A last label that resolvers and browsers would read as a number: "1" in
// 127.1, "0x7f000001", and a bare "0x", which browsers read as zero.
bool lastLabelIsNumeric(std::string_view host) {
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    auto dot = host.rfind('.');
    std::string_view label = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (!label.empty() && std::ranges::all_of(label, isDigit)) return true;
    return label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X') &&
           std::all_of(label.begin() + 2, label.end(), isHexDigit);
}

}  // namespace

std::string EdgeOrigin::hostHeader() const { return text.substr(scheme.size() + 3); }

Result<EdgeOrigin> parseEdgeOrigin(std::string_view text, bool allowLoopback) {
    // 1 and 2. A bare origin, its host read as an address when it is one.
    if (text.find_first_of("#\\\r\n\t ") != std::string_view::npos) return failWith(kNotAnOrigin);
    auto parts = splitOrigin(text);
    if (!parts) return failWith(kNotAnOrigin);
    const std::string& scheme = parts->scheme;
    const std::optional<IpAddress>& ip = parts->ip;

    // 3. Verified HTTPS, or plain HTTP to a numeric loopback address under the switch.
    if (scheme != "https" && !(allowLoopback && scheme == "http" && ip && ip->isLoopback()))
        return failWith(kNotHttps);

    // 4 and 5. A DNS name that no resolver could take for a number.
    std::string host;
    if (!ip) {
        if (!isDnsHost(parts->host)) return failWith(kNotAsciiHost);
        if (lastLabelIsNumeric(parts->host)) return failWith(kNumericName);
        host = lower(parts->host);
    }

    // 6. Port.
    std::uint16_t defaultPort = scheme == "https" ? 443 : 80;
    std::uint16_t port = defaultPort;
    if (parts->port) {
        std::string_view digits = *parts->port;
        auto firstSignificant = digits.find_first_not_of('0');
        digits = firstSignificant == std::string_view::npos ? std::string_view{}
                                                            : digits.substr(firstSignificant);
        unsigned value = 0;
        if (digits.empty() || digits.size() > 5 ||
            std::from_chars(digits.data(), digits.data() + digits.size(), value).ec !=
                std::errc{} ||
            value < 1 || value > 65535)
            return failWith(kBadPort);
        port = static_cast<std::uint16_t>(value);
    }

    // 7 and 8. Canonical text.
    EdgeOrigin origin;
    origin.scheme = scheme;
    origin.port = port;
    if (ip) {
        IpAddress address = ip->unmapped();
        origin.numeric = true;
        origin.ipv6 = address.v6;
        host = formatIp(address);
    }
    origin.host = host;
    // Appended piece by piece: GCC 12 misreports chained string concatenation at -O2.
    origin.text = scheme;
    origin.text += "://";
    if (origin.ipv6) origin.text += '[';
    origin.text += host;
    if (origin.ipv6) origin.text += ']';
    if (port != defaultPort) {
        origin.text += ':';
        origin.text += std::to_string(port);
    }
    return origin;
}

}  // namespace tabrix
