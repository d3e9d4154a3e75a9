/*
 * Keeps the current proxy, HA configuration and saved record behind one shared mutex, so that they
 * can be replaced while requests are served. Startup fills them from the connection file or leaves
 * the state in setup; later changes take the exclusive lock, and readers copy what they need under
 * the shared one. A request runs on its own copy of the proxy pointer, so a handler replaced
 * meanwhile stays alive until that request ends.
 */
#include "connection_state.hpp"

#include <mutex>

#include "log.hpp"
#include "probe_edge.hpp"

namespace tabrix {

ConnectionState::ConnectionState(std::filesystem::path configPath, bool setupMode, EdgeProbe probe)
    : setupMode_(setupMode),
      configPath_(std::move(configPath)),
      probe_(probe ? std::move(probe)
                   : EdgeProbe([](const std::string& origin) { return probeEdge(origin); })) {}

// A failed load forces setup mode, while a successful one keeps the caller's `setupMode`, so a
// loaded connection can still report that setup is needed.
std::shared_ptr<ConnectionState> newConnectionState(std::filesystem::path configPath,
                                                    bool setupMode, EdgeProbe probe) {
    auto state =
        std::make_shared<ConnectionState>(std::move(configPath), setupMode, std::move(probe));
    auto loaded = loadSavedConnection(state->configPath_);
    // Nobody else holds the state yet, but the fields are the lock's.
    std::unique_lock lock(state->mu_);
    if (!loaded) {
        // A missing file leaves the reason empty; any other failure is logged and gives the page a
        // reason.
        if (loaded.error().kind != ErrorKind::notFound) {
            // The page keeps its fixed text; the cause is for whoever supports the till.
            logLine("saved connection " + state->configPath_.string() +
                    " is invalid: " + loaded.error().message);
            state->setupReason_ = kInvalidSavedConnectionReason;
        }
        state->setupMode_ = true;
        return state;
    }
    state->proxy_ = std::move(loaded->proxy);
    state->ha_ = std::move(loaded->ha);
    state->saved_ = std::move(loaded->saved);
    return state;
}

// Leaves `setupReason_` alone, so a reason set by an invalid file remains readable after setup
// mode ends.
void ConnectionState::setTemporary(std::shared_ptr<const http::Handler> proxy,
                                   std::shared_ptr<const HAConfig> ha) {
    std::unique_lock lock(mu_);
    proxy_ = std::move(proxy);
    ha_ = std::move(ha);
    setupMode_ = false;
}

void ConnectionState::install(BuiltConnection connection) {
    std::unique_lock lock(mu_);
    proxy_ = std::move(connection.proxy);
    ha_ = std::move(connection.ha);
    saved_ = std::move(connection.saved);
    setupReason_.clear();
    setupMode_ = false;
}

std::shared_ptr<const HAConfig> ConnectionState::runtimeHA() const {
    std::shared_lock lock(mu_);
    return ha_;
}

bool ConnectionState::needsSetup() const {
    std::shared_lock lock(mu_);
    // The proxy is tested too because setup mode can be off while the pointer is null, as after
    // `setTemporary` with a null proxy.
    return setupMode_ || !proxy_;
}

std::optional<SavedConnection> ConnectionState::saved() const {
    std::shared_lock lock(mu_);
    return saved_;
}

std::string ConnectionState::setupReason() const {
    std::shared_lock lock(mu_);
    return setupReason_;
}

ConnectionSnapshot ConnectionState::snapshot() const {
    std::shared_lock lock(mu_);
    return {proxy_, ha_, saved_, setupReason_, setupMode_};
}

void ConnectionState::serveProxy(http::ResponseWriter& w, http::Request& r) const {
    std::shared_ptr<const http::Handler> proxy;
    {
        std::shared_lock lock(mu_);
        proxy = proxy_;
    }
    if (!proxy) {
        // Keeps caches from replaying this answer once a connection is installed.
        w.headers().set("Cache-Control", "no-store");
        http::writeText(w, 503, "Tabrix connection is not configured\n");
        return;
    }
    (*proxy)(w, r);
}

}  // namespace tabrix
