#pragma once
// The outbox worker: one thread that sends queued status callbacks, signed
// with the channel's secret, retrying with doubling waits up to eight tries.
// Owned by the App; stopping it interrupts a send in flight and joins.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace edge {

class App;
class Db;

struct DeliveryCount {
    std::int64_t delivered = 0;
    std::int64_t failed = 0;
};

class CallbackWorker {
public:
    CallbackWorker(App& app, std::string dbPath);
    ~CallbackWorker();
    CallbackWorker(const CallbackWorker&) = delete;
    CallbackWorker& operator=(const CallbackWorker&) = delete;

    // Tries every queued callback of the outlet once, now, on the caller's
    // thread; never at the same time as the worker's own round.
    DeliveryCount deliverNow(const std::string& outletId);
    void wake();

private:
    void run(std::stop_token stop);
    DeliveryCount round(Db& db, const std::string& outletId, bool all, const std::stop_token& stop);
    std::int64_t pauseMs(Db& db);

    App& app_;
    std::string dbPath_;
    std::mutex sending_;  // one round at a time, so no callback goes out twice
    std::mutex wakeMutex_;
    std::condition_variable_any wake_;
    bool woken_ = false;
    std::jthread thread_;  // last: starts once everything above exists
};

}  // namespace edge
