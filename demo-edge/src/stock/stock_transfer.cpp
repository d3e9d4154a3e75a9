// Moving usable stock of an ingredient to another outlet of the restaurant:
// one transaction writes the transfer out here and the transfer in there,
// the same quantity in the same base unit, so the two outlets' stock
// together never changes. Keyed, so a retried transfer moves stock once.
#include "stock/routes.hpp"
#include "core/roles.hpp"

#include "core/body.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "stock/stock.hpp"
#include "stock/stock_ledger.hpp"

namespace edge {
namespace {

// The receiving outlet's ingredient of the same name and base unit, created
// (without stock) when it has none active.
std::string receivingIngredient(Db& db, const std::string& outletId, const std::string& name,
                                const std::string& unit, std::int64_t threshold) {
    // Matching is by exact name and base unit because each outlet has its own ingredient ids. An
    // archived match is ignored, and if several active ones match, the lowest position wins.
    auto same = db.prepare(
                      "SELECT id FROM ingredients WHERE outlet_id = ? AND name = ? AND base_unit = "
                      "? AND active = 1"
                      " ORDER BY position LIMIT 1")
                    .with(outletId, name, unit);
    if (same.step()) return same.text(0);
    std::string id = "ing_" + randomHex(10);
    std::string now = nowIso();
    // The new row goes last in the target outlet's list: with a highest position of 7 it gets 8,
    // and in an empty list COALESCE turns NULL into 0, so it gets 1. That is why outletId is bound
    // twice. The reorder threshold is copied from the sending outlet.
    db.prepare(
          "INSERT INTO ingredients (id, outlet_id, name, base_unit, reorder_threshold_micros, "
          "position, created_at, updated_at)"
          " VALUES (?, ?, ?, ?, ?, (SELECT COALESCE(MAX(position), 0) + 1 FROM ingredients WHERE "
          "outlet_id = ?), ?, ?)")
        .with(id, outletId, name, unit, threshold, outletId, now, now)
        .run();
    return id;
}

// Runs every check on the request and the sending side before the first write, then appends the
// two movements. It opens no transaction itself, so both appends rely on the one the caller holds.
ApiResult<json::value> transferStock(Context& c) {
    const std::string& key = c.idempotencyKey;
    BodyReader r(c.body);
    std::string target = trim(r.text("to_outlet_id", 128));
    std::string ingredientId = trim(r.text("ingredient_id", 128));
    std::int64_t quantity = r.integer("quantity_base_micros", 1, kMaxMicros);
    std::string reason = trim(r.text("reason", 1000));
    // One check covers all four reads above, so none of their values is used before this point.
    if (r.error()) return std::unexpected(*r.error());
    // A transfer to the same outlet would only write two movements that cancel out.
    if (target.empty() || target == c.staff.outletId)
        return fieldError("to_outlet_id", "Choose another outlet to receive the stock.");
    if (reason.empty()) return fieldError("reason", "Reason is required.");
    if (codePoints(reason) > 500 || hasControlCharacter(reason))
        return fieldError("reason",
                          "Reason must be at most 500 characters without control characters.");
    // Membership and the active flag are tested in one query, so an unknown, inactive or foreign
    // outlet gets the same refusal. The statement must stay on its row, since the outlet's name is
    // read from it later for the reason text.
    auto receiving =
        c.db.prepare(
                "SELECT o.name FROM outlets o JOIN user_outlets u ON u.outlet_id = o.id"
                " WHERE o.id = ? AND u.user_id = ? AND o.active = 1")
            .with(target, c.staff.userId);
    if (!receiving.step())
        return refuse(403, "outlet_forbidden", "Transfer only to an active outlet you work in.");

    // Filtering on the staff member's outlet as well as the id keeps another outlet's ingredient
    // from being moved by its id.
    auto i = c.db.prepare(
                     "SELECT name, base_unit, reorder_threshold_micros, active FROM ingredients "
                     "WHERE outlet_id = ? AND id = ?")
                 .with(c.staff.outletId, ingredientId);
    if (!i.step())
        return refuse(404, "not_found", "This ingredient does not exist at this outlet.");
    std::string name = i.text(0), unit = i.text(1);
    if (i.integer(3) == 0)
        return refuse(409, "ingredient_archived",
                      "Restore this ingredient before recording stock.");
    StockSums here = stockSums(c.db, ingredientId);
    // Usable stock may be below zero. The quantity is at least 1, so that always refuses, and the
    // message shows 0 instead of a negative amount.
    if (quantity > here.usable())
        return refuse(409, "insufficient_stock",
                      "Only " + quantityText(std::max<std::int64_t>(0, here.usable()), unit) +
                          " of " + name +
                          " is usable; stock held for open orders cannot be moved.");
    std::string there = receivingIngredient(c.db, target, name, unit, i.integer(2));
    // The quantity is subtracted from the limit rather than added to the stock, so the comparison
    // cannot overflow. For a quantity of 5, stock of kMaxMicros - 5 still passes and one more is
    // refused.
    if (stockSums(c.db, there).onHand > kMaxMicros - quantity)
        return fieldError("quantity_base_micros",
                          "This would take stock beyond what can be recorded exactly.");

    Movement out;
    out.outletId = c.staff.outletId;
    out.ingredientId = ingredientId;
    out.kind = "transfer_out";
    out.onHandDelta = -quantity;
    out.reason = reason + " (to " + receiving.text(0) + ")";
    out.key = key;
    out.by = c.staff.userId;
    appendMovement(c.db, out);
    auto source = c.db.prepare("SELECT name FROM outlets WHERE id = ?").with(c.staff.outletId);
    source.step();
    // The copy carries over the key and the staff id, so both movements share them; outlet,
    // ingredient, kind, delta and reason are then replaced. A quantity of 250 gives deltas of -250
    // and +250, which sum to zero. A field added to the outgoing movement before this line also
    // reaches the incoming one.
    Movement in = out;
    in.outletId = target;
    in.ingredientId = there;
    in.kind = "transfer_in";
    in.onHandDelta = quantity;
    in.reason = reason + " (from " + source.text(0) + ")";
    appendMovement(c.db, in);
    return json::object{{"ingredient_id", ingredientId},
                        {"to_outlet_id", target},
                        {"to_ingredient_id", there},
                        {"quantity_base_micros", quantity}};
}

}  // namespace

void addTransferRoutes(Routes& routes) {
    routes.add({.method = "POST",
                .path = "/inventory/transfers",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .needsKey = true,
                .handler = transferStock});
}

}  // namespace edge
