// The four insight reads and the two settings writes behind them. Reads run
// in one snapshot, so the tabs of one load agree with each other.
#include "insights/insights.hpp"
#include "insights/food_cost.hpp"
#include "insights/wastage.hpp"
#include "insights/period.hpp"
#include "core/roles.hpp"
#include "insights/routes.hpp"

#include "core/body.hpp"
#include "core/clock.hpp"
#include "storage/numbering.hpp"
#include "billing/invoicing.hpp"
#include "core/query.hpp"
#include "stock/stock.hpp"
#include "storage/zone.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <regex>
#include <vector>

namespace edge {
namespace {
// savePlan accepts no category outside this list. The last entry is also what an ingredient
// without a plan row reports, so it has to stay here for that default to be savable.
const std::vector<std::string> kCategories = {"vegetables", "fruits",    "dairy",    "groceries",
                                              "spices",     "beverages", "bakery",   "frozen",
                                              "packaging",  "gas",       "cleaning", "other"};
// Bounds both a plan's cost price and the monthly sales target: 9,999,999,999 paise are
// 99,999,999.99 rupees.
constexpr std::int64_t kMaxPriceMinor = 9'999'999'999;  // eight whole rupee digits

// One ingredient as the reports use it: stock sums from the ledger, the plan's values and the unit
// it is bought in. The initial values stand in for a missing plan row, so an unplanned ingredient
// has a lead time of 2 days, 7 days to hold, no shelf life and a cost of 0.
struct Ingredient {
    std::string id, name, baseUnit;
    bool active = false;
    // onHand sums all stock deltas; usable is the same sum less what is reserved, so 10 on hand
    // with 3 reserved leaves 7 usable. Reorder plans from usable, while spoilage risk needs both.
    std::int64_t onHand = 0, usable = 0;
    std::string category = "other";
    std::int64_t cost = 0;
    bool estimate = false;
    std::int64_t lead = 2, par = 7, shelf = 0;
    std::string vendor;
    std::string unit;  // first purchase unit, or the base unit
    // One purchase unit holds numerator ÷ denominator base units, for example 25 and 1 for a unit
    // of 25. The 1:1 start fits an ingredient bought in its base unit.
    std::int64_t numerator = 1, denominator = 1;
};

// Reads every ingredient of the outlet, inactive ones included, since old recipes and movements
// may still refer to them; callers that want only active ones filter for themselves. The LEFT
// JOINs keep ingredients that have no plan or no units, and the inner query narrows the units to
// the first by position, so further units do not multiply the rows.
std::vector<Ingredient> ingredients(Db& db, const std::string& outletId) {
    auto s = db.prepare(
                   "SELECT i.id, i.name, i.base_unit, i.active,"
                   " (SELECT COALESCE(SUM(on_hand_delta), 0) FROM stock_movements m WHERE "
                   "m.ingredient_id = i.id),"
                   " (SELECT COALESCE(SUM(on_hand_delta) - SUM(reserved_delta), 0) FROM "
                   "stock_movements m"
                   "   WHERE m.ingredient_id = i.id),"
                   " p.category, p.cost_minor, p.cost_is_estimate, p.lead_time_days, p.par_days, "
                   "p.shelf_life_days, p.vendor,"
                   " u.unit, u.numerator, u.denominator"
                   " FROM ingredients i LEFT JOIN ingredient_plans p ON p.ingredient_id = i.id"
                   " LEFT JOIN ingredient_units u ON u.ingredient_id = i.id AND u.unit = (SELECT "
                   "unit FROM ingredient_units"
                   "   WHERE ingredient_id = i.id ORDER BY position, rowid LIMIT 1)"
                   " WHERE i.outlet_id = ? ORDER BY i.position, i.id")
                 .with(outletId);
    std::vector<Ingredient> list;
    while (s.step()) {
        Ingredient i;
        i.id = s.text(0);
        i.name = s.text(1);
        i.baseUnit = s.text(2);
        i.active = s.integer(3) != 0;
        i.onHand = s.integer(4);
        i.usable = s.integer(5);
        // A NULL category tells that the join found no plan row. The struct's defaults must then
        // stay, because reading the columns would overwrite them.
        if (!s.isNull(6)) {
            i.category = s.text(6);
            i.cost = s.integer(7);
            i.estimate = s.integer(8) != 0;
            i.lead = s.integer(9);
            i.par = s.integer(10);
            i.shelf = s.integer(11);
            i.vendor = s.text(12);
        }
        // The unit columns are tested apart from the plan's, as either row can exist without the
        // other.
        i.unit = s.isNull(13) ? i.baseUnit : s.text(13);
        if (!s.isNull(13)) {
            i.numerator = s.integer(14);
            i.denominator = s.integer(15);
        }
        list.push_back(std::move(i));
    }
    return list;
}

// The map points into the caller's list, so that list has to outlive the map and must not grow,
// shrink or be reordered while the map is in use.
std::map<std::string, const Ingredient*> byId(const std::vector<Ingredient>& list) {
    std::map<std::string, const Ingredient*> map;
    for (const auto& i : list) map[i.id] = &i;
    return map;
}

// An ingredient without a saved plan shows the struct's defaults here, so the client gets the same
// set of fields either way.
json::object planJson(const Ingredient& i) {
    return {{"category", i.category},   {"cost_minor", i.cost}, {"cost_is_estimate", i.estimate},
            {"lead_time_days", i.lead}, {"par_days", i.par},    {"shelf_life_days", i.shelf},
            {"vendor", i.vendor}};
}

// Reads a day count from the query string. An absent parameter gives the fallback, but one that is
// present and malformed or outside 1..max is refused rather than clamped.
ApiResult<std::int64_t> dayCount(Context& c, const char* name, std::int64_t fallback,
                                 std::int64_t max) {
    auto query = parseQuery(c.req.query);
    if (!query.contains(name)) return fallback;
    // At most four digits get through to stoll, so it can neither throw nor overflow. "-5", "7.5"
    // and an empty value fail the pattern, while "0" passes it and fails the range check.
    static const std::regex digits("^[0-9]{1,4}$");
    const std::string& text = query[name];
    if (!std::regex_match(text, digits) || std::stoll(text) < 1 || std::stoll(text) > max)
        return fieldError(name, std::string("Give ") + name +
                                    " as a whole number of days from 1 to " + std::to_string(max) +
                                    ".");
    return std::stoll(text);
}

// The period asked for with from and to, or else the last `name` days (the
// fallback when not given), today included.
ApiResult<Period> readPeriod(Context& c, const char* name, std::int64_t fallback,
                             std::int64_t max) {
    std::string tz = outletTimezone(c.db, c.staff.outletId);
    // There are three outcomes: an error, a period, or an empty optional when no dates were asked
    // for. Given dates win, and the day count parameter is then not looked at, so max limits only
    // the day count here.
    auto asked = queryPeriod(c.req.query, tz);
    if (!asked) return std::unexpected(asked.error());
    if (*asked) return **asked;
    auto days = dayCount(c, name, fallback, max);
    if (!days) return std::unexpected(days.error());
    // Today is the outlet's own date at this moment, not the server's, so the last day of the
    // range matches the outlet's calendar.
    return lastDays(tz, outletDate(c.db, c.staff.outletId, nowMillis()), *days);
}

// Adds the resolved dates to an answer, so the client learns which days a bare day count came to.
// The object is taken by value to let handlers pass a temporary.
json::object withPeriod(json::object answer, const Period& p) {
    answer["from"] = p.from;
    answer["to"] = p.to;
    return answer;
}

// ---- dish costing ----

struct DishCost {
    // An entry is created only when a recipe line is read, so a dish without lines is simply
    // absent from the map, and costing() tests for presence.
    bool hasRecipe = false;
    __int128 numerator = 0;
    // Set as soon as one line rests on an estimated or a zero price, and never cleared by later
    // lines.
    bool estimated = false;
};

// The active recipe of every dish of the outlet, costed at today's prices.
std::map<std::string, DishCost> dishCosts(
    Db& db, const std::string& outletId,
    const std::map<std::string, const Ingredient*>& ingredientsById) {
    // The highest version counts as the active recipe. The inner join drops a dish whose latest
    // version has no lines, even if an earlier version had some, so such a dish is reported as
    // having no recipe.
    auto s =
        db.prepare(
              "WITH active AS (SELECT menu_item_id, MAX(version) AS version FROM recipes WHERE "
              "outlet_id = ?"
              "   GROUP BY menu_item_id)"
              " SELECT a.menu_item_id, l.ingredient_id, l.quantity_base_micros FROM active a"
              " JOIN recipe_lines l ON l.menu_item_id = a.menu_item_id AND l.version = a.version")
            .with(outletId);
    std::map<std::string, DishCost> costs;
    while (s.step()) {
        // The first line of a dish creates its entry and later lines add to it, so the rows may
        // arrive in whatever order the query returns them.
        DishCost& dish = costs[s.text(0)];
        dish.hasRecipe = true;
        auto found = ingredientsById.find(s.text(1));
        // A line whose ingredient is not in the outlet's list adds no cost, but the dish still
        // counts as having a recipe.
        if (found == ingredientsById.end()) continue;
        const Ingredient& i = *found->second;
        dish.numerator += costNumerator(s.integer(2), i.cost, i.baseUnit);
        // A cost of 0 also marks the dish as estimated: an ingredient without a plan has that
        // cost, and the dish would otherwise look cheaper than it is with no hint of why.
        dish.estimated = dish.estimated || i.estimate || i.cost == 0;
    }
    return costs;
}

// Answers with the cost, margin and class of each dish. It needs two passes: the first gathers the
// menu's averages while reading the dishes, the second compares each dish with them. The period
// affects only quantities and revenue, as costs use the current recipe and the current ingredient
// prices.
ApiResult<json::value> costing(Context& c) {
    auto period = readPeriod(c, "days", 30, 365);
    if (!period) return std::unexpected(period.error());
    auto list = ingredients(c.db, c.staff.outletId);
    auto costs = dishCosts(c.db, c.staff.outletId, byId(list));

    struct Dish {
        std::string id, name, category;
        std::int64_t price = 0, sold = 0, revenue = 0, cost = 0;
        bool hasRecipe = false, estimated = false;
    };
    std::vector<Dish> dishes;
    // Sales are summed in a subquery and joined from the dish side, so a dish that sold nothing
    // still appears with zeros. Cancelled orders are left out. The period is half-open, so an
    // order at the exact end instant belongs to the next period. Revenue uses the price stored on
    // each order line, not the dish's present price.
    auto m =
        c.db.prepare(
                "WITH sold AS (SELECT i.menu_item_id, SUM(i.quantity) AS quantity,"
                "   SUM(i.unit_price_minor * i.quantity) AS revenue FROM orders o JOIN order_items "
                "i ON i.order_id = o.id"
                "   WHERE o.outlet_id = ? AND o.created_at >= ? AND o.created_at < ?"
                "   AND o.status <> 'cancelled' AND i.quantity > 0"
                "   GROUP BY i.menu_item_id)"
                " SELECT d.id, d.name, d.category, d.price_minor, COALESCE(s.quantity, 0), "
                "COALESCE(s.revenue, 0)"
                " FROM menu_items d LEFT JOIN sold s ON s.menu_item_id = d.id WHERE d.outlet_id = ?"
                " ORDER BY d.position, d.id")
            .with(c.staff.outletId, isoFromMillis(period->startMs), isoFromMillis(period->endMs),
                  c.staff.outletId);
    // Only dishes with a recipe enter these sums. Counting the others would lower the average that
    // decides popularity and mix in margins that are not known.
    MenuAverages menu;
    std::int64_t costedRevenue = 0, costedCost = 0;
    while (m.step()) {
        // Aggregate initialisation goes by position, so the first six fields of Dish have to stay
        // in the order of the selected columns.
        Dish d{m.text(0), m.text(1), m.text(2), m.integer(3), m.integer(4), m.integer(5)};
        if (auto found = costs.find(d.id); found != costs.end()) {
            d.hasRecipe = true;
            // Rounded once per dish, after all its lines are summed. Every later figure uses this
            // rounded unit cost, so the sums agree with the cost the client is shown.
            d.cost = roundCost(found->second.numerator);
            d.estimated = found->second.estimated;
            ++menu.dishes;
            menu.sold += d.sold;
            // Weights each margin by quantity. A dish with margin 14,000 sold 10 times and one
            // with 5,000 sold 30 times give 290,000 over 40 sold, an average of 7,250 rather than
            // the plain 9,500.
            menu.marginTimesSold += static_cast<__int128>(d.price - d.cost) * d.sold;
            menu.marginSum += d.price - d.cost;
            costedRevenue += d.revenue;
            costedCost += d.cost * d.sold;
        }
        dishes.push_back(std::move(d));
    }

    json::array dishList;
    // Runs only after the reading loop has ended, because menuClass needs the averages of the
    // whole menu; classing during the first pass would compare a dish with just those read before
    // it.
    for (const Dish& d : dishes) {
        json::object o{{"name", d.name},          {"category", d.category},
                       {"price_minor", d.price},  {"has_recipe", d.hasRecipe},
                       {"sold_quantity", d.sold}, {"revenue_minor", d.revenue}};
        o["cost_minor"] = d.cost;
        o["estimated_inputs"] = d.estimated;
        // A dish priced 20,000 that costs 6,000 has a share of 3000 basis points and a margin of
        // 14,000. Without a recipe both are 0, which has_recipe lets the client tell from a real
        // zero.
        o["food_cost_bp"] = d.hasRecipe ? shareBp(d.cost, d.price) : 0;
        o["margin_minor"] = d.hasRecipe ? d.price - d.cost : 0;
        o["class"] = d.hasRecipe ? menuClass(d.sold, d.price - d.cost, menu) : "no_recipe";
        dishList.push_back(std::move(o));
    }
    json::array ingredientList;
    for (const Ingredient& i : list)
        ingredientList.push_back(json::object{{"id", i.id},
                                              {"name", i.name},
                                              {"active", i.active},
                                              {"base_unit", i.baseUnit},
                                              {"available_micros", i.usable},
                                              {"plan", planJson(i)}});
    // The menu-wide share divides the summed cost by the summed revenue of the costed dishes, so
    // it is weighted by sales and is not the mean of the dishes' own shares. With no sales shareBp
    // returns 0.
    return withPeriod(
        json::object{
            {"days", period->days},
            {"summary",
             json::object{
                 {"dishes_costed", menu.dishes},
                 {"dishes_without_recipe", static_cast<std::int64_t>(dishes.size()) - menu.dishes},
                 {"theoretical_food_cost_bp", shareBp(costedCost, costedRevenue)}}},
            {"dishes", std::move(dishList)},
            {"ingredients", std::move(ingredientList)},
            {"note",
             "Recipe cost uses today's ingredient prices. Classes compare each dish's sales with "
             "70% "
             "of the average per "
             "costed dish and its margin with the sales-weighted average margin; dishes without a "
             "recipe are not classed. "
             "Menu food cost is the recipe cost of costed dishes' sales over their takings before "
             "discounts."}},
        *period);
}

// ---- reorder ----

// Consumption per ingredient within a period.
std::map<std::string, std::int64_t> consumedWithin(Db& db, const std::string& outletId,
                                                   const Period& period) {
    // Consumption is booked as negative deltas, so the sum is negated to give a positive use.
    // Waste and other kinds are not counted. An ingredient with no such movement has no entry, and
    // callers read it through operator[], which then supplies 0.
    auto s = db.prepare(
                   "SELECT ingredient_id, -SUM(on_hand_delta) FROM stock_movements WHERE outlet_id "
                   "= ? AND kind = 'consumption'"
                   " AND created_at >= ? AND created_at < ? GROUP BY ingredient_id")
                 .with(outletId, isoFromMillis(period.startMs), isoFromMillis(period.endMs));
    std::map<std::string, std::int64_t> used;
    while (s.step()) used[s.text(0)] = s.integer(1);
    return used;
}

// A purchase-unit quantity the client reads back exactly: at most six
// decimals, and whole units when more digits would not survive a double.
std::int64_t buyableMicros(std::int64_t purchaseMicros, bool countable) {
    // The quantity is in millionths of a purchase unit and is rounded up, so the result never
    // falls short of the need: 2,345,678 becomes 2,350,000 (2.35 units), or 3,000,000 when
    // countable. From 1,000,000,000 units upwards only whole units are used. A quantity of 0 stays
    // 0.
    constexpr std::int64_t kUnit = 1'000'000;
    std::int64_t step =
        countable || purchaseMicros >= 1'000'000'000'000'000 ? kUnit : 10'000;  // whole, or 0.01
    return (purchaseMicros + step - 1) / step * step;
}

// Suggests what to buy for each active ingredient. Use over the period and usable stock go into
// reorderPlan, whose suggestion is turned into purchase units, rounded up, and turned back into
// base units, so that the quantity, its base amount and its cost all describe the same purchase.
ApiResult<json::value> reorder(Context& c) {
    auto period = readPeriod(c, "lookback", 14, 90);
    if (!period) return std::unexpected(period.error());
    // Daily use divides by the length of the resolved period, which is the length of from..to when
    // dates were given and not the lookback parameter.
    const std::int64_t lookback = period->days;
    auto list = ingredients(c.db, c.staff.outletId);
    auto used = consumedWithin(c.db, c.staff.outletId, *period);

    // The rank is used only for sorting and does not reach the client.
    struct Line {
        int rank;
        json::object json;
    };
    std::vector<Line> lines;
    std::int64_t total = 0;
    for (const Ingredient& i : list) {
        if (!i.active) continue;
        ReorderPlan plan = reorderPlan(i.usable, used[i.id], lookback, i.lead, i.par);
        std::int64_t base = 0, purchase = 0;
        if (plan.suggestedBaseMicros > 0) {
            // In purchase units: base × denominator ÷ numerator, rounded up to what can be bought.
            __int128 exact = (static_cast<__int128>(plan.suggestedBaseMicros) * i.denominator +
                              i.numerator - 1) /
                             i.numerator;
            // The cap is applied while the value is still 128 bits wide, because narrowing first
            // could wrap round. Ingredients counted by the piece are bought in whole purchase
            // units only.
            purchase =
                buyableMicros(static_cast<std::int64_t>(std::min<__int128>(exact, kMaxMicros)),
                              i.baseUnit == "each");
            // Converts the rounded purchase back. With 25 base units to a purchase unit, a need of
            // 60 is 2.4 units and comes back as 60; for a counted ingredient it becomes 3 units
            // and comes back as 75.
            __int128 back = static_cast<__int128>(purchase) * i.numerator / i.denominator;
            base = static_cast<std::int64_t>(std::min<__int128>(back, kMaxMicros));
        }
        // Values the rounded purchase, not the bare need, so the line cost and the total show what
        // the suggested order comes to. A line with no suggestion adds 0.
        std::int64_t cost = stockValueMinor(base, i.cost, i.baseUnit);
        total += cost;
        // Puts the urgent lines first. A status other than the three named here, which is how an
        // ingredient without use is reported, goes last.
        int rank = plan.status == "order_now"      ? 0
                   : plan.status == "order_soon"   ? 1
                   : plan.status == "enough_stock" ? 2
                                                   : 3;
        lines.push_back(
            {rank, json::object{{"ingredient_id", i.id},
                                {"name", i.name},
                                {"category", i.category},
                                {"status", plan.status},
                                {"base_unit", i.baseUnit},
                                {"available_micros", i.usable},
                                {"daily_use_micros", plan.dailyUseMicros},
                                {"days_of_cover", std::round(plan.daysOfCover * 100) / 100},
                                {"suggested_base_micros", base},
                                {"purchase_unit", i.unit},
                                {"purchase_quantity", static_cast<double>(purchase) / 1'000'000},
                                {"estimated_cost_minor", cost},
                                {"vendor", i.vendor}}});
    }
    // The sort has to be stable: lines of equal rank then keep the ingredient order of the query.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.rank < b.rank; });
    // The JSON objects are moved out, so lines holds only emptied entries afterwards and must not
    // be read again.
    json::array out;
    for (auto& l : lines) out.push_back(std::move(l.json));
    return withPeriod(
        json::object{
            {"lookback_days", lookback},
            {"estimated_total_minor", total},
            {"lines", std::move(out)},
            {"note",
             "Daily use is what recipes consumed over the " + std::to_string(lookback) +
                 " days from " + period->from + " to " + period->to +
                 ". Order now when stock lasts less than the delivery lead time, soon "
                 "within two days of it; "
                 "suggestions cover the lead time plus the days of stock to hold, rounded up "
                 "to the purchase unit."}},
        *period);
}

// ---- food cost ----

struct Targets {
    // Zero in both fields means that no targets have been saved for the outlet.
    std::int64_t foodCostBp = 0, monthlySales = 0;
};

Targets targets(Db& db, const std::string& outletId) {
    auto s = db.prepare(
                   "SELECT target_food_cost_bp, monthly_sales_target_minor FROM insight_targets "
                   "WHERE outlet_id = ?")
                 .with(outletId);
    // Without a row the budget works out to 0, and shareBp then reports a budget use of 0 rather
    // than dividing by it.
    if (!s.step()) return {};
    return {s.integer(0), s.integer(1)};
}

// Stock value at an instant: each ingredient's on-hand quantity then, at today's price.
std::int64_t stockValueAt(Db& db, const std::string& outletId, const std::string& atIso,
                          const std::map<std::string, const Ingredient*>& ingredientsById) {
    // The bound is exclusive, while the period's movements are read from the same instant
    // inclusively. A movement at exactly the start is therefore counted once, in the period, and
    // not in the opening stock as well.
    auto s = db.prepare(
                   "SELECT ingredient_id, SUM(on_hand_delta) FROM stock_movements WHERE outlet_id "
                   "= ? AND created_at < ?"
                   " GROUP BY ingredient_id")
                 .with(outletId, atIso);
    std::int64_t value = 0;
    while (s.step()) {
        auto found = ingredientsById.find(s.text(0));
        if (found == ingredientsById.end()) continue;
        // A ledger sum below zero is valued as 0, so one ingredient's shortfall does not reduce
        // the value of the others. Each ingredient is rounded on its own before it is added.
        value += stockValueMinor(std::max<std::int64_t>(0, s.integer(1)), found->second->cost,
                                 found->second->baseUnit);
    }
    return value;
}

// The figures of a month's food cost, as the ledger, the bills and the recipes hold them.
struct FoodCostRead {
    // The whole period asked for, even when part of it is still to come.
    Period period;
    // The instants the figures were read between. toIso is earlier than the period's end while the
    // period is running.
    std::string fromIso, toIso;
    std::int64_t orders = 0;
    FoodCostInputs inputs;
};

// Gathers everything foodCostOf needs and leaves the arithmetic to it. The period is settled
// first, then cut off at the present, and that same cut-off applies to sales, refunds, recipe use,
// movements and closing stock, so the figures cover the same span. Explicit dates take precedence
// over the month parameter, and with neither the outlet's current month is used.
ApiResult<FoodCostRead> readFoodCost(Context& c) {
    auto query = parseQuery(c.req.query);
    std::string tz = outletTimezone(c.db, c.staff.outletId);
    std::int64_t now = nowMillis();
    auto asked = queryPeriod(c.req.query, tz);
    if (!asked) return std::unexpected(asked.error());
    Period period;
    if (*asked) {
        period = **asked;
    } else {
        std::string month = query.contains("month")
                                ? query["month"]
                                : outletDate(c.db, c.staff.outletId, now).substr(0, 7);
        // The pattern admits months 01 to 12 only, so the conversions below cannot throw and the
        // date built from them exists.
        static const std::regex shape("^(\\d{4})-(0[1-9]|1[0-2])$");
        std::smatch parts;
        if (!std::regex_match(month, parts, shape) || std::stoi(parts[1]) < 2000)
            return fieldError("month", "Give the month as YYYY-MM.");
        // The match refers to the characters of month, so month must stay unchanged until both
        // numbers are read.
        int y = std::stoi(parts[1]), mo = std::stoi(parts[2]);
        char next[32];
        std::snprintf(next, sizeof next, "%04d-%02d-01", mo == 12 ? y + 1 : y,
                      mo == 12 ? 1 : mo + 1);
        // The last day is found as the day before the first of the next month, which takes care of
        // month lengths and leap years: 2024-02 gives 2024-03-01 less one day, 2024-02-29.
        // December moves on to January of the next year.
        period = *periodOf(tz, month + "-01", addDays(next, -1));
    }
    std::int64_t from = period.startMs, end = period.endMs;
    // A finished period is read up to its end and a running one up to now. For a period that has
    // not begun, to equals from, so the queries between the two find nothing.
    std::int64_t to = std::clamp(now, from, end);
    std::string fromIso = isoFromMillis(from), toIso = isoFromMillis(to);

    // The list must stay alive to the end of this function, because ingredientsById points into
    // it.
    auto list = ingredients(c.db, c.staff.outletId);
    auto ingredientsById = byId(list);
    Targets target = targets(c.db, c.staff.outletId);

    // Sales: each bill's taxable value (after discounts, without tax), less refunds' taxable value.
    std::int64_t netSales = 0, orders = 0;
    // Stops at toIso rather than at the period's end, as the later queries do, so that sales and
    // stock use are compared over the same time.
    auto o = c.db.prepare(
                     "SELECT id FROM orders WHERE outlet_id = ? AND status <> 'cancelled' AND "
                     "created_at >= ?"
                     " AND created_at < ?")
                 .with(c.staff.outletId, fromIso, toIso);
    while (o.step()) {
        ++orders;
        // The amount comes from the bill of each order, one call per order, so the work grows with
        // the number of orders in the period.
        netSales += orderBill(c.db, o.text(0)).itemsTaxableMinor;
    }
    // A refund counts in the period in which it was made, whenever its order was placed. A refund
    // this month for an order of last month lowers this month's sales, which can even bring them
    // below zero; shareBp then gives 0 for the ratios against sales.
    auto r = c.db.prepare(
                     "SELECT COALESCE(SUM(f.taxable_minor), 0) FROM refunds f JOIN orders o ON "
                     "o.id = f.order_id"
                     " WHERE o.outlet_id = ? AND f.created_at >= ? AND f.created_at < ?")
                 .with(c.staff.outletId, fromIso, toIso);
    // An aggregate without GROUP BY yields exactly one row, and COALESCE makes it 0 when there are
    // no refunds, so the step needs no check.
    r.step();
    netSales -= r.integer(0);

    // Recipe cost of what was sold, with the recipe version each line was placed with.
    std::map<std::pair<std::string, std::int64_t>, __int128> recipeCost;
    // Grouping by dish and version means each recipe is costed once, however many orders used it.
    // Sales made before a recipe was changed keep the older version, unlike in dishCosts, which
    // looks only at the latest one.
    auto lines =
        c.db.prepare(
                "SELECT l.menu_item_id, l.recipe_version, SUM(i.quantity) FROM order_line_recipes l"
                " JOIN order_items i ON i.id = l.order_item_id JOIN orders o ON o.id = l.order_id"
                " WHERE o.outlet_id = ? AND o.status <> 'cancelled' AND o.created_at >= ? AND "
                "o.created_at < ?"
                " AND i.quantity > 0 GROUP BY l.menu_item_id, l.recipe_version")
            .with(c.staff.outletId, fromIso, toIso);
    std::int64_t theoretical = 0;
    while (lines.step()) {
        auto key = std::make_pair(lines.text(0), lines.integer(1));
        auto recipe = c.db.prepare(
                              "SELECT ingredient_id, quantity_base_micros FROM recipe_lines WHERE "
                              "menu_item_id = ?"
                              " AND version = ?")
                          .with(key.first, key.second);
        __int128 numerator = 0;
        while (recipe.step()) {
            // Ingredients outside the outlet's list are skipped here just as in dishCosts and
            // stockValueAt, which keeps ideal and actual cost on the same set of ingredients.
            auto found = ingredientsById.find(recipe.text(0));
            if (found != ingredientsById.end())
                numerator +=
                    costNumerator(recipe.integer(1), found->second->cost, found->second->baseUnit);
        }
        // The cost of one portion is rounded before it is multiplied: a portion of 123.4 sold 10
        // times adds 1,230, not 1,234. This matches how costing() multiplies its unit cost by the
        // quantity sold.
        theoretical += roundCost(numerator) * lines.integer(2);
    }

    // Movements of the period, with what each ingredient costs.
    std::vector<CostedMovement> movements;
    // Rows that leave stock on hand unchanged, such as those that only alter a reservation, carry
    // no value and are filtered out.
    auto mv = c.db.prepare(
                      "SELECT ingredient_id, kind, on_hand_delta FROM stock_movements WHERE "
                      "outlet_id = ? AND created_at >= ?"
                      " AND created_at < ? AND on_hand_delta <> 0")
                  .with(c.staff.outletId, fromIso, toIso);
    while (mv.step()) {
        auto found = ingredientsById.find(mv.text(0));
        if (found == ingredientsById.end()) continue;
        const Ingredient& i = *found->second;
        // Initialised by position, so the order has to follow the fields of CostedMovement. The
        // cost is today's price, the same one used for opening and closing stock; mixed prices
        // would show up as false consumption.
        movements.push_back({mv.text(1), mv.integer(2), i.cost, i.baseUnit, i.category});
    }

    FoodCostRead read{period, fromIso, toIso, orders, {}};
    // Designated initialisers have to follow the declaration order of FoodCostInputs. The month
    // parts are taken from the full period while toMs may be earlier, so the budget covers the
    // whole period even when only part of it has been read.
    read.inputs = {.netSalesMinor = netSales,
                   .theoreticalMinor = theoretical,
                   .openingMinor = stockValueAt(c.db, c.staff.outletId, fromIso, ingredientsById),
                   .closingMinor = stockValueAt(c.db, c.staff.outletId, toIso, ingredientsById),
                   .movements = std::move(movements),
                   .monthlySalesTargetMinor = target.monthlySales,
                   .targetFoodCostBp = target.foodCostBp,
                   .monthParts = monthPartsOf(period.from, period.to),
                   .fromMs = from,
                   .toMs = to,
                   .endMs = end};
    return read;
}

// Puts the inputs and the results side by side, so that the client can follow how consumption was
// reached from opening stock, purchases, entries and closing stock.
json::object foodCostJson(const FoodCostRead& read, const FoodCost& f) {
    const FoodCostInputs& in = read.inputs;
    json::object categories;
    for (const auto& [name, value] : f.purchasesByCategory) categories[name] = value;
    // With explicit dates this is only the month of the first day, even if the period runs on into
    // later months; from and to give the real span. The variance further down is positive when
    // more was consumed than the recipes call for: 52,000 used against 45,000 ideal gives 7,000.
    return json::object{{"month", read.period.from.substr(0, 7)},
                        {"from", read.period.from},
                        {"to", read.period.to},
                        {"days", read.period.days},
                        {"period_from", read.fromIso},
                        {"period_to", read.toIso},
                        {"net_sales_minor", in.netSalesMinor},
                        {"order_count", read.orders},
                        {"food_cost_bp", f.foodCostBp},
                        {"food_cost_minor", f.consumedMinor},
                        {"target_food_cost_bp", in.targetFoodCostBp},
                        {"theoretical_food_cost_bp", f.theoreticalBp},
                        {"theoretical_cost_minor", in.theoreticalMinor},
                        {"variance_minor", f.consumedMinor - in.theoreticalMinor},
                        {"budget_minor", f.budgetMinor},
                        {"budget_used_bp", f.budgetUsedBp},
                        {"purchases_minor", f.purchasesMinor},
                        {"projected_sales_minor", f.projectedSalesMinor},
                        {"monthly_sales_target_minor", in.monthlySalesTargetMinor},
                        {"opening_stock_minor", in.openingMinor},
                        {"stock_entries_minor", f.entriesMinor},
                        {"closing_stock_minor", in.closingMinor},
                        {"waste_minor", f.wasteMinor},
                        {"purchases_by_category", std::move(categories)},
                        {"note",
                         "Food consumed = opening stock + purchases received + other stock entries "
                         "- closing stock, all at today's "
                         "ingredient prices. Recipe (ideal) cost is what the recipes of the dishes "
                         "sold should have used. Net sales are "
                         "bills after discounts and without tax, less refunds. The purchase budget "
                         "is the monthly sales target times "
                         "the food-cost target, for the share of each month the period covers."}};
}

ApiResult<json::value> foodCost(Context& c) {
    auto read = readFoodCost(c);
    if (!read) return std::unexpected(read.error());
    // All database reads are done by now; this step only computes and formats.
    return foodCostJson(*read, foodCostOf(read->inputs));
}

// ---- wastage ----

ApiResult<json::value> wastage(Context& c) {
    // The count is of days up to today; the limit of 90 also bounds how many day starts are worked
    // out below.
    auto period = readPeriod(c, "days", 28, 90);
    if (!period) return std::unexpected(period.error());
    std::int64_t now = nowMillis();
    std::string tz = outletTimezone(c.db, c.staff.outletId);
    WasteWindow window;
    // Each day's start is looked up as a local midnight instead of adding 24 hours to the one
    // before, since a day on which the clocks change is 23 or 25 hours long and the boundaries
    // would drift.
    for (std::int64_t k = 0; k < period->days; ++k)
        window.dayStarts.push_back(
            isoFromMillis(*localMidnight(tz, addDays(period->from, static_cast<int>(k)))));
    // Trends and the forecast look back from the end of the period, or from now
    // while it lasts.
    std::int64_t last = std::min(now, period->endMs);
    // These two windows are plain multiples of 24 hours back from last, unlike the calendar days
    // above. For a period that ended earlier they reach back from its end and not from today.
    window.recentFrom = isoFromMillis(last - 14 * kDayMillis);
    window.weekFrom = isoFromMillis(last - 7 * kDayMillis);

    auto list = ingredients(c.db, c.staff.outletId);
    auto used = consumedWithin(c.db, c.staff.outletId, *period);
    std::vector<WasteIngredient> costed;
    // Inactive ingredients are kept, so that waste recorded before one was switched off still has
    // a name and a price. The consumed amount is there for the share of waste in use, and is 0
    // where nothing was consumed.
    for (const Ingredient& i : list)
        costed.push_back({i.id, i.name, i.baseUnit, i.cost, used[i.id]});
    std::vector<WasteRecord> records;
    // Reads from the earlier of the period's start and the 14-day window. A period of 3 days still
    // needs 14 days of records for the trend and forecast, so some records lie before the first
    // day start. Comparing the two strings works because both come from isoFromMillis. front()
    // requires at least one day in the period. Waste is negated to positive amounts.
    auto s = c.db.prepare(
                     "SELECT ingredient_id, -on_hand_delta, reason, created_at FROM "
                     "stock_movements WHERE outlet_id = ?"
                     " AND kind = 'waste' AND created_at >= ? AND created_at < ?")
                 .with(c.staff.outletId, std::min(window.dayStarts.front(), window.recentFrom),
                       isoFromMillis(period->endMs));
    while (s.step()) records.push_back({s.text(0), s.integer(1), s.text(2), s.text(3)});
    // Does the sorting of records into days, reasons and ingredients; what follows here only
    // formats its result.
    Wastage w = wastageOf(window, costed, records);

    json::array ingredientRows;
    for (const IngredientWaste& i : w.ingredients)
        ingredientRows.push_back(json::object{{"name", i.name},
                                              {"base_unit", i.baseUnit},
                                              {"wasted_micros", i.micros},
                                              {"cost_minor", i.valueMinor},
                                              {"waste_share_of_use_bp", i.shareOfUseBp},
                                              {"forecast_next_7_days_micros", i.forecastMicros},
                                              {"forecast_next_7_days_minor", i.forecastMinor},
                                              {"trend", i.trend}});

    // Stock on hand beyond what came in within its shelf life is older than that:
    // the oldest stock is the first used, so it is what remains at risk.
    json::array risk;
    for (const Ingredient& i : list) {
        // A shelf life of 0 means none is set, so such an ingredient is never reported as at risk.
        if (!i.active || i.shelf <= 0 || i.onHand <= 0) continue;
        // Every increase of stock within the last shelf-life days counts as fresh, whatever its
        // kind. The window ends now and not at the end of the period, because the risk concerns
        // the stock held today.
        auto fresh = c.db.prepare(
                             "SELECT COALESCE(SUM(on_hand_delta), 0) FROM stock_movements WHERE "
                             "ingredient_id = ?"
                             " AND on_hand_delta > 0 AND created_at >= ?")
                         .with(i.id, isoFromMillis(now - i.shelf * kDayMillis));
        fresh.step();
        // With 10 on hand and 6 arrived within the shelf life, 4 are older; if only 3 are usable
        // because the rest is reserved, 3 are at risk. When more arrived than is left, the
        // difference is negative and the ingredient is skipped.
        std::int64_t atRisk =
            std::min(i.onHand - fresh.integer(0), std::max<std::int64_t>(0, i.usable));
        if (atRisk <= 0) continue;
        risk.push_back(
            json::object{{"name", i.name},
                         {"base_unit", i.baseUnit},
                         {"shelf_life_days", i.shelf},
                         {"at_risk_micros", atRisk},
                         {"at_risk_minor", stockValueMinor(atRisk, i.cost, i.baseUnit)}});
    }

    // One value for each day, in an array without dates: the client places them by counting from
    // the from date that withPeriod adds.
    json::array dailyList(w.dailyMinor.begin(), w.dailyMinor.end());
    json::object reasonMap;
    for (const auto& [reason, value] : w.reasonsMinor) reasonMap[reason] = value;
    return withPeriod(
        json::object{{"days", period->days},
                     {"total_minor", w.totalMinor},
                     {"forecast_next_7_days_minor", w.forecastMinor},
                     {"daily_minor", std::move(dailyList)},
                     {"reasons_minor", std::move(reasonMap)},
                     {"ingredients", std::move(ingredientRows)},
                     {"spoilage_risk", std::move(risk)},
                     {"note",
                      "Waste is valued at today's ingredient prices. The forecast repeats the "
                      "daily average of the last 14 days; "
                      "the trend compares the last 7 days with the 7 before. Spoilage risk is "
                      "stock on hand beyond what arrived "
                      "within its shelf life, using the oldest stock first."}},
        *period);
}

// ---- settings ----

ApiResult<json::value> savePlan(Context& c) {
    // The reader keeps its error until it is asked, so all fields are read first and checked once.
    // No value may be used before that check.
    BodyReader r(c.body);
    std::string category = r.oneOf("category", kCategories);
    std::int64_t cost = r.integer("cost_minor", 0, kMaxPriceMinor);
    auto estimate = r.optionalBool("cost_is_estimate");
    std::int64_t lead = r.integer("lead_time_days", 0, 60);
    std::int64_t par = r.integer("par_days", 1, 90);
    std::int64_t shelf = r.integer("shelf_life_days", 0, 3650);
    std::string vendor = trim(r.text("vendor", 400, false));
    if (r.error()) return std::unexpected(*r.error());
    // The flag is read as optional so that a missing one can be told from false and refused,
    // instead of a guess being stored as a firm price.
    if (!estimate) return fieldError("cost_is_estimate", "Say whether the price is an estimate.");
    // The length is checked after trimming, so blanks around the name do not count towards the
    // limit.
    if (codePoints(vendor) > 100 || hasControlCharacter(vendor))
        return fieldError("vendor", "Vendor must be 100 characters or fewer.");
    // The plan table is keyed by ingredient alone, so this check is what ties the write to the
    // staff member's own outlet. It has to come before the insert.
    auto found = c.db.prepare("SELECT 1 FROM ingredients WHERE id = ? AND outlet_id = ?")
                     .with(c.params.at("id"), c.staff.outletId);
    if (!found.step())
        return refuse(404, "not_found", "This ingredient does not exist at this outlet.");
    // One statement creates the plan or replaces it in full, so the client sends every field each
    // time. The former price is not kept: the reports value past stock at the current price, so
    // saving a new cost also changes the figures of earlier months.
    c.db.prepare(
            "INSERT INTO ingredient_plans (ingredient_id, category, cost_minor, cost_is_estimate, "
            "lead_time_days, par_days,"
            " shelf_life_days, vendor, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT "
            "(ingredient_id) DO UPDATE SET"
            " category = excluded.category, cost_minor = excluded.cost_minor, cost_is_estimate = "
            "excluded.cost_is_estimate,"
            " lead_time_days = excluded.lead_time_days, par_days = excluded.par_days,"
            " shelf_life_days = excluded.shelf_life_days, vendor = excluded.vendor, updated_at = "
            "excluded.updated_at")
        .with(c.params.at("id"), category, cost, *estimate, lead, par, shelf, vendor, nowIso())
        .run();
    return json::object{{"saved", true}};
}

// Stores one row per outlet and replaces both targets together. They take effect at the next
// food-cost read, for past months as well, since no history of targets is kept.
ApiResult<json::value> saveTargets(Context& c) {
    BodyReader r(c.body);
    // The limits are 5 % and 80 % in basis points, so a saved food-cost target is never zero. The
    // sales target may be 0, which leaves the budget at 0.
    std::int64_t target = r.integer("target_food_cost_bp", 500, 8000);
    std::int64_t sales = r.integer("monthly_sales_target_minor", 0, kMaxPriceMinor);
    if (r.error()) return std::unexpected(*r.error());
    c.db.prepare(
            "INSERT INTO insight_targets (outlet_id, target_food_cost_bp, "
            "monthly_sales_target_minor, updated_at)"
            " VALUES (?, ?, ?, ?) ON CONFLICT (outlet_id) DO UPDATE SET target_food_cost_bp = "
            "excluded.target_food_cost_bp,"
            " monthly_sales_target_minor = excluded.monthly_sales_target_minor, updated_at = "
            "excluded.updated_at")
        .with(c.staff.outletId, target, sales, nowIso())
        .run();
    return json::object{{"saved", true}};
}

}  // namespace

// The handlers sit in the unnamed namespace, so this table is what makes them reachable from
// outside. All six routes need an outlet and a manager role, and the handlers rely on that when
// they use c.staff.outletId without a check.
void addInsightRoutes(Routes& routes) {
    routes.add({.method = "GET",
                .path = "/insights/costing",
                .access = Access::Outlet,
                .roles = kManagers,
                .handler = costing});
    routes.add({.method = "GET",
                .path = "/insights/reorder",
                .access = Access::Outlet,
                .roles = kManagers,
                .handler = reorder});
    routes.add({.method = "GET",
                .path = "/insights/food-cost",
                .access = Access::Outlet,
                .roles = kManagers,
                .handler = foodCost});
    routes.add({.method = "GET",
                .path = "/insights/wastage",
                .access = Access::Outlet,
                .roles = kManagers,
                .handler = wastage});
    // The name in braces has to match the key savePlan looks up with at(), which throws if it is
    // missing. The two writes are marked as commands; the reads leave that flag at its default.
    routes.add({.method = "PUT",
                .path = "/insights/ingredients/{id}",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = savePlan});
    routes.add({.method = "PUT",
                .path = "/insights/targets",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = saveTargets});
}

}  // namespace edge
