/*
 * Turns stock, sales and usage figures into money amounts, a menu class and a reorder suggestion,
 * using no state beyond the arguments. Costs stay 128-bit numerators until roundCost divides them
 * once, so callers can add several before rounding. Averages and day limits are tested by
 * cross-multiplying, which keeps exact boundary cases free of division error.
 */
#include "insights/insights.hpp"

#include "billing/bill.hpp"

namespace edge {

// The result is not yet money and must go through roundCost. With micros 2,000,000 and cost 50 it
// is 100,000,000, or 1000 times that for "each".
__int128 costNumerator(std::int64_t micros, std::int64_t costMinor, const std::string& baseUnit) {
    // Prices per kg or litre cover 1000 base units, per piece one.
    __int128 scale = baseUnit == "each" ? 1000 : 1;
    return static_cast<__int128>(micros) * costMinor * scale;
}

// Rounds the magnitude and restores the sign, so an amount and its reversal cancel exactly.
std::int64_t roundCost(__int128 numerator) {
    if (numerator < 0) return -roundHalfUp(-numerator, kCostDenominator);
    return roundHalfUp(numerator, kCostDenominator);
}

std::int64_t stockValueMinor(std::int64_t micros, std::int64_t costMinor,
                             const std::string& baseUnit) {
    return roundCost(costNumerator(micros, costMinor, baseUnit));
}

std::string menuClass(std::int64_t sold, std::int64_t marginMinor, const MenuAverages& menu) {
    // sold ≥ 0.7 × (total ÷ dishes), without division; nothing sold is never popular.
    bool popular = sold > 0 && static_cast<__int128>(sold) * menu.dishes * 10 >=
                                   static_cast<__int128>(menu.sold) * 7;
    // Compares with the average margin weighted by units sold, or with the plain average per dish
    // when nothing sold. With 40 sold and marginTimesSold 8000, a margin of 200 just passes.
    bool profitable = menu.sold > 0
                          ? static_cast<__int128>(marginMinor) * menu.sold >= menu.marginTimesSold
                          : static_cast<__int128>(marginMinor) * menu.dishes >= menu.marginSum;
    if (popular) return profitable ? "star" : "plowhorse";
    return profitable ? "puzzle" : "dog";
}

ReorderPlan reorderPlan(std::int64_t usableMicros, std::int64_t consumedMicros,
                        std::int64_t lookbackDays, std::int64_t leadDays, std::int64_t parDays) {
    ReorderPlan plan;
    if (consumedMicros <= 0 || lookbackDays <= 0) {
        plan.status = "no_usage";
        return plan;
    }
    // This figure and daysOfCover are only reported; the status uses the exact products below.
    plan.dailyUseMicros = roundHalfUp(consumedMicros, lookbackDays);
    std::int64_t usable = std::max<std::int64_t>(0, usableMicros);
    plan.daysOfCover = static_cast<double>(usable) * static_cast<double>(lookbackDays) /
                       static_cast<double>(consumedMicros);
    // cover < days  ⇔  usable × lookback < days × consumed
    auto below = [&](std::int64_t days) {
        return static_cast<__int128>(usable) * lookbackDays <
               static_cast<__int128>(days) * consumedMicros;
    };
    // With usable 6, consumed 28 over 14 days and leadDays 3, 84 < 84 fails but 84 < 140 holds,
    // giving order_soon. With parDays 4 the suggestion is 7 × 28 ÷ 14 − 6 = 8.
    plan.status = below(leadDays)       ? "order_now"
                  : below(leadDays + 2) ? "order_soon"
                                        : "enough_stock";
    if (plan.status == "enough_stock") return plan;
    __int128 target = static_cast<__int128>(leadDays + parDays) * consumedMicros;
    __int128 need = (target + lookbackDays - 1) / lookbackDays - usable;  // rounded up: never short
    plan.suggestedBaseMicros = need > 0 ? static_cast<std::int64_t>(need) : 0;
    return plan;
}

}  // namespace edge
