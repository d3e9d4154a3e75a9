#pragma once
// Limits on guessing passwords: failed sign-ins are counted per account
// (whether it exists or not, so the answers do not tell) and per client
// address over a sliding window; over either limit every attempt, the right
// password included, is refused until the window moves on. Password hashing
// runs in a few slots only, so guessing cannot occupy every server thread.
#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>

namespace edge {

inline constexpr std::size_t kAccountFailures = 10;
inline constexpr std::size_t kClientFailures = 30;
inline constexpr auto kFailureWindow = std::chrono::minutes(15);

class LoginLimits {
public:
    using Clock = std::chrono::steady_clock;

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
    using Failures = std::map<std::string, std::deque<Clock::time_point>>;
    static std::optional<int> over(Failures& failures, const std::string& key, std::size_t limit,
                                   Clock::time_point now);
    void forgetOld(Clock::time_point now);

    std::mutex mutex_;
    Failures accounts_;
    Failures clients_;
    Clock::time_point lastSweep_{};
    std::counting_semaphore<> hashing_;
};

}  // namespace edge
