#pragma once
// A month's food cost from figures already read: pure, so each sum and each
// rounding can be checked without a database.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace edge {

inline constexpr std::int64_t kDayMillis = 24LL * 3600 * 1000;

// One stock movement of the period with what its ingredient costs.
struct CostedMovement {
    std::string kind;  // receipt, waste, opening, adjustment, transfer_in, …
    std::int64_t onHandDeltaMicros = 0;
    std::int64_t costMinor = 0;  // per kg, litre or piece
    std::string baseUnit;
    std::string category;
};

// The days a period covers of one calendar month, and the month's length.
struct MonthPart {
    std::int64_t days = 0, monthDays = 0;
};

// Each month from..to (local dates, inclusive) touches, oldest first.
std::vector<MonthPart> monthPartsOf(const std::string& from, const std::string& to);

struct FoodCostInputs {
    std::int64_t netSalesMinor = 0;     // bills' taxable value less refunds
    std::int64_t theoreticalMinor = 0;  // what the recipes of the dishes sold cost
    std::int64_t openingMinor = 0;      // stock value at the start of the period
    std::int64_t closingMinor = 0;      // and at its end
    std::vector<CostedMovement> movements;
    std::int64_t monthlySalesTargetMinor = 0;
    std::int64_t targetFoodCostBp = 0;
    // The budget is the months' shares of it; none means one whole month.
    std::vector<MonthPart> monthParts;
    // The month [fromMs, endMs) and the end of the period read so far (≤ endMs).
    std::int64_t fromMs = 0, toMs = 0, endMs = 0;
};

struct FoodCost {
    std::int64_t purchasesMinor = 0;  // receipts
    std::int64_t entriesMinor = 0;    // every other increase of stock
    std::int64_t wasteMinor = 0;
    std::int64_t consumedMinor = 0;  // opening + purchases + entries − closing
    std::int64_t projectedSalesMinor = 0;
    std::int64_t budgetMinor = 0;  // monthly sales target × food-cost target, per month part
    std::int64_t foodCostBp = 0, theoreticalBp = 0, budgetUsedBp = 0;
    std::map<std::string, std::int64_t> purchasesByCategory;
};

FoodCost foodCostOf(const FoodCostInputs& in);

// `part` of `whole` in basis points, rounded half up (the sign kept); 0 when
// there is no whole.
std::int64_t shareBp(std::int64_t part, std::int64_t whole);

}  // namespace edge
