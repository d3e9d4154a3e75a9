/*
 * Counts each sign-in attempt against both its account and its client, and hands out a fixed
 * number of hashing slots without waiting for one.
 */
#include "core/login_limits.hpp"

#include <algorithm>

namespace edge {

LoginLimits::LoginLimits(int hashSlots) : hashing_(std::max(1, hashSlots)) {}

std::optional<int> LoginLimits::begin(const std::string& account, const std::string& client) {
    if (auto wait = accounts_.take(account)) return wait;
    if (auto wait = clients_.take(client)) {
        // An attempt refused for its client was never made, so it must not use up the account's
        // allowance.
        accounts_.giveBack(account);
        return wait;
    }
    return std::nullopt;
}

void LoginLimits::succeeded(const std::string& account, const std::string& client) {
    accounts_.forget(account);
    clients_.giveBack(client);
}

std::optional<LoginLimits::Slot> LoginLimits::hashSlot() {
    if (!hashing_.try_acquire()) return std::nullopt;
    return Slot(hashing_);
}

}  // namespace edge
