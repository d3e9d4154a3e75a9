/*
 * Turns the command line into a Config or a one-line error, and holds the help text. parseOptions
 * goes through the arguments once and checks numbers as it meets them. Addresses, origins and
 * options that depend on each other wait until after the loop, since they may come in any order.
 * The first problem found ends the parsing. A repeated option replaces its earlier value, except
 * for withheld capabilities, which add up.
 */
#include "http/cli.hpp"

#include "http/server.hpp"

#include <regex>
#include <sstream>

namespace edge {

// The limits and defaults quoted here are plain text, so they have to be changed by hand together
// with the checks in parseOptions and the defaults in Config.
const char* const kUsage =
    R"(Usage: tabrix-demo-edge --data DIR [options]

A synthetic outlet edge over SQLite with seeded demo data, for the demo,
the browser tests and the benchmarks. Not a production server.

  --listen HOST:PORT        address to serve (default 127.0.0.1:8787; port 0 picks a
                            free one). Without TLS only loopback addresses are allowed.
  --tls-cert FILE           PEM certificate chain; with --tls-key serves HTTPS
  --tls-key FILE            PEM private key
  --data DIR                folder of the SQLite database (created, migrated and
                            seeded on first start; kept across restarts)
  --public-origin URL       https origin for guest links and table QR codes
  --assets DIR              the client's files served to guests' phones, kiosks and
                            boards (default: the build's copy)
  --demo-password PW        password of the seeded demo accounts (at first start;
                            without it each account gets a generated password,
                            printed once)
  --smtp URL                deliver sign-up mail over SMTP (smtp://HOST:PORT or
                            smtps://HOST:PORT; beyond loopback only encrypted);
                            without it each message is written as a .eml file
                            under DIR/mail/ and its name is logged
  --mail-from ADDRESS       sender of sign-up mail (default no-reply@tabrix.example;
                            empty keeps public sign-up closed)
  --sales-email ADDRESS     where visitors write while sign-up is closed
                            (default sales@tabrix.example)
  --threads N               worker threads (default 4)
  --max-connections N       open connections served at once (default 4096, and at
                            most the open-file limit less 128); over it the
                            longest-idle connection is closed, or the newcomer
                            answered 503 when none is idle
  --connection-timeout-ms MS
                            how long a connection may wait for a request to begin,
                            and then for all of it to arrive (default 30000)
  --menu-size N             at first start, fill the first outlet's menu up to N
                            dishes over about 30 categories (benchmarks; up to 100000)
  --callback-retry-ms MS    first wait before a failed status callback is sent again;
                            it doubles after each try, up to 8 tries (default 30000)
  --prune-interval-ms MS    how often expired sessions and old stored answers are
                            deleted (default 600000)
  --mail-retry-ms MS        first wait before sign-up mail the server could not take
                            is sent again; it doubles after each try, up to 6 tries
                            (default 10000)

Replicated mode (a test fixture for the client's failover, not a consensus protocol):
  --cluster-id ID           run as one node of a cluster sharing --data
  --node-id ID              this node's identifier
  --withhold-capability C   report capability C as false (repeatable, or a comma list)

Tests only:
  --faults                  enable the loopback-only fault control endpoint /__faults,
                            and let status callbacks go to loopback http:// addresses

  --help                    show this text
)";

namespace {

// Takes 1 to 128 ASCII letters, digits, hyphens or underscores. The pattern is static so that it
// is compiled only once.
bool validId(const std::string& id) {
    static const std::regex pattern("^[A-Za-z0-9_-]{1,128}$");
    return std::regex_match(id, pattern);
}

// Addresses from the command line end up in headers, a script and a page:
// only the plainest form is taken.
bool configAddress(const std::string& address) {
    static const std::regex pattern(R"(^[A-Za-z0-9._+-]{1,64}@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+$)");
    // The length is tested first, so an overlong text never reaches the pattern.
    return address.size() <= 254 && std::regex_match(address, pattern);
}

bool validSmtpUrl(const std::string& url) {
    static const std::regex pattern(R"(^smtps?://([a-z0-9.-]+|\[::1\])(:[0-9]{1,5})?/?$)");
    return std::regex_match(url, pattern);
}

bool validHttpsOrigin(const std::string& origin) {
    static const std::regex pattern(R"(^https://[a-z0-9.-]+(:[0-9]{1,5})?$)");
    return std::regex_match(origin, pattern);
}

}  // namespace

// `args` must not contain the program name, because the first entry is already read as an option.
// When `help` comes back true the Config has not been through the final checks and is not meant to
// be run.
std::expected<Config, std::string> parseOptions(const std::vector<std::string>& args, bool& help) {
    Config c;
    // The build supplies this path; --assets replaces it.
    c.assetsDir = EDGE_DEFAULT_ASSETS;
    help = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument whatever it looks like, so `--data --faults` names a folder
        // "--faults". Moving `i` forward keeps the loop from reading the value as an option; only
        // the end of the list makes it fail.
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            // Returns at once, so `--help` works without --data. An error in an argument before it
            // is still reported instead.
            help = true;
            return c;
        } else if (a == "--faults") {
            c.faults = true;
        } else if (a == "--listen" || a == "--tls-cert" || a == "--tls-key" || a == "--data" ||
                   a == "--public-origin" || a == "--demo-password" || a == "--cluster-id" ||
                   a == "--node-id" || a == "--withhold-capability" || a == "--threads" ||
                   a == "--menu-size" || a == "--assets" || a == "--callback-retry-ms" ||
                   a == "--smtp" || a == "--mail-from" || a == "--sales-email" ||
                   a == "--max-connections" || a == "--connection-timeout-ms" ||
                   a == "--mail-retry-ms" || a == "--prune-interval-ms") {
            // An option with a value must stand both in the list above and in the chain below. One
            // missing from the chain would fall through to the last branch and be stored as a
            // withheld capability.
            if (!value(v)) return std::unexpected(a + " needs a value");
            if (a == "--listen")
                c.listen = v;
            else if (a == "--tls-cert")
                c.tlsCert = v;
            else if (a == "--tls-key")
                c.tlsKey = v;
            else if (a == "--data")
                c.dataDir = v;
            else if (a == "--public-origin")
                c.publicOrigin = v;
            else if (a == "--assets")
                c.assetsDir = v;
            else if (a == "--smtp")
                c.smtpUrl = v;
            else if (a == "--mail-from")
                c.mailFrom = v;
            else if (a == "--sales-email")
                c.salesEmail = v;
            else if (a == "--demo-password")
                c.demoPassword = v;
            else if (a == "--cluster-id")
                c.clusterId = v;
            else if (a == "--node-id")
                c.nodeId = v;
            else if (a == "--menu-size") {
                // std::stoi throws on text without a leading number and on numbers too large for
                // an int. Both become 0, which lies below the range, so one check and one message
                // cover every case.
                try {
                    c.menuSize = std::stoi(v);
                } catch (...) {
                    c.menuSize = 0;
                }
                if (c.menuSize < 1 || c.menuSize > 100000)
                    return std::unexpected("--menu-size must be 1 to 100000");
            } else if (a == "--callback-retry-ms") {
                // Handled like the menu size, with 0 standing for unreadable; the upper limit is
                // one hour.
                try {
                    c.callbackRetryMs = std::stoll(v);
                } catch (...) {
                    c.callbackRetryMs = 0;
                }
                if (c.callbackRetryMs < 1 || c.callbackRetryMs > 3'600'000)
                    return std::unexpected("--callback-retry-ms must be 1 to 3600000");
            } else if (a == "--max-connections") {
                // Read as a signed number so that -1 is refused by the range check; converted
                // straight to size_t it would become huge.
                long long n = 0;
                try {
                    // If this throws, `n` keeps its 0 and the range check refuses it.
                    n = std::stoll(v);
                } catch (...) {}
                if (n < 1 || n > 1'000'000)
                    return std::unexpected("--max-connections must be 1 to 1000000");
                // The cast comes only after the range check and so cannot change the value.
                c.maxConnections = static_cast<std::size_t>(n);
            } else if (a == "--prune-interval-ms") {
                try {
                    c.pruneIntervalMs = std::stoll(v);
                } catch (...) {
                    c.pruneIntervalMs = 0;
                }
                // From 10 milliseconds to one day: 24 * 3600 * 1000 is 86,400,000. The low floor
                // allows short intervals, but never zero.
                if (c.pruneIntervalMs < 10 || c.pruneIntervalMs > 86'400'000)
                    return std::unexpected("--prune-interval-ms must be 10 to 86400000");
            } else if (a == "--mail-retry-ms") {
                try {
                    c.mailRetryMs = std::stoll(v);
                } catch (...) {
                    c.mailRetryMs = 0;
                }
                // The limits match those of the callback wait. They apply to the first wait only,
                // which the help text says doubles after each try.
                if (c.mailRetryMs < 1 || c.mailRetryMs > 3'600'000)
                    return std::unexpected("--mail-retry-ms must be 1 to 3600000");
            } else if (a == "--connection-timeout-ms") {
                try {
                    c.connectionTimeoutMs = std::stoll(v);
                } catch (...) {
                    c.connectionTimeoutMs = 0;
                }
                // The floor is 100 milliseconds here, not 1, and the ceiling is again one hour.
                if (c.connectionTimeoutMs < 100 || c.connectionTimeoutMs > 3'600'000)
                    return std::unexpected("--connection-timeout-ms must be 100 to 3600000");
            } else if (a == "--threads") {
                try {
                    c.threads = std::stoi(v);
                } catch (...) {
                    c.threads = 0;
                }
                // One thread is allowed: App then computes max(1, 1 - 1) and still has one login
                // slot. With 4 threads it has 3.
                if (c.threads < 1 || c.threads > 64)
                    return std::unexpected("--threads must be 1 to 64");
            } else {
                // Only --withhold-capability gets here. The value is split at commas and empty
                // names are dropped, so "a,,b" adds a and b.
                std::stringstream list(v);
                std::string name;
                while (std::getline(list, name, ','))
                    if (!name.empty()) c.withheldCapabilities.insert(name);
            }
        } else {
            // Arguments are compared whole, so the form `--data=DIR` ends here as well.
            return std::unexpected("unknown option " + a);
        }
    }
    // An empty value for --data counts as not given.
    if (c.dataDir.empty()) return std::unexpected("--data DIR is required");
    // The two sides differ only when exactly one of the files was named.
    if (c.tlsCert.empty() != c.tlsKey.empty())
        return std::unexpected("--tls-cert and --tls-key go together");
    // Since the pair was checked just above, an empty certificate now means no TLS at all. Testing
    // this inside the loop would refuse a --listen written before its --tls-cert.
    if (c.tlsCert.empty() && !isLoopbackListen(c.listen))
        return std::unexpected("without TLS the edge listens on loopback addresses only");
    // Empty means the option was not given and is accepted; only a given origin has to pass.
    if (!c.publicOrigin.empty() && !validHttpsOrigin(c.publicOrigin))
        return std::unexpected(
            "--public-origin must be an https origin such as https://outlet.example");
    if (!c.smtpUrl.empty() && !validSmtpUrl(c.smtpUrl))
        return std::unexpected("--smtp must be smtp://HOST[:PORT] or smtps://HOST[:PORT]");
    // An empty sender is a valid choice, the one that keeps public sign-up closed.
    if (!c.mailFrom.empty() && !configAddress(c.mailFrom))
        return std::unexpected("--mail-from must be a plain address such as no-reply@example.com");
    // Unlike the sender, this address may not be empty, so the value from Config has to pass as
    // well when the option is not given.
    if (!configAddress(c.salesEmail))
        return std::unexpected("--sales-email must be a plain address such as sales@example.com");
    // Not given and given as empty are different here: without the option, passwords are
    // generated, while an empty one is refused.
    if (c.demoPassword && c.demoPassword->empty())
        return std::unexpected("--demo-password must not be empty");
    if (c.clusterId.empty() != c.nodeId.empty())
        return std::unexpected("--cluster-id and --node-id go together");
    // Testing one identifier for emptiness is enough, because the check above made sure that both
    // are set or neither is.
    if (!c.clusterId.empty() && (!validId(c.clusterId) || !validId(c.nodeId)))
        return std::unexpected(
            "--cluster-id and --node-id must be 1 to 128 letters, digits, '-' or '_'");
    return c;
}

}  // namespace edge
