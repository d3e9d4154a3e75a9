/*
 * Turns figures already read into a month's food cost using integer arithmetic throughout.
 * foodCostOf first sorts the movements into purchases, waste and other entries, since consumption
 * and budget use both need the purchase sum. It then derives consumption, the sales projection and
 * the budget, and last the ratios through shareBp. monthPartsOf supplies the calendar split that
 * the budget is shared out by. No state is kept between calls.
 */
#include "insights/food_cost.hpp"

#include "billing/bill.hpp"
#include "insights/insights.hpp"

#include <algorithm>
#include <chrono>

namespace edge {

std::int64_t shareBp(std::int64_t part, std::int64_t whole) {
    if (whole <= 0) return 0;
    // A negative part is rounded as its positive twin and negated, so -1 of 3 gives -3333 just as
    // 1 of 3 gives 3333. The 128-bit product keeps the factor of 10000 from overflowing.
    return part < 0 ? -roundHalfUp(static_cast<__int128>(-part) * 10000, whole)
                    : roundHalfUp(static_cast<__int128>(part) * 10000, whole);
}

std::vector<MonthPart> monthPartsOf(const std::string& from, const std::string& to) {
    using namespace std::chrono;
    auto read = [](const std::string& date) {
        return year_month_day{year{std::stoi(date.substr(0, 4))},
                              month{static_cast<unsigned>(std::stoi(date.substr(5, 2)))},
                              day{static_cast<unsigned>(std::stoi(date.substr(8, 2)))}};
    };
    sys_days day = sys_days{read(from)}, last = sys_days{read(to)};
    std::vector<MonthPart> parts;
    while (day <= last) {
        year_month_day ymd{day};
        year_month_day_last monthEnd{ymd.year(), month_day_last{ymd.month()}};
        sys_days end = std::min(sys_days{monthEnd}, last);
        // From 2024-01-30 to 2024-02-02 this yields {2, 31} and then {2, 29}. A from later than to
        // yields no parts.
        parts.push_back({(end - day).count() + 1, static_cast<unsigned>(monthEnd.day())});
        day = end + days{1};
    }
    return parts;
}

FoodCost foodCostOf(const FoodCostInputs& in) {
    FoodCost out;
    // Each movement is valued on its own so the parts add up.
    for (const auto& m : in.movements) {
        if (m.kind == "receipt") {
            std::int64_t value = stockValueMinor(m.onHandDeltaMicros, m.costMinor, m.baseUnit);
            out.purchasesMinor += value;
            out.purchasesByCategory[m.category] += value;
        } else if (m.kind == "waste") {
            // Waste lowers stock, so its delta is negated to report a positive value. It is not
            // subtracted from consumption below: closing stock already lacks it, so consumption
            // includes waste.
            out.wasteMinor += stockValueMinor(-m.onHandDeltaMicros, m.costMinor, m.baseUnit);
        } else if (m.onHandDeltaMicros > 0) {
            out.entriesMinor += stockValueMinor(m.onHandDeltaMicros, m.costMinor, m.baseUnit);
        }
    }
    out.consumedMinor = in.openingMinor + out.purchasesMinor + out.entriesMinor - in.closingMinor;

    // Projection: the daily run-rate over the days elapsed, for the whole month.
    std::int64_t monthDays = (in.endMs - in.fromMs + kDayMillis / 2) / kDayMillis;
    // Started days count in full and at least one is assumed, which avoids dividing by zero. Sales
    // of 190,000 after 9.5 days of a 30-day month project to 190,000 × 30 ÷ 10 = 570,000.
    std::int64_t elapsed =
        std::max<std::int64_t>(1, (in.toMs - in.fromMs + kDayMillis - 1) / kDayMillis);
    out.projectedSalesMinor =
        in.toMs >= in.endMs
            ? in.netSalesMinor
            : roundHalfUp(static_cast<__int128>(in.netSalesMinor) * monthDays, elapsed);
    const __int128 monthly =
        static_cast<__int128>(in.monthlySalesTargetMinor) * in.targetFoodCostBp;
    if (in.monthParts.empty()) out.budgetMinor = roundHalfUp(monthly, 10000);
    // Each part is rounded on its own: 15 days of a 30-day month add half of the monthly budget.
    for (const MonthPart& part : in.monthParts)
        out.budgetMinor +=
            roundHalfUp(monthly * part.days, static_cast<__int128>(10000) * part.monthDays);

    out.foodCostBp = shareBp(out.consumedMinor, in.netSalesMinor);
    out.theoreticalBp = shareBp(in.theoreticalMinor, in.netSalesMinor);
    out.budgetUsedBp = shareBp(out.purchasesMinor, out.budgetMinor);
    return out;
}

}  // namespace edge
