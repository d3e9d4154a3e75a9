/*
 * Keeps sign-up mail in a table and moves each row from queued to sent, refused, failed or
 * withdrawn. queueMail adds a row, MailWorker's thread collects the due ids, and attempt opens,
 * delivers and records one of them; mailStatus turns the stored state into words for the page. The
 * worker and deliverNow share one mutex around attempt, so within a process a message is not being
 * sent twice at once. No transaction is open while a message is on its way.
 */
#include "signup/mail_outbox.hpp"

#include "core/app.hpp"
#include "core/clock.hpp"
#include "core/sealing.hpp"
#include "core/crypto.hpp"
#include "storage/schema.hpp"

#include <algorithm>
#include <array>
#include <iostream>
#include <vector>

namespace edge {
namespace {

// The longest sleep between rounds, so a row queued without a call to wake is still noticed about
// a second later.
constexpr std::int64_t kIdleMs = 1000;

// The first index serves the worker's search for due rows, the second the lookup of a sign-up's
// newest message.
constexpr std::array kSteps = {
    R"sql(
CREATE TABLE mail_outbox (
  id TEXT PRIMARY KEY, signup_id TEXT NOT NULL, sealed TEXT NOT NULL, state TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0, next_attempt_ms INTEGER NOT NULL, created_ms INTEGER NOT NULL);
CREATE INDEX mail_outbox_due ON mail_outbox (state, next_attempt_ms);
CREATE INDEX mail_outbox_signup ON mail_outbox (signup_id, created_ms);
)sql",
};

// Sealing and opening must pass the same context, which is why queueMail creates the id before it
// seals.
std::string sealContext(const std::string& id) { return "mail:" + id; }

std::string serialize(const MailMessage& m) {
    return json::serialize(
        json::object{{"from", m.from}, {"to", m.to}, {"subject", m.subject}, {"text", m.text}});
}

// Only broken JSON or a non-object gives nullopt. A missing or non-text field becomes an empty
// string, and an empty address is then turned down by deliverMail.
std::optional<MailMessage> parse(const std::string& text) {
    boost::system::error_code ec;
    auto v = json::parse(text, ec);
    if (ec || !v.is_object()) return std::nullopt;
    auto field = [&](const char* name) {
        const auto* f = v.as_object().if_contains(name);
        return f && f->is_string() ? std::string(f->as_string()) : std::string();
    };
    return MailMessage{field("from"), field("to"), field("subject"), field("text")};
}

}  // namespace

void migrateMailOutbox(Db& db) { migrateModule(db, "mail_outbox", kSteps); }

std::string queueMail(Db& db, const std::string& key, const std::string& signupId,
                      const MailMessage& message) {
    // Only queued rows are withdrawn, so a message already sent keeps its state. Clearing the
    // sealed text removes the old code from the store at the same time.
    db.prepare(
          "UPDATE mail_outbox SET state = 'withdrawn', sealed = '' WHERE signup_id = ? AND state "
          "= 'queued'")
        .with(signupId)
        .run();
    std::string id = "mail_" + randomHex(12);
    db.prepare(
          "INSERT INTO mail_outbox (id, signup_id, sealed, state, next_attempt_ms, created_ms)"
          " VALUES (?, ?, ?, 'queued', ?, ?)")
        .with(id, signupId, sealSecret(key, sealContext(id), serialize(message)), nowMillis(),
              nowMillis())
        .run();
    return id;
}

// Withdrawn rows are ignored, and rowid settles the order when two messages were created in the
// same millisecond.
std::optional<MailStatus> mailStatus(Db& db, const std::string& signupId) {
    auto s = db.prepare(
                   "SELECT state, attempts FROM mail_outbox WHERE signup_id = ? AND state <> "
                   "'withdrawn' ORDER BY created_ms DESC, rowid DESC LIMIT 1")
                 .with(signupId);
    if (!s.step()) return std::nullopt;
    std::string state = s.text(0);
    // Zero attempts means the first try has not been recorded yet; a queued row with a count has
    // failed at least once.
    if (state == "queued" && s.integer(1) == 0) return MailStatus{"sending", ""};
    if (state == "queued")
        return MailStatus{"retrying",
                          "The mail server cannot be reached right now. The email is sent as "
                          "soon as it answers; the code works as soon as it arrives."};
    if (state == "refused")
        return MailStatus{"refused",
                          "The mail server refused this email address. Check it and start again."};
    if (state == "failed")
        return MailStatus{"failed", "The verification email could not be sent. Try again."};
    return MailStatus{"sent", ""};
}

MailWorker::MailWorker(App& app, std::string dbPath)
    : app_(app), dbPath_(std::move(dbPath)), thread_([this](std::stop_token stop) { run(stop); }) {}

// The thread's destructor joins after this body, so shutdown waits for a delivery already in
// progress. The mutexes and the condition outlive the thread because members are destroyed in
// reverse order.
MailWorker::~MailWorker() {
    thread_.request_stop();
    wake_.notify_all();
}

void MailWorker::wake() {
    {
        // Setting the flag under the lock means a wake that arrives just before the worker starts
        // waiting is not lost.
        std::lock_guard lock(wakeMutex_);
        woken_ = true;
    }
    wake_.notify_all();
}

// Opens its own connection, ignores the retry time and does not ask for the lease. If the worker
// has just handled the same row, attempt finds it no longer queued and returns.
void MailWorker::deliverNow(const std::string& id) {
    std::lock_guard lock(sending_);
    Db db(dbPath_);
    attempt(db, id);
}

void MailWorker::run(std::stop_token stop) {
    Db db(dbPath_);
    while (!stop.stop_requested()) {
        std::int64_t pause = kIdleMs;
        // Without a lease this process always sends; with one, only the leader does, and the
        // others simply sleep and ask again.
        if (!app_.lease() || app_.lease()->isLeader()) {
            try {
                std::vector<std::string> due;
                {
                    // The ids are copied out and the read transaction closed before any sending,
                    // because one delivery can take a minute.
                    Transaction tx(db, Transaction::Mode::Read);
                    auto s = db.prepare(
                                   "SELECT id FROM mail_outbox WHERE state = 'queued' AND "
                                   "next_attempt_ms <= ? ORDER BY created_ms LIMIT 20")
                                 .with(nowMillis());
                    while (s.step()) due.push_back(s.text(0));
                }
                for (const auto& id : due) {
                    if (stop.stop_requested()) break;
                    // Locked for each message, not for the round, so deliverNow need not wait for
                    // up to 20 deliveries.
                    std::lock_guard lock(sending_);
                    attempt(db, id);
                }
                Transaction tx(db, Transaction::Mode::Read);
                auto next = db.prepare(
                    "SELECT MIN(next_attempt_ms) FROM mail_outbox WHERE state = 'queued'");
                // A message due in 300 ms gives a pause of 300, one due in 30 s gives 1000, and an
                // overdue one gives 0, so a backlog beyond 20 rows continues at once. With nothing
                // queued the minimum is null and the idle pause stands.
                if (next.step() && !next.isNull(0))
                    pause = std::clamp<std::int64_t>(next.integer(0) - nowMillis(), 0, kIdleMs);
            } catch (const std::exception&) {
                // A busy database is tried again on the next round.
            }
        }
        std::unique_lock lock(wakeMutex_);
        // Ends on a wake, a stop request or the timeout, whichever is first. Clearing the flag
        // afterwards merges several wakes into one round.
        wake_.wait_for(lock, stop, std::chrono::milliseconds(pause), [this] { return woken_; });
        woken_ = false;
    }
}

// Works in three steps: read the row, deliver with no transaction open, then write the outcome. If
// the process stops before the last step, the row is still queued and the message is tried again.
void MailWorker::attempt(Db& db, const std::string& id) {
    std::string signupId, sealed;
    std::int64_t attempts = 0;
    {
        Transaction tx(db, Transaction::Mode::Read);
        auto s = db.prepare(
                       "SELECT signup_id, sealed, attempts FROM mail_outbox WHERE id = ? AND state "
                       "= 'queued'")
                     .with(id);
        if (!s.step()) return;  // sent, withdrawn or given up meanwhile
        signupId = s.text(0);
        sealed = s.text(1);
        attempts = s.integer(2);
    }
    const Config& config = app_.config();
    auto opened = openSecret(app_.mailKey(), sealContext(id), sealed);
    auto message = opened ? parse(*opened) : std::nullopt;
    auto sent = message ? deliverMail(config.smtpUrl, config.dataDir, *message)
                        : std::unexpected(MailFailure{true, "the queued message cannot be read"});
    ++attempts;
    // The order matters: a refusal is final even on the first try, and the count already includes
    // this try, so the sixth temporary failure gives up.
    std::string state = sent                     ? "sent"
                        : sent.error().refused   ? "refused"
                        : attempts >= kMailTries ? "failed"
                                                 : "queued";
    // Doubles with each failure: 1, 2, 4, 8 and 16 times mailRetryMs after tries one to five. The
    // cap of 20 keeps the shift in range should the number of tries be raised.
    std::int64_t wait =
        config.mailRetryMs * (std::int64_t{1} << std::min<std::int64_t>(attempts - 1, 20));
    if (sent)
        std::cout << "Verification email sent: " << sent->where << std::endl;
    else
        std::cerr << "tabrix-demo-edge: sign-up email " << id << " not delivered (try " << attempts
                  << " of " << kMailTries << "): " << sent.error().reason
                  << (state == "queued" ? "; trying again in " + std::to_string(wait / 1000) + " s"
                                        : std::string("; not tried again"))
                  << std::endl;

    // The update tests for 'queued' again because the row may have been withdrawn during the
    // delivery, and a withdrawn row must keep its state.
    Transaction tx(db);
    // Once it has gone, or will never go, the message and its code leave the store.
    db.prepare(
          "UPDATE mail_outbox SET state = ?, attempts = ?, next_attempt_ms = ?,"
          " sealed = CASE WHEN ? = 'queued' THEN sealed ELSE '' END WHERE id = ? AND state = "
          "'queued'")
        .with(state, attempts, nowMillis() + wait, state, id)
        .run();
    // An address that refuses mail can never confirm: its workspace name is free again.
    if (state == "refused") db.prepare("DELETE FROM signups WHERE id = ?").with(signupId).run();
    tx.commit();
}

}  // namespace edge
