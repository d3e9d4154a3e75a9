/*
 * Ends sessions that are idle or too old and deletes them, along with stored answers past their
 * time. Requests push a session's last use forward through keepSessionAlive, and pruneExpired
 * later removes rows by the same limits sessionExpired applies. Housekeeper runs that pruning on
 * its own thread and database connection, once at the start and then after every interval.
 */
#include "core/retention.hpp"

#include "core/app.hpp"
#include "core/clock.hpp"
#include "storage/schema.hpp"

#include <array>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

namespace edge {
namespace {

// The trigger fires only when created_ms is 0, so an insert that supplies its own time keeps it.
constexpr std::array kSteps = {
    R"sql(
ALTER TABLE sessions ADD COLUMN created_ms INTEGER NOT NULL DEFAULT 0;
ALTER TABLE sessions ADD COLUMN last_used_ms INTEGER NOT NULL DEFAULT 0;
-- Sessions from before lifetimes existed start theirs now.
UPDATE sessions SET created_ms = CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER),
  last_used_ms = CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER);
-- Every way of signing in gets its times without having to know of them.
CREATE TRIGGER sessions_stamped AFTER INSERT ON sessions WHEN NEW.created_ms = 0 BEGIN
  UPDATE sessions SET created_ms = CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER),
    last_used_ms = CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)
  WHERE token_hash = NEW.token_hash;
END;
CREATE INDEX sessions_last_used ON sessions (last_used_ms);
CREATE INDEX idempotency_created ON idempotency (created_at);
)sql",
};

}  // namespace

void migrateRetention(Db& db) { migrateModule(db, "retention", kSteps); }

bool sessionExpired(std::int64_t createdMs, std::int64_t lastUsedMs, std::int64_t nowMs) {
    return nowMs - lastUsedMs > kSessionIdleMs || nowMs - createdMs > kSessionLifetimeMs;
}

// Spares a write on every request: last use is recorded again only once it is at least
// kSessionTouchMs old.
bool sessionNeedsTouch(std::int64_t lastUsedMs, std::int64_t nowMs) {
    return nowMs - lastUsedMs >= kSessionTouchMs;
}

namespace {

void touchSession(Db& db, const std::string& tokenHash) {
    db.prepare("UPDATE sessions SET last_used_ms = ? WHERE token_hash = ?")
        .with(nowMillis(), tokenHash)
        .run();
}

}  // namespace

void keepSessionAlive(Context& c, bool command) {
    if (!c.staff.touchSession) return;
    // A command writes the new time at once through its own connection; any other request queues
    // it with a transaction of its own.
    if (command) {
        touchSession(c.db, c.staff.tokenHash);
        return;
    }
    // The hash is copied into the hook, but the database is held by reference and must still exist
    // when the hook runs.
    c.after.committed.push_back([&db = c.db, hash = c.staff.tokenHash] {
        try {
            Transaction tx(db);
            touchSession(db, hash);
            tx.commit();
        } catch (const std::exception&) {
            // Busy: the next request records it.
        }
    });
}

std::int64_t pruneExpired(Db& db) {
    std::int64_t now = nowMillis();
    Transaction tx(db);
    // A revoked session stays for one more day (86,400,000 ms) before its row goes; the other two
    // limits apply whether it was revoked or not.
    db.prepare("DELETE FROM sessions WHERE last_used_ms < ? OR created_ms < ? OR revoked_at < ?")
        .with(now - kSessionIdleMs, now - kSessionLifetimeMs, isoFromMillis(now - 86'400'000))
        .run();
    // Read before the next DELETE, because the count covers only the latest statement.
    std::int64_t gone = db.changes();
    // created_at is text from nowIso, and its fixed width lets a plain string comparison order it
    // by time.
    db.prepare("DELETE FROM idempotency WHERE created_at < ?")
        .with(isoFromMillis(now - kStoredAnswerMs))
        .run();
    gone += db.changes();
    tx.commit();
    return gone;
}

struct Housekeeper::State {
    std::mutex mutex;
    std::condition_variable_any wake;
    // Declared last and so destroyed first: the jthread joins while the mutex and condition
    // variable it uses still exist.
    std::jthread thread;
};

Housekeeper::Housekeeper(App& app, std::string dbPath, std::int64_t intervalMs)
    : state_(std::make_unique<State>()) {
    // The thread keeps a reference to app, which must therefore outlive this object.
    state_->thread = std::jthread(
        [&app, path = std::move(dbPath), intervalMs, state = state_.get()](std::stop_token stop) {
            Db db(path);
            while (!stop.stop_requested()) {
                // Without a lease the node works alone and always prunes; with one, only the
                // leader does.
                if (!app.lease() || app.lease()->isLeader()) {
                    try {
                        pruneExpired(db);
                    } catch (const std::exception& e) {
                        std::cerr << "tabrix-demo-edge: pruning old sessions and answers failed: "
                                  << e.what() << std::endl;
                    }
                }
                std::unique_lock lock(state->mutex);
                // The predicate is always false, so the wait ends only on the timeout or a stop
                // request.
                state->wake.wait_for(lock, stop, std::chrono::milliseconds(intervalMs),
                                     [] { return false; });
            }
        });
}

// The stop request wakes the waiting thread; the join follows when state_ is destroyed.
Housekeeper::~Housekeeper() { state_->thread.request_stop(); }

}  // namespace edge
