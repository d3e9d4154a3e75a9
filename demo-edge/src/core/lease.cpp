/*
 * Keeps one row in the shared database that names the leading node and when its claim ends. The
 * constructor makes a first attempt and then starts a thread that repeats it every renewMs_; the
 * destructor stops the thread before giving the row up. The mutex guards only stopping_, while
 * leader_ is atomic and can be read without it.
 */
#include "core/lease.hpp"

#include "core/clock.hpp"

#include <chrono>

namespace edge {

Lease::Lease(const Config& config, std::string dbPath)
    : nodeId_(config.nodeId),
      leaseMs_(config.leaseMs),
      renewMs_(config.renewMs),
      dbPath_(std::move(dbPath)) {
    Db db(dbPath_);
    // Run before the thread starts, so isLeader already has a real answer when the constructor
    // returns.
    renew(db);
    thread_ = std::thread([this] { loop(); });
}

Lease::~Lease() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    // Stepping down on a clean stop lets the next node take over at once.
    try {
        Db db(dbPath_);
        // The node_id condition keeps a node that has lost the row from ending its successor's
        // lease.
        db.prepare("UPDATE lease SET expires_ms = 0 WHERE id = 1 AND node_id = ?")
            .with(nodeId_)
            .run();
    } catch (const DbError&) {}
}

bool Lease::holds(Db& db) const {
    auto s = db.prepare("SELECT node_id, expires_ms FROM lease WHERE id = 1");
    return s.step() && s.text(0) == nodeId_ && s.integer(1) > nowMillis();
}

void Lease::renew(Db& db) {
    try {
        Transaction tx(db);
        auto s = db.prepare("SELECT node_id, expires_ms FROM lease WHERE id = 1");
        std::int64_t now = nowMillis();
        bool mine = false;
        if (!s.step()) {
            db.prepare("INSERT INTO lease (id, node_id, expires_ms) VALUES (1, ?, ?)")
                .with(nodeId_, now + leaseMs_)
                .run();
            mine = true;
        } else if (s.text(0) == nodeId_ || s.integer(1) <= now) {
            db.prepare("UPDATE lease SET node_id = ?, expires_ms = ? WHERE id = 1")
                .with(nodeId_, now + leaseMs_)
                .run();
            mine = true;
        }
        tx.commit();
        // Set only after the commit, so a failed write never counts as leadership.
        leader_ = mine;
    } catch (const DbError&) {
        // Could not reach the row in time: do not claim leadership on a guess.
        leader_ = false;
    }
}

void Lease::loop() {
    Db db(dbPath_);
    std::unique_lock lock(mutex_);
    while (
        !wake_.wait_for(lock, std::chrono::milliseconds(renewMs_), [this] { return stopping_; })) {
        // Released during the database work, so the destructor need not wait for it to set
        // stopping_.
        lock.unlock();
        renew(db);
        lock.lock();
    }
}

}  // namespace edge
