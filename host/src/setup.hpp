#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "connection_state.hpp"
#include "error.hpp"
#include "http/message.hpp"

namespace tabrix {

inline constexpr std::string_view kSetupRoutePath = "/__tabrix_setup";
inline constexpr std::string_view kSetupPagePath = "/setup";
inline constexpr std::string_view kSetupPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; connect-src "
    "'self'; "
    "base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

// A decoded and validated connection that is not yet in use.
struct SetupChoice {
    std::string mode;
    std::vector<std::string> targets;    // canonical origins to check, in order
    std::function<Result<void>()> save;  // writes the connection file
    std::function<void()> install;       // makes it the running connection
};

// What the setup route needs from the connection state.
struct SetupPorts {
    std::string hostedOrigin;
    // The saved record (null when there is none) and the reason for setup.
    std::function<std::pair<boost::json::value, std::string>()> current;
    // Decodes and validates a body; the error is the 400 message.
    std::function<Result<SetupChoice>(std::string_view body)> prepare;
    // The trusted health check; an error means "did not pass".
    std::function<Result<void>(const std::string& origin)> probe;
};

void writeSetupError(http::ResponseWriter& w, int status, std::string_view code,
                     std::string_view message);

// The route /__tabrix_setup.
http::Handler setupRoute(SetupPorts ports);

// The setup route on the connection state: checks, saves, then installs.
http::Handler handleSetup(std::shared_ptr<ConnectionState> state);

// Puts the setup route before everything, and the setup page before
// everything while setup is needed (and at /setup always).
http::Middleware setupPageMiddleware(std::function<bool()> needsSetup, http::Handler route);

// The embedded setup page.
std::string_view setupPage();

}  // namespace tabrix
