#include "http/deadline_watch.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/tcp_socket.hpp"

namespace tabrix::http {

namespace {

using Clock = DeadlineGuard::Clock;

class Watchdog {
public:
    Watchdog() : thread_([this] { watch(); }) {}

    std::multimap<Clock::time_point, DeadlineGuard::Entry*>::iterator add(
        Clock::time_point deadline, DeadlineGuard::Entry* entry) {
        std::lock_guard lock(mutex_);
        auto position = pending_.emplace(deadline, entry);
        // Most deadlines fall after the next planned wake-up; only an earlier
        // one needs the thread woken.
        if (deadline < plannedWake_) {
            plannedWake_ = deadline;
            wake_.notify_one();
        }
        return position;
    }

    // An expired entry has left the list already.
    void remove(std::multimap<Clock::time_point, DeadlineGuard::Entry*>::iterator position,
                const DeadlineGuard::Entry& entry) {
        std::lock_guard lock(mutex_);
        if (!entry.expired) pending_.erase(position);
    }

    bool expired(const DeadlineGuard::Entry& entry) {
        std::lock_guard lock(mutex_);
        return entry.expired;
    }

private:
    void watch() {
        std::unique_lock lock(mutex_);
        for (;;) {
            auto now = Clock::now();
            while (!pending_.empty() && pending_.begin()->first <= now) {
                auto* entry = pending_.begin()->second;
                entry->expired = true;
                platform::shutdownSocket(entry->socket);
                pending_.erase(pending_.begin());
            }
            plannedWake_ = pending_.empty() ? Clock::time_point::max() : pending_.begin()->first;
            if (pending_.empty())
                wake_.wait(lock);
            else
                wake_.wait_until(lock, plannedWake_);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<Clock::time_point, DeadlineGuard::Entry*> pending_;
    Clock::time_point plannedWake_ = Clock::time_point::max();
    std::thread thread_;  // last: starts once the rest is ready
};

// Never destroyed: a detached connection thread may still arm a deadline
// while the process exits.
Watchdog& watchdog() {
    static auto& instance = *std::make_unique<Watchdog>().release();
    return instance;
}

}  // namespace

DeadlineGuard::DeadlineGuard(int socket, Clock::time_point deadline)
    : entry_{socket}, position_(watchdog().add(deadline, &entry_)) {}

DeadlineGuard::~DeadlineGuard() { watchdog().remove(position_, entry_); }

bool DeadlineGuard::expired() const { return watchdog().expired(entry_); }

}  // namespace tabrix::http
