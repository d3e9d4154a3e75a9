#pragma once
// The demo's five weeks of trading, planned before anything is written:
// orders, what their recipes consumed, logged waste and the weekly
// deliveries. Pure, so what the story adds up to can be checked on its own.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace edge {

inline constexpr int kHistoryOldestDay = 36, kHistoryNewestDay = 2;  // days before today

struct HistoryDish {
    std::string id, name, station, stationName;
    std::int64_t priceMinor = 0;
    std::vector<std::pair<std::string, std::int64_t>> recipe;  // ingredient, base micros a serving
};

struct HistoryLine {
    const HistoryDish* dish = nullptr;
    std::int64_t quantity = 0;
};

struct HistoryOrder {
    std::string id, number, at;
    int table = 0;  // 1–12
    std::vector<HistoryLine> lines;
    std::int64_t totalMinor = 0;
    std::string method;
};

struct HistoryMovement {
    std::string ingredient, kind;
    std::int64_t deltaMicros = 0;
    std::string orderId, orderItemId, reason, at;
};

struct History {
    std::vector<HistoryOrder> orders;
    std::vector<HistoryMovement> movements;  // in the order they happened
};

// `dishes` by menu position, `midnight` the UTC milliseconds of each day's
// start (kHistoryOldestDay down to kHistoryNewestDay), `prefix` the outlet's
// part of its ingredient IDs. A fixed random sequence makes every demo the same.
History planHistory(const std::map<int, HistoryDish>& dishes,
                    const std::map<int, std::int64_t>& midnight, const std::string& prefix);

// The item ID of line `position` of an order.
std::string historyItemId(const std::string& orderId, std::size_t position);

}  // namespace edge
