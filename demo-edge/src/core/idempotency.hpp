#pragma once
// Commands carrying an Idempotency-Key are stored with what they were and
// what they answered, in the same transaction as their effect: a repeat is
// answered from the store and never takes effect twice.
#include "core/api.hpp"
#include "storage/db.hpp"

#include <optional>
#include <string>

namespace edge {

struct CommandIdentity {
    std::string scope;  // tenant and user
    std::string key;
    std::string method;
    std::string path;
    std::string outletId;
    std::string bodyHash;
};

bool validIdempotencyKey(const std::string& key);

// The stored answer of an earlier identical command; a 409 when the key was
// used for a different command; nothing when the key is new. Answers are
// stored sealed under `key`: they can hold link tokens and session records.
std::optional<ApiResponse> replay(Db& db, const std::string& key, const CommandIdentity& id);
void remember(Db& db, const std::string& key, const CommandIdentity& id,
              const ApiResponse& response);
// Seals the answers stored in clear by earlier versions.
void sealStoredAnswers(Db& db, const std::string& key);

}  // namespace edge
