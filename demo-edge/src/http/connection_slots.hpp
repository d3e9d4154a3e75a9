#pragma once
// The bound on open connections. A connection holds a slot while it lives;
// when every slot is taken, the connection that has waited longest without
// sending a byte of a request gives its slot to the newcomer, so a flood of
// idle sockets cannot lock the tills out. Only when no connection is idle is
// the newcomer refused.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace edge {

class ConnectionSlots {
public:
    explicit ConnectionSlots(std::size_t capacity) : capacity_(capacity) {}
    ConnectionSlots(const ConnectionSlots&) = delete;
    ConnectionSlots& operator=(const ConnectionSlots&) = delete;

    // Releases its slot when destroyed.
    class Ticket {
    public:
        Ticket(ConnectionSlots& slots, std::uint64_t id) : slots_(&slots), id_(id) {}
        Ticket(Ticket&& other) noexcept : slots_(other.slots_), id_(other.id_) {
            other.slots_ = nullptr;
        }
        Ticket& operator=(Ticket&&) = delete;
        ~Ticket() {
            if (slots_) slots_->release(id_);
        }
        // While idle, `cut` may be called (by the evicting side, so it must
        // only hand work to the connection's own executor) to end it.
        void idle(std::function<void()> cut) { slots_->markIdle(id_, std::move(cut)); }
        void busy() { slots_->markBusy(id_); }

    private:
        ConnectionSlots* slots_;
        std::uint64_t id_;
    };

    // A slot, freeing the longest-idle one if all are taken; nothing when
    // every connection is busy.
    std::optional<Ticket> admit();
    std::size_t capacity() const { return capacity_; }
    std::size_t open() const;

private:
    struct Entry {
        bool idle = false;
        bool evicted = false;
        std::chrono::steady_clock::time_point idleSince{};
        std::function<void()> cut;
    };
    void release(std::uint64_t id);
    void markIdle(std::uint64_t id, std::function<void()> cut);
    void markBusy(std::uint64_t id);

    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::map<std::uint64_t, Entry> entries_;
    std::size_t evicting_ = 0;  // slots already promised back by cut connections
    std::uint64_t next_ = 0;
};

}  // namespace edge
