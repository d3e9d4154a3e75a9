/*
 * Drives cash shifts and the daily report through staff HTTP requests and compares the answers
 * with amounts worked out by hand in minor units. A shift is opened, orders are placed, paid,
 * voided or refunded, and the server's position is read again after the steps that should move it.
 * Orders and shifts carry a version that has to accompany each change, so the tests fetch the
 * current one before closing a shift or refunding. Posts also carry a key: the same key repeats
 * the first answer, a new key is a new attempt. The steps in a test build on one another, so
 * inserting a sale or payment shifts the later sums.
 */
#include "support/billing.hpp"

namespace edge::test {

class CashShift : public BillingTest {
protected:
    // Asks the server afresh on each call, since an object returned earlier does not follow later
    // payments. `shift` is null while none is open. The status check is an EXPECT because gtest's
    // ASSERT macros cannot be used in a function that returns a value, so a failed reply still
    // goes on to be parsed.
    json::object position() {
        Reply r = staff(cashier, "GET", "/cash-shifts/current");
        EXPECT_EQ(r.status, 200u) << r.body;
        return r.json().as_object();
    }
    // Needs an open shift: looking up a member of a null `shift` throws instead of giving zero.
    static std::int64_t expected(const json::object& p) {
        return p.at("shift").at("expected_minor").as_int64();
    }
};

TEST_F(CashShift, ExpectedCashFollowsCashPaymentsVoidsAndRefunds) {
    // Cash taken before any shift stays outside it.
    json::object early = order(cashier, {line("itm_ind_18", 1)});
    // The bill is one dish at 70.00 with no tax, so 7000 settles it; without a method argument the
    // payment is cash.
    ASSERT_EQ(pay(early, 7000).status, 200u);
    json::object p = position();
    EXPECT_TRUE(p.at("shift").is_null());
    EXPECT_EQ(p.at("unassigned_cash_minor").as_int64(), 7000);

    // The key is kept in a variable because the repeat below has to send exactly the same one.
    std::string key = newKey();
    Reply opened =
        staff(cashier, "POST", "/cash-shifts", json::object{{"opening_minor", 200000}}, key);
    ASSERT_EQ(opened.status, 200u) << opened.body;
    EXPECT_EQ(opened.json().at("status"), "open");
    Reply repeat =
        staff(cashier, "POST", "/cash-shifts", json::object{{"opening_minor", 200000}}, key);
    // Comparing whole bodies shows that the repeat got the first answer back and did not open a
    // second shift.
    EXPECT_EQ(repeat.body, opened.body);
    // The same request under a new key is a real second opening, refused with 409 while a shift is
    // open.
    EXPECT_EQ(
        staff(cashier, "POST", "/cash-shifts", json::object{{"opening_minor", 200000}}, newKey())
            .status,
        409u);
    // No key is passed here. The answer is 400 and not the 409 of an already open shift, so the
    // missing key is what decides.
    EXPECT_EQ(staff(cashier, "POST", "/cash-shifts", json::object{{"opening_minor", 100}}).status,
              400u);

    p = position();
    EXPECT_EQ(p.at("shift").at("opening_minor").as_int64(), 200000);
    // Opening the shift does not pull in the earlier 7000: expected cash starts at the opening
    // float alone.
    EXPECT_EQ(expected(p), 200000);
    EXPECT_EQ(p.at("unassigned_cash_minor").as_int64(), 7000);

    json::object a = order(cashier, {line("itm_ind_1", 1)});  // 320.00
    ASSERT_EQ(pay(a, 12000).status, 200u);                    // cash
    ASSERT_EQ(pay(a, 5000, "card").status, 200u);             // not cash
    // 200000 opening + 12000 cash = 212000; the 5000 by card leaves the drawer untouched.
    EXPECT_EQ(expected(position()), 212000);
    // Read again because `a` is the order as it was when placed, without payments and with an old
    // version. Payment 0 is the 12000 in cash, which was made first.
    json::object part = stored(a.at("id"));
    Reply voided =
        staff(manager, "POST",
              "/orders/" + idOf(a) + "/payments/" +
                  std::string(part.at("payments").at(0).at("id").as_string()) + "/void",
              json::object{{"reason", "wrong tender"}, {"version", part.at("version")}}, newKey());
    ASSERT_EQ(voided.status, 200u) << voided.body;
    // Voiding takes the whole 12000 out again, back to the opening 200000.
    EXPECT_EQ(expected(position()), 200000);
    // 27000 in cash and the remaining 5000 by card make up the 32000 bill.
    ASSERT_EQ(pay(a, 27000).status, 200u);
    Reply refund = staff(manager, "POST", "/orders/" + idOf(a) + "/refunds",
                         json::object{{"method", "cash"},
                                      {"amount_minor", 2000},
                                      {"reason", "late dish"},
                                      {"version", stored(a.at("id")).at("version")}},
                         newKey());
    ASSERT_EQ(refund.status, 200u) << refund.body;
    p = position();
    // Cash sales are net of cash refunds: 27000 − 2000 = 25000, and 200000 + 25000 = 225000 is
    // expected.
    EXPECT_EQ(p.at("shift").at("cash_sales_minor").as_int64(), 25000);
    EXPECT_EQ(expected(p), 225000);

    // A close that does not match needs a note; the variance is counted − expected.
    std::string id(p.at("shift").at("id").as_string());
    std::int64_t version = p.at("shift").at("version").as_int64();
    // The count is one short of 225000, and a note made of blanks is treated as no note, hence the
    // 422.
    json::object close{{"counted_minor", 224999}, {"version", version}, {"notes", "  "}};
    Reply refused = staff(cashier, "POST", "/cash-shifts/" + id + "/close", close, newKey());
    EXPECT_EQ(refused.status, 422u) << refused.body;
    // Here the note is good but the version is one too high, so the conflict is what gets
    // reported.
    EXPECT_EQ(
        staff(cashier, "POST", "/cash-shifts/" + id + "/close",
              json::object{{"counted_minor", 224999}, {"version", version + 1}, {"notes", "short"}},
              newKey())
            .status,
        409u);
    // The rest of the body is reused, version included: the two refused attempts must have left
    // the shift's version as it was.
    close["notes"] = "one paisa short";
    std::string closeKey = newKey();
    Reply closed = staff(cashier, "POST", "/cash-shifts/" + id + "/close", close, closeKey);
    ASSERT_EQ(closed.status, 200u) << closed.body;
    EXPECT_EQ(closed.json().at("status"), "closed");
    EXPECT_EQ(closed.json().at("variance_minor").as_int64(), -1);
    // Repeating the key after the close returns the stored answer, while a new key below meets a
    // closed shift and gets 409.
    EXPECT_EQ(staff(cashier, "POST", "/cash-shifts/" + id + "/close", close, closeKey).body,
              closed.body);
    EXPECT_EQ(staff(cashier, "POST", "/cash-shifts/" + id + "/close", close, newKey()).status,
              409u);
    EXPECT_TRUE(position().at("shift").is_null());
}

// Opening, sales and count are all zero, so the variance is 0 and an empty note is accepted, the
// counterpart of the 422 in the previous test.
TEST_F(CashShift, AMatchingCountNeedsNoNote) {
    ASSERT_EQ(
        staff(cashier, "POST", "/cash-shifts", json::object{{"opening_minor", 0}}, newKey()).status,
        200u);
    json::object p = position();
    Reply closed = staff(
        cashier, "POST",
        "/cash-shifts/" + std::string(p.at("shift").at("id").as_string()) + "/close",
        json::object{{"counted_minor", 0}, {"version", p.at("shift").at("version")}, {"notes", ""}},
        newKey());
    ASSERT_EQ(closed.status, 200u) << closed.body;
    EXPECT_EQ(closed.json().at("variance_minor").as_int64(), 0);
}

// Three orders feed one report: `a` loses a line, is paid by UPI and partly refunded; `b` is
// discounted and partly paid; `gone` is cancelled and must not count.
TEST_F(CashShift, TheDailyReportAgreesWithTheBills) {
    // Switched on before the first order, as the sums below include 5% tax on each bill.
    useGst();
    json::object a =
        order(cashier, {line("itm_ind_1", 2), line("itm_ind_18", 1)});  // 710.00 + 35.50
    json::object b = order(cashier, {line("itm_ind_18", 2)});           // 140.00 + 7.00
    json::object gone = order(cashier, {line("itm_ind_8", 1)});
    // A newly placed order has version 1, which is why the first change to each order here can
    // give it as a literal.
    ASSERT_EQ(staff(cashier, "PATCH", "/orders/" + idOf(gone) + "/status",
                    json::object{{"status", "cancelled"}, {"version", 1}, {"reason", "guest left"}},
                    newKey())
                  .status,
              200u);
    Reply disc = staff(cashier, "POST", "/orders/" + idOf(b) + "/bill-adjustment",
                       json::object{{"discount_kind", "amount"},
                                    {"discount_value", 1000},
                                    {"reason", "loyalty"},
                                    {"waive_service_charge", false},
                                    {"version", 1}},
                       newKey());
    ASSERT_EQ(disc.status, 200u) << disc.body;  // 130.00 + 6.50
    // Item 1 is the naan, the second line sent in the order above.
    std::string naan(a.at("items").at(1).at("id").as_string());
    Reply voided = staff(
        manager, "POST", "/orders/" + idOf(a) + "/void-lines",
        json::object{{"lines", json::array{json::object{{"order_item_id", naan}, {"quantity", 1}}}},
                     {"reason", "not wanted"},
                     {"version", 1}},
        newKey());
    ASSERT_EQ(voided.status, 200u) << voided.body;  // 640.00 + 32.00
    ASSERT_EQ(pay(a, 67200, "upi").status, 200u);
    ASSERT_EQ(staff(manager, "POST", "/orders/" + idOf(a) + "/refunds",
                    json::object{{"method", "upi"},
                                 {"amount_minor", 5000},
                                 {"reason", "late dish"},
                                 {"version", stored(a.at("id")).at("version")}},
                    newKey())
                  .status,
              200u);
    // 13650 − 5000 leaves 8650 due, which keeps `b` as the one open order.
    ASSERT_EQ(pay(b, 5000).status, 200u);

    Reply r = staff(cashier, "GET", "/reports/daily");
    ASSERT_EQ(r.status, 200u) << r.body;
    json::value v = r.json();
    EXPECT_EQ(v.at("order_count").as_int64(), 2);
    EXPECT_EQ(v.at("open_count").as_int64(), 1);
    EXPECT_EQ(v.at("gross_minor").as_int64(), 67200 + 13650);
    // 67200 by UPI + 5000 in cash; the refund is not taken off here but in the net figure, 72200 −
    // 5000 = 67200.
    EXPECT_EQ(v.at("paid_minor").as_int64(), 72200);
    EXPECT_EQ(v.at("due_minor").as_int64(), 8650);
    EXPECT_EQ(v.at("tax_minor").as_int64(), 3200 + 650);
    EXPECT_EQ(v.at("discount_minor").as_int64(), 1000);
    EXPECT_EQ(v.at("refund_minor").as_int64(), 5000);
    EXPECT_EQ(v.at("refund_count").as_int64(), 1);
    EXPECT_EQ(v.at("net_collected_minor").as_int64(), 67200);
    EXPECT_EQ(v.at("voided_line_count").as_int64(), 1);
    // The voided naan counts at its price before tax, 7000 and not 7350.
    EXPECT_EQ(v.at("voided_line_minor").as_int64(), 7000);
    EXPECT_EQ(v.at("voided_payment_count").as_int64(), 0);
    EXPECT_EQ(v.at("by_source"),
              (json::array{json::object{{"source", "pos"}, {"count", 2}, {"total_minor", 80850}}}));
    // Amounts per method are before refunds, so UPI still shows the full 67200.
    EXPECT_EQ(
        v.at("by_payment_method"),
        (json::array{json::object{{"method", "upi"}, {"count", 1}, {"amount_minor", 67200}},
                     json::object{{"method", "cash"}, {"count", 1}, {"amount_minor", 5000}}}));
    // Taxable is 64000 + 13000 = 77000 after void and discount. The 5% tax of 3850 splits into
    // equal halves of 1925.
    EXPECT_EQ(v.at("by_tax_rate"), (json::array{json::object{{"rate_bp", 500},
                                                             {"taxable_minor", 77000},
                                                             {"cgst_minor", 1600 + 325},
                                                             {"sgst_minor", 1600 + 325},
                                                             {"tax_minor", 3850}}}));
    // Equal quantities: the larger total first.
    EXPECT_EQ(v.at("top_items"),
              (json::array{
                  json::object{{"name", "Paneer Tikka"}, {"quantity", 2}, {"total_minor", 64000}},
                  json::object{{"name", "Butter Naan"}, {"quantity", 2}, {"total_minor", 14000}}}));

    // Another day is empty; a malformed date is refused.
    json::value other = staff(cashier, "GET", "/reports/daily?date=2020-01-01").json();
    EXPECT_EQ(other.at("order_count").as_int64(), 0);
    EXPECT_EQ(staff(cashier, "GET", "/reports/daily?date=2020-13-01").status, 400u);
}

}  // namespace edge::test

namespace edge::test {

TEST_F(CashShift, TheDaysShiftsStayReadableAfterTheyClose) {
    auto open = [&](std::int64_t opening) {
        Reply r = staff(cashier, "POST", "/cash-shifts", json::object{{"opening_minor", opening}},
                        newKey());
        EXPECT_EQ(r.status, 200u) << r.body;
        return r.json().at("shift").as_object();
    };
    // Takes the version from the current position, not from `shift`, which is a copy from the
    // moment of opening.
    auto close = [&](const json::object& shift, std::int64_t counted, const char* notes,
                     const std::string& token) {
        Reply r = staff(token, "POST",
                        "/cash-shifts/" + std::string(shift.at("id").as_string()) + "/close",
                        json::object{{"counted_minor", counted},
                                     {"version", position().at("shift").at("version")},
                                     {"notes", notes}},
                        newKey());
        EXPECT_EQ(r.status, 200u) << r.body;
    };

    json::object morning = open(100000);
    ASSERT_EQ(pay(order(cashier, {line("itm_ind_1", 1)}), 32000).status, 200u);
    // Expected is 100000 + 32000 = 132000, so this count is 100 short and needs its note. The
    // evening shift can open only after this close.
    close(morning, 131900, "one rupee short", cashier);
    json::object evening = open(50000);
    ASSERT_EQ(pay(order(cashier, {line("itm_ind_18", 1)}), 7000).status, 200u);

    // The date comes from the server's own report, so the test does not depend on its own clock or
    // time zone agreeing on the day.
    std::string today(staff(cashier, "GET", "/reports/daily").json().at("date").as_string());
    Reply listed = staff(cashier, "GET", "/cash-shifts?date=" + today);
    ASSERT_EQ(listed.status, 200u) << listed.body;
    // Copied into a named array because `first` and `second` refer into it, while the parsed reply
    // is a temporary.
    json::array shifts = listed.json().at("shifts").as_array();
    ASSERT_EQ(shifts.size(), 2u);
    const json::value& first = shifts[0];
    EXPECT_EQ(first.at("id"), morning.at("id"));
    EXPECT_EQ(first.at("status"), "closed");
    EXPECT_EQ(first.at("opening_minor").as_int64(), 100000);
    EXPECT_EQ(first.at("cash_in_minor").as_int64(), 32000);
    EXPECT_EQ(first.at("cash_out_minor").as_int64(), 0);
    EXPECT_EQ(first.at("expected_minor").as_int64(), 132000);
    EXPECT_EQ(first.at("counted_minor").as_int64(), 131900);
    EXPECT_EQ(first.at("variance_minor").as_int64(), -100);
    EXPECT_EQ(first.at("notes"), "one rupee short");
    EXPECT_FALSE(first.at("opened_by").as_string().empty());
    EXPECT_EQ(first.at("closed_by"), first.at("opened_by"));
    EXPECT_FALSE(first.at("closed_at").as_string().empty());
    // The open one counts on: nothing counted yet, its expectation moving.
    const json::value& second = shifts[1];
    EXPECT_EQ(second.at("id"), evening.at("id"));
    EXPECT_EQ(second.at("status"), "open");
    // 50000 + 7000 from the evening sale; the morning's 32000 does not carry over.
    EXPECT_EQ(second.at("expected_minor").as_int64(), 57000);
    EXPECT_TRUE(second.at("counted_minor").is_null());
    EXPECT_TRUE(second.at("closed_by").is_null());

    // The daily report lists the same shifts; another day has none.
    EXPECT_EQ(staff(manager, "GET", "/reports/daily?date=" + today).json().at("shifts"),
              listed.json().at("shifts"));
    EXPECT_TRUE(staff(cashier, "GET", "/cash-shifts?date=2020-01-01")
                    .json()
                    .at("shifts")
                    .as_array()
                    .empty());
    // 30 February has the right format but is no real day, and is refused instead of giving an
    // empty list.
    EXPECT_EQ(staff(cashier, "GET", "/cash-shifts?date=2020-02-30").status, 400u);
    EXPECT_EQ(staff(edge_.login("kitchen@demo.example"), "GET", "/cash-shifts").status, 403u);
}

}  // namespace edge::test
