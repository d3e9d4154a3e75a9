#pragma once
// Appending to the stock ledger and reading its sums. The only writer of
// stock_movements: every quantity an ingredient has is what these rows add
// up to.
#include "storage/db.hpp"

#include <cstdint>
#include <string>

namespace edge {

struct Movement {
    std::string outletId, ingredientId, kind;
    std::int64_t onHandDelta = 0, reservedDelta = 0;
    std::string orderId, orderItemId, requestId;
    std::string reason, key, by;
};

void appendMovement(Db& db, const Movement& m);

struct StockSums {
    std::int64_t onHand = 0, reserved = 0;
    std::int64_t usable() const { return onHand - reserved; }
};

StockSums stockSums(Db& db, const std::string& ingredientId);
inline std::int64_t usableMicros(Db& db, const std::string& ingredientId) {
    return stockSums(db, ingredientId).usable();
}
bool hasMovements(Db& db, const std::string& ingredientId);

}  // namespace edge
