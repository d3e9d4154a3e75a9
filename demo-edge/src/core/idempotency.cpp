/*
 * Stores the answer of each command under its scope and key, and gives it back when the same
 * command comes again. A caller asks replay first and, when that returns nothing, runs the command
 * and calls remember with the result. Bodies are sealed with a context built from scope and key,
 * so writing and reading must build it the same way. A prefix on the stored text tells sealed
 * answers from clear ones.
 */
#include "core/idempotency.hpp"

#include "core/clock.hpp"
#include "core/sealing.hpp"

#include <cctype>

namespace edge {

namespace {

constexpr std::string_view kSealed = "sealed:";

std::string context(const std::string& scope, const std::string& key) {
    return "answer:" + scope + ":" + key;
}

}  // namespace

bool validIdempotencyKey(const std::string& key) {
    if (key.size() < 8 || key.size() > 128) return false;
    for (char c : key)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

std::optional<ApiResponse> replay(Db& db, const std::string& sealKey, const CommandIdentity& id) {
    auto s = db.prepare(
                   "SELECT method, path, outlet_id, body_hash, status, response FROM idempotency"
                   " WHERE scope = ? AND key = ?")
                 .with(id.scope, id.key);
    if (!s.step()) return std::nullopt;
    // The key alone is not enough: method, path, outlet and body hash must all agree. The same key
    // sent with a changed body gets the 409, not the old answer.
    if (s.text(0) != id.method || s.text(1) != id.path || s.text(2) != id.outletId ||
        s.text(3) != id.bodyHash)
        return errorResponse(
            {409, "idempotency_key_reused",
             "This request reuses the Idempotency-Key of a different request. Nothing was changed; "
             "send a new request with a new key."});
    std::string stored = s.text(5);
    // Text without the prefix is an answer still stored in clear and is returned as it stands.
    if (stored.starts_with(kSealed)) {
        auto opened = openSecret(sealKey, context(id.scope, id.key), stored.substr(kSealed.size()));
        if (!opened) throw std::runtime_error("a stored answer cannot be opened");
        stored = std::move(*opened);
    }
    return ApiResponse{static_cast<unsigned>(s.integer(4)), std::move(stored), {}};
}

void remember(Db& db, const std::string& sealKey, const CommandIdentity& id,
              const ApiResponse& response) {
    // No transaction is opened here, so the row is committed or rolled back with whatever the
    // caller's transaction holds.
    db.prepare(
          "INSERT INTO idempotency (scope, key, method, path, outlet_id, body_hash, status, "
          "response, created_at)"
          " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .with(id.scope, id.key, id.method, id.path, id.outletId, id.bodyHash,
              static_cast<std::int64_t>(response.status),
              std::string(kSealed) + sealSecret(sealKey, context(id.scope, id.key), response.body),
              nowIso())
        .run();
}

void sealStoredAnswers(Db& db, const std::string& sealKey) {
    Transaction tx(db);
    // Only rows lacking the prefix are picked, so running this again does not seal an answer
    // twice.
    auto s = db.prepare("SELECT scope, key, response FROM idempotency WHERE response NOT LIKE ?")
                 .with(std::string(kSealed) + "%");
    auto update = db.prepare("UPDATE idempotency SET response = ? WHERE scope = ? AND key = ?");
    while (s.step()) {
        // One prepared statement serves every row and has to be reset before new values are bound.
        update.reset();
        update
            .with(std::string(kSealed) +
                      sealSecret(sealKey, context(s.text(0), s.text(1)), s.text(2)),
                  s.text(0), s.text(1))
            .run();
    }
    tx.commit();
}

}  // namespace edge
