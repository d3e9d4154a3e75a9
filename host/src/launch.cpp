/*
 * Turns the environment and the command line into launch options, and those options into the
 * handler that serves the application. One table drives both the parser and the help text, through
 * pointers to members of the options struct. Values from the environment are only defaults, which
 * the command line replaces. The launch then checks its inputs in order and stops at the first
 * error; a temporary edge or HA setup is placed on the connection state before the handlers that
 * share this state are built.
 */
#include "launch.hpp"

#include <cstdlib>

#include "edge_proxy.hpp"
#include "embedded_files.hpp"
#include "file_saver.hpp"
#include "ha_peer_proxy.hpp"
#include "platform/downloads.hpp"
#include "platform/reveal.hpp"
#include "platform/system.hpp"
#include "routes.hpp"
#include "saved_connection.hpp"

namespace tabrix {

namespace {

// One row of the option table. A switch sets `flag` and leaves `text` null, an option with a value
// does the reverse. The parser and the help follow the pointer that `isSwitch` selects without
// checking it, so the two must agree in every row.
struct OptionEntry {
    std::string_view name;
    bool isSwitch;
    std::string_view valueName;
    std::string_view help;
    std::string_view environment;  // where the default comes from, if anywhere
    std::string LaunchOptions::*text = nullptr;
    bool LaunchOptions::*flag = nullptr;
};

const OptionEntry kOptions[] = {
    {"edge", false, "ORIGIN", "Provisioned outlet edge HTTPS origin", "TABRIX_EDGE_URL",
     &LaunchOptions::edge},
    {"ha-config", false, "FILE",
     "Public JSON file containing expected scope and provisioned HA peer origins",
     "TABRIX_HA_CONFIG", &LaunchOptions::haConfig},
    {"dev-loopback", true, "", "Allow HTTP loopback for local synthetic demo only", "", nullptr,
     &LaunchOptions::devLoopback},
    {"configure", true, "",
     "Open connection setup, preserving any saved public configuration until replacement succeeds",
     "", nullptr, &LaunchOptions::configure},
    {"listen", false, "ADDRESS",
     "Headless mode: serve the client over HTTP on this loopback address (127.0.0.1:PORT or "
     "[::1]:PORT; port 0 "
     "picks a free one) instead of opening a window",
     "", &LaunchOptions::listen},
    {"automation", true, "",
     "Testing aid only: let WebDriver (WebKitWebDriver) drive the window, and with "
     "$TABRIX_TEST_PRINT_DIR print "
     "to PDF files there instead of showing the print dialog. Never for a working till",
     "", nullptr, &LaunchOptions::automation},
};

// For tests only: TABRIX_TEST_EDGE_HEADERS_MS shortens the wait for an edge's
// answer head, so stalls can be tested in a short time. Honoured only with
// --dev-loopback, which no production launch uses.
ProxyTimeouts edgeTimeouts(const LaunchOptions& options) {
    ProxyTimeouts timeouts;
    const char* value = std::getenv("TABRIX_TEST_EDGE_HEADERS_MS");
    if (!options.devLoopback || !value) return timeouts;
    char* end = nullptr;
    long ms = std::strtol(value, &end, 10);
    // The number must end the text and lie between 1 and 3599999: "250" gives 250 ms, while
    // "250ms", "0" and an empty value keep the default.
    if (end != value && *end == '\0' && ms > 0 && ms < 3600000)
        timeouts.responseHeaders = std::chrono::milliseconds(ms);
    return timeouts;
}

std::string quote(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

// A variable that is set but empty has the same effect as an unset one, because both strings start
// out empty.
LaunchOptions environmentDefaults() {
    LaunchOptions defaults;
    if (const char* edge = std::getenv("TABRIX_EDGE_URL")) defaults.edge = edge;
    if (const char* ha = std::getenv("TABRIX_HA_CONFIG")) defaults.haConfig = ha;
    return defaults;
}

// Prints the defaults it is given, so a value taken from the environment shows up in the help as
// the current default.
std::string usageText(const LaunchOptions& defaults) {
    std::string out =
        "Usage: tabrix [options]\n\n"
        "Options take one or two dashes; a value follows as the next argument or after \"=\";\n"
        "a switch is set by its name alone or by \"=true\" / \"=false\".\n\n";
    for (const auto& o : kOptions) {
        out += "  --" + std::string(o.name);
        if (!o.isSwitch) out += " " + std::string(o.valueName);
        out += "\n        " + std::string(o.help) + "\n        (default: ";
        if (o.isSwitch)
            out += (defaults.*o.flag) ? "true" : "false";
        else
            out += quote(defaults.*o.text);
        if (!o.environment.empty()) out += ", from $" + std::string(o.environment) + " when set";
        out += ")\n";
    }
    out += "  -h, --help\n        Show this help\n";
    return out;
}

CommandLine parseCommandLine(std::span<const std::string> args, const LaunchOptions& defaults,
                             std::ostream& out, std::ostream& err) {
    CommandLine result{defaults, std::nullopt};
    // Every mistake ends here with status 2, and callers return at once, so only the first one is
    // reported.
    auto bad = [&](const std::string& why) {
        err << "tabrix: " << why << "\n" << usageText(defaults);
        result.exitStatus = 2;
        return result;
    };
    // Tabrix takes no plain arguments, so every word that is not an option
    // (also after "--") is a mistake, such as a switch's value written apart.
    const OptionEntry* lastSwitch = nullptr;
    std::string lastSwitchTyped;
    // The hint appears only when the word before was a switch without a value: "--configure false"
    // is answered with "write --configure=false".
    auto stray = [&](std::string_view word) {
        std::string why = "unexpected argument: " + quote(word);
        if (lastSwitch && (word == "true" || word == "false"))
            why += "; write " + lastSwitchTyped + "=" + std::string(word);
        return bad(why);
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // A "--" at the very end is accepted and changes nothing.
        if (arg == "--") {
            if (i + 1 < args.size()) return stray(args[i + 1]);
            break;
        }
        // Also catches an empty argument and a lone "-", so reading arg[1] below stays in range.
        if (arg.size() < 2 || arg[0] != '-') return stray(arg);
        // Strips one or two dashes. What follows must start a name, so "---edge" and "--=x" are
        // refused.
        std::string_view body = arg.substr(arg[1] == '-' ? 2 : 1);
        if (body.empty() || body[0] == '-' || body[0] == '=')
            return bad("bad option syntax: " + std::string(arg));
        // Only the first "=" splits, so a value may contain more of them. Without one, `eq` is
        // npos and substr takes the whole rest as the name.
        auto eq = body.find('=');
        std::string_view name = body.substr(0, eq);
        // The option as the user wrote it, with its dashes and without a value.
        std::string typed(arg.substr(0, arg.size() - body.size() + name.size()));
        std::optional<std::string_view> value;
        if (eq != std::string_view::npos) value = body.substr(eq + 1);

        // Help wins over whatever follows it, as later words are not looked at; a mistake before
        // it has already returned.
        if (name == "h" || name == "help") {
            out << usageText(defaults);
            result.exitStatus = 0;
            return result;
        }
        const OptionEntry* entry = nullptr;
        for (const auto& o : kOptions)
            if (o.name == name) entry = &o;
        if (!entry) return bad("unknown option: " + typed);
        // Forgotten at each new option, so the hint about "=true" or "=false" concerns only the
        // word right after a bare switch.
        lastSwitch = nullptr;
        if (entry->isSwitch) {
            // Options are applied as they are read, so when one is repeated the last value stands.
            if (!value || *value == "true")
                result.options.*entry->flag = true;
            else if (*value == "false")
                result.options.*entry->flag = false;
            else
                return bad("invalid value " + quote(*value) + " for " + typed +
                           ": use true or false");
            if (!value) {
                lastSwitch = entry;
                lastSwitchTyped = typed;
            }
            continue;
        }
        // The next argument is taken as the value even if it starts with a dash, and ++i keeps the
        // loop from reading it again as an option.
        if (!value) {
            if (i + 1 == args.size()) return bad("option needs a value: " + typed);
            value = args[++i];
        }
        // An empty value counts too: "--edge=" clears an edge that came from $TABRIX_EDGE_URL.
        result.options.*entry->text = std::string(*value);
    }
    return result;
}

Result<LaunchedHost> launchHost(const LaunchOptions& options, EdgeProbe probe) {
    if (auto hosted = checkHostedOrigin(); !hosted) return std::unexpected(hosted.error());

    auto path = defaultConnectionPath();
    if (!path) return fail("Determine user configuration directory: " + path.error().message);

    auto state = newConnectionState(*path, options.configure, std::move(probe));

    // Looks at the merged options, so an edge or HA file from the environment also counts as
    // temporary and conflicts with --configure.
    bool temporary = !options.edge.empty() || !options.haConfig.empty();
    if (options.configure && temporary)
        return fail(
            "Use --configure by itself; command-line edge and HA settings are temporary overrides");
    if (temporary) {
        // An edge from the environment together with --ha-config ends here as well, unless the
        // edge is emptied.
        if (!options.edge.empty() && !options.haConfig.empty())
            return fail("Use --ha-config or --edge, never both; clear TABRIX_EDGE_URL for HA mode");
        if (!options.haConfig.empty()) {
            auto config = loadHAConfig(options.haConfig, options.devLoopback);
            if (!config) return std::unexpected(config.error());
            auto peers = newHAPeerProxy(options.devLoopback, *config);
            if (!peers) return std::unexpected(peers.error());
            // Handler and configuration are both taken from the finished proxy and set in one
            // call; the single-edge branch has no HA configuration and passes null.
            state->setTemporary(std::make_shared<const http::Handler>(std::move(peers->handler)),
                                std::make_shared<const HAConfig>(std::move(peers->config)));
        } else {
            auto proxy = newEdgeProxy(options.edge, options.devLoopback, edgeTimeouts(options));
            if (!proxy) return std::unexpected(proxy.error());
            state->setTemporary(std::make_shared<const http::Handler>(std::move(*proxy)), nullptr);
        }
    }

    // Without the embedded start page there is nothing to fall back on, so the launch fails here
    // rather than at the first request.
    auto indexHtml = embeddedIndexHtml(embedded::assetFiles());
    if (!indexHtml) return std::unexpected(indexHtml.error());

    // The fallback, the host handler and the returned struct all get the same state, including any
    // temporary target set above.
    auto fallback =
        fallbackHandler(*indexHtml, state, FileSaver{downloadsDir, revealInFileManager});
    return LaunchedHost{state, hostHandler(embedded::assetFiles(), state, std::move(fallback))};
}

// Adds no line break; the caller ends the line.
std::string launchErrorLine(std::string_view message) {
    return platform::localTimestamp() + " " + std::string(message);
}

}  // namespace tabrix
