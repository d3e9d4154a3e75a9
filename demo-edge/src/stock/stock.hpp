#pragma once
// Ingredient stock of one outlet, kept as an append-only ledger.
//
// - An ingredient has a fixed base unit (g, ml or each) and optional purchase
//   units: `numerator` base units equal `denominator` purchase units. Every
//   quantity is an integer count of millionths (micros).
// - Stock never lives in a field: on hand and reserved are sums over the
//   ledger's movements (opening, adjustment, waste, receipt, transfer out/in,
//   reservation, release, consumption), each with who, when, why and the
//   idempotency key of the write that made it. Usable = on hand − reserved.
// - Recipes are versioned per dish; an order line keeps the version that was
//   active when it was placed. Placing an order reserves recipe × quantity;
//   serving turns the reservation into consumption, cancelling releases it.
// - Every change runs in the request's write transaction, so two orders can
//   never both take the last serving.
#include "core/app.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace edge {

// The largest quantity a client can read back exactly (2^53 − 1).
inline constexpr std::int64_t kMaxMicros = 9'007'199'254'740'991;

// `quantity` purchase-unit micros in base micros, rounded half up to one
// micro; nothing when the result leaves the exact range.
std::optional<std::int64_t> toBaseMicros(std::int64_t quantity, std::int64_t numerator,
                                         std::int64_t denominator);

// Micros as people read them: from 1,000 g or ml upward in kg or l (to the
// gram), less to the milligram, counted units whole; Indian digit grouping.
std::string quantityText(std::int64_t micros, const std::string& unit);

// The stock fields of a tracked dish as the menu shows them.
struct DishStock {
    bool available = false;
    bool low = false;
    std::int64_t maxServings = 0;
};

// Every dish of the outlet with an active recipe.
std::map<std::string, DishStock> dishStock(Db& db, const std::string& outletId);

// Reserves the recipes of an order's lines. Refuses with 409 out_of_stock
// naming the first dish that cannot be covered; the caller's transaction is
// then rolled back, so nothing stays reserved.
ApiResult<void> reserveOrderStock(Context& c, const std::string& orderId);

// Serving consumes what the order still holds reserved; cancelling releases it.
void followOrderStock(Context& c, const std::string& orderId, const std::string& status);

// A voided share of a line: released while the kitchen has not started it,
// consumed once it has.
void settleVoidedLine(Context& c, const std::string& orderItemId, std::int64_t voidedQuantity,
                      bool kitchenStarted);

void seedStock(Db& db);

}  // namespace edge
