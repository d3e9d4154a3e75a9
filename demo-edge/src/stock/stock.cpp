/*
 * Works out what orders do to ingredient stock, using sums over ledger rows instead of a stored
 * balance. reserveOrderStock turns an order's recipes into reservation movements; followOrderStock
 * and settleVoidedLine later look up what is still held with heldFor and pass it to settle, which
 * consumes or releases it. dishStock uses the same sums to tell how many servings remain. The unit
 * helpers convert purchase quantities and format micros for people. A stock check and the writes
 * that depend on it must share one transaction.
 */
#include "stock/stock.hpp"

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "stock/stock_ledger.hpp"

#include <array>
#include <vector>

namespace edge {
namespace {

struct Need {
    std::string ingredientId, ingredientName;
    std::int64_t perServing = 0;
};

// The recipe lines of one version of a dish.
std::vector<Need> recipeLines(Db& db, const std::string& menuItemId, std::int64_t version) {
    auto s = db.prepare(
                   "SELECT l.ingredient_id, i.name, l.quantity_base_micros FROM recipe_lines l"
                   " JOIN ingredients i ON i.id = l.ingredient_id WHERE l.menu_item_id = ? AND "
                   "l.version = ?"
                   " ORDER BY l.position")
                 .with(menuItemId, version);
    std::vector<Need> lines;
    while (s.step()) lines.push_back({s.text(0), s.text(1), s.integer(2)});
    return lines;
}

// What each line of an order still holds reserved, per ingredient.
struct Held {
    std::string ingredientId, orderItemId;
    std::int64_t micros = 0;
};

// column is spliced into the SQL because a placeholder can stand for a value but not for a column
// name; both callers pass a literal. HAVING drops groups already settled, so settling an order a
// second time finds nothing. The rows are collected first, so callers append movements only after
// the query has finished.
std::vector<Held> heldFor(Db& db, std::string_view column, const std::string& id) {
    std::string sql =
        "SELECT ingredient_id, order_item_id, SUM(reserved_delta) FROM stock_movements WHERE " +
        std::string(column) +
        " = ? GROUP BY ingredient_id, order_item_id HAVING SUM(reserved_delta) > 0 ORDER BY "
        "MIN(seq)";
    auto s = db.prepare(sql).with(id);
    std::vector<Held> held;
    while (s.step()) held.push_back({s.text(0), s.text(1), s.integer(2)});
    return held;
}

Movement orderMovement(Context& c, const std::string& orderId, const Held& h) {
    Movement m;
    m.outletId = c.staff.outletId;
    m.ingredientId = h.ingredientId;
    m.orderId = orderId;
    m.orderItemId = h.orderItemId;
    m.key = c.idempotencyKey;
    // Guests order from their table link without an account.
    m.by = c.staff.userId.empty() ? "guest" : c.staff.userId;
    return m;
}

// Turns reserved stock into consumption (`consume`) or gives it back.
void settle(Context& c, const std::string& orderId, const Held& h, std::int64_t micros,
            bool consume, std::string reason) {
    Movement m = orderMovement(c, orderId, h);
    m.kind = consume ? "consumption" : "release";
    // Consumption lowers both sums, so usable stock stays the same; a release lowers only reserved
    // and makes it usable again. With 10 on hand and 4 reserved, consuming 4 leaves 6 usable as
    // before, while releasing 4 leaves 10.
    m.onHandDelta = consume ? -micros : 0;
    m.reservedDelta = -micros;
    m.reason = std::move(reason);
    appendMovement(c.db, m);
}

}  // namespace

std::optional<std::int64_t> toBaseMicros(std::int64_t quantity, std::int64_t numerator,
                                         std::int64_t denominator) {
    if (quantity < 0 || numerator < 1 || denominator < 1) return std::nullopt;
    // The product needs 128 bits, because two values near 2^53 overflow 64 bits when multiplied.
    // Doubling and adding the denominator rounds half up in whole numbers: quantity 1 at ratio 1/2
    // gives (2 + 2) / 4 = 1, at ratio 1/3 it gives (2 + 3) / 6 = 0.
    __int128 scaled = static_cast<__int128>(quantity) * numerator;
    __int128 base = (scaled * 2 + denominator) / (static_cast<__int128>(denominator) * 2);
    if (base > kMaxMicros) return std::nullopt;
    return static_cast<std::int64_t>(base);
}

namespace {

// Whole number with Indian digit grouping: 12,34,567.
std::string grouped(std::uint64_t whole) {
    std::string digits = std::to_string(whole);
    std::string text;
    for (std::size_t n = 0; n < digits.size(); ++n) {
        std::size_t left = digits.size() - n;
        // left counts the digits still to come. For 1234567 a comma falls where 5 and 3 are left,
        // giving 12,34,567.
        if (n > 0 && (left == 3 || (left > 3 && (left - 3) % 2 == 0))) text += ',';
        text += digits[n];
    }
    return text;
}

// `steps` of a thousandth, trailing zeros of the fraction dropped.
std::string thousandths(std::uint64_t steps) {
    std::string text = grouped(steps / 1000);
    if (std::uint64_t fraction = steps % 1000; fraction != 0) {
        // Adding 1000 and cutting the first digit keeps leading zeros: 13 becomes 1013, then 013.
        // fraction is not zero, so a digit remains after trimming.
        std::string digits = std::to_string(fraction + 1000).substr(1);
        digits.erase(digits.find_last_not_of('0') + 1);
        text += "." + digits;
    }
    return text;
}

std::uint64_t roundedDivide(std::uint64_t value, std::uint64_t by) { return (value + by / 2) / by; }

}  // namespace

std::string quantityText(std::int64_t micros, const std::string& unit) {
    std::string sign = micros < 0 ? "-" : "";
    std::uint64_t magnitude =
        micros < 0 ? 0 - static_cast<std::uint64_t>(micros) : static_cast<std::uint64_t>(micros);
    if (unit == "each") return sign + grouped(roundedDivide(magnitude, 1'000'000)) + " each";
    // 1,250,000,000 micros of g are rounded to 1,250 g, which thousandths writes as 1.25 kg. Below
    // the limit the same helper counts in milligrams: 12,500 micros round to 13 and read 0.013 g.
    if ((unit == "g" || unit == "ml") && magnitude >= 1000 * 1'000'000ULL)
        return sign + thousandths(roundedDivide(magnitude, 1'000'000)) +
               (unit == "g" ? " kg" : " l");
    return sign + thousandths(roundedDivide(magnitude, 1000)) + " " + unit;
}

std::map<std::string, DishStock> dishStock(Db& db, const std::string& outletId) {
    auto s =
        db.prepare(
              "WITH active AS (SELECT menu_item_id, MAX(version) AS version FROM recipes WHERE "
              "outlet_id = ?"
              "   GROUP BY menu_item_id),"
              " usable AS (SELECT ingredient_id, SUM(on_hand_delta) - SUM(reserved_delta) AS micros"
              "   FROM stock_movements WHERE outlet_id = ? GROUP BY ingredient_id)"
              " SELECT a.menu_item_id, l.quantity_base_micros, i.reorder_threshold_micros, "
              "COALESCE(u.micros, 0)"
              " FROM active a JOIN recipe_lines l ON l.menu_item_id = a.menu_item_id AND l.version "
              "= a.version"
              " JOIN ingredients i ON i.id = l.ingredient_id LEFT JOIN usable u ON u.ingredient_id "
              "= i.id")
            .with(outletId, outletId);
    std::map<std::string, DishStock> dishes;
    while (s.step()) {
        std::int64_t perServing = s.integer(1), threshold = s.integer(2),
                     usable = std::max<std::int64_t>(0, s.integer(3));
        // The scarcest ingredient decides: if one covers 5 servings and another 2, the dish shows
        // 2. low is set once any ingredient is at or under its threshold and is not cleared by a
        // later row.
        std::int64_t servings = usable / perServing;
        auto [it, first] = dishes.try_emplace(s.text(0), DishStock{true, false, servings});
        DishStock& dish = it->second;
        if (!first) dish.maxServings = std::min(dish.maxServings, servings);
        dish.available = dish.maxServings > 0;
        dish.low = dish.low || usable <= threshold;
    }
    return dishes;
}

ApiResult<void> reserveOrderStock(Context& c, const std::string& orderId) {
    auto lines = c.db.prepare(
                         "SELECT i.id, i.menu_item_id, i.name, i.quantity FROM order_items i WHERE "
                         "i.order_id = ?"
                         " ORDER BY i.position")
                     .with(orderId);
    // Reservations reach the ledger only after the loop, so usableMicros does not see earlier
    // lines of this order; demand adds them up instead. With 500 usable and two lines needing 300
    // each, the second total of 600 is refused. Appending inside the loop as well would count them
    // twice.
    std::map<std::string, std::int64_t> demand;  // per ingredient, over the whole order
    std::vector<Movement> reservations;
    while (lines.step()) {
        std::string itemId = lines.text(0), dishId = lines.text(1), dish = lines.text(2);
        std::int64_t quantity = lines.integer(3);
        auto active =
            c.db.prepare("SELECT MAX(version) FROM recipes WHERE menu_item_id = ?").with(dishId);
        // A dish without a recipe is not tracked: it is sold without a stock check.
        if (!active.step() || active.isNull(0)) continue;
        std::int64_t version = active.integer(0);
        c.db.prepare(
                "INSERT INTO order_line_recipes (order_item_id, order_id, menu_item_id, "
                "recipe_version) VALUES (?, ?, ?, ?)")
            .with(itemId, orderId, dishId, version)
            .run();
        for (const Need& need : recipeLines(c.db, dishId, version)) {
            std::int64_t micros =
                need.perServing * quantity;  // both bounded: no overflow below 2^53 × 20
            std::int64_t& total = demand[need.ingredientId];
            total += micros;
            if (usableMicros(c.db, need.ingredientId) < total)
                return refuse(409, "out_of_stock",
                              dish + " is sold out: there is not enough " + need.ingredientName +
                                  ". Remove it and send the order again.");
            Movement m = orderMovement(c, orderId, {need.ingredientId, itemId, micros});
            m.kind = "reservation";
            m.reservedDelta = micros;
            m.reason = "Order placed";
            reservations.push_back(std::move(m));
        }
    }
    for (const Movement& m : reservations) appendMovement(c.db, m);
    return {};
}

void followOrderStock(Context& c, const std::string& orderId, const std::string& status) {
    if (status != "served" && status != "cancelled") return;
    // Shares settled by voided lines are no longer held, so only the rest is handled here.
    for (const Held& h : heldFor(c.db, "order_id", orderId))
        settle(c, orderId, h, h.micros, status == "served",
               status == "served" ? "Order served" : "Order cancelled");
}

void settleVoidedLine(Context& c, const std::string& orderItemId, std::int64_t voidedQuantity,
                      bool kitchenStarted) {
    auto snapshot = c.db.prepare(
                            "SELECT order_id, menu_item_id, recipe_version FROM order_line_recipes "
                            "WHERE order_item_id = ?")
                        .with(orderItemId);
    if (!snapshot.step()) return;
    std::string orderId = snapshot.text(0);
    std::map<std::string, std::int64_t> share;
    for (const Need& need : recipeLines(c.db, snapshot.text(1), snapshot.integer(2)))
        share[need.ingredientId] = need.perServing * voidedQuantity;
    for (const Held& h : heldFor(c.db, "order_item_id", orderItemId)) {
        // The share comes from the recipe version stored with the order line and is capped at what
        // is still held. For 3 servings of 200, voiding one settles 200 and leaves 400; an
        // ingredient missing from share counts as 0 and is skipped.
        std::int64_t micros = std::min(h.micros, share[h.ingredientId]);
        if (micros > 0) settle(c, orderId, h, micros, kitchenStarted, "Line voided");
    }
}

}  // namespace edge
