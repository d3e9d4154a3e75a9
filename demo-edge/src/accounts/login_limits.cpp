/*
 * Counts sign-in attempts per account and per client in sliding windows and hands out a limited
 * number of hashing slots. A caller runs begin first, which records the attempt as failed, and
 * calls succeeded once the password proves right. One mutex guards both maps and the sweep time,
 * while the slots rely on a semaphore of their own.
 */
#include "accounts/login_limits.hpp"

#include <algorithm>

namespace edge {

// With zero slots every sign-in would be refused as busy, and a negative count breaks the
// semaphore's precondition, so at least one slot exists.
LoginLimits::LoginLimits(int hashSlots) : hashing_(std::max(1, hashSlots)) {}

// Drops expired times from the front, which works because times are appended in order. The caller
// must hold mutex_.
std::optional<int> LoginLimits::over(Failures& failures, const std::string& key, std::size_t limit,
                                     Clock::time_point now) {
    auto it = failures.find(key);
    if (it == failures.end()) return std::nullopt;
    auto& times = it->second;
    while (!times.empty() && times.front() + kFailureWindow <= now) times.pop_front();
    if (times.size() < limit) return std::nullopt;
    // Free again once enough of the counted failures have left the window.
    auto freeAt = times[times.size() - limit] + kFailureWindow;
    // Rounds up, so a client that waits the stated time is not early: 29.2 seconds left becomes
    // 30.
    auto seconds = std::chrono::ceil<std::chrono::seconds>(freeAt - now).count();
    return static_cast<int>(std::max<long long>(1, seconds));
}

std::optional<int> LoginLimits::begin(const std::string& account, const std::string& client) {
    std::lock_guard lock(mutex_);
    auto now = Clock::now();
    forgetOld(now);
    auto a = over(accounts_, account, kAccountFailures, now);
    auto c = over(clients_, client, kClientFailures, now);
    // With both limits reached, the longer wait is the one that counts. Refused attempts return
    // before the push below, so retrying while blocked does not lengthen the wait.
    if (a && c) return std::max(*a, *c);
    if (a || c) return a ? a : c;
    accounts_[account].push_back(now);
    clients_[client].push_back(now);
    return std::nullopt;
}

void LoginLimits::succeeded(const std::string& account, const std::string& client) {
    std::lock_guard lock(mutex_);
    // Success clears the account's whole history but takes back just one entry for the client.
    // Otherwise one working account would let a client reset its count while guessing at others.
    accounts_.erase(account);
    if (auto it = clients_.find(client); it != clients_.end() && !it->second.empty())
        it->second.pop_back();
}

std::optional<LoginLimits::Slot> LoginLimits::hashSlot() {
    if (!hashing_.try_acquire()) return std::nullopt;
    // Slot takes over the permit just acquired and releases it in its destructor. Moving a Slot
    // empties the source, so the permit is returned once.
    return Slot(hashing_);
}

// Keeps memory bounded by what the window holds.
void LoginLimits::forgetOld(Clock::time_point now) {
    // Sweeps at most once a minute, since each sweep walks both maps. It runs under the lock that
    // begin holds.
    if (now - lastSweep_ < std::chrono::minutes(1)) return;
    lastSweep_ = now;
    for (Failures* failures : {&accounts_, &clients_})
        std::erase_if(*failures, [&](const auto& entry) {
            // The last time is the newest, so once it has expired the whole entry has.
            return entry.second.empty() || entry.second.back() + kFailureWindow <= now;
        });
}

}  // namespace edge
