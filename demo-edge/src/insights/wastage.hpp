#pragma once
// Logged waste over a window of the outlet's days, from records already
// read: pure, so buckets, trends and forecasts can be checked on their own.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace edge {

// An ingredient as the figures need it; the answer lists them in this order
// before ranking by cost.
struct WasteIngredient {
    std::string id, name, baseUnit;
    std::int64_t costMinor = 0;   // per kg, litre or piece
    std::int64_t usedMicros = 0;  // consumed since the window began
};

// One waste movement: a positive quantity, its reason and its ISO time.
struct WasteRecord {
    std::string ingredientId;
    std::int64_t micros = 0;
    std::string reason;
    std::string at;
};

struct WasteWindow {
    std::vector<std::string> dayStarts;  // ISO start of each day, oldest first
    std::string recentFrom;              // the last 14 days begin here
    std::string weekFrom;                // and the last 7 here
};

struct IngredientWaste {
    std::string name, baseUnit;
    std::int64_t micros = 0, valueMinor = 0, shareOfUseBp = 0;
    std::int64_t forecastMicros = 0, forecastMinor = 0;  // the next 7 days
    std::string trend;                                   // rising, falling or steady
};

struct Wastage {
    std::int64_t totalMinor = 0, forecastMinor = 0;
    std::vector<std::int64_t> dailyMinor;  // one per day of the window
    std::map<std::string, std::int64_t> reasonsMinor;
    std::vector<IngredientWaste> ingredients;  // most costly first
};

Wastage wastageOf(const WasteWindow& window, const std::vector<WasteIngredient>& ingredients,
                  const std::vector<WasteRecord>& records);

// "Expired: milk turned" groups under "Expired"; free text without a short
// label before a colon groups under other.
std::string reasonGroup(const std::string& reason);

}  // namespace edge
