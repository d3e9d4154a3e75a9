/*
 * Checks how the stock movements of an ingredient are paged, newest first, and which requests for
 * them are refused. The fixture signs in a manager and a cashier, and a helper records a known
 * number of movements whose reasons carry their order. One test follows next_before from page to
 * page until it is null, then records a movement in mid-walk; the other sends bad limits, cursors,
 * ids and roles.
 */
#include "support/fixture.hpp"

#include <set>

namespace edge::test {
namespace {

// Quantities are sent as integers in millionths of the base unit, so 3 g is 3,000,000.
constexpr std::int64_t kMicro = 1'000'000;

class StockHistory : public EdgeTest {
protected:
    // These initialisers run after the EdgeTest base is constructed and before SetUp, so edge_
    // must already answer requests by then.
    std::string manager = edge_.login("manager@demo.example");
    std::string cashier = edge_.login("cashier@demo.example");

    // A fresh ingredient with `count` movements whose reasons are "Count 1" upward.
    std::string ingredientWithMovements(int count) {
        Reply created = staff(manager, "POST", "/inventory/ingredients",
                              json::object{{"name", "Ajwain"},
                                           {"base_unit", "g"},
                                           {"reorder_threshold_micros", 0},
                                           {"conversions", json::array{}}},
                              newKey());
        EXPECT_EQ(created.status, 200u) << created.body;
        std::string id;
        json::value listing = staff(manager, "GET", "/inventory/ingredients").json();
        // The id is looked up by name, and the last match wins, so a test should call this helper
        // once.
        for (const auto& i : listing.at("ingredients").as_array())
            if (i.at("name").as_string() == "Ajwain") id = i.at("id").as_string();
        for (int n = 1; n <= count; ++n) {
            // The first movement is the opening one and the later ones are adjustments. With a
            // count of 3 the quantities are 1, 2 and 3 million micros.
            Reply r = staff(manager, "POST", "/inventory/ingredients/" + id + "/adjustments",
                            json::object{{"kind", n == 1 ? "opening" : "adjustment"},
                                         {"quantity_base_micros", n * kMicro},
                                         {"reason", "Count " + std::to_string(n)}},
                            newKey());
            EXPECT_EQ(r.status, 200u) << r.body;
        }
        return id;
    }
};

TEST_F(StockHistory, PagesWalkTheLedgerNewestFirstWithoutGapsOrRepeats) {
    std::string id = ingredientWithMovements(5);
    std::string path = "/inventory/ingredients/" + id + "/movements?limit=2";
    std::vector<std::string> reasons;
    std::set<std::string> ids;
    std::string cursor;
    int pages = 0;
    for (;;) {
        Reply page = staff(manager, "GET", path + cursor);
        ASSERT_EQ(page.status, 200u) << page.body;
        json::value answer = page.json();
        const json::object& body = answer.as_object();
        ++pages;
        for (const auto& m : body.at("movements").as_array()) {
            reasons.push_back(std::string(m.at("reason").as_string()));
            ids.insert(std::string(m.at("id").as_string()));
            EXPECT_EQ(m.at("by").as_string(), "Priya Nair");
            EXPECT_EQ(m.at("reserved_delta_micros").as_int64(), 0);
        }
        if (body.at("next_before").is_null()) break;
        cursor = "&before=" + std::to_string(body.at("next_before").as_int64());
        // Stops the walk if the cursor fails to advance; three pages are expected.
        ASSERT_LT(pages, 10);
    }
    // Five movements at two per page come as 5 and 4, then 3 and 2, then 1.
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(reasons,
              (std::vector<std::string>{"Count 5", "Count 4", "Count 3", "Count 2", "Count 1"}));
    // A set drops duplicates, so five ids mean no movement appeared twice.
    EXPECT_EQ(ids.size(), 5u);

    // A movement recorded while paging lands above the cursor, not inside a later page.
    Reply first = staff(manager, "GET", path);
    std::string next = "&before=" + std::to_string(first.json().at("next_before").as_int64());
    staff(manager, "POST", "/inventory/ingredients/" + id + "/adjustments",
          json::object{{"kind", "waste"}, {"quantity_base_micros", kMicro}, {"reason", "Spilled"}},
          newKey());
    Reply second = staff(manager, "GET", path + next);
    // The first page held 5 and 4. Paging by offset would now skip the spill and 5 and show 4
    // again; the cursor continues at 3.
    EXPECT_EQ(second.json().at("movements").as_array().at(0).at("reason").as_string(), "Count 3");
    json::value top = staff(manager, "GET", path).json();
    const json::object& newest = top.at("movements").as_array().at(0).as_object();
    EXPECT_EQ(newest.at("kind").as_string(), "waste");
    // Waste is sent as a positive quantity and recorded as a negative change.
    EXPECT_EQ(newest.at("on_hand_delta_micros").as_int64(), -kMicro);
}

TEST_F(StockHistory, RefusesBadPagesUnknownIngredientsAndCashiers) {
    std::string id = ingredientWithMovements(1);
    struct Case {
        std::string token, path;
        unsigned status;
    };
    // Limits 1 to 200 form the range, with 0 and 201 just outside it and 200 accepted in the last
    // row. The value 2x must be refused as a whole and not read as 2.
    const Case cases[] = {
        {manager, "/inventory/ingredients/" + id + "/movements?limit=0", 400},
        {manager, "/inventory/ingredients/" + id + "/movements?limit=201", 400},
        {manager, "/inventory/ingredients/" + id + "/movements?limit=2x", 400},
        {manager, "/inventory/ingredients/" + id + "/movements?before=-1", 400},
        {manager, "/inventory/ingredients/ing_missing/movements", 404},
        {cashier, "/inventory/ingredients/" + id + "/movements", 403},
        {manager, "/inventory/ingredients/" + id + "/movements?limit=200", 200},
    };
    for (const auto& c : cases) EXPECT_EQ(staff(c.token, "GET", c.path).status, c.status) << c.path;
}

}  // namespace
}  // namespace edge::test
