/*
 * Exercises stock keeping through the running edge's HTTP API, along with two pure checks of unit
 * conversion and quantity text. Stock rises with receipts against purchase requests, is reserved
 * by orders, is taken by serving or waste, and is released by cancelling. The fixture's helpers
 * wrap these calls, and the tests compare the ingredient listing and the menu with figures worked
 * out by hand or summed straight from the stock_movements table. Many expected figures rest on the
 * seeded 1,000 g of carrot and the 200 g in each halwa, so changing either seed value changes the
 * arithmetic throughout.
 */
#include "support/fixture.hpp"

#include "storage/db.hpp"
#include "stock/stock.hpp"

#include <atomic>
#include <random>
#include <thread>

namespace edge::test {
namespace {

// Quantities are whole numbers of millionths of the base unit, so one gram, millilitre or piece is
// kMicro and 200 g is 200 * kMicro. Integers keep the sums exact, which lets the tests compare
// with equality.
constexpr std::int64_t kMicro = 1'000'000;
const std::string kCarrot = "ing_ind_carrot";
const std::string kHalwa =
    "itm_ind_34";  // Gajar Halwa: 200 g carrot, 150 ml milk; five servings at first

// Gives each test its own two staff tokens and helpers for the order and purchase flows. Helpers
// that return a Reply leave the status to the caller, so they also serve for refusals; those that
// return a record expect success themselves.
class Stock : public EdgeTest {
protected:
    std::string manager = edge_.login("manager@demo.example");
    std::string cashier = edge_.login("cashier@demo.example");

    // Reads the listing anew on each call, so a copy taken before a write does not follow it. An
    // unknown id records a failure and gives an empty object, on which a later at() throws.
    json::object ingredient(const std::string& id) {
        // The parsed value needs a name: the loop below walks a reference into it, and a temporary
        // here would be gone before the first pass.
        json::value listing = staff(manager, "GET", "/inventory/ingredients").json();
        for (const auto& i : listing.at("ingredients").as_array())
            if (i.at("id").as_string() == id) return i.as_object();
        ADD_FAILURE() << "no ingredient " << id;
        return {};
    }

    // Looks the dish up in the cashier's menu, where max_servings and the inventory flags reflect
    // the stock at the time of the call.
    json::object dish(const std::string& id) {
        json::value menu = staff(cashier, "GET", "/menu").json();
        for (const auto& i : menu.at("items").as_array())
            if (i.at("id").as_string() == id) return i.as_object();
        ADD_FAILURE() << "no dish " << id;
        return {};
    }

    // Each call takes a new key, so two equal orders count as two orders and not as one sent
    // twice.
    Reply placeOrder(const std::string& item, int quantity) {
        return staff(cashier, "POST", "/orders",
                     json::object{{"table_id", "tbl_ind_2"},
                                  {"source", "pos"},
                                  {"guest_name", ""},
                                  {"notes", ""},
                                  {"items", json::array{line(item, quantity)}}},
                     newKey());
    }

    // Moves an order one status on (or cancels it); answers the new record.
    json::object move(json::object o, const std::string& to) {
        // The version comes from the record passed in, so callers must hand over the latest one;
        // an older record risks a version conflict.
        json::object body{{"status", to}, {"version", o.at("version")}};
        if (to == "cancelled") body["reason"] = "Guest left";
        Reply r =
            staff(cashier, "PATCH", "/orders/" + std::string(o.at("id").as_string()) + "/status",
                  body, newKey());
        // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
        EXPECT_EQ(r.status, 200u) << r.body;
        return r.json().as_object();
    }

    // Feeds each reply into the next step, since every move needs the version the previous one
    // produced. The argument must be an order still in its first status.
    json::object serve(json::object o) {
        for (const char* to : {"accepted", "preparing", "served"}) o = move(o, to);
        return o;
    }

    // A purchased request, ready to receive against.
    json::object purchasedRequest(const std::string& ingredientId, std::int64_t quantity,
                                  const std::string& unit) {
        // The quantity counts millionths of the purchase unit, not of the base unit: 2 * kMicro
        // with "kg" asks for 2 kg, which is 2,000 g.
        Reply r = staff(cashier, "POST", "/supplies/purchase-requests",
                        json::object{{"ingredient_id", ingredientId},
                                     {"quantity_micros", quantity},
                                     {"unit", unit},
                                     {"notes", ""}},
                        newKey());
        EXPECT_EQ(r.status, 200u) << r.body;
        json::object request = r.json().at("purchase_request").as_object();
        // The cashier raises the request but the manager marks it purchased, using the version
        // from the first reply.
        r = staff(manager, "PATCH",
                  "/supplies/purchase-requests/" + std::string(request.at("id").as_string()),
                  json::object{{"status", "purchased"}, {"version", request.at("version")}},
                  newKey());
        EXPECT_EQ(r.status, 200u) << r.body;
        return r.json().at("purchase_request").as_object();
    }

    // Only the id is read from the request and no version is sent, so one record can serve for
    // several receipts. The quantity is in the request's own unit, and the caller picks the key.
    Reply receive(const json::object& request, std::int64_t quantity, const std::string& key) {
        return staff(manager, "POST",
                     "/supplies/purchase-requests/" + std::string(request.at("id").as_string()) +
                         "/receipts",
                     json::object{{"quantity_micros", quantity}, {"notes", "Van 2"}}, key);
    }

    // On hand and reserved per ingredient, summed straight from the ledger.
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> ledgerSums() {
        // Opens the edge's own database file and so bypasses the API, giving a second source to
        // hold the listing against.
        Db db((dir_.path() / "edge.sqlite").string());
        auto s = db.prepare(
            "SELECT ingredient_id, SUM(on_hand_delta), SUM(reserved_delta) FROM stock_movements "
            "GROUP BY ingredient_id");
        // An ingredient with no movements has no group and so no entry here; reading it with
        // operator[] gives a pair of zeros.
        std::map<std::string, std::pair<std::int64_t, std::int64_t>> sums;
        while (s.step()) sums[s.text(0)] = {s.integer(1), s.integer(2)};
        return sums;
    }

    // Two equal counts around a call show that it wrote no movement, even one that would cancel
    // out in the sums.
    std::int64_t movementCount() {
        Db db((dir_.path() / "edge.sqlite").string());
        auto s = db.prepare("SELECT COUNT(*) FROM stock_movements");
        // COUNT(*) yields exactly one row even for an empty table, so a single step is enough
        // before reading the column.
        s.step();
        return s.integer(0);
    }
};

TEST(StockConversion, PurchaseUnitsConvertExactlyRoundingHalfUp) {
    struct Case {
        std::int64_t quantity, numerator, denominator;
        std::optional<std::int64_t> base;
    };
    // The last three rows fix the range: kMaxMicros itself is still accepted, while a larger
    // result or a negative quantity gives no value.
    const Case cases[] = {
        {1'500'000, 1000, 1, 1'500'000'000},  // 1.5 kg = 1500 g
        {1, 1000, 1, 1000},                   // 0.000001 kg
        {333'333, 1000, 1, 333'333'000},      // 0.333333 litre
        {2'000'000, 12, 1, 24'000'000},       // two cases of 12
        {1, 12, 1, 12},
        {1, 1, 3, 0},  // a third of a micro rounds down
        {2, 1, 3, 1},  // two thirds round up
        {5, 1, 2, 3},  // exactly a half rounds up
        {kMaxMicros, 1, 1, kMaxMicros},
        {kMaxMicros, 1000, 1, std::nullopt},  // beyond what a client reads exactly
        {-1, 1, 1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toBaseMicros(c.quantity, c.numerator, c.denominator), c.base)
            << c.quantity << " × " << c.numerator << "/" << c.denominator;
}

// Refusals quote stock as the screens show it.
TEST(StockText, QuantitiesReadInKgOrLitreWithIndianGrouping) {
    struct Case {
        std::int64_t micros;
        const char* unit;
        const char* text;
    };
    // Grams and millilitres change to kg and l from 1,000 units up, and the choice comes before
    // rounding: 999.9995 g is still below the limit, so it reads "1,000 g" and not "1 kg".
    // Fractions keep at most three decimals, so 0.2505 g reads 0.251, but pieces are rounded to
    // whole ones, so 2.5 reads 3. Grouping takes the last three digits and then pairs, as in
    // 12,34,567. A negative amount picks its unit by size, as -22.5 kg shows.
    const Case cases[] = {
        {50'000 * kMicro, "g", "50 kg"},
        {203'000 * kMicro, "g", "203 kg"},
        {100'000 * kMicro, "ml", "100 l"},
        {1'250'500 * kMicro, "g", "1,250.5 kg"},
        {1'234'567'891 * kMicro + 499'999, "ml", "12,34,567.891 l"},
        {999 * kMicro, "g", "999 g"},
        {999'999'500, "g", "1,000 g"},
        {250'500, "g", "0.251 g"},
        {0, "g", "0 g"},
        {-22'500 * kMicro, "g", "-22.5 kg"},
        {2'500'000, "each", "3 each"},
        {1'234'567 * kMicro, "each", "12,34,567 each"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quantityText(c.micros, c.unit), c.text) << c.micros << " " << c.unit;
}

TEST_F(Stock, ReceiptsInKgLitreAndCasesAddExactBaseQuantities) {
    struct Case {
        std::string ingredient, unit;
        std::int64_t quantity, base;
    };
    // Soda's case holds 12, so 3 cases make 36 pieces, while "each" passes through unchanged. The
    // odd last digit in 1.250001 litre would be lost by any rounding to whole millilitres.
    const Case cases[] = {
        {"ing_ind_paneer", "kg", 2'500'000, 2'500 * kMicro},
        {"ing_ind_milk", "litre", 1'250'001, 1'250'001'000},
        {"ing_ind_soda", "case", 3 * kMicro, 36 * kMicro},
        {"ing_ind_soda", "each", 5 * kMicro, 5 * kMicro},
    };
    for (const auto& c : cases) {
        // Read inside the loop because soda has two rows, and the second starts from the stock the
        // first one left.
        std::int64_t before = ingredient(c.ingredient).at("on_hand_micros").as_int64();
        json::object request = purchasedRequest(c.ingredient, c.quantity, c.unit);
        // The base quantity is already fixed on the request before anything is received, and a
        // full receipt must then add exactly that amount.
        EXPECT_EQ(request.at("requested_base_micros").as_int64(), c.base) << c.unit;
        Reply r = receive(request, c.quantity, newKey());
        ASSERT_EQ(r.status, 200u) << r.body;
        EXPECT_EQ(r.json().at("purchase_request").at("status").as_string(), "received");
        EXPECT_EQ(r.json().at("purchase_request").at("received_base_micros").as_int64(), c.base);
        EXPECT_EQ(ingredient(c.ingredient).at("on_hand_micros").as_int64(), before + c.base)
            << c.unit;
    }
}

TEST_F(Stock, PartialReceiptsAccumulateUntilTheRequestIsReceived) {
    // Asks for 2 kg and receives 0.5 kg and then 1.6 kg. The total of 2.1 kg passes what was asked
    // for; the surplus is accepted and counted, and the request closes.
    json::object request = purchasedRequest(kCarrot, 2 * kMicro, "kg");
    Reply first = receive(request, 500'000, newKey());
    ASSERT_EQ(first.status, 200u) << first.body;
    EXPECT_EQ(first.json().at("purchase_request").at("status").as_string(), "partially_received");
    EXPECT_EQ(first.json().at("purchase_request").at("received_base_micros").as_int64(),
              500 * kMicro);
    Reply second = receive(request, 1'600'000, newKey());
    EXPECT_EQ(second.json().at("purchase_request").at("status").as_string(), "received");
    EXPECT_EQ(second.json().at("purchase_request").at("received_base_micros").as_int64(),
              2'100 * kMicro);
    // The seeded 1,000 g plus 500 g and 1,600 g received.
    EXPECT_EQ(ingredient(kCarrot).at("on_hand_micros").as_int64(), 3'100 * kMicro);
    // Once received, a request takes no further receipts, even under a new key.
    EXPECT_EQ(errorCode(receive(request, kMicro, newKey())), "invalid_transition");
}

TEST_F(Stock, OrdersReserveServingConsumesCancellingReleases) {
    // 1,000 g of carrot at 200 g a serving makes five servings.
    json::object halwa = dish(kHalwa);
    EXPECT_EQ(halwa.at("inventory_tracked"), json::value(true));
    EXPECT_EQ(halwa.at("low_stock"), json::value(true));
    EXPECT_EQ(halwa.at("max_servings").as_int64(), 5);

    Reply two = placeOrder(kHalwa, 2);
    ASSERT_EQ(two.status, 200u) << two.body;
    // Two servings reserve 2 * 200 = 400 g. On hand stays at 1,000 g because nothing has left the
    // shelf yet, and the 600 g still available makes the three servings expected below.
    json::object carrot = ingredient(kCarrot);
    EXPECT_EQ(carrot.at("on_hand_micros").as_int64(), 1'000 * kMicro);
    EXPECT_EQ(carrot.at("reserved_micros").as_int64(), 400 * kMicro);
    EXPECT_EQ(carrot.at("available_micros").as_int64(), 600 * kMicro);
    EXPECT_EQ(dish(kHalwa).at("max_servings").as_int64(), 3);

    // Takes the last 600 g, so availability falls to zero while on hand is still 1,000 g.
    Reply three = placeOrder(kHalwa, 3);
    ASSERT_EQ(three.status, 200u) << three.body;
    halwa = dish(kHalwa);
    EXPECT_EQ(halwa.at("inventory_available"), json::value(false));
    EXPECT_EQ(halwa.at("available"), json::value(true));  // the hand-set switch stays as it was
    EXPECT_EQ(halwa.at("max_servings").as_int64(), 0);

    Reply refused = placeOrder(kHalwa, 1);
    EXPECT_EQ(refused.status, 409u);
    EXPECT_EQ(errorCode(refused), "out_of_stock");
    EXPECT_NE(refused.body.find("Gajar Halwa"), std::string::npos) << refused.body;

    // The two outcomes differ in on hand: serving the first order takes its 400 g from on hand and
    // reserved alike, while cancelling the second only gives back its 600 g reservation. That
    // leaves 600 g on hand, none reserved, and three servings again.
    serve(two.json().as_object());
    move(three.json().as_object(), "cancelled");
    carrot = ingredient(kCarrot);
    EXPECT_EQ(carrot.at("on_hand_micros").as_int64(), 600 * kMicro);
    EXPECT_EQ(carrot.at("reserved_micros").as_int64(), 0);
    EXPECT_EQ(dish(kHalwa).at("max_servings").as_int64(), 3);
}

// Six halwa need 1,200 g of carrot against 1,000 g. The paneer line comes first and could be
// covered alone, so a reservation made line by line would show up in the movement count or in
// paneer's reserved figure.
TEST_F(Stock, AnOrderThatCannotBeCoveredReservesNothing) {
    // Paneer Tikka is plentiful; the halwa line fails the whole order.
    std::int64_t movements = movementCount();
    Reply r = staff(cashier, "POST", "/orders",
                    json::object{{"table_id", "tbl_ind_2"},
                                 {"source", "pos"},
                                 {"guest_name", ""},
                                 {"notes", ""},
                                 {"items", json::array{line("itm_ind_1", 2), line(kHalwa, 6)}}},
                    newKey());
    EXPECT_EQ(errorCode(r), "out_of_stock");
    EXPECT_EQ(movementCount(), movements);
    EXPECT_EQ(ingredient("ing_ind_paneer").at("reserved_micros").as_int64(), 0);
}

TEST_F(Stock, LedgerSumsMatchOnHandAndReservedAfterARandomDay) {
    // A model of the seeded stock, moved by the same random sequence the edge sees.
    struct Expected {
        std::int64_t onHand = 0, reserved = 0;
    };
    std::map<std::string, Expected> model;
    json::value opening = staff(manager, "GET", "/inventory/ingredients").json();
    for (const auto& i : opening.at("ingredients").as_array())
        model[std::string(i.at("id").as_string())] = {i.at("on_hand_micros").as_int64(), 0};
    // Maps a dish to its ingredients and the base quantity of each for one serving, as the edge
    // reports them, so the model needs no recipe figures of its own.
    std::map<std::string, std::vector<std::pair<std::string, std::int64_t>>> recipes;
    json::value recipeList = staff(manager, "GET", "/inventory/recipes").json();
    for (const auto& r : recipeList.at("recipes").as_array())
        for (const auto& l : r.at("lines").as_array())
            recipes[std::string(r.at("menu_item_id").as_string())].emplace_back(
                l.at("ingredient_id").as_string(), l.at("quantity_base_micros").as_int64());

    const std::vector<std::string> dishes = {kHalwa, "itm_ind_33", "itm_ind_36", "itm_ind_1",
                                             "itm_ind_2"};
    // An order in progress with the amounts it reserved, kept so that closing it undoes exactly
    // what placing it did.
    struct Open {
        json::object order;
        std::map<std::string, std::int64_t> held;
    };
    std::vector<Open> open;
    // A fixed seed repeats the same steps on every run with the same standard library, so the step
    // number in a failure message is enough to find it again.
    std::mt19937 random(20261215);
    // Gives an index from 0 to n - 1. It must not be called with 0, where n - 1 would wrap round;
    // hence the check for an empty list before an order is picked.
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };

    for (int step = 0; step < 120; ++step) {
        // Orders get two of the five draws, and closing an order, receiving stock and recording
        // waste get one each.
        switch (pick(5)) {
            case 0:
            case 1: {
                const std::string& item = dishes[pick(dishes.size())];
                int quantity = static_cast<int>(pick(3)) + 1;
                std::map<std::string, std::int64_t> need;
                // Summed per ingredient before the check, so an ingredient that appears on two
                // lines of a recipe is tested against its total need.
                for (const auto& [id, micros] : recipes[item]) need[id] += micros * quantity;
                bool covered = true;
                for (const auto& [id, micros] : need)
                    covered = covered && model[id].onHand - model[id].reserved >= micros;
                Reply r = placeOrder(item, quantity);
                // The model decides beforehand whether the edge must accept, so both a wrong
                // refusal and a wrong acceptance stop the test at that step.
                ASSERT_EQ(r.status, covered ? 200u : 409u) << step << ": " << r.body;
                // Leaves the switch and not the loop: a refused order must leave the model as it
                // was.
                if (!covered) break;
                for (const auto& [id, micros] : need) model[id].reserved += micros;
                open.push_back({r.json().as_object(), need});
                break;
            }
            case 2: {
                if (open.empty()) break;
                std::size_t n = pick(open.size());
                bool served = pick(2) == 0;
                if (served)
                    serve(open[n].order);
                else
                    move(open[n].order, "cancelled");
                // Both outcomes drop the reservation, but only a served order also lowers on hand.
                for (const auto& [id, micros] : open[n].held) {
                    model[id].reserved -= micros;
                    if (served) model[id].onHand -= micros;
                }
                // Must follow the loop above, which still reads this entry's held amounts.
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(n));
                break;
            }
            case 3: {
                const std::string id = pick(2) ? kCarrot : "ing_ind_rasmalai";
                std::int64_t quantity = static_cast<std::int64_t>(pick(3) + 1) * kMicro;
                json::object request =
                    purchasedRequest(id, quantity, id == kCarrot ? "kg" : "case");
                ASSERT_EQ(receive(request, quantity, newKey()).status, 200u);
                // Takes the base amount from the request and not from a conversion here, so the
                // model needs no case size for rasmalai.
                model[id].onHand += request.at("requested_base_micros").as_int64();
                break;
            }
            default: {
                const std::string id = pick(2) ? kCarrot : "ing_ind_milk";
                std::int64_t quantity = static_cast<std::int64_t>(pick(300) + 1) * kMicro;
                // Waste may only draw on unreserved stock: with 1,000 g on hand and 800 g
                // reserved, 200 g passes and 201 g is refused.
                bool allowed = model[id].onHand - model[id].reserved >= quantity;
                Reply r = staff(manager, "POST", "/inventory/ingredients/" + id + "/adjustments",
                                json::object{{"kind", "waste"},
                                             {"quantity_base_micros", quantity},
                                             {"reason", "Spoiled"}},
                                newKey());
                ASSERT_EQ(r.status, allowed ? 200u : 409u) << step << ": " << r.body;
                if (allowed) model[id].onHand -= quantity;
            }
        }
    }

    // Three views must agree at the end: the listing, the model and the summed ledger.
    auto sums = ledgerSums();
    json::value closing = staff(manager, "GET", "/inventory/ingredients").json();
    for (const auto& i : closing.at("ingredients").as_array()) {
        std::string id(i.at("id").as_string());
        EXPECT_EQ(i.at("on_hand_micros").as_int64(), model[id].onHand) << id;
        EXPECT_EQ(i.at("reserved_micros").as_int64(), model[id].reserved) << id;
        // The model began with the opening stock, so this holds only if the ledger records that
        // stock as movements too.
        EXPECT_EQ(sums[id].first, model[id].onHand) << id;
        EXPECT_EQ(sums[id].second, model[id].reserved) << id;
        EXPECT_GE(model[id].onHand - model[id].reserved, 0) << id;
    }
}

TEST_F(Stock, AConcurrentBurstNeverSellsMoreThanTheStock) {
    // Atomic because all six threads add to them. Anything but a 200 counts as refused.
    std::atomic<int> accepted = 0, refused = 0;
    std::vector<std::thread> threads;
    // The thread number is captured by value, since the loop changes t while earlier threads are
    // still running.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int n = 0; n < 4; ++n) {
                // The key is built from the thread and order numbers, so all 24 are distinct and
                // no generator is shared between threads.
                Reply r = edge_.send(
                    {"POST", "/api/v1/orders",
                     json::serialize(json::object{{"table_id", "tbl_ind_3"},
                                                  {"source", "pos"},
                                                  {"guest_name", ""},
                                                  {"notes", ""},
                                                  {"items", json::array{line(kHalwa, 1)}}}),
                     cashier, kOutlet1, "burst-" + std::to_string(t) + "-" + std::to_string(n)});
                (r.status == 200 ? accepted : refused)++;
            }
        });
    // Joining comes first so that the counters are final when read; destroying a thread that is
    // still joinable would also end the program.
    for (auto& t : threads) t.join();
    // 6 * 4 = 24 orders compete for 1,000 g at 200 g each, so exactly 5 can be accepted and 19
    // must be refused, in whatever order they arrive.
    EXPECT_EQ(accepted.load(), 5);
    EXPECT_EQ(refused.load(), 19);
    json::object carrot = ingredient(kCarrot);
    EXPECT_EQ(carrot.at("reserved_micros").as_int64(), 1'000 * kMicro);
    EXPECT_EQ(carrot.at("available_micros").as_int64(), 0);
    EXPECT_EQ(ledgerSums()[kCarrot].second, 1'000 * kMicro);
}

TEST_F(Stock, EachWriteRepeatedWithItsKeyChangesNothing) {
    // Set up outside the table because the receipt row needs the id of a request that is already
    // purchased.
    json::object request = purchasedRequest(kCarrot, kMicro, "kg");
    std::string requestPath =
        "/supplies/purchase-requests/" + std::string(request.at("id").as_string());
    struct Write {
        std::string method, path;
        json::object body;
    };
    // An adjustment carries its sign, here half a millilitre down, while waste is given as a
    // positive amount. The receipt takes 0.4 kg of the 1 kg request, so the request stays open and
    // a second booking would not be stopped by its status.
    const Write writes[] = {
        {"POST",
         "/inventory/ingredients",
         {{"name", "Saffron"},
          {"base_unit", "g"},
          {"reorder_threshold_micros", 0},
          {"conversions",
           json::array{json::object{{"unit", "tin"}, {"numerator", 5}, {"denominator", 1}}}}}},
        {"POST",
         "/inventory/ingredients/ing_ind_milk/adjustments",
         {{"kind", "adjustment"}, {"quantity_base_micros", -500'000}, {"reason", "Recount"}}},
        {"POST",
         "/inventory/ingredients/ing_ind_milk/adjustments",
         {{"kind", "waste"}, {"quantity_base_micros", 2 * kMicro}, {"reason", "Spilled"}}},
        {"POST",
         "/inventory/recipes/itm_ind_5",
         {{"lines", json::array{json::object{{"ingredient_id", "ing_ind_onion"},
                                             {"quantity_base_micros", 50 * kMicro}}}}}},
        {"POST",
         "/supplies/purchase-requests",
         {{"ingredient_id", "ing_ind_milk"},
          {"quantity_micros", kMicro},
          {"unit", "litre"},
          {"notes", ""}}},
        {"POST", requestPath + "/receipts", {{"quantity_micros", 400'000}, {"notes", ""}}},
        {"PATCH",
         "/inventory/ingredients/ing_ind_lime",
         {{"name", "Lime"}, {"reorder_threshold_micros", 50 * kMicro}, {"version", 1}}},
    };
    // Joins the full ingredient, request and recipe listings into one string, so a change in any
    // listed field shows, including versions and extra records.
    auto snapshot = [&] {
        return json::serialize(staff(manager, "GET", "/inventory/ingredients").json()) +
               json::serialize(staff(manager, "GET", "/supplies/purchase-requests").json()) +
               json::serialize(staff(manager, "GET", "/inventory/recipes").json());
    };
    for (const auto& w : writes) {
        std::string key = newKey();
        Reply first = staff(manager, w.method, w.path, w.body, key);
        ASSERT_EQ(first.status, 200u) << w.path << ": " << first.body;
        // Taken after the first write, so any difference found later can only come from the
        // repeat.
        std::string after = snapshot();
        std::int64_t movements = movementCount();
        Reply again = staff(manager, w.method, w.path, w.body, key);
        EXPECT_EQ(again.status, 200u) << w.path;
        // The repeat must answer with the very same body as the first call, not merely succeed.
        EXPECT_EQ(again.body, first.body) << w.path;
        EXPECT_EQ(snapshot(), after) << w.path;
        EXPECT_EQ(movementCount(), movements) << w.path;
    }
    // 1,000 g plus a single 0.4 kg receipt; booking it twice would give 1,800 g.
    EXPECT_EQ(ingredient(kCarrot).at("on_hand_micros").as_int64(), 1'400 * kMicro);
}

TEST_F(Stock, RefusalsNameTheirCause) {
    std::string kitchen = edge_.login("kitchen@demo.example");
    // Shared by three rows below: the cashier gets 403, the manager 409 because milk already has
    // stock, and the manager without a key gets 400. The missing key is thus reported ahead of the
    // opening rule.
    const json::object opening{
        {"kind", "opening"}, {"quantity_base_micros", kMicro}, {"reason", "First count"}};
    // A false key sends an empty string in place of a new key, for the row that expects
    // idempotency_key_required.
    struct Case {
        std::string token, method, path;
        json::object body;
        bool key;
        unsigned status;
        std::string code;
    };
    const Case cases[] = {
        {cashier, "POST", "/inventory/ingredients/ing_ind_milk/adjustments", opening, true, 403,
         "forbidden"},
        {kitchen,
         "PATCH",
         "/inventory/ingredients/ing_ind_milk",
         {{"active", false}, {"version", 1}},
         true,
         403,
         "forbidden"},
        {manager, "POST", "/inventory/ingredients/ing_ind_milk/adjustments", opening, true, 409,
         "opening_not_first"},
        {manager, "POST", "/inventory/ingredients/ing_ind_milk/adjustments", opening, false, 400,
         "idempotency_key_required"},
        {manager,
         "PATCH",
         "/inventory/ingredients/ing_ind_milk",
         {{"active", false}, {"version", 7}},
         true,
         409,
         "version_conflict"},
        {manager,
         "POST",
         "/inventory/ingredients/ing_ind_gas/adjustments",
         {{"kind", "adjustment"}, {"quantity_base_micros", -4 * kMicro}, {"reason", "Recount"}},
         true,
         409,
         "insufficient_stock"},
        {manager,
         "POST",
         "/inventory/ingredients/ing_ind_gas/adjustments",
         {{"kind", "waste"}, {"quantity_base_micros", kMicro}, {"reason", "ab"}},
         true,
         400,
         "invalid_request"},
        {cashier,
         "POST",
         "/supplies/purchase-requests",
         {{"ingredient_id", "ing_ind_milk"},
          {"quantity_micros", kMicro},
          {"unit", "litre"},
          {"notes", "two\nlines"}},
         true,
         400,
         "invalid_request"},
        {cashier,
         "POST",
         "/supplies/purchase-requests",
         {{"ingredient_id", "ing_ind_milk"},
          {"quantity_micros", kMicro},
          {"unit", "kg"},
          {"notes", ""}},
         true,
         400,
         "invalid_request"},
        {manager,
         "POST",
         "/inventory/recipes/itm_ind_5",
         {{"lines",
           json::array{
               json::object{{"ingredient_id", "ing_ind_onion"}, {"quantity_base_micros", 1}},
               json::object{{"ingredient_id", "ing_ind_onion"}, {"quantity_base_micros", 2}}}}},
         true,
         400,
         "invalid_request"},
        {manager,
         "POST",
         "/inventory/recipes/itm_kor_5",
         {{"lines", json::array{json::object{{"ingredient_id", "ing_ind_onion"},
                                             {"quantity_base_micros", 1}}}}},
         true,
         404,
         "not_found"},
    };
    for (const auto& c : cases) {
        Reply r = staff(c.token, c.method, c.path, c.body, c.key ? newKey() : std::string());
        EXPECT_EQ(r.status, c.status) << c.path << ": " << r.body;
        EXPECT_EQ(errorCode(r), c.code) << c.path;
    }
    // The kitchen may not edit ingredients, as the table shows, but it may read the purchase
    // requests.
    EXPECT_EQ(staff(kitchen, "GET", "/supplies/purchase-requests").status, 200u);
}

TEST_F(Stock, ANewRecipeVersionLeavesPlacedOrdersOnTheirSnapshot) {
    Reply placed = placeOrder(kHalwa, 1);  // 200 g carrot under version 1
    ASSERT_EQ(placed.status, 200u);
    // The new recipe halves the carrot to 100 g and drops the milk, so the two versions consume
    // visibly different amounts.
    Reply saved = staff(
        manager, "POST", "/inventory/recipes/" + kHalwa,
        json::object{{"lines", json::array{json::object{{"ingredient_id", kCarrot},
                                                        {"quantity_base_micros", 100 * kMicro}}}}},
        newKey());
    ASSERT_EQ(saved.status, 200u) << saved.body;
    EXPECT_EQ(saved.json().at("recipe").at("version").as_int64(), 2);
    // The placed order still holds 200 g, and the remaining 800 g at 100 g a serving makes eight.
    EXPECT_EQ(dish(kHalwa).at("max_servings").as_int64(), 8);
    serve(placed.json().as_object());
    // Serving takes the 200 g reserved at placing. Under the new recipe it would take 100 g and
    // leave 900 g.
    EXPECT_EQ(ingredient(kCarrot).at("on_hand_micros").as_int64(), 800 * kMicro);
}

TEST_F(Stock, AVoidedLineReleasesWhatTheKitchenHasNotStartedAndConsumesWhatItHas) {
    // Three halwa reserve 600 g of carrot; each void below removes one serving of 200 g.
    Reply placed =
        staff(cashier, "POST", "/orders",
              json::object{{"table_id", "tbl_ind_2"},
                           {"source", "pos"},
                           {"guest_name", ""},
                           {"notes", ""},
                           {"items", json::array{line(kHalwa, 3), line("itm_ind_1", 1)}}},
              newKey());
    ASSERT_EQ(placed.status, 200u) << placed.body;
    json::object order = placed.json().as_object();
    std::string id(order.at("id").as_string());
    json::object halwaLine = order.at("items").at(0).as_object();
    // Voids one serving of the halwa line and returns the order's new version. The version passed
    // in must be the current one.
    auto voidHalwa = [&](std::int64_t version) {
        Reply r = staff(
            manager, "POST", "/orders/" + id + "/void-lines",
            json::object{{"lines", json::array{json::object{{"order_item_id", halwaLine.at("id")},
                                                            {"quantity", 1}}}},
                         {"reason", "guest changed mind"},
                         {"version", version}},
            newKey());
        EXPECT_EQ(r.status, 200u) << r.body;
        return r.json().at("version").as_int64();
    };

    // Nothing has been started, so the serving goes back to stock: reserved falls from 600 g to
    // 400 g and on hand stays at 1,000 g.
    std::int64_t version = voidHalwa(order.at("version").as_int64());
    json::object carrot = ingredient(kCarrot);
    EXPECT_EQ(carrot.at("on_hand_micros").as_int64(), 1'000 * kMicro);
    EXPECT_EQ(carrot.at("reserved_micros").as_int64(), 400 * kMicro);

    std::string cook = edge_.login("kitchen@demo.example");
    json::value queue = staff(cook, "GET", "/kds/tickets?view=expediter").json();
    // Points into queue, which must therefore stay alive and unchanged while the ticket is in use.
    const json::object* ticket = nullptr;
    for (const auto& t : queue.at("tickets").as_array())
        if (t.at("order_id") == order.at("id") && t.at("name") == halwaLine.at("name"))
            ticket = &t.as_object();
    ASSERT_NE(ticket, nullptr);
    Reply started = staff(
        cook, "POST", "/kds/tickets/" + std::string(ticket->at("id").as_string()) + "/actions",
        json::object{{"action", "start"}, {"version", ticket->at("version")}}, newKey());
    ASSERT_EQ(started.status, 200u) << started.body;
    // Read again after the start, since work on a ticket may move the order's version on and the
    // next void needs the current one.
    json::value orders = staff(manager, "GET", "/orders").json();
    for (const auto& o : orders.at("orders").as_array())
        if (o.at("id") == order.at("id")) version = o.at("version").as_int64();

    // The kitchen has begun, so this serving counts as used: 200 g leaves both on hand and
    // reserved, giving 800 g and 200 g.
    voidHalwa(version);
    carrot = ingredient(kCarrot);
    EXPECT_EQ(carrot.at("on_hand_micros").as_int64(), 800 * kMicro);
    EXPECT_EQ(carrot.at("reserved_micros").as_int64(), 200 * kMicro);
    auto sums = ledgerSums();
    EXPECT_EQ(sums[kCarrot], std::make_pair(800 * kMicro, 200 * kMicro));
}

}  // namespace
}  // namespace edge::test
