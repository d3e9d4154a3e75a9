#pragma once

#include <chrono>
#include <map>

namespace tabrix::http {

// A deadline for one blocking socket call. While it is alive, a watchdog
// thread shuts the socket down when the deadline passes, so the blocked call
// returns; `expired()` then tells a time-out from any other failure. Blocking
// calls guarded this way cost no thread hand-over and no timer per call.
class DeadlineGuard {
public:
    using Clock = std::chrono::steady_clock;

    DeadlineGuard(int socket, Clock::time_point deadline);
    ~DeadlineGuard();
    DeadlineGuard(const DeadlineGuard&) = delete;
    DeadlineGuard& operator=(const DeadlineGuard&) = delete;

    bool expired() const;

    // For the watchdog.
    struct Entry {
        int socket;
        bool expired = false;
    };

private:
    Entry entry_;
    std::multimap<Clock::time_point, Entry*>::iterator position_;
};

}  // namespace tabrix::http
