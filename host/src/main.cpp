/*
 * Starts the program: reads the options over the environment's defaults, builds the host's
 * handler, then serves it over loopback HTTP when a listen address was given and in a window
 * otherwise. A launch error gives exit status 1; the parser picks the status when it ends the run
 * itself.
 */
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "http/listen_guard.hpp"
#include "http/listener.hpp"
#include "launch.hpp"
#include "platform/system.hpp"
#include "platform/window.hpp"

namespace {

int launchError(std::string_view message) {
    std::cerr << tabrix::launchErrorLine(message) << std::endl;
    return 1;
}

int runHeadless(const std::string& address, const tabrix::http::Handler& handler) {
    using namespace tabrix::http;
    auto where = parseListenAddress(address);
    if (!where) return launchError(where.error().message);
    // An unset variable is passed on as none, but a set and empty one as an empty key, so
    // listenKey can tell them apart.
    const char* configured = std::getenv("TABRIX_LISTEN_KEY");
    auto key = listenKey(configured ? std::optional<std::string_view>(configured) : std::nullopt);
    if (!key) return launchError(key.error().message);
    auto server = Listener::open(*where);
    if (!server) return launchError(server.error().message);

    // Port 0 asks for a free port, so the real one is read back for the printed address and the
    // guard.
    std::uint16_t port = (*server)->port();
    std::string base = "http://tabrix.localhost:" + std::to_string(port) + "/";
    std::cout << "Listening on " << base << "\n"
              << "Open " << base << "__tabrix_open?key=" << *key << std::endl;
    (*server)->serve(listenGuard(where->host, port, *key)(handler), true);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    tabrix::platform::ignoreBrokenPipes();
    std::vector<std::string> args(argv + 1, argv + argc);
    auto defaults = tabrix::environmentDefaults();
    auto line = tabrix::parseCommandLine(args, defaults, std::cout, std::cerr);
    if (line.exitStatus) return *line.exitStatus;

    auto host = tabrix::launchHost(line.options);
    if (!host) return launchError(host.error().message);

    if (!line.options.listen.empty()) return runHeadless(line.options.listen, host->handler);

    tabrix::platform::WindowOptions window;
    const char* trace = std::getenv("TABRIX_TRACE_REQUESTS");
    // Only the exact value "1" turns tracing on.
    window.traceRequests = trace && std::string_view(trace) == "1";
    window.automation = line.options.automation;
    // Ignored without --automation, so a leftover variable does not redirect printing in a normal
    // run.
    if (const char* printDir = std::getenv("TABRIX_TEST_PRINT_DIR"); printDir && window.automation)
        window.printFolder = printDir;
    if (auto ran = tabrix::platform::runWindow(window, host->handler); !ran)
        return launchError(ran.error().message);
    return 0;
}
