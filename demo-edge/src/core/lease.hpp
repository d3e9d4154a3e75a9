#pragma once
// Replicated mode: the leader is the node holding the lease row of the
// shared database. It renews every second; another node takes the row once
// it has gone unrenewed for the lease time. A test fixture, not consensus.
#include "core/config.hpp"
#include "storage/db.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace edge {

class Lease {
public:
    Lease(const Config& config, std::string dbPath);
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    // As of the last renewal attempt.
    bool isLeader() const { return leader_.load(); }
    // Checked inside a write transaction just before a command commits, so a
    // node that lost the lease never commits.
    bool holds(Db& db) const;
    // One renewal attempt; also run by the background thread.
    void renew(Db& db);

private:
    void loop();
    std::string nodeId_;
    std::int64_t leaseMs_;
    std::int64_t renewMs_;
    std::string dbPath_;
    std::atomic<bool> leader_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace edge
