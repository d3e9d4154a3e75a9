// Five weeks of history for the demo's first outlet, so every insight has
// something true to say: orders with their recipe consumption, a weekly
// delivery that replaces what was used, and logged waste. Only days before
// yesterday are written: today's figures, the open-order list and the
// ingredients' stock stay what the rest of the demo expects, except a little
// paneer and cream delivered too early, which is what spoilage looks like.
// Prices and planning figures are set on every outlet.
#include "insights/insights.hpp"

#include "core/clock.hpp"
#include "seeds/insights_history.hpp"
#include "storage/numbering.hpp"
#include "storage/zone.hpp"

#include <array>
#include <map>
#include <vector>

namespace edge {
namespace {

// The values in kPlans are positional, so the field order here must match them. Lead, par and
// shelf are in days, and a cost of 38000 is 380 rupees.
struct SeedPlan {
    const char* key;
    const char* category;
    std::int64_t costMinor;  // per kg, litre or piece
    bool estimate;
    int lead, par, shelf;
    const char* vendor;
};

constexpr std::array<SeedPlan, 14> kPlans{{
    {"paneer", "dairy", 38000, false, 1, 3, 3, "Nandini Dairy"},
    {"chicken", "frozen", 26000, false, 1, 3, 2, "Fresh Cuts"},
    {"basmati", "groceries", 12000, false, 3, 14, 0, "Metro Wholesale"},
    {"butter", "dairy", 52000, false, 2, 7, 30, "Nandini Dairy"},
    {"cream", "dairy", 22000, false, 1, 3, 4, "Nandini Dairy"},
    {"onion", "vegetables", 4000, false, 1, 4, 14, "KR Market"},
    {"tomato", "vegetables", 4500, false, 1, 3, 5, "KR Market"},
    {"flour", "groceries", 3800, false, 3, 10, 90, "Metro Wholesale"},
    {"milk", "dairy", 6000, false, 1, 2, 2, "Nandini Dairy"},
    {"carrot", "vegetables", 5000, false, 3, 3, 7, "KR Market"},
    {"rasmalai", "dairy", 2500, true, 2, 4, 5, ""},
    {"soda", "beverages", 1800, false, 3, 10, 180, "Metro Wholesale"},
    {"lime", "fruits", 500, true, 1, 4, 10, "KR Market"},
    {"gas", "gas", 0, false, 2, 14, 0, ""},
}};

// Gives each demo outlet its ingredient plans and targets. OR IGNORE skips a row that would break
// a unique constraint, so existing rows are not overwritten.
void seedPlans(Db& db) {
    // SQLite's substr counts from 1, so this takes the fifth to seventh characters of the outlet
    // ID, the part its ingredient IDs carry.
    auto outlets = db.prepare(
        "SELECT id, substr(id, 5, 3) FROM outlets WHERE tenant_id = 'tnt_demo' ORDER BY position");
    // Selecting from ingredients means a plan is written just where the outlet has that
    // ingredient; otherwise the statement inserts nothing.
    auto plan = db.prepare(
        "INSERT OR IGNORE INTO ingredient_plans (ingredient_id, category, cost_minor, "
        "cost_is_estimate, lead_time_days,"
        " par_days, shelf_life_days, vendor, updated_at) SELECT id, ?, ?, ?, ?, ?, ?, ?, ? FROM "
        "ingredients WHERE id = ?");
    // A food cost target of 3000 basis points is 30 per cent, and the monthly sales target comes
    // to 300,000 rupees.
    auto target = db.prepare(
        "INSERT OR IGNORE INTO insight_targets (outlet_id, target_food_cost_bp, "
        "monthly_sales_target_minor, updated_at)"
        " VALUES (?, 3000, 30000000, ?)");
    std::string now = nowIso();
    while (outlets.step()) {
        std::string prefix = outlets.text(1);
        for (const auto& p : kPlans) {
            plan.reset();
            // Values are bound in placeholder order, with the ingredient ID last because it
            // belongs to the WHERE clause.
            plan.with(p.category, p.costMinor, p.estimate, p.lead, p.par, p.shelf, p.vendor, now,
                      "ing_" + prefix + "_" + p.key)
                .run();
        }
        target.reset();
        target.with(outlets.text(0), now).run();
    }
}

// The outlet's dishes by menu position, with their first recipes.
std::map<int, HistoryDish> historyDishes(Db& db, const std::string& outletId) {
    std::map<int, HistoryDish> dishes;
    // The inner join leaves out dishes whose station is not found in the same outlet. Recipes
    // start empty and are filled in below.
    auto d = db.prepare(
                   "SELECT m.position, m.id, m.name, m.price_minor, m.station_id, s.name FROM "
                   "menu_items m"
                   " JOIN stations s ON s.outlet_id = m.outlet_id AND s.id = m.station_id WHERE "
                   "m.outlet_id = ?")
                 .with(outletId);
    while (d.step())
        dishes[static_cast<int>(d.integer(0))] = {d.text(1), d.text(2),    d.text(4),
                                                  d.text(5), d.integer(3), {}};
    // Read without an outlet filter and matched by dish ID afterwards. Version 1 must agree with
    // the recipe_version that writeHistory records. A dish without such lines keeps an empty
    // recipe: it can be sold but consumes nothing.
    auto r = db.prepare(
        "SELECT menu_item_id, ingredient_id, quantity_base_micros FROM recipe_lines WHERE version "
        "= 1");
    std::map<std::string, std::vector<std::pair<std::string, std::int64_t>>> recipes;
    while (r.step()) recipes[r.text(0)].emplace_back(r.text(1), r.integer(2));
    for (auto& [position, dish] : dishes)
        if (auto found = recipes.find(dish.id); found != recipes.end()) dish.recipe = found->second;
    return dishes;
}

// The start of each history day in the outlet's time zone.
std::map<int, std::int64_t> historyMidnights(Db& db, const std::string& outletId) {
    // Days are counted back from the outlet's local date, which can differ from the UTC date. Each
    // midnight is looked up by itself, as subtracting 24 hours at a time would drift across a
    // clock change.
    std::string tz = outletTimezone(db, outletId);
    std::string today = outletDate(db, outletId, nowMillis());
    std::map<int, std::int64_t> midnight;
    for (int day = kHistoryOldestDay; day >= kHistoryNewestDay; --day)
        midnight[day] = *localMidnight(tz, addDays(today, -day));
    return midnight;
}

// Writes the plan as it stands, reusing one prepared statement per table. An order goes in before
// the items, recipe snapshots and payment that carry its ID, and the stock movements follow once
// all orders are in.
void writeHistory(Db& db, const std::string& outletId, const std::string& prefix,
                  const History& history) {
    auto order = db.prepare(
        "INSERT INTO orders (id, outlet_id, number, table_id, table_label, source, status, "
        "payment_status, notes, guest_name,"
        " version, created_at, updated_at, subtotal_minor, total_minor, paid_minor, created_by)"
        " VALUES (?, ?, ?, ?, ?, 'pos', 'served', 'paid', '', '', 4, ?, ?, ?, ?, ?, 'system')");
    auto item = db.prepare(
        "INSERT INTO order_items (id, order_id, position, menu_item_id, name, quantity, notes, "
        "unit_price_minor, total_minor,"
        " station_id, station_name) VALUES (?, ?, ?, ?, ?, ?, '', ?, ?, ?, ?)");
    auto snapshot = db.prepare(
        "INSERT INTO order_line_recipes (order_item_id, order_id, menu_item_id, recipe_version) "
        "VALUES (?, ?, ?, 1)");
    auto payment = db.prepare(
        "INSERT INTO payments (id, order_id, method, amount_minor, tendered_minor, change_minor, "
        "created_at, created_by)"
        " VALUES (?, ?, ?, ?, ?, 0, ?, 'system')");
    int orders = 0;
    for (const HistoryOrder& o : history.orders) {
        std::string table = std::to_string(o.table);
        order.reset();
        // Subtotal, total and paid amount are the same sum, in keeping with the 'paid' status:
        // these orders carry no separate tax and nothing is due.
        order
            .with(o.id, outletId, o.number, "tbl_" + prefix + "_" + table, "Table " + table, o.at,
                  o.at, o.totalMinor, o.totalMinor, o.totalMinor)
            .run();
        for (std::size_t position = 0; position < o.lines.size(); ++position) {
            const auto& [dish, quantity] = o.lines[position];
            // Built by the same function the plan used, so the order_item_id of a consumption
            // movement matches the item inserted here.
            std::string itemId = historyItemId(o.id, position);
            item.reset();
            item.with(itemId, o.id, static_cast<std::int64_t>(position), dish->id, dish->name,
                      quantity, dish->priceMinor, dish->priceMinor * quantity, dish->station,
                      dish->stationName)
                .run();
            // Without a recipe the plan made no consumption movement for this line, so there is no
            // recipe version to record.
            if (dish->recipe.empty()) continue;
            snapshot.reset();
            snapshot.with(itemId, o.id, dish->id).run();
        }
        payment.reset();
        // The amount tendered equals the total, which is why the change is a fixed 0. The counter
        // runs across all orders, keeping payment IDs distinct.
        payment
            .with("pay_hist_" + std::to_string(++orders), o.id, o.method, o.totalMinor,
                  o.totalMinor, o.at)
            .run();
    }
    auto movement = db.prepare(
        "INSERT INTO stock_movements (id, outlet_id, ingredient_id, kind, on_hand_delta, "
        "reserved_delta, order_id,"
        " order_item_id, reason, idempotency_key, created_by, created_at) VALUES (?, ?, ?, ?, ?, "
        "0, ?, ?, ?, 'seed', 'system', ?)");
    int movements = 0;
    // Deltas keep the plan's sign: receipts are positive, consumption and waste negative. Waste
    // and receipts carry empty order and item IDs.
    for (const HistoryMovement& m : history.movements) {
        movement.reset();
        movement
            .with("mov_hist_" + std::to_string(++movements), outletId, m.ingredient, m.kind,
                  m.deltaMicros, m.orderId, m.orderItemId, m.reason, m.at)
            .run();
    }
}

}  // namespace

// Sets plans on all demo outlets, then writes history for the first by position. One transaction
// spans both, and the early returns commit so that the plans are kept even when no history is
// written.
void seedInsightHistory(Db& db) {
    Transaction tx(db);
    seedPlans(db);
    auto first = db.prepare(
        "SELECT id, substr(id, 5, 3) FROM outlets WHERE tenant_id = 'tnt_demo' ORDER BY position "
        "LIMIT 1");
    if (!first.step()) return tx.commit();
    const std::string outletId = first.text(0), prefix = first.text(1);
    // A single existing order is enough to skip the history. This also keeps a repeated run from
    // inserting the fixed IDs, such as "ord_hist_1", a second time.
    if (db.prepare("SELECT 1 FROM orders WHERE outlet_id = ? LIMIT 1").with(outletId).step())
        return tx.commit();

    // The plan points into the dishes, so they outlive it.
    std::map<int, HistoryDish> dishes = historyDishes(db, outletId);
    History history = planHistory(dishes, historyMidnights(db, outletId), prefix);
    writeHistory(db, outletId, prefix, history);
    tx.commit();
}

}  // namespace edge
