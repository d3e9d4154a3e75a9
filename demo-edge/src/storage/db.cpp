/*
 * Wraps SQLite connections, statements and transactions so that failures surface as DbError and
 * handles are released by their owners. A Db opens and configures the connection, a Stmt is
 * prepared on it, bound, stepped and read, and a Transaction brackets the work with SQL run
 * through the same Db. Statements keep a plain pointer to the connection for error texts, so they
 * should not be used after their Db is gone.
 */
#include "storage/db.hpp"

#include <sqlite3.h>

namespace edge {
namespace {

// Reads the connection's latest error text, so it must be called before any other SQLite call on
// that connection replaces it.
[[noreturn]] void raise(sqlite3* db, int rc, std::string_view what) {
    DbError error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    error.busy = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
    throw error;
}

}  // namespace

void Stmt::Finalize::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

Stmt::Stmt(sqlite3* db, std::string_view sql) : db_(db) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
    if (rc != SQLITE_OK) raise(db, rc, "prepare");
    stmt_.reset(raw);
}

// SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may end before the statement
// is stepped.
Stmt& Stmt::bind(int index, std::string_view text) {
    int rc = sqlite3_bind_text(stmt_.get(), index, text.data(), static_cast<int>(text.size()),
                               SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) raise(db_, rc, "bind");
    return *this;
}

Stmt& Stmt::bind(int index, std::int64_t value) {
    int rc = sqlite3_bind_int64(stmt_.get(), index, value);
    if (rc != SQLITE_OK) raise(db_, rc, "bind");
    return *this;
}

Stmt& Stmt::bindNull(int index) {
    int rc = sqlite3_bind_null(stmt_.get(), index);
    if (rc != SQLITE_OK) raise(db_, rc, "bind");
    return *this;
}

bool Stmt::step() {
    int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    raise(db_, rc, "step");
}

void Stmt::run() {
    while (step()) {}
}

// Bindings are cleared too, so each parameter must be bound again before the next run; one left
// out counts as NULL.
void Stmt::reset() {
    sqlite3_reset(stmt_.get());
    sqlite3_clear_bindings(stmt_.get());
}

// The length is asked for after the text, since fetching the text may convert the value. NULL and
// an empty string both come back empty; isNull tells them apart.
std::string Stmt::text(int column) const {
    const unsigned char* p = sqlite3_column_text(stmt_.get(), column);
    int n = sqlite3_column_bytes(stmt_.get(), column);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n))
             : std::string();
}

std::int64_t Stmt::integer(int column) const { return sqlite3_column_int64(stmt_.get(), column); }

bool Stmt::isNull(int column) const {
    return sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL;
}

// The v2 close defers the real close until outstanding statements are finalized.
void Db::Close::operator()(sqlite3* d) const { sqlite3_close_v2(d); }

Db::Db(const std::string& path) {
    sqlite3* raw = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually returns a handle even when opening fails, so it is owned before the check and
    // closed when raise throws.
    db_.reset(raw);
    if (rc != SQLITE_OK) raise(raw, rc, "open " + path);
    sqlite3_busy_timeout(raw, 5000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA foreign_keys=ON");
}

void Db::exec(std::string_view sql) {
    char* message = nullptr;
    std::string owned(sql);
    int rc = sqlite3_exec(db_.get(), owned.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // The message is copied before it is freed.
        std::string text = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        DbError error("exec: " + text);
        error.busy = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
        throw error;
    }
}

std::int64_t Db::changes() const { return sqlite3_changes64(db_.get()); }

Transaction::Transaction(Db& db, Mode mode) : db_(db) {
    db_.exec(mode == Mode::Write ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
    // A failed rollback is swallowed because an exception leaving a destructor would end the
    // process.
    if (!done_) {
        try {
            db_.exec("ROLLBACK");
        } catch (...) {}
    }
}

// Between the two statements no transaction is open, so another writer can commit there.
void startWriting(Db& db) {
    db.exec("COMMIT");
    db.exec("BEGIN IMMEDIATE");
}

void Transaction::commit() {
    db_.exec("COMMIT");
    // Set only after COMMIT succeeds; if it throws, the destructor still attempts a rollback.
    done_ = true;
}

}  // namespace edge
