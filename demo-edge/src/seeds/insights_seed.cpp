// Five weeks of history for the demo's first outlet, so every insight has
// something true to say: orders with their recipe consumption, a weekly
// delivery that replaces what was used, and logged waste. Only days before
// yesterday are written: today's figures, the open-order list and the
// ingredients' stock stay what the rest of the demo expects, except a little
// paneer and cream delivered too early, which is what spoilage looks like.
// Prices and planning figures are set on every outlet.
#include "insights/insights.hpp"

#include "core/clock.hpp"
#include "storage/numbering.hpp"
#include "storage/zone.hpp"

#include <array>
#include <map>
#include <vector>

namespace edge {
namespace {

constexpr std::int64_t kMicro = 1'000'000;
constexpr std::int64_t kMinuteMillis = 60'000;
constexpr int kOldestDay = 36, kNewestDay = 2;  // days before today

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

// How often each dish is ordered, by menu position; the others are not. The
// desserts sell fast enough that their low opening stock needs ordering.
constexpr std::array<std::pair<int, int>, 17> kDemand{{
    {18, 30},
    {8, 22},
    {23, 18},
    {36, 14},
    {9, 12},
    {1, 10},
    {10, 10},
    {40, 8},
    {37, 8},
    {19, 6},
    {28, 6},
    {3, 5},
    {11, 5},
    {13, 4},
    {2, 4},
    {33, 20},
    {34, 16},
}};

struct Waste {
    const char* key;
    int everyDays;
    std::int64_t base;  // base units
    const char* reason;
};
constexpr std::array<Waste, 4> kWaste{{
    {"tomato", 2, 400, "Spoiled: soft tomatoes"},
    {"milk", 4, 1000, "Expired: past date"},
    {"paneer", 7, 150, "Overcooked: burnt batch"},
    {"onion", 5, 300, "Spoiled: sprouted"},
}};

// A fixed sequence, so every demo tells the same story.
struct Random {
    std::uint64_t state = 0x9e3779b97f4a7c15ULL;
    int below(int n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(n));
    }
};

void seedPlans(Db& db) {
    auto outlets = db.prepare(
        "SELECT id, substr(id, 5, 3) FROM outlets WHERE tenant_id = 'tnt_demo' ORDER BY position");
    auto plan = db.prepare(
        "INSERT OR IGNORE INTO ingredient_plans (ingredient_id, category, cost_minor, "
        "cost_is_estimate, lead_time_days,"
        " par_days, shelf_life_days, vendor, updated_at) SELECT id, ?, ?, ?, ?, ?, ?, ?, ? FROM "
        "ingredients WHERE id = ?");
    auto target = db.prepare(
        "INSERT OR IGNORE INTO insight_targets (outlet_id, target_food_cost_bp, "
        "monthly_sales_target_minor, updated_at)"
        " VALUES (?, 3000, 30000000, ?)");
    std::string now = nowIso();
    while (outlets.step()) {
        std::string prefix = outlets.text(1);
        for (const auto& p : kPlans) {
            plan.reset();
            plan.with(p.category, p.costMinor, p.estimate, p.lead, p.par, p.shelf, p.vendor, now,
                      "ing_" + prefix + "_" + p.key)
                .run();
        }
        target.reset();
        target.with(outlets.text(0), now).run();
    }
}

}  // namespace

void seedInsightHistory(Db& db) {
    Transaction tx(db);
    seedPlans(db);
    auto first = db.prepare(
        "SELECT id, substr(id, 5, 3) FROM outlets WHERE tenant_id = 'tnt_demo' ORDER BY position "
        "LIMIT 1");
    if (!first.step()) return tx.commit();
    const std::string outletId = first.text(0), prefix = first.text(1);
    if (db.prepare("SELECT 1 FROM orders WHERE outlet_id = ? LIMIT 1").with(outletId).step())
        return tx.commit();

    struct Dish {
        std::string id, name, station, stationName;
        std::int64_t price = 0;
        std::vector<std::pair<std::string, std::int64_t>> recipe;
    };
    std::map<int, Dish> dishes;
    auto d = db.prepare(
                   "SELECT m.position, m.id, m.name, m.price_minor, m.station_id, s.name FROM "
                   "menu_items m"
                   " JOIN stations s ON s.outlet_id = m.outlet_id AND s.id = m.station_id WHERE "
                   "m.outlet_id = ?")
                 .with(outletId);
    while (d.step())
        dishes[static_cast<int>(d.integer(0))] = {d.text(1), d.text(2),    d.text(4),
                                                  d.text(5), d.integer(3), {}};
    auto r = db.prepare(
        "SELECT menu_item_id, ingredient_id, quantity_base_micros FROM recipe_lines WHERE version "
        "= 1");
    std::map<std::string, std::vector<std::pair<std::string, std::int64_t>>> recipes;
    while (r.step()) recipes[r.text(0)].emplace_back(r.text(1), r.integer(2));
    for (auto& [position, dish] : dishes)
        if (auto found = recipes.find(dish.id); found != recipes.end()) dish.recipe = found->second;
    int demandTotal = 0;
    for (auto [position, weight] : kDemand)
        if (dishes.contains(position)) demandTotal += weight;
    if (!demandTotal) return tx.commit();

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
    auto movement = db.prepare(
        "INSERT INTO stock_movements (id, outlet_id, ingredient_id, kind, on_hand_delta, "
        "reserved_delta, order_id,"
        " order_item_id, reason, idempotency_key, created_by, created_at) VALUES (?, ?, ?, ?, ?, "
        "0, ?, ?, ?, 'seed', 'system', ?)");
    int movements = 0;
    auto move = [&](const std::string& ingredient, const char* kind, std::int64_t delta,
                    const std::string& orderId, const std::string& itemId,
                    const std::string& reason, const std::string& at) {
        movement.reset();
        movement
            .with("mov_hist_" + std::to_string(++movements), outletId, ingredient, kind, delta,
                  orderId, itemId, reason, at)
            .run();
    };

    std::string tz = outletTimezone(db, outletId);
    std::string today = outletDate(db, outletId, nowMillis());
    Random random;
    // What each day used, per ingredient, so the week's delivery can replace it.
    std::map<int, std::map<std::string, std::int64_t>> used;
    std::map<int, std::int64_t> midnight;
    for (int day = kOldestDay; day >= kNewestDay; --day)
        midnight[day] = *localMidnight(tz, addDays(today, -day));

    int orders = 0;
    const char* methods[] = {"cash", "upi", "card"};
    for (int day = kOldestDay; day >= kNewestDay; --day) {
        int count = 10 + random.below(5) + (day % 7 < 2 ? 6 : 0);
        for (int n = 0; n < count; ++n) {
            std::string orderId = "ord_hist_" + std::to_string(++orders);
            std::string at = isoFromMillis(midnight[day] +
                                           (12 * 60 + n * 35 + random.below(20)) * kMinuteMillis);
            // The lines first: the order row carries their total and comes before them.
            struct Line {
                const Dish* dish;
                std::int64_t quantity;
            };
            std::vector<Line> lines;
            std::int64_t total = 0;
            for (int left = 1 + random.below(3); left > 0; --left) {
                int pick = random.below(demandTotal);
                const Dish* dish = nullptr;
                for (auto [p, weight] : kDemand) {
                    if (!dishes.contains(p)) continue;
                    if (pick < weight) {
                        dish = &dishes[p];
                        break;
                    }
                    pick -= weight;
                }
                std::int64_t quantity = 1 + random.below(2);
                lines.push_back({dish, quantity});
                total += dish->price * quantity;
            }
            order.reset();
            order
                .with(orderId, outletId, "H" + std::to_string(orders),
                      "tbl_" + prefix + "_" + std::to_string(1 + n % 12),
                      "Table " + std::to_string(1 + n % 12), at, at, total, total, total)
                .run();
            int position = 0;
            for (const auto& [dish, quantity] : lines) {
                std::string itemId = orderId + "_" + std::to_string(position);
                item.reset();
                item.with(itemId, orderId, position++, dish->id, dish->name, quantity, dish->price,
                          dish->price * quantity, dish->station, dish->stationName)
                    .run();
                if (dish->recipe.empty()) continue;
                snapshot.reset();
                snapshot.with(itemId, orderId, dish->id).run();
                for (const auto& [ingredient, perServing] : dish->recipe) {
                    move(ingredient, "consumption", -perServing * quantity, orderId, itemId,
                         "Order served", at);
                    used[day][ingredient] += perServing * quantity;
                }
            }
            payment.reset();
            payment
                .with("pay_hist_" + std::to_string(orders), orderId, methods[random.below(3)],
                      total, total, at)
                .run();
        }
        std::string evening = isoFromMillis(midnight[day] + 22 * 60 * kMinuteMillis);
        for (const auto& w : kWaste) {
            if (day % w.everyDays != 0) continue;
            // Tomatoes go off faster in the last fortnight.
            std::int64_t base = w.base + (std::string(w.key) == "tomato" && day < 16 ? w.base : 0) +
                                random.below(100);
            std::string ingredient = "ing_" + prefix + "_" + w.key;
            move(ingredient, "waste", -base * kMicro, "", "", w.reason, evening);
            used[day][ingredient] += base * kMicro;
        }
    }

    // Each week opens with a delivery of exactly what the week used.
    for (int start = kOldestDay; start >= kNewestDay; start -= 7) {
        std::map<std::string, std::int64_t> week;
        for (int day = start; day > start - 7 && day >= kNewestDay; --day)
            for (const auto& [ingredient, micros] : used[day]) week[ingredient] += micros;
        std::string morning = isoFromMillis(midnight[start] + 8 * 60 * kMinuteMillis);
        for (const auto& [ingredient, micros] : week)
            move(ingredient, "receipt", micros, "", "", "Weekly delivery", morning);
    }
    // Delivered early and never needed: on hand beyond its shelf life.
    std::string early = isoFromMillis(midnight[8] + 9 * 60 * kMinuteMillis);
    move("ing_" + prefix + "_paneer", "receipt", 3'000 * kMicro, "", "", "Extra delivery", early);
    move("ing_" + prefix + "_cream", "receipt", 4'000 * kMicro, "", "", "Extra delivery", early);
    tx.commit();
}

}  // namespace edge
