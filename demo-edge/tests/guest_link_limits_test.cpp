// A guest link that floods the outlet with orders is cut off before it
// reserves stock, and staff can replace a link that has leaked.
#include "support/fixture.hpp"

namespace edge::test {
namespace {

const std::string kHalwa = "itm_ind_34";  // five servings in stock at first
const std::string kCarrot = "ing_ind_carrot";

// GoogleTest builds a new fixture object for each test, so the login below is repeated and orders
// counted against a link in one test do not carry over in this object.
class GuestLinkLimits : public EdgeTest {
protected:
    std::string owner = edge_.login("owner@demo.example");

    // Reads the link as staff see it, from the table list. An unknown table gives an empty string.
    std::string link(const std::string& tableId) {
        json::value tables = staff(owner, "GET", "/tables").json();
        for (const auto& t : tables.at("tables").as_array())
            if (t.at("id").as_string() == tableId)
                return std::string(t.at("guest_token").as_string());
        return {};
    }

    // Orders as a guest, with the link in the path and the session token and outlet left blank.
    // Each call takes a new key, so a repeated order counts as another order and not as a retry of
    // the last one.
    Reply guestOrder(const std::string& token, const std::string& item, int quantity) {
        return edge_.send(
            {"POST",
             "/api/v1/public/tables/" + token + "/orders",
             json::serialize(json::object{
                 {"items", json::array{json::object{
                               {"menu_item_id", item}, {"quantity", quantity}, {"notes", ""}}}}}),
             {},
             {},
             newKey()});
    }

    std::int64_t carrotReserved() {
        json::value listing = staff(owner, "GET", "/inventory/ingredients").json();
        for (const auto& i : listing.at("ingredients").as_array())
            if (i.at("id").as_string() == kCarrot) return i.at("reserved_micros").as_int64();
        // ASSERT macros cannot be used in a function that returns a value, so a missing ingredient
        // is recorded as a failure and -1 is returned.
        ADD_FAILURE() << "no carrot";
        return -1;
    }
};

}  // namespace

TEST_F(GuestLinkLimits, AFloodedTableLinkIsRefusedAndTakesNoStock) {
    std::string table = link("tbl_ind_6");
    // Reservations are compared as differences from this reading, so stock held by earlier orders
    // does not matter.
    std::int64_t reservedBefore = carrotReserved();
    int accepted = 0, refused = 0;
    std::string message;
    for (int i = 0; i < 40; ++i) {
        Reply r = guestOrder(table, kHalwa, 1);
        if (r.status == 200) {
            ++accepted;
        } else {
            // The status tells the causes apart: two servings are still free when the first
            // refusal comes, so the refusal is due to the limit and not to the stock.
            EXPECT_EQ(r.status, 429u) << r.body;
            EXPECT_GT(std::stoi(r.headers["retry-after"]), 0);
            message = std::string(r.json().at("error").at("message").as_string());
            ++refused;
        }
    }
    EXPECT_EQ(accepted, 3);
    EXPECT_EQ(refused, 37);
    EXPECT_FALSE(message.empty());
    // Only the accepted orders hold stock (200 g of carrot a serving): the
    // counter can still sell the other two servings.
    EXPECT_EQ(carrotReserved() - reservedBefore, std::int64_t{3} * 200 * 1'000'000);
    std::string cashier = edge_.login("cashier@demo.example");
    // Two servings are what remains of five after the three accepted orders. Had a refused order
    // kept a reservation, this sale would fail.
    Reply counter = staff(
        cashier, "POST", "/orders",
        json::object{
            {"table_id", "tbl_ind_1"}, {"source", "pos"}, {"items", json::array{line(kHalwa, 2)}}},
        newKey());
    EXPECT_EQ(counter.status, 200u) << counter.body;
    // Staff cancel the link's open orders together, which frees their stock.
    Reply swept = staff(cashier, "POST", "/tables/tbl_ind_6/guest-orders/cancel",
                        json::object{{"reason", "link abused"}}, newKey());
    ASSERT_EQ(swept.status, 200u) << swept.body;
    EXPECT_EQ(swept.json().at("cancelled").as_array().size(), 3u);
    // The sweep frees the guest's three servings and leaves the counter's two: 3 + 2 - 3 = 2. An
    // order taken by staff must survive it.
    EXPECT_EQ(carrotReserved() - reservedBefore, std::int64_t{2} * 200 * 1'000'000);
    // Another table's link is not held back by this one.
    EXPECT_EQ(guestOrder(link("tbl_ind_7"), "itm_ind_2", 1).status, 200u);
}

TEST_F(GuestLinkLimits, AReplacedTableLinkStopsAtOnce) {
    std::string old = link("tbl_ind_6");
    // The old link has to work first, otherwise the 404 further down would prove nothing about the
    // replacement.
    ASSERT_EQ(edge_.send({"GET", "/api/v1/public/tables/" + old}).status, 200u);

    std::string cashier = edge_.login("cashier@demo.example");
    EXPECT_EQ(
        staff(cashier, "POST", "/tables/tbl_ind_6/guest-link", json::object{}, newKey()).status,
        403u);
    Reply replaced = staff(owner, "POST", "/tables/tbl_ind_6/guest-link", json::object{}, newKey());
    ASSERT_EQ(replaced.status, 200u) << replaced.body;
    std::string fresh(replaced.json().at("guest_token").as_string());
    EXPECT_NE(fresh, old);

    // Both reading the table and ordering must fail with the old link, so the check cannot sit in
    // one of the two routes alone.
    EXPECT_EQ(edge_.send({"GET", "/api/v1/public/tables/" + old}).status, 404u);
    EXPECT_EQ(guestOrder(old, "itm_ind_2", 1).status, 404u);
    EXPECT_EQ(edge_.send({"GET", "/api/v1/public/tables/" + fresh}).status, 200u);
    EXPECT_EQ(link("tbl_ind_6"), fresh);
    EXPECT_EQ(guestOrder(fresh, "itm_ind_2", 1).status, 200u);
}

}  // namespace edge::test
