#pragma once
// Sign-up mail leaves through an outbox: the message is queued, sealed, in
// the transaction that makes its code valid, and sent after the commit by one
// worker, so a slow or absent mail server never holds the write lock. A
// temporary failure is tried again with doubling waits; the sign-up page
// reads each message's fate.
#include "signup/mail.hpp"
#include "storage/db.hpp"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace edge {

class App;

inline constexpr int kMailTries = 6;

void migrateMailOutbox(Db& db);

// Queues `message` for `signupId` in the caller's transaction and withdraws
// the sign-up's earlier unsent messages (their codes no longer work).
// Answers the outbox id.
std::string queueMail(Db& db, const std::string& key, const std::string& signupId,
                      const MailMessage& message);

// What the page is told about the newest message of a sign-up.
struct MailStatus {
    std::string state;    // sending, retrying, sent, refused, failed
    std::string message;  // for staff-facing text; empty when sent or sending
};
std::optional<MailStatus> mailStatus(Db& db, const std::string& signupId);

class MailWorker {
public:
    MailWorker(App& app, std::string dbPath);
    ~MailWorker();
    MailWorker(const MailWorker&) = delete;
    MailWorker& operator=(const MailWorker&) = delete;

    void wake();
    // Tries one queued message now on the caller's thread (outside any
    // transaction); never at the same time as the worker's own round.
    void deliverNow(const std::string& id);

private:
    void run(std::stop_token stop);
    void attempt(Db& db, const std::string& id);

    App& app_;
    std::string dbPath_;
    std::mutex sending_;
    std::mutex wakeMutex_;
    std::condition_variable_any wake_;
    bool woken_ = false;
    std::jthread thread_;  // last: starts once everything above exists
};

}  // namespace edge
