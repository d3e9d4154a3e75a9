#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"
#include "http/message.hpp"

namespace tabrix::http {

inline constexpr std::string_view kListenCookie = "tabrix_key";
inline constexpr std::size_t kMinListenKeyLength = 32;

// The per-launch key: the configured one when given (at least 32 cookie-safe
// characters), else 32 random bytes in hex.
Result<std::string> listenKey(std::optional<std::string_view> configured);

// Guards a loopback listener against other local users and foreign pages:
// the Host must name the listener, every request must carry the key cookie
// (set by /__tabrix_open?key=KEY), and unsafe requests from another origin
// are refused. The key cookie is removed before the request goes on.
// `addressHost` is the listening IP literal as in a URL ("127.0.0.1", "[::1]").
Middleware listenGuard(std::string addressHost, std::uint16_t port, std::string key);

}  // namespace tabrix::http
