#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace edge {

inline constexpr const char* kDefaultSalesEmail = "sales@tabrix.example";

struct Config {
    std::string listen = "127.0.0.1:8787";
    std::string tlsCert;
    std::string tlsKey;
    std::string dataDir;
    std::string publicOrigin;  // https origin for guest links; empty = none
    std::string ownOrigin;     // where this edge answers, known once it listens
    std::string smtpUrl;       // sign-up mail over SMTP; empty = .eml files under mail/
    std::string mailFrom = "no-reply@tabrix.example";  // empty = no sender, sign-up stays closed
    std::string salesEmail = kDefaultSalesEmail;       // shown where sign-up is closed
    std::string assetsDir;                             // the client's files served to devices
    std::optional<std::string> demoPassword;
    // Replicated mode (a test fixture for client failover): both set.
    std::string clusterId;
    std::string nodeId;
    std::set<std::string> withheldCapabilities;
    std::int64_t leaseMs = 3000;
    std::int64_t renewMs = 1000;
    bool faults = false;
    int threads = 4;
    std::size_t maxConnections = 4096;         // within the open-file limit
    std::int64_t connectionTimeoutMs = 30000;  // for a request to start, then to arrive whole
    int menuSize = 0;
    std::int64_t pruneIntervalMs = 600000;  // how often expired sessions and answers go
    std::int64_t mailRetryMs = 10000;  // first wait before sign-up mail is tried again; doubles
    std::int64_t callbackRetryMs =
        30000;  // first wait before a status callback is tried again; doubles each time  // > 0:
                // the first outlet's menu is filled up to this many dishes at seeding

    bool replicated() const { return !clusterId.empty(); }
};

}  // namespace edge
