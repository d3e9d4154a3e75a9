#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "connection_state.hpp"
#include "error.hpp"
#include "http/message.hpp"

namespace tabrix {

struct LaunchOptions {
    std::string edge;      // default $TABRIX_EDGE_URL
    std::string haConfig;  // default $TABRIX_HA_CONFIG
    std::string listen;    // serve over HTTP on this loopback address instead of a window
    bool devLoopback = false;
    bool configure = false;
    bool automation = false;  // testing aid: the window may be driven by WebDriver
};

// The environment's defaults for the options.
LaunchOptions environmentDefaults();

// Options as parsed; exitStatus is set when the program must end at once:
// 0 after the help went to `out`, 2 after a bad command line's reason and
// the usage went to `err`.
struct CommandLine {
    LaunchOptions options;
    std::optional<int> exitStatus;
};
CommandLine parseCommandLine(std::span<const std::string> args, const LaunchOptions& defaults,
                             std::ostream& out, std::ostream& err);
std::string usageText(const LaunchOptions& defaults);

// Everything a transport needs once the launch checks have passed.
struct LaunchedHost {
    std::shared_ptr<ConnectionState> state;
    http::Handler handler;  // the whole chain
};
Result<LaunchedHost> launchHost(const LaunchOptions& options, EdgeProbe probe = {});

// A launch error as the one line written before exiting with status 1.
std::string launchErrorLine(std::string_view message);

}  // namespace tabrix
