/*
 * Hands out numbered tickets against a fixed capacity and picks a connection to cut when none is
 * left. A ticket moves its entry between idle and busy and erases it at the end. One mutex guards
 * the map and the count of evicted entries still in it.
 */
#include "http/connection_slots.hpp"

namespace edge {

std::optional<ConnectionSlots::Ticket> ConnectionSlots::admit() {
    std::function<void()> cut;
    std::uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        // With capacity 2 and two open connections, an eviction leaves three entries with one
        // evicting, so two still count.
        if (entries_.size() - evicting_ >= capacity_) {
            auto victim = entries_.end();
            for (auto it = entries_.begin(); it != entries_.end(); ++it)
                if (it->second.idle && !it->second.evicted &&
                    (victim == entries_.end() || it->second.idleSince < victim->second.idleSince))
                    victim = it;
            if (victim == entries_.end()) return std::nullopt;
            victim->second.evicted = true;
            victim->second.idle = false;
            ++evicting_;
            cut = std::move(victim->second.cut);
        }
        id = ++next_;
        entries_.emplace(id, Entry{});
    }
    // Runs after the mutex is unlocked, so the callback may take its time without blocking other
    // connections.
    if (cut) cut();
    return Ticket(*this, id);
}

std::size_t ConnectionSlots::open() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void ConnectionSlots::release(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    if (it->second.evicted) --evicting_;
    entries_.erase(it);
}

void ConnectionSlots::markIdle(std::uint64_t id, std::function<void()> cut) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    // An evicted entry never becomes idle again, so it cannot be chosen twice.
    if (it == entries_.end() || it->second.evicted) return;
    it->second.idle = true;
    it->second.idleSince = std::chrono::steady_clock::now();
    it->second.cut = std::move(cut);
}

void ConnectionSlots::markBusy(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    it->second.idle = false;
    it->second.cut = nullptr;
}

}  // namespace edge
