#pragma once
// How long sessions and stored answers live, and the job that forgets them:
// a session ends after 12 hours unused or 7 days after sign-in; the answer
// kept for a repeated command is kept 7 days, far longer than any client
// retries.
#include "storage/db.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace edge {

class App;
struct Context;

inline constexpr std::int64_t kSessionIdleMs = 12LL * 3600 * 1000;
inline constexpr std::int64_t kSessionLifetimeMs = 7LL * 24 * 3600 * 1000;
inline constexpr std::int64_t kStoredAnswerMs = 7LL * 24 * 3600 * 1000;
// A session's last use is written at most this often.
inline constexpr std::int64_t kSessionTouchMs = 5LL * 60 * 1000;

void migrateRetention(Db& db);

bool sessionExpired(std::int64_t createdMs, std::int64_t lastUsedMs, std::int64_t nowMs);
bool sessionNeedsTouch(std::int64_t lastUsedMs, std::int64_t nowMs);
// Records the use of the request's session: in a command's own transaction,
// else in a short one after the read (a failure there costs nothing).
void keepSessionAlive(Context& c, bool command);

// Deletes expired sessions, sign-outs older than a day and stored answers
// past their time; answers how many rows went.
std::int64_t pruneExpired(Db& db);

// Runs pruneExpired at start and then every `intervalMs` on its own thread.
class Housekeeper {
public:
    Housekeeper(App& app, std::string dbPath, std::int64_t intervalMs);
    ~Housekeeper();
    Housekeeper(const Housekeeper&) = delete;
    Housekeeper& operator=(const Housekeeper&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace edge
