/*
 * Drives a running server as owner, manager, cashier, kitchen and guest, and checks the money on
 * bills that are placed, closed or only quoted. The tests post orders through staff or public
 * paths, then compare the answers with lists, reports and stored orders read back afterwards.
 * Amounts are in minor units, so 32000 is 320.00, and rates ending in bp are hundredths of a
 * percent. Settings and orders persist on the server within a test, so later steps depend on
 * earlier ones.
 */
#include "support/billing.hpp"

#include <functional>

namespace edge::test {

class ClosingBill : public BillingTest {
protected:
    ClosingBill() : BillingTest({"--public-origin", "https://outlet.example"}) {}

    // Returns a copy of the first service point of this kind. A missing kind is recorded as a
    // non-fatal failure and gives an empty object, so the caller's next .at() throws.
    json::object point(const std::string& kind) {
        json::value all = staff(owner, "GET", "/service-points").json();
        for (const auto& p : all.at("points").as_array())
            if (p.at("kind").as_string() == kind) return p.as_object();
        ADD_FAILURE() << "no " << kind;
        return {};
    }
    json::array tables() { return staff(cashier, "GET", "/tables").json().at("tables").as_array(); }
    // Gives -1 for an unknown table, which keeps a wrong id distinct from a table with 0 open
    // orders.
    std::int64_t openOn(const std::string& table) {
        for (const auto& t : tables())
            if (t.at("id").as_string() == table) return t.at("open_order_count").as_int64();
        return -1;
    }
};

TEST_F(ClosingBill, OnlyOrdersServedAtATableCarryTheServiceCharge) {
    // 500 bp is 5%, so one item at 32000 carries 32000 × 500 / 10000 = 1600.
    ASSERT_EQ(saveSettings({{"service_charge_bp", 500}}).status, 200u);
    json::array items{line("itm_ind_1", 1)};  // 320.00
    std::string counter(point("counter").at("id").as_string());
    std::string kiosk(point("kiosk").at("token").as_string());
    std::string tableToken(tables().at(1).at("guest_token").as_string());
    // A guest's order, read back as staff see it (the newest order first).
    auto guest = [&](const std::string& path, json::object body) {
        // The two empty fields are the session token and the outlet: a guest has neither, and the
        // path alone says where the order belongs.
        Reply r =
            edge_.send({"POST", "/api/v1/public" + path, json::serialize(body), {}, {}, newKey()});
        EXPECT_EQ(r.status, 200u) << r.body;
        json::value all = staff(owner, "GET", "/orders").json();
        return json::value(all.at("orders").at(0));
    };

    struct Case {
        const char* what;
        // Deferred in a function so that each order is placed inside the loop, under its own
        // trace, and not while the table is being built.
        std::function<json::value()> place;
        std::int64_t charge;
    };
    for (const Case& c : {
             Case{"a table order", [&] { return json::value(order(cashier, items)); }, 1600},
             Case{"a counter token order",
                  [&] {
                      // The counter's id goes in as table_id with dine_in, yet no charge is
                      // expected: the kind of point decides, not the service type asked for.
                      return staff(cashier, "POST", "/orders",
                                   json::object{{"table_id", counter},
                                                {"service_type", "dine_in"},
                                                {"items", items}},
                                   newKey())
                          .json();
                  },
                  0},
             Case{"a kiosk order",
                  [&] {
                      return guest("/self-order/" + kiosk + "/orders",
                                   {{"service_type", "takeaway"}, {"items", items}});
                  },
                  0},
             Case{"a guest's order from the table's own link",
                  [&] {
                      return guest("/tables/" + tableToken + "/orders", {{"items", items}});
                  },
                  1600},
         }) {
        SCOPED_TRACE(c.what);
        json::value placed = c.place();
        ASSERT_TRUE(placed.is_object());
        EXPECT_EQ(placed.at("billing").at("service_charge_minor").as_int64(), c.charge);
        EXPECT_EQ(placed.at("total_minor").as_int64(), 32000 + c.charge);
    }

    // The day's report totals the charge and splits the sales by service.
    json::value report = staff(manager, "GET", "/reports/daily").json();
    // Two of the four orders carry the charge: 2 × 1600 = 3200.
    EXPECT_EQ(report.at("service_charge_minor").as_int64(), 3200);
    // Array comparison is sensitive to order, so the sequence of services is checked too. The
    // dine_in total is 2 × (32000 + 1600) = 67200, and the counter token order counts under
    // counter although it was sent as dine_in.
    EXPECT_EQ(
        report.at("by_service"),
        (json::array{json::object{{"service", "dine_in"}, {"count", 2}, {"total_minor", 67200}},
                     json::object{{"service", "counter"}, {"count", 1}, {"total_minor", 32000}},
                     json::object{{"service", "kiosk"}, {"count", 1}, {"total_minor", 32000}}}));
}

TEST_F(ClosingBill, ABillWithNothingDueClosesWithoutAPaymentAndFreesItsTable) {
    json::object o = order(cashier, {line("itm_ind_1", 1)}, "tbl_ind_2");
    EXPECT_EQ(openOn("tbl_ind_2"), 1);
    // 10000 is 100% here. The service charge is waived in the same request, so the total comes to
    // exactly 0.
    Reply comped = staff(manager, "POST", "/orders/" + idOf(o) + "/bill-adjustment",
                         json::object{{"discount_kind", "percent"},
                                      {"discount_value", 10000},
                                      {"reason", "comped meal"},
                                      {"waive_service_charge", true},
                                      {"version", o.at("version")}},
                         newKey());
    ASSERT_EQ(comped.status, 200u) << comped.body;
    ASSERT_EQ(comped.json().at("total_minor").as_int64(), 0);

    // Nothing due takes no money: 0.01 is too much, 0 closes the bill.
    EXPECT_EQ(errorCode(pay(o, 1)), "amount_exceeds_due");
    Reply closed = pay(o, 0);
    ASSERT_EQ(closed.status, 200u) << closed.body;
    EXPECT_EQ(closed.json().at("payment_status").as_string(), "paid");
    // Closing at zero marks the bill paid and numbers its invoice without recording a payment of
    // 0.
    EXPECT_TRUE(closed.json().at("payments").as_array().empty());
    EXPECT_FALSE(closed.json().at("invoice_number").as_string().empty());
    EXPECT_EQ(openOn("tbl_ind_2"), 0);
    EXPECT_EQ(errorCode(pay(o, 0)), "already_paid");

    // A bill with money due still needs an amount.
    json::object other = order(cashier, {line("itm_ind_1", 1)}, "tbl_ind_2");
    // The table is free again, so this is a fresh order with 32000 due. Paying 0 is refused, and
    // the order is read back to show that the refusal left it unpaid.
    Reply nothing = pay(other, 0);
    EXPECT_EQ(nothing.status, 400u);
    EXPECT_EQ(stored(other.at("id")).at("payment_status").as_string(), "unpaid");
}

TEST_F(ClosingBill, AQuoteIsTheBillOfTheSameOrderAndKeepsNothing) {
    // One body serves both the quote and the order, so a difference between the two answers can't
    // come from the input.
    json::object body{
        {"table_id", "tbl_ind_3"},
        {"source", "pos"},
        {"items", json::array{line("itm_ind_1", 3), line("itm_ind_18", 1), line("itm_ind_36", 2)}}};
    struct Case {
        const char* what;
        json::object settings;
    };
    // The cases share one server and its settings, so the one without tax has to run before GST is
    // switched on.
    for (const Case& c : {
             Case{"no tax, a service charge", {{"service_charge_bp", 500}}},
             Case{"GST on top, charge and rounding",
                  {{"prices_include_tax", false},
                   {"service_charge_bp", 750},
                   {"round_to_minor", 100}}},
             Case{"GST inclusive", {{"prices_include_tax", true}, {"service_charge_bp", 500}}},
         }) {
        SCOPED_TRACE(c.what);
        if (c.settings.contains("prices_include_tax"))
            useGst(c.settings);
        else
            ASSERT_EQ(saveSettings(c.settings).status, 200u);
        // Orders from earlier cases stay in the list, so the quote is checked against this count
        // and not against zero.
        std::size_t before = staff(owner, "GET", "/orders").json().at("orders").as_array().size();
        Reply quoted = staff(cashier, "POST", "/orders/quote", body);
        ASSERT_EQ(quoted.status, 200u) << quoted.body;
        EXPECT_EQ(staff(owner, "GET", "/orders").json().at("orders").as_array().size(), before);

        Reply placed = staff(cashier, "POST", "/orders", body, newKey());
        ASSERT_EQ(placed.status, 200u) << placed.body;
        // Must stay a named variable, since quote below refers into it.
        json::value answer = quoted.json();
        const json::value& quote = answer.at("quote");
        EXPECT_EQ(quote.at("total_minor"), placed.json().at("total_minor"));
        EXPECT_EQ(quote.at("subtotal_minor"), placed.json().at("subtotal_minor"));
        // Works on a copy without the lines and the invoice number, which the quote doesn't carry.
        // Comparing the whole remaining object catches a difference in any other billing field.
        json::object bill = placed.json().at("billing").as_object();
        bill.erase("lines");
        bill.erase("invoice_number");
        EXPECT_EQ(quote.at("billing"), bill);
        // Guards the comparison above: two bills that both ignored the charge setting would also
        // be equal.
        EXPECT_GT(quote.at("billing").at("service_charge_minor").as_int64(), 0);
    }

    // The quote took no order number: the next order has the one after the last.
    json::value all = staff(owner, "GET", "/orders").json();
    // The two newest orders come from the last two cases, and the last case's quote was made
    // between them. A quote that used up a number would leave a gap of 2.
    EXPECT_EQ(std::stoi(std::string(all.at("orders").at(0).at("number").as_string())),
              std::stoi(std::string(all.at("orders").at(1).at("number").as_string())) + 1);
    // Its answer names what is wrong with a body as the order would.
    json::object stale = body;
    stale["items"] = json::array{line("itm_gone", 1)};
    EXPECT_EQ(errorCode(staff(cashier, "POST", "/orders/quote", stale)), "item_unavailable");
    EXPECT_EQ(staff(edge_.login("kitchen@demo.example"), "POST", "/orders/quote", body).status,
              403u);
}

}  // namespace edge::test
