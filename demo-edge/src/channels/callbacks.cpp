/*
 * Delivers queued status callbacks to the delivery platforms over HTTP from a background thread.
 * The thread's loop runs a round over the rows that are due, then sleeps until the next one is
 * due, a wake or a stop. deliverNow runs the same round on the caller's thread without waiting for
 * due times, and the sending_ mutex keeps the two from sending the same row at once. A round
 * copies its rows out first, then posts and records them one by one, so no transaction is open
 * during a request.
 */
#include "channels/callbacks.hpp"

#include "core/app.hpp"
#include "channels/channel_crypto.hpp"
#include "channels/channels.hpp"
#include "core/clock.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace edge {
namespace {

constexpr std::int64_t kIdleMs = 1000;  // how often the queue is looked at when nothing is due
constexpr long kConnectSeconds = 5;
constexpr long kSendSeconds = 10;

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Claiming the full size tells libcurl the data was taken; any other count would fail the
// transfer. Without this callback the answer's body would go to standard output.
std::size_t discard(char*, std::size_t size, std::size_t n, void*) { return size * n; }

// A non-zero result makes libcurl abort the transfer, so a stop need not wait for the send
// timeout.
int interrupted(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

// Answers the problem, or nothing when the platform took the callback (2xx).
std::optional<std::string> post(const std::string& url, const std::vector<std::string>& headers,
                                const std::string& body, bool allowHttp,
                                const std::stop_token& stop) {
    // A function-local static is initialised once even when the worker and a deliverNow caller
    // arrive together.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    std::unique_ptr<CURL, CurlDeleter> curl(ready ? curl_easy_init() : nullptr);
    if (!curl) return "The callback could not be prepared.";
    std::unique_ptr<curl_slist, ListDeleter> list;
    for (const auto& h : headers) {
        // On failure the old list is untouched and still owned by `list`. On success `next` can be
        // the same head as before, so ownership is released before the reset, which would
        // otherwise free the list in use.
        curl_slist* next = curl_slist_append(list.get(), h.c_str());
        if (!next) return "The callback could not be prepared.";
        static_cast<void>(list.release());
        list.reset(next);
    }
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, allowHttp ? "http,https" : "https");
    // A redirect is not followed and counts as a failure, so the signed body goes only to the URL
    // that was checked.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which don't suit a process with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kSendSeconds);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
    // libcurl keeps the pointer without copying, so `body` must outlive the perform call. Setting
    // it also makes the request a POST.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
    // Despite its name this must be 0, or the `interrupted` callback is not called.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, interrupted);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::stop_token*>(&stop));
    CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) return std::string("Not delivered: ") + curl_easy_strerror(rc);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        return "The platform answered HTTP " + std::to_string(status) + ".";
    return std::nullopt;
}

struct Due {
    std::int64_t seq;
    std::string id, outletId, provider, event, externalOrderId, createdAt;
    std::int64_t attempts;
};

}  // namespace

// The thread starts within the initialiser list, so thread_ has to be declared after the members
// that run uses.
CallbackWorker::CallbackWorker(App& app, std::string dbPath)
    : app_(app), dbPath_(std::move(dbPath)), thread_([this](std::stop_token stop) { run(stop); }) {}

// The stop request ends the wait in run and, through `interrupted`, a request in progress.
CallbackWorker::~CallbackWorker() {
    thread_.request_stop();
    wake_.notify_all();
}

void CallbackWorker::wake() {
    {
        // The flag is set under the mutex so that a wake just before the wait is not lost. One
        // that arrives during a round makes the next wait return at once.
        std::lock_guard lock(wakeMutex_);
        woken_ = true;
    }
    wake_.notify_all();
}

// Blocks while the worker is in a round, then uses a connection of its own. It shares the worker's
// stop token, so shutting down interrupts this round too.
DeliveryCount CallbackWorker::deliverNow(const std::string& outletId) {
    std::lock_guard lock(sending_);
    Db db(dbPath_);
    return round(db, outletId, true, thread_.get_stop_token());
}

void CallbackWorker::run(std::stop_token stop) {
    Db db(dbPath_);
    while (!stop.stop_requested()) {
        // Stays at the idle time when this node is not the leader or the round throws.
        std::int64_t pause = kIdleMs;
        // Only the leader of a replicated cluster speaks to the platforms.
        if (!app_.lease() || app_.lease()->isLeader()) {
            try {
                std::lock_guard lock(sending_);
                round(db, "", false, stop);
                pause = pauseMs(db);
            } catch (const std::exception&) {
                // A busy or failing database is tried again on the next round.
            }
        }
        // sending_ is already released here, so deliverNow can run while the worker sleeps.
        std::unique_lock lock(wakeMutex_);
        wake_.wait_for(lock, stop, std::chrono::milliseconds(pause), [this] { return woken_; });
        woken_ = false;
    }
}

std::int64_t CallbackWorker::pauseMs(Db& db) {
    auto s =
        db.prepare("SELECT MIN(next_attempt_ms) FROM aggregator_callbacks WHERE state = 'queued'");
    if (!s.step() || s.isNull(0)) return kIdleMs;
    // Due in 300 ms gives 300, overdue gives 0, and due in 8000 ms gives 1000, so newly queued
    // rows are noticed within the idle time even without a wake.
    return std::clamp<std::int64_t>(s.integer(0) - nowMillis(), 0, kIdleMs);
}

DeliveryCount CallbackWorker::round(Db& db, const std::string& outletId, bool all,
                                    const std::stop_token& stop) {
    std::vector<Due> due;
    {
        // An empty outletId selects every outlet, and `all` ignores the due time. At most 100 rows
        // are taken per round, oldest seq first.
        Transaction tx(db, Transaction::Mode::Read);
        auto s =
            db.prepare(
                  "SELECT seq, id, outlet_id, provider, event, external_order_id, created_at, "
                  "attempts"
                  " FROM aggregator_callbacks WHERE state = 'queued' AND (? = '' OR outlet_id = ?)"
                  " AND (? OR next_attempt_ms <= ?) ORDER BY seq LIMIT 100")
                .with(outletId, outletId, all, nowMillis());
        while (s.step())
            due.push_back({s.integer(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5),
                           s.text(6), s.integer(7)});
    }
    DeliveryCount count;
    const Config& config = app_.config();
    for (const auto& d : due) {
        if (stop.stop_requested()) break;
        std::optional<std::string> problem;
        std::optional<Channel> channel;
        std::optional<std::string> secret;
        {
            // Read anew for each callback, so a changed URL or secret applies from the next one in
            // the same round.
            Transaction tx(db, Transaction::Mode::Read);
            channel = findChannel(db, d.outletId, d.provider);
            if (channel) secret = channelSecret(app_, *channel);
        }
        // A missing or refused setting counts as a try like a failed request does, and can use up
        // the tries without anything being sent.
        if (!channel || channel->callbackUrl.empty())
            problem = "No status callback URL is set for this channel.";
        else if (!secret)
            problem = "No webhook secret is set for this channel.";
        else if (auto bad = callbackUrlProblem(channel->callbackUrl, config.faults))
            problem = *bad;
        else {
            std::string body =
                json::serialize(json::object{{"event", d.event},
                                             {"provider", d.provider},
                                             {"external_order_id", d.externalOrderId},
                                             {"occurred_at", d.createdAt}});
            // The signature covers this exact timestamp, id and body, so the same strings must be
            // sent. The id stays the same on a retry while the timestamp is fresh.
            std::string timestamp = std::to_string(nowMillis() / 1000);
            problem =
                post(channel->callbackUrl,
                     {"Content-Type: application/json", std::string(kEventIdHeader) + ": " + d.id,
                      std::string(kTimestampHeader) + ": " + timestamp,
                      std::string(kSignatureHeader) + ": " +
                          webhookSignature(*secret, timestamp, d.id, body)},
                     body, config.faults, stop);
        }
        // A callback accepted before the stop is still recorded below, else it would be sent again
        // after a restart.
        if (stop.stop_requested() && problem) break;  // an interrupted try does not count
        // With a base of 1000 ms, the first failure waits 1000 and the third 4000; the cap of 20
        // on the exponent bounds the shift.
        std::int64_t attempts = d.attempts + 1;
        std::string state = !problem                     ? "delivered"
                            : attempts >= kCallbackTries ? "failed"
                                                         : "queued";
        // Waits double from the base: base, 2·base, 4·base, …
        std::int64_t next =
            nowMillis() +
            config.callbackRetryMs * (std::int64_t{1} << std::min<std::int64_t>(attempts - 1, 20));
        // Each result is committed on its own, so a later failure does not undo it. The state
        // condition leaves a row alone that stopped being queued during the request.
        Transaction tx(db);
        db.prepare(
              "UPDATE aggregator_callbacks SET state = ?, attempts = ?, last_error = ?, "
              "next_attempt_ms = ?"
              " WHERE seq = ? AND state = 'queued'")
            .with(state, attempts, problem.value_or(""), next, d.seq)
            .run();
        tx.commit();
        (problem ? count.failed : count.delivered) += 1;
    }
    return count;
}

}  // namespace edge
