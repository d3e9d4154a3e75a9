#pragma once
// Limits on guessing passwords: sign-in attempts are counted per account
// (whether it exists or not, so the answers do not tell) and per client
// address over a sliding window, a successful one taken back; over either
// limit every attempt, the right password included, is refused until the
// window moves on. Password hashing runs in a few slots only, so guessing
// cannot occupy every server thread.
#include "core/rate_limit.hpp"

#include <optional>
#include <semaphore>
#include <string>

namespace edge {

inline constexpr std::size_t kAccountFailures = 10;
inline constexpr std::size_t kClientFailures = 30;
inline constexpr auto kFailureWindow = std::chrono::minutes(15);

class LoginLimits {
public:
    explicit LoginLimits(int hashSlots);

    // Seconds until an attempt may be made again; nothing when one may now,
    // and then the attempt counts as failed until `succeeded` says otherwise,
    // so attempts in flight together cannot pass the limit.
    std::optional<int> begin(const std::string& account, const std::string& client);
    void succeeded(const std::string& account, const std::string& client);

    // A hashing slot, held while the object lives; nothing when all are busy.
    class Slot {
    public:
        explicit Slot(std::counting_semaphore<>& s) : slots_(&s) {}
        Slot(Slot&& other) noexcept : slots_(other.slots_) { other.slots_ = nullptr; }
        Slot& operator=(Slot&&) = delete;
        ~Slot() {
            if (slots_) slots_->release();
        }

    private:
        std::counting_semaphore<>* slots_;
    };
    std::optional<Slot> hashSlot();

private:
    RateLimiter accounts_{kAccountFailures, kFailureWindow};
    RateLimiter clients_{kClientFailures, kFailureWindow};
    std::counting_semaphore<> hashing_;
};

}  // namespace edge
