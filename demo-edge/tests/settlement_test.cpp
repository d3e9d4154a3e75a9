/*
 * Runs one status change and one whole-table cash payment through an edge that drops its answer
 * after committing, then sends the identical request again. Each test arms a drop rule, expects
 * the first attempt to come back as dropped, and checks both the retry's answer and the orders
 * read back afterwards. The rule has to be armed before the request it should hit, and both
 * attempts must carry the same body and key.
 */
#include "support/fixture.hpp"

namespace edge::test {

// Commands whose answer is lost after they took effect: the retry with the
// same key and body answers the first result and changes nothing more.
class LostAnswers : public EdgeTest {
protected:
    LostAnswers() : EdgeTest({"--faults"}) {}
    std::string cashier = edge_.login("cashier@demo.example");

    // A failed ASSERT here returns from this helper only, so the test goes on and fails at its
    // `dropped` check.
    void loseNextAnswer(const std::string& method, const std::string& path) {
        json::object rule{
            {"method", method}, {"path_prefix", "/api/v1" + path}, {"action", "drop_after_commit"}};
        ASSERT_EQ(edge_.send({"POST", "/__faults", json::serialize(rule)}).status, 200u);
    }
    // Reads the order from the listing, so the checks see what was stored and not what a reply
    // claims. An unknown id gives an empty object, on which the callers' at() throws.
    json::object stored(const json::value& id) {
        // Held in a local because the loop walks a reference into it; a temporary would be gone
        // before the first pass.
        json::value all = staff(cashier, "GET", "/orders").json();
        for (const auto& o : all.at("orders").as_array())
            if (o.at("id") == id) return o.as_object();
        return {};
    }
};

TEST_F(LostAnswers, StatusChangeTakesOneStep) {
    json::object o = order(cashier, {line("itm_ind_1", 1)}, "tbl_ind_5");
    std::string path = "/orders/" + std::string(o.at("id").as_string()) + "/status";
    json::object body{{"status", "accepted"}, {"version", 1}};
    loseNextAnswer("PATCH", path);
    EXPECT_TRUE(staff(cashier, "PATCH", path, body, "lost-status-1").dropped);
    Reply retry = staff(cashier, "PATCH", path, body, "lost-status-1");
    ASSERT_EQ(retry.status, 200u) << retry.body;
    EXPECT_EQ(retry.json().at("status").as_string(), "accepted");
    // The order starts at version 1, so one applied change leaves 2; a second step would show as
    // 3.
    EXPECT_EQ(stored(o.at("id")).at("version").as_int64(), 2);
}

TEST_F(LostAnswers, TablePaymentSettlesEachTicketOnce) {
    json::object a = order(cashier, {line("itm_ind_1", 1)}, "tbl_ind_6");   // 320.00
    json::object b = order(cashier, {line("itm_ind_18", 2)}, "tbl_ind_6");  // 140.00
    // Both tickets together: 32000 + 14000 = 46000 due, and 50000 tendered leaves 4000 change.
    json::object body{
        {"method", "cash"},
        {"amount_minor", 46000},
        {"tendered_minor", 50000},
        {"expected_orders", json::array{json::object{{"id", a.at("id")}, {"version", 1}},
                                        json::object{{"id", b.at("id")}, {"version", 1}}}}};
    loseNextAnswer("POST", "/tables/tbl_ind_6/payments");
    EXPECT_TRUE(
        staff(cashier, "POST", "/tables/tbl_ind_6/payments", body, "lost-table-01").dropped);
    Reply retry = staff(cashier, "POST", "/tables/tbl_ind_6/payments", body, "lost-table-01");
    ASSERT_EQ(retry.status, 200u) << retry.body;
    EXPECT_EQ(retry.json().at("total_minor").as_int64(), 46000);
    EXPECT_EQ(retry.json().at("change_minor").as_int64(), 4000);
    // Every settled ticket comes back with its own bill block.
    json::value answer = retry.json();
    for (const auto& o : answer.at("orders").as_array()) {
        EXPECT_EQ(o.at("billing").at("due_minor").as_int64(), 0);
        EXPECT_EQ(o.at("billing").at("paid_minor"), o.at("total_minor"));
    }
    // A payment booked again by the retry would show up as a second entry in `payments`.
    for (const auto* o : {&a, &b}) {
        json::object s = stored(o->at("id"));
        EXPECT_EQ(s.at("payments").as_array().size(), 1u);
        EXPECT_EQ(s.at("payment_status").as_string(), "paid");
    }
}

}  // namespace edge::test
