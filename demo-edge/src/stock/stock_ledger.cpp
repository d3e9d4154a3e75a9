/*
 * Inserts movements and sums them on demand; there is no running balance that could drift from the
 * rows. appendMovement sets the id and time itself but checks nothing about stock, so limits are
 * the caller's job and must be tested before the append.
 */
#include "stock/stock_ledger.hpp"

#include "core/clock.hpp"
#include "core/crypto.hpp"

namespace edge {

void appendMovement(Db& db, const Movement& m) {
    db.prepare(
          "INSERT INTO stock_movements (id, outlet_id, ingredient_id, kind, on_hand_delta, "
          "reserved_delta, order_id,"
          " order_item_id, request_id, reason, idempotency_key, created_by, created_at)"
          " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .with("mov_" + randomHex(12), m.outletId, m.ingredientId, m.kind, m.onHandDelta,
              m.reservedDelta, m.orderId, m.orderItemId, m.requestId, m.reason, m.key, m.by,
              nowIso())
        .run();
}

StockSums stockSums(Db& db, const std::string& ingredientId) {
    // An ingredient without movements gives zeros, and an aggregate without GROUP BY always
    // returns a row, so the result of step is not tested.
    auto s = db.prepare(
                   "SELECT COALESCE(SUM(on_hand_delta), 0), COALESCE(SUM(reserved_delta), 0) FROM "
                   "stock_movements"
                   " WHERE ingredient_id = ?")
                 .with(ingredientId);
    s.step();
    return {s.integer(0), s.integer(1)};
}

bool hasMovements(Db& db, const std::string& ingredientId) {
    return db.prepare("SELECT 1 FROM stock_movements WHERE ingredient_id = ? LIMIT 1")
        .with(ingredientId)
        .step();
}

}  // namespace edge
