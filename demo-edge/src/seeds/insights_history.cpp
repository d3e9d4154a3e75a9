/*
 * Plans the demo's trading history in memory. Days run from oldest to newest: each draws orders
 * from a weighted menu, turns their recipes into negative consumption movements and logs waste on
 * set days. Usage is tallied per day and ingredient, then matched by weekly receipts of the same
 * amount. All variety comes from one generator, so adding, removing or reordering a draw changes
 * everything planned after it.
 */
#include "seeds/insights_history.hpp"

#include "core/clock.hpp"

#include <array>

namespace edge {
namespace {

// Waste is given in base units but movements are in micros, as recipes are, so waste is scaled by
// this.
constexpr std::int64_t kMicro = 1'000'000;
constexpr std::int64_t kMinuteMillis = 60'000;

// How often each dish is ordered, by menu position; the others are not. The
// desserts sell fast enough that their low opening stock needs ordering.
constexpr std::array<std::pair<int, int>, 17> kDemand{{
    {18, 30},
    {8, 22},
    {23, 18},
    {36, 14},
    {9, 12},
    {1, 10},
    {10, 10},
    {40, 8},
    {37, 8},
    {19, 6},
    {28, 6},
    {3, 5},
    {11, 5},
    {13, 4},
    {2, 4},
    {33, 20},
    {34, 16},
}};

struct Waste {
    const char* key;
    int everyDays;
    std::int64_t base;  // base units
    const char* reason;
};
constexpr std::array<Waste, 4> kWaste{{
    {"tomato", 2, 400, "Spoiled: soft tomatoes"},
    {"milk", 4, 1000, "Expired: past date"},
    {"paneer", 7, 150, "Overcooked: burnt batch"},
    {"onion", 5, 300, "Spoiled: sprouted"},
}};

// A fixed sequence, so every demo tells the same story.
struct Random {
    // Unsigned arithmetic wraps by definition, which the sequence relies on. The result lies
    // between 0 and n - 1, and n must be positive. The shift drops the low bits, which repeat
    // quickly in a generator of this type.
    std::uint64_t state = 0x9e3779b97f4a7c15ULL;
    int below(int n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(n));
    }
};

}  // namespace

std::string historyItemId(const std::string& orderId, std::size_t position) {
    return orderId + "_" + std::to_string(position);
}

// The planned lines point into `dishes`, so that map must outlive the result. `midnight` needs an
// entry for each day of the range, as a missing one makes at() throw.
History planHistory(const std::map<int, HistoryDish>& dishes,
                    const std::map<int, std::int64_t>& midnight, const std::string& prefix) {
    History history;
    int demandTotal = 0;
    // Weights count just for dishes on this menu, so a draw below the total lands on one of them.
    // With none there is nothing to plan, and below(0) would divide by zero.
    for (auto [position, weight] : kDemand)
        if (dishes.contains(position)) demandTotal += weight;
    if (!demandTotal) return history;

    auto move = [&](const std::string& ingredient, const char* kind, std::int64_t delta,
                    const std::string& orderId, const std::string& itemId,
                    const std::string& reason, const std::string& at) {
        history.movements.push_back({ingredient, kind, delta, orderId, itemId, reason, at});
    };
    Random random;
    // What each day used, per ingredient, so the week's delivery can replace it.
    std::map<int, std::map<std::string, std::int64_t>> used;
    const char* methods[] = {"cash", "upi", "card"};
    int orders = 0;
    for (int day = kHistoryOldestDay; day >= kHistoryNewestDay; --day) {
        // 10 to 14 orders, or 16 to 20 on the two neighbouring days in seven where day % 7 is 0 or
        // 1.
        int count = 10 + random.below(5) + (day % 7 < 2 ? 6 : 0);
        for (int n = 0; n < count; ++n) {
            HistoryOrder order;
            order.id = "ord_hist_" + std::to_string(++orders);
            order.number = "H" + std::to_string(orders);
            order.table = 1 + n % 12;
            // Orders start at noon, 35 minutes apart plus up to 19, so they stay in time order;
            // the third falls between 13:10 and 13:29. Even the twentieth comes by 23:24, within
            // the same day.
            order.at = isoFromMillis(midnight.at(day) +
                                     (12 * 60 + n * 35 + random.below(20)) * kMinuteMillis);
            for (int left = 1 + random.below(3); left > 0; --left) {
                int pick = random.below(demandTotal);
                const HistoryDish* dish = nullptr;
                // Walks the weights until the pick falls inside one. With positions 18 (30) and 8
                // (22) both on the menu, a pick of 35 passes the first, leaving 5, and lands on
                // the second.
                for (auto [p, weight] : kDemand) {
                    if (!dishes.contains(p)) continue;
                    if (pick < weight) {
                        dish = &dishes.at(p);
                        break;
                    }
                    pick -= weight;
                }
                std::int64_t quantity = 1 + random.below(2);
                order.lines.push_back({dish, quantity});
                order.totalMinor += dish->priceMinor * quantity;
            }
            for (std::size_t position = 0; position < order.lines.size(); ++position) {
                const auto& [dish, quantity] = order.lines[position];
                for (const auto& [ingredient, perServing] : dish->recipe) {
                    move(ingredient, "consumption", -perServing * quantity, order.id,
                         historyItemId(order.id, position), "Order served", order.at);
                    used[day][ingredient] += perServing * quantity;
                }
            }
            order.method = methods[random.below(3)];
            history.orders.push_back(std::move(order));
        }
        std::string evening = isoFromMillis(midnight.at(day) + 22 * 60 * kMinuteMillis);
        for (const auto& w : kWaste) {
            // Tomato is wasted on even days, paneer on days 35, 28, 21, 14 and 7.
            if (day % w.everyDays != 0) continue;
            // Tomatoes go off faster in the last fortnight.
            std::int64_t base = w.base + (std::string(w.key) == "tomato" && day < 16 ? w.base : 0) +
                                random.below(100);
            std::string ingredient = "ing_" + prefix + "_" + w.key;
            move(ingredient, "waste", -base * kMicro, "", "", w.reason, evening);
            used[day][ingredient] += base * kMicro;
        }
    }

    // Each week opens with a delivery of exactly what the week used.
    for (int start = kHistoryOldestDay; start >= kHistoryNewestDay; start -= 7) {
        std::map<std::string, std::int64_t> week;
        for (int day = start; day > start - 7 && day >= kHistoryNewestDay; --day)
            for (const auto& [ingredient, micros] : used[day]) week[ingredient] += micros;
        std::string morning = isoFromMillis(midnight.at(start) + 8 * 60 * kMinuteMillis);
        for (const auto& [ingredient, micros] : week)
            move(ingredient, "receipt", micros, "", "", "Weekly delivery", morning);
    }
    // Delivered early and never needed: on hand beyond its shelf life.
    std::string early = isoFromMillis(midnight.at(8) + 9 * 60 * kMinuteMillis);
    // Left out of the `used` tally, so these two receipts are what remains once all movements are
    // added up.
    move("ing_" + prefix + "_paneer", "receipt", 3'000 * kMicro, "", "", "Extra delivery", early);
    move("ing_" + prefix + "_cream", "receipt", 4'000 * kMicro, "", "", "Extra delivery", early);
    return history;
}

}  // namespace edge
