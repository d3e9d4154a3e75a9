#pragma once
// A sliding-window count per key, in memory: at most `limit` events in any
// `window`. Memory stays bounded by what the window holds.
#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace edge {

// "45 seconds", "1 minute", "14 minutes": a wait as a person reads it.
std::string waitInWords(int seconds);

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(std::size_t limit, Clock::duration window) : limit_(limit), window_(window) {}

    // Records an event for `key` and answers nothing, or answers the seconds
    // until one is allowed again and records nothing.
    std::optional<int> take(const std::string& key);
    // Takes back the newest event of `key`, or all of them.
    void giveBack(const std::string& key);
    void forget(const std::string& key);

private:
    void sweep(Clock::time_point now);

    std::size_t limit_;
    Clock::duration window_;
    std::mutex mutex_;
    std::map<std::string, std::deque<Clock::time_point>> events_;
    Clock::time_point lastSweep_{};
};

}  // namespace edge
