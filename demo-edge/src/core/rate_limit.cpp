/*
 * Keeps the times of recent events per key, oldest first, and allows a new one while fewer than
 * the limit lie within the window. One mutex guards the map and the sweep time.
 */
#include "core/rate_limit.hpp"

#include <algorithm>

namespace edge {

std::string waitInWords(int seconds) {
    if (seconds < 60) return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
    // Rounds up, so 61 seconds reads as 2 minutes and nobody is told to return too early.
    int minutes = (seconds + 59) / 60;
    return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

std::optional<int> RateLimiter::take(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto now = Clock::now();
    // Must run before the reference below is taken, since it may erase this key's entry.
    sweep(now);
    auto& times = events_[key];
    while (!times.empty() && times.front() + window_ <= now) times.pop_front();
    if (times.size() < limit_) {
        times.push_back(now);
        return std::nullopt;
    }
    // Allowed again once enough of the counted events have left the window.
    auto freeAt = times[times.size() - limit_] + window_;
    auto seconds = std::chrono::ceil<std::chrono::seconds>(freeAt - now).count();
    return static_cast<int>(std::max<long long>(1, seconds));
}

void RateLimiter::giveBack(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (auto it = events_.find(key); it != events_.end() && !it->second.empty())
        it->second.pop_back();
}

void RateLimiter::forget(const std::string& key) {
    std::lock_guard lock(mutex_);
    events_.erase(key);
}

void RateLimiter::sweep(Clock::time_point now) {
    // Walking the whole map is limited to once a minute, so most calls stay cheap.
    if (now - lastSweep_ < std::chrono::minutes(1)) return;
    lastSweep_ = now;
    std::erase_if(events_, [&](const auto& entry) {
        return entry.second.empty() || entry.second.back() + window_ <= now;
    });
}

}  // namespace edge
