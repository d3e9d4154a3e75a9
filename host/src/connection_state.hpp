#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

#include "error.hpp"
#include "ha_config.hpp"
#include "http/message.hpp"
#include "saved_connection.hpp"

namespace tabrix {

// The health check setup runs on an origin before saving; an error means unhealthy.
using EdgeProbe = std::function<Result<void>(const std::string& origin)>;

// One consistent view of the state, read under one hold of the lock.
struct ConnectionSnapshot {
    std::shared_ptr<const http::Handler> proxy;
    std::shared_ptr<const HAConfig> ha;
    std::optional<SavedConnection> saved;
    std::string setupReason;
    bool setupMode = false;
    bool needsSetup() const { return setupMode || !proxy; }
};

// The one object request handlers share. Every field but the path and the
// probe is guarded by `mu`, which is never held while forwarding, probing or
// writing a file.
class ConnectionState {
public:
    ConnectionState(std::filesystem::path configPath, bool setupMode, EdgeProbe probe);

    // A launch-time connection for this run only: the file and `saved` stay.
    void setTemporary(std::shared_ptr<const http::Handler> proxy,
                      std::shared_ptr<const HAConfig> ha);
    // A successfully saved connection replaces proxy, HA and record together
    // and ends setup.
    void install(BuiltConnection connection);

    std::shared_ptr<const HAConfig> runtimeHA() const;
    bool needsSetup() const;
    std::optional<SavedConnection> saved() const;
    std::string setupReason() const;
    ConnectionSnapshot snapshot() const;

    // Hands the request to the current proxy, with the lock already released.
    void serveProxy(http::ResponseWriter& w, http::Request& r) const;

    const std::filesystem::path& configPath() const { return configPath_; }
    const EdgeProbe& probe() const { return probe_; }

private:
    friend std::shared_ptr<ConnectionState> newConnectionState(std::filesystem::path, bool,
                                                               EdgeProbe);

    mutable std::shared_mutex mu_;
    std::shared_ptr<const http::Handler> proxy_;
    std::shared_ptr<const HAConfig> ha_;
    std::optional<SavedConnection> saved_;
    std::string setupReason_;
    bool setupMode_;
    const std::filesystem::path configPath_;
    const EdgeProbe probe_;
};

inline constexpr std::string_view kInvalidSavedConnectionReason =
    "Saved connection settings are invalid. Review and save a corrected configuration.";

// Loads the saved connection; a missing or invalid file leaves the state in setup.
std::shared_ptr<ConnectionState> newConnectionState(std::filesystem::path configPath,
                                                    bool setupMode, EdgeProbe probe = {});

}  // namespace tabrix
