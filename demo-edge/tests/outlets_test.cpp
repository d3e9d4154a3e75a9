/*
 * Runs an edge on its demo data and checks what reaches across two outlets: consolidated reports,
 * stock transfers, menu copies, and adding or switching off an outlet. Each test acts mainly as
 * the owner and reads the result back through the same API, naming the outlet as the last argument
 * of staff() when it is not the default one. Expected values mostly come from another endpoint or
 * from a reading taken before the change, so those readings must come first. Within a test the
 * steps build on each other and cannot be reordered freely.
 */
#include "support/fixture.hpp"

#include <chrono>

namespace edge::test {
namespace {

// Expects YYYY-MM-DD, because the parts are cut at the fixed offsets 0, 5 and 8. Month and year
// ends roll over: shifted("2025-03-01", -1) gives "2025-02-28".
std::string shifted(const std::string& day, int days) {
    using namespace std::chrono;
    year_month_day ymd{year{std::stoi(day.substr(0, 4))},
                       month{static_cast<unsigned>(std::stoi(day.substr(5, 2)))},
                       std::chrono::day{static_cast<unsigned>(std::stoi(day.substr(8, 2)))}};
    // A year_month_day cannot add days itself, so the date goes through a day count and back.
    year_month_day next{sys_days{ymd} + std::chrono::days{days}};
    char buffer[16];
    // The zero padding is needed by callers that compare dates as strings; "2025-3-9" would sort
    // after "2025-3-10".
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(next.year()),
                  static_cast<unsigned>(next.month()), static_cast<unsigned>(next.day()));
    return buffer;
}

// Helpers that read one outlet's state afresh on each call, so a test can compare before and
// after. They all act as the owner, who can reach both demo outlets.
class Outlets : public EdgeTest {
protected:
    // Base classes are built before members, so edge_ already exists when this login runs.
    std::string owner = edge_.login("owner@demo.example");

    // as_int64 throws when the field holds another kind of value, so an amount sent as a fraction
    // or a string fails the test.
    std::int64_t integer(const json::value& v, const char* key) { return v.at(key).as_int64(); }

    // Returns a copy, since the parsed menu dies with the call. An unknown id records a failure
    // and gives an empty object, on which the caller's at() then throws.
    json::object dish(const std::string& outlet, const std::string& id) {
        json::value menu = staff(owner, "GET", "/menu", nullptr, {}, outlet).json();
        for (const auto& i : menu.at("items").as_array())
            if (i.at("id").as_string() == id) return i.as_object();
        ADD_FAILURE() << "no dish " << id;
        return {};
    }

    // Matches by name and adds up every entry that carries it. A name that is not listed gives 0
    // without a failure, so callers should check for a positive amount first.
    std::int64_t onHand(const std::string& outlet, const std::string& name) {
        json::value listing =
            staff(owner, "GET", "/inventory/ingredients", nullptr, {}, outlet).json();
        std::int64_t sum = 0;
        for (const auto& i : listing.at("ingredients").as_array())
            if (i.at("name").as_string() == name) sum += i.at("on_hand_micros").as_int64();
        return sum;
    }

    std::int64_t dishes(const std::string& outlet) {
        return static_cast<std::int64_t>(
            staff(owner, "GET", "/menu", nullptr, {}, outlet).json().at("items").as_array().size());
    }

    // Both outlets travel in the body, so the request itself goes through the default outlet. With
    // reset false the target keeps the prices and availability it has set itself; with true the
    // source's values replace them.
    Reply copy(bool reset, const std::string& from = kOutlet1, const std::string& to = kOutlet2,
               bool recipes = false) {
        return staff(owner, "POST", "/menu/copy",
                     json::object{{"source_outlet_id", from},
                                  {"target_outlet_id", to},
                                  {"include_recipes", recipes},
                                  {"reset_overrides", reset}});
    }
};

// Adds up the daily reports of each outlet and compares the sums with that outlet's row, then
// compares the sums over both outlets with the report's own totals.
TEST_F(Outlets, ConsolidatedTotalsAreTheSumOfEachOutletsDailyReports) {
    // Today: one order left open and one cancelled, on top of the seeded week.
    order(owner, json::array{line("itm_ind_1", 2)});
    json::object cancelled = order(owner, json::array{line("itm_ind_8", 1)});
    // The change must carry the version the order was created with. It is asserted because the
    // report would otherwise be compared without a cancelled order in it.
    Reply c =
        staff(owner, "PATCH", "/orders/" + std::string(cancelled.at("id").as_string()) + "/status",
              json::object{{"status", "cancelled"},
                           {"version", cancelled.at("version")},
                           {"reason", "Guest left"}},
              newKey());
    ASSERT_EQ(c.status, 200u) << c.body;

    // The edge names its current day here. The test machine's clock may be in another zone and
    // name a different one.
    std::string to =
        std::string(staff(owner, "GET", "/reports/daily").json().at("date").as_string());
    // Both ends count, so -9 gives ten days: 2025-03-10 leads back to 2025-03-01.
    std::string from = shifted(to, -9);
    Reply r = staff(owner, "GET", "/reports/consolidated?from=" + from + "&to=" + to);
    ASSERT_EQ(r.status, 200u) << r.body;
    json::value report = r.json();
    const auto& rows = report.at("outlets").as_array();
    ASSERT_EQ(rows.size(), 2u);

    std::int64_t gross = 0, orders = 0, net = 0;
    for (const auto& row : rows) {
        std::string outlet(row.at("outlet_id").as_string());
        std::int64_t dayGross = 0, dayOrders = 0, dayNet = 0, dayOpen = 0;
        // Comparing strings is enough, as padded ISO dates sort in calendar order. The end day is
        // included.
        for (std::string day = from; day <= to; day = shifted(day, 1)) {
            json::value daily =
                staff(owner, "GET", "/reports/daily?date=" + day, nullptr, {}, outlet).json();
            dayGross += integer(daily, "gross_minor");
            dayOrders += integer(daily, "order_count");
            dayNet += integer(daily, "net_collected_minor");
            dayOpen += integer(daily, "open_count");
        }
        EXPECT_GT(dayOrders, 0) << outlet << ": the seeded week should have orders";
        EXPECT_EQ(integer(row, "gross_minor"), dayGross) << outlet;
        EXPECT_EQ(integer(row, "order_count"), dayOrders) << outlet;
        EXPECT_EQ(integer(row, "net_minor"), dayNet) << outlet;
        EXPECT_EQ(integer(row, "open_count"), dayOpen) << outlet;
        gross += dayGross;
        orders += dayOrders;
        net += dayNet;
    }
    EXPECT_EQ(integer(report, "gross_minor"), gross);
    EXPECT_EQ(integer(report, "order_count"), orders);
    EXPECT_EQ(integer(report, "net_minor"), net);
    // Adding half the divisor rounds to the nearest unit: 1001 over 2 orders gives (1001 + 1) / 2
    // = 501, where plain division would give 500.
    EXPECT_EQ(integer(report, "average_bill_minor"), (gross + orders / 2) / orders);
    std::int64_t shares = 0;
    for (const auto& row : rows) shares += integer(row, "share_of_gross_bp");
    // Shares are ten-thousandths of the gross. Each row is rounded by itself, so two rows can miss
    // the total by one: 3333.5 and 6666.5 round to 3334 and 6667, which makes 10001.
    EXPECT_NEAR(shares, 10'000, 1);
    EXPECT_FALSE(report.at("top_items").as_array().empty());
}

TEST_F(Outlets, ConsolidatedRangeIsCheckedAndLimitedToTheUsersOutlets) {
    // The first two cases mark the longest range: January, February and March 2025 have 31 + 28 +
    // 31 = 90 days, so 3 April is day 93 and accepted, and 4 April is day 94 and refused. A
    // reversed range and a date that does not exist give 400, an outlet outside the owner's reach
    // 403.
    struct Case {
        std::string query;
        unsigned status;
    } cases[] = {
        {"from=2025-01-01&to=2025-04-03", 200},
        {"from=2025-01-01&to=2025-04-04", 400},
        {"from=2025-03-02&to=2025-03-01", 400},
        {"from=2025-02-30&to=2025-03-01", 400},
        {"from=2025-03-01&to=2025-03-02&outlet_ids=out_koramangala", 200},
        {"from=2025-03-01&to=2025-03-02&outlet_ids=out_elsewhere", 403},
    };
    for (const auto& c : cases)
        EXPECT_EQ(staff(owner, "GET", "/reports/consolidated?" + c.query).status, c.status)
            << c.query;
    // The status alone does not show that outlet_ids had an effect, so the rows are counted as
    // well.
    json::value one =
        staff(owner, "GET",
              "/reports/consolidated?from=2025-03-01&to=2025-03-02&outlet_ids=out_koramangala")
            .json();
    ASSERT_EQ(one.at("outlets").as_array().size(), 1u);
    // A manager of one outlet gets only that outlet.
    std::string manager = edge_.login("manager@demo.example");
    json::value own =
        staff(manager, "GET", "/reports/consolidated?from=2025-03-01&to=2025-03-02").json();
    ASSERT_EQ(own.at("outlets").as_array().size(), 1u);
    EXPECT_EQ(own.at("outlets").at(0).at("outlet_id").as_string(), kOutlet1);
}

// Sends one transfer twice under the same key, then tries the refusals one at a time. Stock is
// compared with the readings taken at the start, so the demo amounts may change.
TEST_F(Outlets, TransferConservesStockAcrossOutletsAndIsAppliedOncePerKey) {
    std::int64_t before1 = onHand(kOutlet1, "Carrot"), before2 = onHand(kOutlet2, "Carrot");
    // The source needs more than the amount moved. Without this check a missing ingredient, which
    // reads as 0, would only show up as a refused transfer.
    ASSERT_GT(before1, 500'000'000);
    // The body names no source: stock leaves the outlet the request is made for, here the default
    // one. The quantity is in millionths, so 500'000'000 is 500 base units.
    json::object body{{"to_outlet_id", kOutlet2},
                      {"ingredient_id", "ing_ind_carrot"},
                      {"quantity_base_micros", 500'000'000},
                      {"reason", "Weekend rush at Koramangala"}};
    std::string key = newKey();
    Reply first = staff(owner, "POST", "/inventory/transfers", body, key);
    ASSERT_EQ(first.status, 200u) << first.body;
    Reply again = staff(owner, "POST", "/inventory/transfers", body, key);
    EXPECT_EQ(again.status, 200u);
    // The repeat must return the first answer unchanged, while the stock below has moved once and
    // not twice.
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(onHand(kOutlet1, "Carrot"), before1 - 500'000'000);
    EXPECT_EQ(onHand(kOutlet2, "Carrot"), before2 + 500'000'000);
    EXPECT_EQ(onHand(kOutlet1, "Carrot") + onHand(kOutlet2, "Carrot"), before1 + before2);

    // More than the usable stock, the current outlet as target, and no key are refused.
    body["quantity_base_micros"] = before1;
    // The full amount from before the transfer is now 500'000'000 more than the outlet holds.
    EXPECT_EQ(errorCode(staff(owner, "POST", "/inventory/transfers", body, newKey())),
              "insufficient_stock");
    // A small amount the stock covers, so the refusals that follow are due to the target, the key
    // or the user and not to the quantity.
    body["quantity_base_micros"] = 1'000'000;
    body["to_outlet_id"] = kOutlet1;
    EXPECT_EQ(staff(owner, "POST", "/inventory/transfers", body, newKey()).status, 400u);
    // With a valid target back in place, the missing key is the one thing wrong with the next
    // request.
    body["to_outlet_id"] = kOutlet2;
    EXPECT_EQ(errorCode(staff(owner, "POST", "/inventory/transfers", body)),
              "idempotency_key_required");
    // A manager cannot send stock to an outlet they do not work in.
    std::string manager = edge_.login("manager@demo.example");
    EXPECT_EQ(staff(manager, "POST", "/inventory/transfers", body, newKey()).status, 403u);
    EXPECT_EQ(onHand(kOutlet1, "Carrot") + onHand(kOutlet2, "Carrot"), before1 + before2);
}

// A copied dish has a copy_link that marks which values the target has made its own. The test adds
// an availability override to the seeded price overrides, recopies without reset, clears one
// override by hand, and then recopies with reset.
TEST_F(Outlets, RecopyKeepsTheTargetsOverridesUnlessAskedToReset) {
    // The demo's second outlet is a copy with two outlet prices.
    json::object paneer = dish(kOutlet2, "itm_kor_1");
    ASSERT_TRUE(paneer.contains("copy_link"));
    EXPECT_EQ(paneer.at("copy_link").at("price_overridden"), true);
    // itm_kor_1 in the second outlet is the copy of itm_ind_1 in the first; the ids differ, so
    // both are looked up.
    std::int64_t source = dish(kOutlet1, "itm_ind_1").at("price_minor").as_int64();
    std::int64_t own = paneer.at("price_minor").as_int64();
    // With equal prices the checks for a kept and for a reset price could not be told apart.
    ASSERT_NE(own, source);
    // The copy names the price "Use source" would bring back.
    EXPECT_EQ(paneer.at("copy_link").at("source_price_minor").as_int64(), source);

    // The target marks availability as its own; the source changes a price.
    json::object dal = dish(kOutlet2, "itm_kor_10");
    // The request repeats the dish's other values as they are, so only availability changes.
    // Sending the same price must not turn it into an override: the count below stays at two.
    Reply p = staff(owner, "PATCH", "/menu/itm_kor_10",
                    json::object{{"name", dal.at("name")},
                                 {"category", dal.at("category")},
                                 {"description", dal.at("description")},
                                 {"price_minor", dal.at("price_minor")},
                                 {"dietary", dal.at("dietary")},
                                 {"available", false}},
                    {}, kOutlet2);
    ASSERT_EQ(p.status, 200u) << p.body;
    Reply r = copy(false);
    ASSERT_EQ(r.status, 200u) << r.body;
    // Every source dish already has its copy, so the run updates all of them and adds none.
    EXPECT_EQ(r.json().at("created").as_int64(), 0);
    EXPECT_EQ(r.json().at("updated").as_int64(), dishes(kOutlet1));
    EXPECT_EQ(r.json().at("kept_price_overrides").as_int64(), 2);
    EXPECT_EQ(dish(kOutlet2, "itm_kor_1").at("price_minor").as_int64(), own);
    EXPECT_EQ(dish(kOutlet2, "itm_kor_10").at("available"), false);
    EXPECT_EQ(dish(kOutlet2, "itm_kor_10").at("copy_link").at("availability_overridden"), true);

    // "Use source" for one dish, then a copy that resets the rest.
    Reply u = staff(owner, "POST", "/menu/itm_kor_10/overrides/reset",
                    json::object{{"price", false}, {"availability", true}}, {}, kOutlet2);
    ASSERT_EQ(u.status, 200u) << u.body;
    // The reset takes effect at once, before any further copy is made.
    EXPECT_EQ(dish(kOutlet2, "itm_kor_10").at("available"), true);
    r = copy(true);
    ASSERT_EQ(r.status, 200u) << r.body;
    EXPECT_EQ(r.json().at("kept_price_overrides").as_int64(), 0);
    // Nothing in this test edits the source dish, so the price read at the start is still the one
    // to expect.
    EXPECT_EQ(dish(kOutlet2, "itm_kor_1").at("price_minor").as_int64(), source);
    EXPECT_EQ(dish(kOutlet2, "itm_kor_1").at("copy_link").at("price_overridden"), false);
    // An outlet cannot be copied onto itself.
    EXPECT_EQ(copy(false, kOutlet1, kOutlet1).status, 400u);
}

// Creates an outlet, checks what it holds from the start, copies menu and recipes into it twice,
// and ends with values that must be refused.
TEST_F(Outlets, ANewOutletStartsReadyWithAnEmptyMenuAndTakesACopyWithRecipes) {
    Reply created = staff(owner, "POST", "/outlets",
                          json::object{{"name", "Whitefield"},
                                       {"timezone", "Asia/Kolkata"},
                                       {"address", ""},
                                       {"gstin", "29abcde1234f1z5"},
                                       {"fssai_number", "1234567 1234567"}});
    ASSERT_EQ(created.status, 200u) << created.body;
    std::string id(created.json().at("id").as_string());
    json::value list = staff(owner, "GET", "/outlets").json();
    // Stays empty if the new id is not listed, and the first at() below then throws.
    json::object outlet;
    for (const auto& o : list.at("outlets").as_array())
        if (o.at("id").as_string() == id) outlet = o.as_object();
    EXPECT_EQ(outlet.at("tables").as_int64(), 6);
    EXPECT_EQ(outlet.at("menu_items").as_int64(), 0);
    // Sent in lower case and, for the next field, with a space in the middle; the edge stores the
    // first in capitals and the second as 14 digits in a row.
    EXPECT_EQ(outlet.at("gstin").as_string(), "29ABCDE1234F1Z5");
    EXPECT_EQ(outlet.at("fssai_number").as_string(), "12345671234567");
    EXPECT_EQ(outlet.at("member"), true);

    Reply r = copy(false, kOutlet1, id, true);
    ASSERT_EQ(r.status, 200u) << r.body;
    EXPECT_EQ(r.json().at("created").as_int64(), dishes(kOutlet1));
    // The ingredients come along with the recipes but start at zero, because a copy must not
    // create stock that nobody has received.
    json::value stock = staff(owner, "GET", "/inventory/ingredients", nullptr, {}, id).json();
    ASSERT_FALSE(stock.at("ingredients").as_array().empty());
    for (const auto& i : stock.at("ingredients").as_array())
        EXPECT_EQ(i.at("on_hand_micros").as_int64(), 0);
    json::value recipes = staff(owner, "GET", "/inventory/recipes", nullptr, {}, id).json();
    EXPECT_FALSE(recipes.at("recipes").as_array().empty());

    // Copying again refreshes instead of adding twins.
    EXPECT_EQ(copy(false, kOutlet1, id, true).json().at("created").as_int64(), 0);
    EXPECT_EQ(dishes(id), dishes(kOutlet1));

    // Each pass spoils one field. The third value differs from the number accepted above in a
    // single character, X in place of Z; the name is 81 characters long.
    for (const auto& [field, value] :
         std::vector<std::pair<std::string, std::string>>{{"timezone", "Mars/Base"},
                                                          {"name", std::string(81, 'x')},
                                                          {"gstin", "29ABCDE1234F1X5"},
                                                          {"fssai_number", "123"}}) {
        // Built anew in each pass, so a bad value does not carry over into the next.
        json::object body{{"name", "Bad"},
                          {"timezone", "Asia/Kolkata"},
                          {"address", ""},
                          {"gstin", ""},
                          {"fssai_number", ""}};
        body[field] = value;
        EXPECT_EQ(staff(owner, "POST", "/outlets", body).status, 400u) << field;
    }
}

// Switches the second outlet off and on again, and looks at it each time as a guest with a table
// link and as the owner.
TEST_F(Outlets, DeactivationSparesTheCurrentOutletAndClosesTheOthersDoorsUntilReactivated) {
    EXPECT_EQ(errorCode(staff(owner, "PATCH", std::string("/outlets/") + kOutlet1,
                              json::object{{"active", false}})),
              "current_outlet");
    std::string cashier = edge_.login("cashier@demo.example");
    std::string link;
    json::value tables = staff(owner, "GET", "/tables", nullptr, {}, kOutlet2).json();
    // Any table will do, so the loop simply keeps the last one's token.
    for (const auto& t : tables.at("tables").as_array())
        link = std::string(t.at("guest_token").as_string());
    // Shows that the link works beforehand, so the 404 further down comes from the deactivation.
    ASSERT_EQ(edge_.send({"GET", "/api/v1/public/tables/" + link}).status, 200u);

    Reply off =
        staff(owner, "PATCH", std::string("/outlets/") + kOutlet2, json::object{{"active", false}});
    ASSERT_EQ(off.status, 200u) << off.body;
    // Guests get 404 as for an unknown link, while signed-in staff get 403, even the owner.
    EXPECT_EQ(edge_.send({"GET", "/api/v1/public/tables/" + link}).status, 404u);
    EXPECT_EQ(staff(owner, "GET", "/menu", nullptr, {}, kOutlet2).status, 403u);
    json::value session = staff(owner, "GET", "/session").json();
    EXPECT_EQ(session.at("outlets").as_array().size(), 1u);

    // Sent through the first outlet, as the second one refuses requests while it is off.
    Reply on =
        staff(owner, "PATCH", std::string("/outlets/") + kOutlet2, json::object{{"active", true}});
    ASSERT_EQ(on.status, 200u);
    // The old link works again, so printed table codes survive a pause.
    EXPECT_EQ(edge_.send({"GET", "/api/v1/public/tables/" + link}).status, 200u);
    EXPECT_EQ(staff(cashier, "GET", "/outlets").status, 403u);
}

}  // namespace
}  // namespace edge::test
