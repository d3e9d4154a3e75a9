#include "core/idempotency.hpp"

#include "core/clock.hpp"

#include <cctype>

namespace edge {

bool validIdempotencyKey(const std::string& key) {
    if (key.size() < 8 || key.size() > 128) return false;
    for (char c : key)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

std::optional<ApiResponse> replay(Db& db, const CommandIdentity& id) {
    auto s = db.prepare(
                   "SELECT method, path, outlet_id, body_hash, status, response FROM idempotency"
                   " WHERE scope = ? AND key = ?")
                 .with(id.scope, id.key);
    if (!s.step()) return std::nullopt;
    if (s.text(0) != id.method || s.text(1) != id.path || s.text(2) != id.outletId ||
        s.text(3) != id.bodyHash)
        return errorResponse(
            {409, "idempotency_key_reused",
             "This request reuses the Idempotency-Key of a different request. Nothing was changed; "
             "send a new request with a new key."});
    return ApiResponse{static_cast<unsigned>(s.integer(4)), s.text(5), {}};
}

void remember(Db& db, const CommandIdentity& id, const ApiResponse& response) {
    db.prepare(
          "INSERT INTO idempotency (scope, key, method, path, outlet_id, body_hash, status, "
          "response, created_at)"
          " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .with(id.scope, id.key, id.method, id.path, id.outletId, id.bodyHash,
              static_cast<std::int64_t>(response.status), response.body, nowIso())
        .run();
}

}  // namespace edge
