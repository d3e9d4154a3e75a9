/*
 * Checks what staff may change on an order after it is placed: discounts, voided lines, voided
 * payments and refunds. Each request names the order version it was based on and carries a key. An
 * accepted correction moves the version on, while a refused one leaves it, so the literal versions
 * in these tests follow from the number of accepted steps before them. Amounts are in minor units,
 * and stored orders are read back where an answer doesn't show the new state.
 */
#include "support/billing.hpp"

namespace edge::test {

class Corrections : public BillingTest {
protected:
    // The key is passed in, not made here, so a test can send the same request twice under one
    // key. The last part of the path may itself contain slashes, as in payments/<id>/void.
    Reply correct(const std::string& token, const json::object& o, const std::string& what,
                  json::object body, const std::string& key) {
        return staff(token, "POST", "/orders/" + idOf(o) + "/" + what, body, key);
    }
    // The unit of value depends on kind: for percent it is hundredths of a percent, so 1000 is
    // 10%; for amount it is minor units, so 3200 is 32.00.
    static json::object discount(const char* kind, std::int64_t value, std::int64_t version) {
        return {{"discount_kind", kind},
                {"discount_value", value},
                {"reason", "regular guest"},
                {"waive_service_charge", false},
                {"version", version}};
    }
    // Logs in as the kitchen and returns copies of the tickets of all orders, so callers filter by
    // order_id.
    std::vector<json::object> kitchenTickets() {
        std::string cook = edge_.login("kitchen@demo.example");
        std::vector<json::object> out;
        json::value v = staff(cook, "GET", "/kds/tickets?view=expediter").json();
        for (const auto& t : v.at("tickets").as_array()) out.push_back(t.as_object());
        return out;
    }
};

TEST_F(Corrections, ACashierDiscountsUpToTheLimitAsAShareOfTheSubtotal) {
    // The seeded limit is 10%; the order is 320.00.
    json::object o = order(cashier, {line("itm_ind_1", 1)});
    struct Case {
        const char* kind;
        std::int64_t value;
        unsigned status;
    };
    // Both cases are one step over the limit: 10.01%, and 3201 where 10% of 32000 is 3200. An
    // amount is therefore held to the same share as a percentage.
    for (const Case& c : std::vector<Case>{{"percent", 1001, 403}, {"amount", 3201, 403}}) {
        Reply r = correct(cashier, o, "bill-adjustment", discount(c.kind, c.value, 1), newKey());
        EXPECT_EQ(r.status, c.status) << c.kind << " " << c.value << ": " << r.body;
    }
    // The refusals didn't move the version, so the accepted request below can still name version
    // 1.
    EXPECT_EQ(stored(o.at("id")).at("version").as_int64(), 1);
    Reply ok = correct(cashier, o, "bill-adjustment", discount("amount", 3200, 1), newKey());
    ASSERT_EQ(ok.status, 200u) << ok.body;
    EXPECT_EQ(ok.json().at("total_minor").as_int64(), 28800);
    EXPECT_EQ(ok.json().at("billing").at("discount_minor").as_int64(), 3200);
    // A manager may go further.
    Reply more = correct(manager, o, "bill-adjustment", discount("percent", 5000, 2), newKey());
    ASSERT_EQ(more.status, 200u) << more.body;
    EXPECT_EQ(more.json().at("total_minor").as_int64(), 16000);
    // Taking off the whole 320.00 answers 400 and not the 403 of the cases over the limit. The
    // version is 3 after two accepted adjustments.
    EXPECT_EQ(correct(cashier, o, "bill-adjustment", discount("amount", 32000, 3), newKey()).status,
              400u);
}

TEST_F(Corrections, EachCorrectionAppliesOnceWhetherRepeatedOrResubmitted) {
    useGst();
    json::object a = order(cashier, {line("itm_ind_1", 2), line("itm_ind_18", 1)});  // 710.00 + 5%
    std::string id = idOf(a);

    // A repeat with its key answers the first result; a new key on the version
    // the first one already moved is refused.
    auto onceOnly = [&](const std::string& token, const std::string& what,
                        const json::object& body) {
        std::string key = newKey();
        Reply first = correct(token, a, what, body, key);
        EXPECT_EQ(first.status, 200u) << what << ": " << first.body;
        Reply repeat = correct(token, a, what, body, key);
        EXPECT_EQ(repeat.status, 200u) << what;
        // The repeat must return the same body byte for byte, not a fresh view of the order.
        EXPECT_EQ(repeat.body, first.body) << what;
        Reply resubmitted = correct(token, a, what, body, newKey());
        EXPECT_EQ(resubmitted.status, 409u) << what << ": " << resubmitted.body;
        // Reads the order back to show that neither the repeat nor the refused request moved the
        // version past the first result.
        json::object now = stored(a.at("id"));
        EXPECT_EQ(now.at("version"), first.json().at("version")) << what;
        return first.json().as_object();
    };

    json::object adjusted = onceOnly(cashier, "bill-adjustment", discount("percent", 1000, 1));
    // 10% of the subtotal of 71000, taken before tax.
    EXPECT_EQ(adjusted.at("billing").at("discount_minor").as_int64(), 7100);

    // Items come back in the order they were sent, so index 1 is the naan.
    std::string naan(a.at("items").at(1).at("id").as_string());
    json::object voided = onceOnly(
        manager, "void-lines",
        json::object{{"lines", json::array{json::object{{"order_item_id", naan}, {"quantity", 1}}}},
                     {"reason", "guest changed mind"},
                     {"version", 2}});
    EXPECT_EQ(voided.at("items").as_array().size(), 1u);
    ASSERT_EQ(voided.at("billing").at("voids").as_array().size(), 1u);
    // The void is recorded at the line's full price of 7000, not reduced by the 10% discount on
    // the bill.
    EXPECT_EQ(voided.at("billing").at("voids").at(0).at("amount_minor").as_int64(), 7000);
    EXPECT_EQ(voided.at("billing").at("voids").at(0).at("kitchen_status"), "queued");
    // 640.00 less 10% = 576.00, plus 5% = 604.80.
    EXPECT_EQ(voided.at("total_minor").as_int64(), 60480);

    ASSERT_EQ(pay(voided, 20000).status, 200u);
    // The payment moved the version and created an id, neither of which the earlier answer holds,
    // so the order is read again.
    json::object part = stored(a.at("id"));
    std::string paymentId(part.at("payments").at(0).at("id").as_string());
    json::object unpaid =
        onceOnly(manager, "payments/" + paymentId + "/void",
                 json::object{{"reason", "wrong terminal"}, {"version", part.at("version")}});
    // Voiding the 20000 brings the full 60480 back as due.
    EXPECT_EQ(unpaid.at("billing").at("paid_minor").as_int64(), 0);
    EXPECT_EQ(unpaid.at("billing").at("due_minor").as_int64(), 60480);
    // The voided payment stays in the list with a time on it and is not removed.
    EXPECT_TRUE(unpaid.at("payments").at(0).as_object().contains("voided_at"));

    ASSERT_EQ(pay(unpaid, 60480, "card").status, 200u);
    json::object paid = stored(a.at("id"));
    json::object refunded = onceOnly(manager, "refunds",
                                     json::object{{"method", "card"},
                                                  {"amount_minor", 10000},
                                                  {"reason", "cold dish"},
                                                  {"version", paid.at("version")}});
    EXPECT_EQ(refunded.at("billing").at("refunded_minor").as_int64(), 10000);
    // Three requests were sent, but only one refund is recorded.
    EXPECT_EQ(refunded.at("billing").at("refunds").as_array().size(), 1u);
}

TEST_F(Corrections, ARefundIsBoundByWhatWasPaidAndNumberedAsACreditNote) {
    useGst();
    json::object o = order(cashier, {line("itm_ind_1", 1)});  // 320.00 + 16.00
    ASSERT_EQ(pay(o, 33600).status, 200u);
    json::object paid = stored(o.at("id"));
    // Refunds as the owner. The blank reference is deliberate: the credit note below must show it
    // as an empty string.
    auto refund = [&](std::int64_t amount, std::int64_t version) {
        return correct(owner, o, "refunds",
                       json::object{{"method", "cash"},
                                    {"amount_minor", amount},
                                    {"reason", "dish returned"},
                                    {"reference", "  "},
                                    {"version", version}},
                       newKey());
    };
    // The amount is well within what was paid, so the 403 comes from the cashier's role.
    EXPECT_EQ(correct(cashier, o, "refunds",
                      json::object{{"method", "cash"},
                                   {"amount_minor", 100},
                                   {"reason", "dish returned"},
                                   {"version", 2}},
                      newKey())
                  .status,
              403u);
    // One minor unit more than the 33600 paid. The check after it shows that nothing was recorded.
    Reply over = refund(33601, paid.at("version").as_int64());
    EXPECT_EQ(over.status, 422u) << over.body;
    EXPECT_EQ(stored(o.at("id")).at("billing").at("refunded_minor").as_int64(), 0);

    Reply part = refund(10000, paid.at("version").as_int64());
    ASSERT_EQ(part.status, 200u) << part.body;
    // Copied out, since the parsed answer is a temporary.
    json::value note = part.json().at("billing").at("refunds").at(0);
    EXPECT_EQ(note.at("kind"), "credit_note");
    EXPECT_TRUE(std::string(note.at("number").as_string()).starts_with("CN/")) << note;
    // This is the first credit note in the test, so its number ends in 1.
    EXPECT_TRUE(std::string(note.at("number").as_string()).ends_with("/000001")) << note;
    // 100.00 of 336.00 carries 16.00 × 100/336 of tax: 2.38 CGST and 2.38 SGST.
    EXPECT_EQ(note.at("cgst_minor").as_int64(), 238);
    EXPECT_EQ(note.at("sgst_minor").as_int64(), 238);
    // The parts must add up to the refund exactly. With 476 of tax the taxable part is 9524, so
    // rounding may not lose a unit.
    EXPECT_EQ(note.at("taxable_minor").as_int64() + note.at("cgst_minor").as_int64() +
                  note.at("sgst_minor").as_int64(),
              10000);
    EXPECT_EQ(note.at("reference"), "");
    // A refund doesn't reopen the bill: nothing becomes due again and it still counts as paid.
    EXPECT_EQ(part.json().at("billing").at("due_minor").as_int64(), 0);
    EXPECT_EQ(part.json().at("payment_status"), "paid");

    std::int64_t version = part.json().at("version").as_int64();
    // The limit is what remains, not what was paid: 33600 − 10000 = 23600. One more is refused,
    // the exact rest is accepted, and after that even 1 is too much.
    EXPECT_EQ(refund(23601, version).status, 422u);
    Reply rest = refund(23600, version);
    ASSERT_EQ(rest.status, 200u) << rest.body;
    EXPECT_EQ(rest.json().at("billing").at("refunded_minor").as_int64(), 33600);
    EXPECT_EQ(refund(1, rest.json().at("version").as_int64()).status, 422u);
}

// GST isn't switched on here, so the 7000 bill has no tax to reverse. The refund gets a receipt
// with its own RF/ number prefix in place of a credit note.
TEST_F(Corrections, APlainBillIsRefundedWithARefundReceipt) {
    json::object o = order(cashier, {line("itm_ind_18", 1)});
    ASSERT_EQ(pay(o, 7000, "upi").status, 200u);
    Reply r = correct(manager, o, "refunds",
                      json::object{{"method", "upi"},
                                   {"amount_minor", 7000},
                                   {"reason", "double charge"},
                                   {"reference", "UPI-REV-1"},
                                   {"version", stored(o.at("id")).at("version")}},
                      newKey());
    ASSERT_EQ(r.status, 200u) << r.body;
    json::value slip = r.json().at("billing").at("refunds").at(0);
    EXPECT_EQ(slip.at("kind"), "refund_receipt");
    EXPECT_TRUE(std::string(slip.at("number").as_string()).starts_with("RF/"));
    EXPECT_EQ(slip.at("cgst_minor").as_int64() + slip.at("sgst_minor").as_int64(), 0);
    EXPECT_EQ(slip.at("reference"), "UPI-REV-1");
}

TEST_F(Corrections, VoidsFollowRolesAndStatesAndLeaveTheKitchen) {
    json::object o = order(cashier, {line("itm_ind_1", 2), line("itm_ind_18", 1)});
    std::string paneer(o.at("items").at(0).at("id").as_string());
    std::string naan(o.at("items").at(1).at("id").as_string());
    // Builds a void of a single line. The quantity is how many to take off, which may be fewer
    // than were ordered.
    auto voidBody = [](const std::string& item, int quantity, std::int64_t version) {
        return json::object{
            {"lines", json::array{json::object{{"order_item_id", item}, {"quantity", quantity}}}},
            {"reason", "guest left early"},
            {"version", version}};
    };
    json::object everything{
        {"lines", json::array{json::object{{"order_item_id", paneer}, {"quantity", 2}},
                              json::object{{"order_item_id", naan}, {"quantity", 1}}}},
        {"reason", "guest left"},
        {"version", 1}};
    // Voiding every line at once is refused, so a void can't empty an order.
    EXPECT_EQ(correct(cashier, o, "void-lines", everything, newKey()).status, 400u);
    // Only one naan was ordered, so two can't be voided.
    EXPECT_EQ(correct(cashier, o, "void-lines", voidBody(naan, 2, 1), newKey()).status, 400u);
    json::object noReason = voidBody(naan, 1, 1);
    // Only one character is left once the spaces are trimmed, and that is too short for a reason.
    noReason["reason"] = "  x ";
    EXPECT_EQ(correct(cashier, o, "void-lines", noReason, newKey()).status, 400u);

    // A cashier may void while the ticket is new; the naan leaves the kitchen.
    Reply r = correct(cashier, o, "void-lines", voidBody(naan, 1, 1), newKey());
    ASSERT_EQ(r.status, 200u) << r.body;
    std::vector<std::string> left;
    // Orders from elsewhere are filtered out. The exact comparison below also shows that the two
    // paneer portions share one ticket.
    for (const auto& t : kitchenTickets())
        if (t.at("order_id") == o.at("id")) left.emplace_back(t.at("name").as_string());
    EXPECT_EQ(left, std::vector<std::string>{"Paneer Tikka"});
    EXPECT_EQ(r.json().at("total_minor").as_int64(), 64000);

    // Accepting the order takes it from version 2 to 3 and ends the time in which a cashier may
    // void. The same request is then refused for the cashier and accepted for the manager.
    ASSERT_EQ(staff(cashier, "PATCH", "/orders/" + idOf(o) + "/status",
                    json::object{{"status", "accepted"}, {"version", 2}}, newKey())
                  .status,
              200u);
    EXPECT_EQ(correct(cashier, o, "void-lines", voidBody(paneer, 1, 3), newKey()).status, 403u);
    Reply managed = correct(manager, o, "void-lines", voidBody(paneer, 1, 3), newKey());
    ASSERT_EQ(managed.status, 200u) << managed.body;
    EXPECT_EQ(managed.json().at("total_minor").as_int64(), 32000);
    // Index 1 is the second void, after the naan. Its ticket was still queued although the order
    // had been accepted.
    EXPECT_EQ(managed.json().at("billing").at("voids").at(1).at("kitchen_status"), "queued");
    for (const auto& t : kitchenTickets())
        if (t.at("order_id") == o.at("id")) {
            EXPECT_EQ(t.at("quantity").as_int64(), 1);
        }
    // Once money is taken, items stay and money goes back another way.
    ASSERT_EQ(pay(managed.json().as_object(), 100).status, 200u);
    EXPECT_EQ(correct(manager, o, "void-lines", voidBody(paneer, 1, 5), newKey()).status, 422u);
    EXPECT_EQ(correct(manager, o, "bill-adjustment", discount("percent", 100, 5), newKey()).status,
              422u);
}

TEST_F(Corrections, APaymentIsVoidedOnlyOnAnOpenBillByAManager) {
    json::object o = order(cashier, {line("itm_ind_1", 1)});
    // 10000 of 32000 leaves the bill open, the state in which a payment may be voided.
    ASSERT_EQ(pay(o, 10000).status, 200u);
    json::object part = stored(o.at("id"));
    std::string path =
        "payments/" + std::string(part.at("payments").at(0).at("id").as_string()) + "/void";
    json::object body{{"reason", "wrong amount"}, {"version", part.at("version")}};
    EXPECT_EQ(correct(cashier, o, path, body, newKey()).status, 403u);
    // The manager may void payments, so an unknown id gives 404 where the cashier got 403.
    EXPECT_EQ(correct(manager, o, "payments/pay_missing/void", body, newKey()).status, 404u);
    // 10000 + 22000 = 32000 settles the bill.
    ASSERT_EQ(pay(part, 22000).status, 200u);
    json::object settled = stored(o.at("id"));
    // Names the current version, so the refusal below comes from the bill being settled and not
    // from a version conflict.
    body["version"] = settled.at("version");
    EXPECT_EQ(correct(manager, o, path, body, newKey()).status, 422u);
}

}  // namespace edge::test
