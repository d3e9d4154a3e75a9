#pragma once
// What the owner's insights are made of: dish costs and menu classes, reorder
// suggestions, food cost against budget and wastage. Every figure is taken
// from the stock ledger, the recipes and the orders; the rules here are pure
// so their boundaries can be tested on their own.
#include "core/app.hpp"

#include <cstdint>
#include <string>

namespace edge {

// Value in paise of `micros` of an ingredient whose cost price is per kg
// (g), per litre (ml) or per piece (each); exact, rounded half up (the sign
// is kept).
std::int64_t stockValueMinor(std::int64_t micros, std::int64_t costMinor,
                             const std::string& baseUnit);

// Exact numerator over kCostDenominator of a recipe line's cost; summed over
// the lines and rounded once, a dish costs what its lines add up to.
inline constexpr std::int64_t kCostDenominator = 1'000'000'000;
__int128 costNumerator(std::int64_t micros, std::int64_t costMinor, const std::string& baseUnit);
std::int64_t roundCost(__int128 numerator);

// The menu's averages over the dishes that have a recipe.
struct MenuAverages {
    std::int64_t dishes = 0;       // dishes with a recipe
    std::int64_t sold = 0;         // their quantity sold
    __int128 marginTimesSold = 0;  // Σ unit margin × quantity sold
    __int128 marginSum = 0;        // Σ unit margin (used when nothing sold)
};

// star, plowhorse, puzzle or dog: popular when the quantity sold reaches 70 %
// of the average per dish; profitable when the unit margin reaches the
// quantity-weighted average margin (the plain average when nothing sold).
std::string menuClass(std::int64_t sold, std::int64_t marginMinor, const MenuAverages& menu);

struct ReorderPlan {
    std::string status;  // order_now, order_soon, enough_stock or no_usage
    std::int64_t dailyUseMicros = 0;
    double daysOfCover = 0;
    std::int64_t suggestedBaseMicros = 0;  // before rounding to what can be bought
};

// Daily use = consumption ÷ lookback days; cover = usable ÷ daily use.
// Below the lead time: order now; below lead time + 2 days: order soon. The
// suggestion brings cover up to lead time + days to hold.
ReorderPlan reorderPlan(std::int64_t usableMicros, std::int64_t consumedMicros,
                        std::int64_t lookbackDays, std::int64_t leadDays, std::int64_t parDays);

void seedInsightHistory(Db& db);

}  // namespace edge
