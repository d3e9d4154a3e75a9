/*
 * Tests the kitchen's business figures at two levels. The InsightRules tests feed hand-made inputs
 * to the pure functions for menu classes, reordering, stock value, food cost and wastage, mostly
 * at the exact edges where a result changes. The fixtures after them ask the HTTP routes for the
 * same figures, partly over movements and orders written straight into the database with dates in
 * 2021, so that the demo's own history cannot mix with them. Money is in paise, stock in
 * millionths of a gram, millilitre or piece, and shares in basis points.
 */
#include "support/fixture.hpp"

#include "storage/db.hpp"
#include "insights/food_cost.hpp"
#include "insights/insights.hpp"
#include "insights/wastage.hpp"
#include "seeds/insights_history.hpp"

#include <cmath>
#include <set>

namespace edge::test {
namespace {

// One base unit in micros. A kilogram is therefore 1'000'000'000, and the odd-looking quantities
// below are a micro above or below a round amount.
constexpr std::int64_t kMicro = 1'000'000;

// A paid order of Paneer Tikka, its recipe recorded as the edge records it.
void paneerOrder(Db& db, const std::string& id, const char* status, int quantity, const char* at) {
    // The order goes in before its line, and the line before its recipe entry, as each refers to
    // the one before. The id also serves as the order number, and at is used for both creation and
    // update.
    db.prepare(
          "INSERT INTO orders (id, outlet_id, number, table_id, table_label, source, status,"
          " payment_status, notes, guest_name, version, created_at, updated_at, "
          "subtotal_minor, total_minor, created_by) VALUES (?, 'out_indiranagar', ?, "
          "'tbl_ind_1', 'Table 1', 'pos', ?, 'paid', '', '', 1, ?, ?, ?, ?, 'test')")
        .with(id, id, status, at, at, 32000 * quantity, 32000 * quantity)
        .run();
    db.prepare(
          "INSERT INTO order_items (id, order_id, position, menu_item_id, name, quantity, "
          "notes, unit_price_minor, total_minor, station_id, station_name) VALUES (?, ?, 0, "
          "'itm_ind_1', 'Paneer Tikka', ?, '', 32000, ?, 'tandoor', 'Tandoor')")
        .with(id + "_1", id, quantity, 32000 * quantity)
        .run();
    // Ties the line to version 1 of the recipe. The tests below price each portion as 150 g of
    // paneer and 30 g of onion.
    db.prepare(
          "INSERT INTO order_line_recipes (order_item_id, order_id, menu_item_id, "
          "recipe_version) VALUES (?, ?, 'itm_ind_1', 1)")
        .with(id + "_1", id)
        .run();
}

TEST(InsightRules, MenuClassBoundaries) {
    // Four costed dishes selling 40 in all: the popularity line is 70 % of 10 = 7.
    // Margins weighted by sales average 100 paise.
    MenuAverages menu{4, 40, static_cast<__int128>(100) * 40, 400};
    struct Case {
        std::int64_t sold, margin;
        const char* expected;
    };
    // Popularity asks for at least 7 sold and a good margin for at least 100 paise, so each pair
    // of neighbouring cases differs by a single unit on one axis.
    const Case cases[] = {
        {7, 100, "star"},      // both exactly on the line count as high
        {7, 99, "plowhorse"},  // popular, a paisa under the average margin
        {6, 100, "puzzle"},    // just under the popularity line
        {6, 99, "dog"},       {40, 1000, "star"},
        {0, 1000, "puzzle"},  // nothing sold is never popular
        {0, -50, "dog"},      // a dish sold at a loss
    };
    for (const auto& c : cases)
        EXPECT_EQ(menuClass(c.sold, c.margin, menu), c.expected)
            << c.sold << " sold, margin " << c.margin;

    // Nothing sold on the whole menu: margins compare with their plain average.
    MenuAverages quiet{2, 0, 0, 300};
    // 300 over 2 dishes gives 150, and a margin equal to it counts as high. A sales-weighted
    // average would divide by zero here. The popularity line falls to 0 as well, yet a dish with
    // no sales must not count as popular.
    EXPECT_EQ(menuClass(0, 150, quiet), "puzzle");
    EXPECT_EQ(menuClass(0, 149, quiet), "dog");
}

TEST(InsightRules, ReorderStatusesAndSuggestions) {
    // 14 days' consumption of 14 kg: 1 kg a day.
    const std::int64_t used = 14'000 * kMicro;
    struct Case {
        std::int64_t usable, consumed, lead, par;
        const char* status;
        std::int64_t suggested;
    };
    // Each suggestion fills up to lead time plus par days: 7 days at 1 kg is 7'000'000'000, less
    // 1'999'999'999 in stock, leaves 5'000'000'001. Once the cover reaches lead time plus two days
    // nothing is suggested, even though the stock is still below the 7 days.
    const Case cases[] = {
        {1'999'999'999, used, 2, 5, "order_now",
         5'000'000'001},  // cover just under the 2-day lead time
        {2'000 * kMicro, used, 2, 5, "order_soon",
         5'000 * kMicro},  // exactly the lead time is not below it
        {3'999'999'999, used, 2, 5, "order_soon", 3'000'000'001},  // just under lead time + 2
        {4'000 * kMicro, used, 2, 5, "enough_stock", 0},
        {-500 * kMicro, used, 2, 5, "order_now", 7'000 * kMicro},  // negative stock counts as none
        {0, used, 0, 1, "order_soon", 1'000 * kMicro},  // no lead time: soon within two days
        {10 * kMicro, 0, 2, 5, "no_usage", 0},
    };
    for (const auto& c : cases) {
        ReorderPlan plan = reorderPlan(c.usable, c.consumed, 14, c.lead, c.par);
        EXPECT_EQ(plan.status, c.status) << c.usable;
        EXPECT_EQ(plan.suggestedBaseMicros, c.suggested) << c.usable;
    }
    ReorderPlan third = reorderPlan(0, 10 * kMicro, 3, 1, 1);  // 3.333… micros a day, rounded up
    EXPECT_EQ(third.dailyUseMicros, 3'333'333);
    // The suggestion is worked out from the consumption and not from the rounded daily use: two
    // days of 3'333'333 would give 6'666'666, one micro short of the need.
    EXPECT_EQ(third.suggestedBaseMicros, 6'666'667);
}

TEST(InsightRules, StockValueIsExactAndRoundsHalfUp) {
    EXPECT_EQ(stockValueMinor(1'000'250'000, 6000, "ml"), 6002);  // 1.00025 l at ₹60: 6001.5 paise
    EXPECT_EQ(stockValueMinor(1'000'249'999, 6000, "ml"), 6001);
    // For g and ml the price is per 1000 units, so the value is micros times price over
    // 1'000'000'000: 5.0005 times 38000 is 190019 exactly.
    EXPECT_EQ(stockValueMinor(5'000'500'000, 38000, "g"), 190019);
    // For "each" the price is for one piece, so there is no factor of 1000.
    EXPECT_EQ(stockValueMinor(3 * kMicro, 2500, "each"), 7500);
    // Negative stock mirrors positive stock: a half is rounded away from zero, so -6001.5 becomes
    // -6002 and not -6001.
    EXPECT_EQ(stockValueMinor(-1'000'250'000, 6000, "ml"), -6002);
}

TEST(InsightRules, FoodCostOfAMonthFromItsFigures) {
    constexpr std::int64_t kg = 1000 * kMicro;  // in micros of a gram
    FoodCostInputs in{
        .netSalesMinor = 200'000,
        .theoreticalMinor = 40'000,
        .openingMinor = 50'000,
        .closingMinor = 30'000,
        .movements = {{"receipt", 2 * kg, 10'000, "g", "vegetables"},
                      {"receipt", kg, 5'000, "g", "dairy"},
                      {"waste", -kg / 2, 10'000, "g", "vegetables"},
                      {"adjustment", kg, 10'000, "g", "vegetables"},
                      {"adjustment", -kg, 10'000, "g", "vegetables"},  // a loss, not an entry
                      {"consumption", -kg, 10'000, "g", "vegetables"}},
        .monthlySalesTargetMinor = 1'000'000,
        .targetFoodCostBp = 3000,
        .monthParts = {},  // one whole month
        .fromMs = 0,
        .toMs = 10 * kDayMillis,
        .endMs = 30 * kDayMillis};
    FoodCost f = foodCostOf(in);
    // Receipts alone are purchases: 2 kg at 10'000 and 1 kg at 5'000 a kilo. The positive
    // adjustment is stock entered by hand and is kept apart in entriesMinor.
    EXPECT_EQ(f.purchasesMinor, 25'000);
    EXPECT_EQ(f.purchasesByCategory,
              (std::map<std::string, std::int64_t>{{"dairy", 5'000}, {"vegetables", 20'000}}));
    EXPECT_EQ(f.wasteMinor, 5'000);
    EXPECT_EQ(f.entriesMinor, 10'000);
    // Consumption comes from the stock balance: opening, purchases and entries, less closing, here
    // 55'000. Waste and the negative adjustment are not added, because they have already lowered
    // the closing stock and would be counted twice.
    EXPECT_EQ(f.consumedMinor, 50'000 + 25'000 + 10'000 - 30'000);
    // 55'000 of 200'000 in sales is 27.5 %, or 2750 basis points.
    EXPECT_EQ(f.foodCostBp, 2750);
    EXPECT_EQ(f.theoreticalBp, 2000);
    EXPECT_EQ(f.budgetMinor, 300'000);
    EXPECT_EQ(f.budgetUsedBp, 833);  // 25,000 of 300,000: 833.33…
    // 200'000 in 10 of 30 days, carried on at the same pace, gives 600'000.
    EXPECT_EQ(f.projectedSalesMinor, 600'000);

    // The projection counts a begun day as a whole one, and a finished month as it was.
    struct Case {
        std::int64_t toMs, projected;
    };
    // Half a day counts as one day, so 200'000 times 30 gives 6'000'000. Zero elapsed time also
    // counts as one day, which keeps the projection from dividing by zero. At 30 of 30 days the
    // sales stay as they are.
    for (const Case& c :
         {Case{kDayMillis / 2, 6'000'000}, Case{30 * kDayMillis, 200'000}, Case{0, 6'000'000}}) {
        in.toMs = c.toMs;
        EXPECT_EQ(foodCostOf(in).projectedSalesMinor, c.projected) << c.toMs;
    }

    // Without sales every share is 0 rather than a division by nothing.
    in.netSalesMinor = 0;
    FoodCost none = foodCostOf(in);
    EXPECT_EQ(none.foodCostBp, 0);
    EXPECT_EQ(none.theoreticalBp, 0);
}

TEST(InsightRules, WastageBucketsRanksAndForecasts) {
    constexpr std::int64_t litre = 1000 * kMicro, kg = 1000 * kMicro;
    // Three day starts form the window that is reported. The two later instants open the week
    // before and the last week, on which trend and forecast rest, so these look further back than
    // the window does.
    WasteWindow window{{"2026-01-01T00:00:00Z", "2026-01-02T00:00:00Z", "2026-01-03T00:00:00Z"},
                       "2025-12-20T12:00:00Z",
                       "2025-12-27T12:00:00Z"};
    std::vector<WasteIngredient> list{{"milk", "Milk", "ml", 6000, 3 * litre},
                                      {"carrot", "Carrot", "g", 4000, 0}};
    std::vector<WasteRecord> records{
        {"milk", litre, "Expired: turned", "2026-01-02T10:00:00Z"},
        {"milk", litre / 2, "spilt", "2026-01-03T08:00:00Z"},
        {"milk", litre, "Expired: old", "2025-12-22T00:00:00Z"},  // before the window
        {"carrot", 2 * kg, "Expired", "2026-01-01T05:00:00Z"},    // no label: other
        {"gone", litre, "Expired: x", "2026-01-02T00:00:00Z"}};   // no longer an ingredient
    Wastage w = wastageOf(window, list, records);
    // 8'000 of carrots on the first day, then 6'000 and 3'000 of milk. The record of an ingredient
    // that is not in the list adds nothing to any total.
    EXPECT_EQ(w.totalMinor, 17'000);
    EXPECT_EQ(w.dailyMinor, (std::vector<std::int64_t>{8'000, 6'000, 3'000}));
    // The reason's label is the text before a colon. "spilt" and the bare "Expired" have none, so
    // their 3'000 and 8'000 both fall under other.
    EXPECT_EQ(w.reasonsMinor,
              (std::map<std::string, std::int64_t>{{"Expired", 6'000}, {"other", 11'000}}));
    // The forecast takes half of the 14 days' waste: 1.25 l of milk is 7'500 and 1 kg of carrots
    // 4'000. The milk thrown away on 22 December counts here although it lies outside the window.
    EXPECT_EQ(w.forecastMinor, 7'500 + 4'000);
    ASSERT_EQ(w.ingredients.size(), 2u);
    const IngredientWaste& milk = w.ingredients[0];  // ₹90 of milk outranks ₹80 of carrots
    EXPECT_EQ(milk.name, "Milk");
    EXPECT_EQ(milk.micros, litre + litre / 2);
    EXPECT_EQ(milk.valueMinor, 9'000);
    // Waste as a share of waste plus consumption: 1.5 l of 4.5 l is 3333 basis points. The carrots
    // were not used at all, so their share is the full 10'000.
    EXPECT_EQ(milk.shareOfUseBp, 3333);
    EXPECT_EQ(milk.forecastMicros, 1'250 * kMicro);  // 2.5 l over 14 days, for 7
    EXPECT_EQ(milk.trend, "rising");
    EXPECT_EQ(w.ingredients[1].shareOfUseBp, 10'000);

    // The trend: rising above 6/5 of the week before, falling below 4/5.
    struct Case {
        std::int64_t lastWeek, weekBefore;
        const char* trend;
    };
    // Exactly 12 against 10 and exactly 8 against 10 are still steady. Any waste after a week
    // without it is rising. The amounts are a few micros, worth less than a paisa, so the trend
    // has to compare quantities and not rounded money.
    for (const Case& c : {Case{13, 10, "rising"}, Case{12, 10, "steady"}, Case{8, 10, "steady"},
                          Case{7, 10, "falling"}, Case{1, 0, "rising"}}) {
        std::vector<WasteRecord> two{{"milk", c.lastWeek, "", "2026-01-02T00:00:00Z"}};
        // A week without waste is shown by the absence of a record, not by a record of zero.
        if (c.weekBefore) two.push_back({"milk", c.weekBefore, "", "2025-12-24T00:00:00Z"});
        Wastage one = wastageOf(window, list, two);
        ASSERT_EQ(one.ingredients.size(), 1u);
        EXPECT_EQ(one.ingredients[0].trend, c.trend) << c.lastWeek << " vs " << c.weekBefore;
    }
}

TEST(InsightRules, DemoHistoryDeliversExactlyWhatItUsed) {
    std::map<int, HistoryDish> dishes{
        {18, {"dish_a", "A", "st", "Station", 25'000, {{"ing_x_paneer", 150 * kMicro}}}},
        {8, {"dish_b", "B", "st", "Station", 12'000, {}}}};  // no recipe: uses no stock
    std::map<int, std::int64_t> midnight;
    // Keys count days back, so a larger number is an earlier midnight. The instants are exact
    // multiples of a day, which lets the first ten characters of an order's time stand for its day
    // below.
    for (int day = kHistoryOldestDay; day >= kHistoryNewestDay; --day)
        midnight[day] = (40 - day) * 86'400'000LL;
    History h = planHistory(dishes, midnight, "x");
    ASSERT_FALSE(h.orders.empty());

    std::set<std::string> days;
    for (const HistoryOrder& o : h.orders) {
        std::int64_t total = 0;
        // The stored total must equal the sum of price times quantity, since nothing else in the
        // history explains a difference.
        for (const auto& [dish, quantity] : o.lines) total += dish->priceMinor * quantity;
        EXPECT_EQ(o.totalMinor, total) << o.id;
        days.insert(o.at.substr(0, 10));
    }
    // The set holds one entry per date, so equal sizes mean that no day in the range is without an
    // order.
    EXPECT_EQ(days.size(), static_cast<std::size_t>(kHistoryOldestDay - kHistoryNewestDay + 1));

    // What was consumed or wasted comes back in the weekly deliveries; only
    // the extra delivery is left over.
    std::map<std::string, std::int64_t> balance, extra;
    // Deliveries are positive, consumption and waste negative, so a balance of zero means every
    // gram taken out was delivered. Consumption may concern paneer alone, as the other dish has no
    // recipe.
    for (const HistoryMovement& m : h.movements) {
        if (m.reason == "Extra delivery")
            extra[m.ingredient] += m.deltaMicros;
        else
            balance[m.ingredient] += m.deltaMicros;
        if (m.kind == "consumption") {
            EXPECT_EQ(m.ingredient, "ing_x_paneer");
        }
    }
    for (const auto& [ingredient, micros] : balance) EXPECT_EQ(micros, 0) << ingredient;
    // No dish here uses tomato, so its entry shows that the history also holds movements which do
    // not come from orders.
    EXPECT_TRUE(balance.contains("ing_x_tomato"));
    EXPECT_EQ(extra, (std::map<std::string, std::int64_t>{{"ing_x_cream", 4'000 * kMicro},
                                                          {"ing_x_paneer", 3'000 * kMicro}}));

    // The same story every time.
    History again = planHistory(dishes, midnight, "x");
    // Both plans start from the same inputs, so an equal count, last order time and last amount
    // show that nothing depends on the clock or on an unseeded random source.
    ASSERT_EQ(again.movements.size(), h.movements.size());
    EXPECT_EQ(again.orders.back().at, h.orders.back().at);
    EXPECT_EQ(again.movements.back().deltaMicros, h.movements.back().deltaMicros);
}

class Insights : public EdgeTest {
protected:
    std::string owner = edge_.login("owner@demo.example");

    // Fetches a report as the owner. The status is checked with EXPECT because a function that
    // returns a value cannot use ASSERT, so a refused read is reported with its body before the
    // caller goes on.
    json::object read(const std::string& path) {
        Reply r = staff(owner, "GET", path);
        EXPECT_EQ(r.status, 200u) << path << " " << r.body;
        return r.json().as_object();
    }
};

TEST_F(Insights, SeededClassesFollowTheFiguresTheyShow) {
    json::object costing = read("/insights/costing?days=30");
    const auto& dishes = costing.at("dishes").as_array();
    MenuAverages menu;
    // The averages are built again from the figures in the answer. They must be complete before a
    // dish is classed, hence two passes. Dishes without a recipe have no cost and stay out of the
    // averages.
    for (const auto& d : dishes) {
        if (!d.at("has_recipe").as_bool()) {
            EXPECT_EQ(d.at("class").as_string(), "no_recipe");
            continue;
        }
        std::int64_t sold = d.at("sold_quantity").as_int64(),
                     margin = d.at("margin_minor").as_int64();
        // The margin shown must follow from the price and cost shown beside it, or the class could
        // not be retraced from the answer.
        EXPECT_EQ(margin, d.at("price_minor").as_int64() - d.at("cost_minor").as_int64());
        ++menu.dishes;
        menu.sold += sold;
        menu.marginTimesSold += static_cast<__int128>(margin) * sold;
        menu.marginSum += margin;
    }
    ASSERT_GT(menu.sold, 0) << "the demo has sales history";
    std::set<std::string> classes;
    for (const auto& d : dishes) {
        if (!d.at("has_recipe").as_bool()) continue;
        std::string expected =
            menuClass(d.at("sold_quantity").as_int64(), d.at("margin_minor").as_int64(), menu);
        EXPECT_EQ(d.at("class").as_string(), expected) << d.at("name").as_string();
        classes.insert(expected);
    }
    EXPECT_EQ(classes.size(), 4u) << "every class has a dish in the demo";
    EXPECT_EQ(costing.at("summary").at("dishes_costed").as_int64(), menu.dishes);

    // A dearer ingredient costs every dish that uses it, at once.
    Reply saved = staff(owner, "PUT", "/insights/ingredients/ing_ind_paneer",
                        json::object{{"category", "dairy"},
                                     {"cost_minor", 76000},
                                     {"cost_is_estimate", true},
                                     {"lead_time_days", 1},
                                     {"par_days", 3},
                                     {"shelf_life_days", 3},
                                     {"vendor", "Nandini"}});
    ASSERT_EQ(saved.status, 200u) << saved.body;
    json::object after = read("/insights/costing");
    for (const auto& d : after.at("dishes").as_array()) {
        if (d.at("name").as_string() != "Paneer Tikka") continue;
        // The new price of 76000 a kilo is 76 paise a gram, so a portion costs 11400 + 120 = 11520
        // paise. No recipe was saved in between: the cost follows the ingredient's price when the
        // report is read.
        EXPECT_EQ(d.at("cost_minor").as_int64(),
                  150 * 76 + 30 * 4);  // 150 g paneer, 30 g onion, per gram
        // One estimated price among the ingredients is enough to mark the dish's cost as resting
        // on estimates.
        EXPECT_TRUE(d.at("estimated_inputs").as_bool());
    }
}

TEST_F(Insights, WritesAreCheckedAndLimitedToManagers) {
    const std::string cashier = edge_.login("cashier@demo.example");
    EXPECT_EQ(staff(cashier, "GET", "/insights/costing").status, 403u);
    // A body that is valid in every field. Each refused case changes one field of a copy, so the
    // 400 can be put down to that field.
    json::object plan{{"category", "dairy"}, {"cost_minor", 100}, {"cost_is_estimate", false},
                      {"lead_time_days", 1}, {"par_days", 3},     {"shelf_life_days", 0},
                      {"vendor", ""}};
    struct Case {
        const char* field;
        json::value value;
    };
    const Case refused[] = {{"category", "meat"},           {"par_days", 0},
                            {"lead_time_days", 61},         {"cost_minor", -1},
                            {"cost_minor", 10'000'000'000}, {"vendor", "a\nb"},
                            {"cost_is_estimate", "yes"}};
    for (const auto& c : refused) {
        json::object body = plan;
        body[c.field] = c.value;
        EXPECT_EQ(staff(owner, "PUT", "/insights/ingredients/ing_ind_milk", body).status, 400u)
            << c.field;
    }
    // The same valid body gets 404 here: an ingredient of another outlet looks like one that does
    // not exist.
    EXPECT_EQ(staff(owner, "PUT", "/insights/ingredients/ing_kor_milk", plan).status, 404u)
        << "another outlet's ingredient";
    EXPECT_EQ(staff(owner, "PUT", "/insights/targets",
                    json::object{{"target_food_cost_bp", 499}, {"monthly_sales_target_minor", 0}})
                  .status,
              400u);
    EXPECT_EQ(staff(owner, "GET", "/insights/food-cost?month=2021-13").status, 400u);
    EXPECT_EQ(staff(owner, "GET", "/insights/reorder?lookback=0").status, 400u);

    // Suggestions are whole purchase units or at most two decimals, so a client reads them back
    // exactly.
    json::object reorder = read("/insights/reorder?lookback=14");
    for (const auto& l : reorder.at("lines").as_array()) {
        double q = l.at("purchase_quantity").to_number<double>();
        EXPECT_DOUBLE_EQ(q * 100, std::round(q * 100)) << l.at("name").as_string();
        // When the ingredient is bought in its base unit, the decimal quantity must turn back into
        // the exact micros. Other purchase units are checked for their two decimals only.
        if (l.at("purchase_unit").as_string() == l.at("base_unit").as_string()) {
            EXPECT_EQ(static_cast<std::int64_t>(std::llround(q * 1e6)),
                      l.at("suggested_base_micros").as_int64());
        }
    }
}

TEST_F(Insights, FoodCostOfAMonthReconcilesToThePaisa) {
    {
        Db db((dir_.path() / "edge.sqlite").string());
        auto move = db.prepare(
            "INSERT INTO stock_movements (id, outlet_id, ingredient_id, kind, on_hand_delta, "
            "reserved_delta, reason,"
            " idempotency_key, created_by, created_at) VALUES (?, 'out_indiranagar', ?, ?, ?, 0, "
            "?, 'test', 'test', ?)");
        auto add = [&](const char* id, const char* ingredient, const char* kind, std::int64_t delta,
                       const char* at, const char* reason = "Test") {
            // The one prepared statement serves all the movements, so it is reset before each new
            // set of values is bound.
            move.reset();
            move.with(id, ingredient, kind, delta, reason, at).run();
        };
        add("m1", "ing_ind_paneer", "receipt", 2'000 * kMicro,
            "2021-02-20T06:00:00.000Z");  // before: opening stock
        add("m2", "ing_ind_paneer", "receipt", 5'000'500'000,
            "2021-03-05T06:00:00.000Z");  // 5.0005 kg
        add("m3", "ing_ind_milk", "receipt", 1'000'250'000,
            "2021-03-05T06:00:00.000Z");  // 1.00025 l
        add("m4", "ing_ind_paneer", "consumption", -1'500 * kMicro, "2021-03-10T08:00:00.000Z");
        add("m5", "ing_ind_paneer", "waste", -100 * kMicro, "2021-03-10T16:00:00.000Z",
            "Expired: test");
        add("m6", "ing_ind_paneer", "receipt", 9'000 * kMicro,
            "2021-03-31T18:30:00.000Z");  // the next month, local time
        // The two orders differ in id and status alone. The count of 1 and the sales of 96000
        // below show that the cancelled one is left out.
        for (const char* status : {"served", "cancelled"}) {
            paneerOrder(db, std::string("ord_test_") + status, status, 3,
                        "2021-03-10T08:00:00.000Z");
        }
    }
    json::object f = read("/insights/food-cost?month=2021-03");
    // The month runs from local midnight to local midnight, 18:30 UTC on the day before. The end
    // is exclusive, so the 9 kg received at exactly that instant belong to April.
    EXPECT_EQ(f.at("period_from").as_string(), "2021-02-28T18:30:00.000Z");
    EXPECT_EQ(f.at("period_to").as_string(), "2021-03-31T18:30:00.000Z");
    EXPECT_EQ(f.at("order_count").as_int64(), 1);
    EXPECT_EQ(f.at("net_sales_minor").as_int64(), 96000);
    EXPECT_EQ(f.at("opening_stock_minor").as_int64(), 76000);  // 2 kg at ₹380
    EXPECT_EQ(f.at("purchases_minor").as_int64(),
              190019 + 6002);  // 5.0005 kg at ₹380, 1.00025 l at ₹60
    EXPECT_EQ(f.at("stock_entries_minor").as_int64(), 0);
    // Paneer left over: 2 + 5.0005 - 1.5 - 0.1 = 5.4005 kg, or 205219 paise at 38000 a kilo. The
    // milk was not touched and keeps its value of 6002.
    EXPECT_EQ(f.at("closing_stock_minor").as_int64(), 205219 + 6002);  // 5.4005 kg and the milk
    // The balance gives 76000 + 196021 - 211221 = 60800, which is also 1.6 kg at 38000. The milk
    // is rounded to the same 6002 in purchases and in closing stock, so its half paisa cancels
    // out.
    EXPECT_EQ(f.at("food_cost_minor").as_int64(), 60800);  // 1.6 kg of paneer used or wasted
    EXPECT_EQ(f.at("waste_minor").as_int64(), 3800);
    EXPECT_EQ(f.at("theoretical_cost_minor").as_int64(), 3 * (150 * 38 + 30 * 4));
    // What was used beyond the recipes: three portions should have cost 17460, which leaves 43340
    // unexplained by sales, including the 3800 recorded as waste.
    EXPECT_EQ(f.at("variance_minor").as_int64(), 60800 - 17460);
    EXPECT_EQ(f.at("food_cost_bp").as_int64(), 6333);
    EXPECT_EQ(f.at("theoretical_food_cost_bp").as_int64(), 1819);  // 1818.75 rounds up
    EXPECT_EQ(f.at("budget_minor").as_int64(), 9'000'000);         // ₹3,00,000 × 30 %
    // Purchases are measured against the budget, not consumption: 196021 of 9'000'000 is 217.8
    // basis points, rounded to 218.
    EXPECT_EQ(f.at("budget_used_bp").as_int64(), 218);
    EXPECT_EQ(f.at("projected_sales_minor").as_int64(), 96000);  // a past month is what it was
    EXPECT_EQ(f.at("purchases_by_category").at("dairy").as_int64(), 196021);
}

TEST(InsightRules, MonthPartsOfAPeriod) {
    struct Case {
        const char* from;
        const char* to;
        std::vector<std::pair<std::int64_t, std::int64_t>> parts;  // days, days of the month
    };
    // Both ends of a period are included, so the same date twice is one day, and 15 to 31 December
    // makes 17. A part keeps its own month's length, because a day's share of a monthly budget
    // depends on it.
    const Case cases[] = {
        {"2021-04-01", "2021-04-01", {{1, 30}}},
        {"2021-03-31", "2021-04-01", {{1, 31}, {1, 30}}},
        {"2024-02-01", "2024-02-29", {{29, 29}}},  // a leap February, whole
        {"2026-12-15", "2027-01-14", {{17, 31}, {14, 31}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::int64_t, std::int64_t>> got;
        for (const MonthPart& p : monthPartsOf(c.from, c.to)) got.emplace_back(p.days, p.monthDays);
        EXPECT_EQ(got, c.parts) << c.from << ".." << c.to;
    }
    // The budget is each month's share: a day of March and a day of April.
    FoodCostInputs in;
    in.monthlySalesTargetMinor = 30'000'000;
    in.targetFoodCostBp = 3000;
    in.monthParts = monthPartsOf("2021-03-31", "2021-04-01");
    // The monthly budget is 30 % of 30'000'000, or 9'000'000. A day of March is a 31st of it,
    // 290'322.58 rounded up, and a day of April a 30th, exactly 300'000.
    EXPECT_EQ(foodCostOf(in).budgetMinor, 290'323 + 300'000);
}

// Sales, use and waste either side of midnight at the end of March 2021, in
// the outlet's time (UTC+05:30), far from the demo's own history.
class InsightRanges : public Insights {
protected:
    // Writes the same few movements before each test. The 300 g and 450 g consumed match two and
    // three portions of 150 g, so the stock figures agree with the two orders.
    void SetUp() override {
        Db db((dir_.path() / "edge.sqlite").string());
        auto move = db.prepare(
            "INSERT INTO stock_movements (id, outlet_id, ingredient_id, kind, on_hand_delta, "
            "reserved_delta, reason, idempotency_key, created_by, created_at)"
            " VALUES (?, 'out_indiranagar', 'ing_ind_paneer', ?, ?, 0, ?, 'test', 'test', ?)");
        auto add = [&](const char* id, const char* kind, std::int64_t grams, const char* at,
                       const char* reason = "Test") {
            move.reset();
            move.with(id, kind, grams * kMicro, reason, at).run();
        };
        // Received well before the periods that are read, so there is stock to take from and no
        // purchase falls inside them.
        add("r1", "receipt", 2'000, "2021-03-20T06:00:00.000Z");
        add("c1", "consumption", -300, kLateMarch);
        add("c2", "consumption", -450, kEarlyApril);
        add("w1", "waste", -100, kLateMarch, "Expired: test");
        add("w2", "waste", -50, kEarlyApril, "Spilled: test");
        paneerOrder(db, "ord_march", "served", 2, kLateMarch);
        paneerOrder(db, "ord_april", "served", 3, kEarlyApril);
    }

    // Both instants fall on 31 March in UTC. A report that grouped by the UTC date would put the
    // April order and waste into March.
    static constexpr const char* kLateMarch = "2021-03-31T18:00:00.000Z";   // 23:30 on 31 March
    static constexpr const char* kEarlyApril = "2021-03-31T19:00:00.000Z";  // 00:30 on 1 April

    static std::int64_t number(const json::object& o, const char* name) {
        return o.at(name).as_int64();
    }
    // Finds a row by the value of one field and gives nullptr when there is none. The pointer
    // leads into the object passed in, so that object must outlive its use.
    static const json::object* named(const json::object& o, const char* list, const char* key,
                                     const char* value) {
        for (const auto& row : o.at(list).as_array())
            if (row.at(key).as_string() == value) return &row.as_object();
        return nullptr;
    }
};

TEST_F(InsightRanges, EveryReadCoversTheLocalDaysAsked) {
    struct Case {
        const char* what;
        const char* range;
        std::int64_t days, sold, dailyUseGrams, orders, wasteMinor;
        std::vector<std::int64_t> daily;  // waste per day, ₹380 a kilo
    };
    // Across the month end the figures are sums or averages of the two days: 2 + 3 portions sold,
    // (300 + 450) / 2 = 375 g a day, and 100 g and 50 g wasted at 38 paise a gram.
    const Case cases[] = {
        {"one day", "from=2021-04-01&to=2021-04-01", 1, 3, 450, 1, 1'900, {1'900}},
        {"across the month end",
         "from=2021-03-31&to=2021-04-01",
         2,
         5,
         375,
         2,
         5'700,
         {3'800, 1'900}},
        {"a week with nothing", "from=2021-06-01&to=2021-06-07", 7, 0, 0, 0, 0,
         std::vector<std::int64_t>(7, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string q = std::string("?") + c.range;
        json::object costing = read("/insights/costing" + q);
        json::object reorder = read("/insights/reorder" + q);
        json::object food = read("/insights/food-cost" + q);
        json::object waste = read("/insights/wastage" + q);
        // Each answer must repeat the dates it was asked for, which shows that the range reached
        // the report and was not replaced by a default period.
        for (const json::object* answer : {&costing, &reorder, &food, &waste}) {
            EXPECT_EQ(std::string("from=") + answer->at("from").as_string().c_str() +
                          "&to=" + answer->at("to").as_string().c_str(),
                      c.range);
        }
        EXPECT_EQ(number(costing, "days"), c.days);
        EXPECT_EQ(number(*named(costing, "dishes", "name", "Paneer Tikka"), "sold_quantity"),
                  c.sold);
        EXPECT_EQ(number(reorder, "lookback_days"), c.days);
        const json::object* paneer = named(reorder, "lines", "ingredient_id", "ing_ind_paneer");
        ASSERT_NE(paneer, nullptr);
        // Daily use counts consumption without waste: 1 April gives 450 g, not the 500 g that left
        // the stock.
        EXPECT_EQ(number(*paneer, "daily_use_micros"), c.dailyUseGrams * kMicro);
        if (c.sold == 0) {
            EXPECT_EQ(paneer->at("status").as_string(), "no_usage");
        }
        EXPECT_EQ(number(food, "order_count"), c.orders);
        EXPECT_EQ(number(food, "net_sales_minor"), 32000 * c.sold);
        EXPECT_EQ(number(food, "waste_minor"), c.wasteMinor);
        EXPECT_EQ(number(food, "theoretical_cost_minor"), c.sold * (150 * 38 + 30 * 4));
        EXPECT_EQ(number(waste, "days"), c.days);
        EXPECT_EQ(number(waste, "total_minor"), c.wasteMinor);
        std::vector<std::int64_t> daily;
        for (const auto& v : waste.at("daily_minor").as_array()) daily.push_back(v.as_int64());
        // The list has one entry for each day asked, so a week without waste is seven zeros and
        // not an empty list.
        EXPECT_EQ(daily, c.daily);
    }

    // The periods as instants: local midnight of the first day to that after the last.
    json::object food = read("/insights/food-cost?from=2021-03-31&to=2021-04-01");
    EXPECT_EQ(food.at("period_from").as_string(), "2021-03-30T18:30:00.000Z");
    EXPECT_EQ(food.at("period_to").as_string(), "2021-04-01T18:30:00.000Z");
    // A period across two months is named after the month in which it begins.
    EXPECT_EQ(food.at("month").as_string(), "2021-03");
    EXPECT_EQ(number(food, "budget_minor"), 290'323 + 300'000);  // a day of each month's budget
    // Asking for the whole month gives the undivided budget, 30 times the 300'000 that a single
    // April day receives.
    EXPECT_EQ(number(read("/insights/food-cost?month=2021-04"), "budget_minor"), 9'000'000);
    // The waste reasons of the period only.
    json::object april = read("/insights/wastage?from=2021-04-01&to=2021-04-01");
    EXPECT_EQ(april.at("reasons_minor").as_object(), (json::object{{"Spilled", 1'900}}));
}

TEST_F(InsightRanges, BadRangesAreRefusedForEveryRead) {
    struct Case {
        const char* range;
        const char* field;
    };
    // The error names the field the client has to correct. When one of the two dates is left out,
    // the missing one is named. A range that is too long is blamed on its end, and a start before
    // 2000 on its start.
    const Case cases[] = {
        {"from=2021-04-02&to=2021-04-01", "to"},    // ends before it begins
        {"from=2021-02-29&to=2021-03-01", "from"},  // no such day
        {"from=2021-4-1&to=2021-04-01", "from"},
        {"from=2021-04-01&to=", "to"},
        {"from=2021-04-01", "to"},
        {"to=2021-04-01", "from"},
        {"from=2019-12-31&to=2020-12-31", "to"},  // 367 days
        {"from=1999-12-31&to=2000-01-01", "from"},
    };
    for (const char* path :
         {"/insights/costing", "/insights/reorder", "/insights/food-cost", "/insights/wastage"}) {
        for (const Case& c : cases) {
            Reply r = staff(owner, "GET", std::string(path) + "?" + c.range);
            EXPECT_EQ(r.status, 400u) << path << "?" << c.range;
            // The body is searched for the error's field only if the status was 400, so a wrong
            // status is reported by itself and the loop goes on to the next case.
            if (r.status == 400u) {
                EXPECT_EQ(r.json().at("error").at("field").as_string(), c.field)
                    << path << "?" << c.range;
            }
        }
        // A whole leap year is the longest period.
        EXPECT_EQ(staff(owner, "GET", std::string(path) + "?from=2020-01-01&to=2020-12-31").status,
                  200u)
            << path;
    }
}
}  // namespace
}  // namespace edge::test
