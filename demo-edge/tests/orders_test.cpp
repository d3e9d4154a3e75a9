/*
 * Takes orders through their whole life over the HTTP API: creation, status changes, cancellation,
 * and payment by order or by table. The main thread is the version number, which changes and
 * payments raise and which a client must quote to change a status, so tests pass on the newest
 * copy of an order or deliberately an old one. Idempotency keys are the second thread, deciding
 * whether a request is a repeat or a new command. One test also writes to the database file
 * directly, to make orders old.
 */
#include "storage/db.hpp"
#include "support/fixture.hpp"

#include <map>
#include <set>

namespace edge::test {

class Orders : public EdgeTest {
protected:
    std::string cashier = edge_.login("cashier@demo.example");

    // Sends the version found in the given copy, so an outdated copy leads to a conflict. On 200
    // the updated order is returned, ready for the next step; otherwise the copy passed in comes
    // back unchanged. The check is an EXPECT, so a wrong status is reported and the test goes on.
    json::object status(const json::object& o, const std::string& to, unsigned expect,
                        const std::string& reason = {}) {
        json::object body{{"status", to}, {"version", o.at("version")}};
        // Leaving the member out, instead of sending empty text, lets a test try a cancellation
        // with no reason at all.
        if (!reason.empty()) body["reason"] = reason;
        Reply r =
            staff(cashier, "PATCH", "/orders/" + std::string(o.at("id").as_string()) + "/status",
                  body, newKey());
        EXPECT_EQ(r.status, expect) << to << ": " << r.body;
        return r.json().is_object() && r.status == 200 ? r.json().as_object() : o;
    }

    // Adds no version of its own. A caller can therefore pay with an old copy of the order, since
    // only its ID is used; a body that contains a version is checked against it.
    Reply pay(const json::object& o, json::object body, const std::string& key = {}) {
        return staff(cashier, "POST",
                     "/orders/" + std::string(o.at("id").as_string()) + "/payments", body,
                     key.empty() ? newKey() : key);
    }
};

TEST_F(Orders, TotalsComeFromTheMenuNeverFromTheClient) {
    // Paneer Tikka 320.00 ×2 and Butter Naan 70.00 ×3; the price sent is ignored.
    auto a = line("itm_ind_1", 2);
    a["price_minor"] = 1;
    a["total_minor"] = 1;
    json::object o = order(cashier, {a, line("itm_ind_18", 3)});
    // 640.00 + 210.00 = 850.00. Subtotal and total are equal, so nothing is added between them
    // here.
    EXPECT_EQ(o.at("subtotal_minor").as_int64(), 2 * 32000 + 3 * 7000);
    EXPECT_EQ(o.at("total_minor").as_int64(), 85000);
    EXPECT_EQ(o.at("status").as_string(), "new");
    EXPECT_EQ(o.at("payment_status").as_string(), "unpaid");
    EXPECT_EQ(o.at("version").as_int64(), 1);
    EXPECT_EQ(o.at("table_label").as_string(), "Table 1 / Window");
    auto& items = o.at("items").as_array();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].at("name").as_string(), "Paneer Tikka");
    EXPECT_EQ(items[0].at("total_minor").as_int64(), 64000);
    EXPECT_EQ(items[0].at("station_name").as_string(), "Tandoor");
    // Nothing has been paid yet, so the whole total is due.
    EXPECT_EQ(o.at("billing").at("due_minor").as_int64(), 85000);

    Reply tables = staff(cashier, "GET", "/tables");
    auto first = tables.json().at("tables").as_array()[0];
    // The table's figures follow from its open orders: one order, 850.00.
    EXPECT_EQ(first.at("open_order_count").as_int64(), 1);
    EXPECT_EQ(first.at("open_total_minor").as_int64(), 85000);
}

TEST_F(Orders, PreparationDetailsAreKept) {
    auto l = line("itm_ind_8", 1);
    l["course"] = "main";
    // The first modifier has spaces around it on purpose; they must be gone in the stored order.
    l["modifiers"] = json::array{" less spicy ", "no cream"};
    l["allergen_notes"] = "peanut allergy";
    l["notes"] = "window seat";
    json::object o = order(cashier, {l});
    auto& item = o.at("items").as_array()[0];
    EXPECT_EQ(item.at("course").as_string(), "main");
    EXPECT_EQ(item.at("modifiers"), (json::array{"less spicy", "no cream"}));
    EXPECT_EQ(item.at("allergen_notes").as_string(), "peanut allergy");
    EXPECT_EQ(item.at("notes").as_string(), "window seat");
}

TEST_F(Orders, BadOrdersAreRefusedWithoutEffect) {
    // The body is a json::value and not an object, because the last case sends an array.
    struct Case {
        const char* name;
        json::value body;
        unsigned status;
    };
    // Gives a request that is valid apart from its lines and table, so each case differs from a
    // good order in one point.
    auto body = [](json::array items, const char* table = "tbl_ind_1") {
        return json::object{{"table_id", table},
                            {"source", "pos"},
                            {"guest_name", ""},
                            {"notes", ""},
                            {"items", items}};
    };
    auto withField = [](json::object l, const char* k, const json::value& v) {
        l[k] = v;
        return l;
    };
    // The status tells the kinds of refusal apart: 400 for a malformed request, 409 for a dish
    // this outlet does not have, and 404 for a table it does not have.
    for (const Case& c : {
             Case{"no lines", body({}), 400},
             Case{"quantity 0", body({line("itm_ind_1", 0)}), 400},
             Case{"quantity 21", body({line("itm_ind_1", 21)}), 400},
             Case{"fractional quantity", body({withField(line("itm_ind_1", 1), "quantity", 1.5)}),
                  400},
             Case{"quantity as text", body({withField(line("itm_ind_1", 1), "quantity", "2")}),
                  400},
             Case{"unknown course", body({withField(line("itm_ind_1", 1), "course", "brunch")}),
                  400},
             Case{"options on a plain dish",
                  body({withField(line("itm_ind_1", 1), "options", json::array{"x"})}), 400},
             Case{"dish of the other outlet", body({line("itm_kor_1", 1)}), 409},
             Case{"unknown dish", body({line("itm_nope", 1)}), 409},
             Case{"table of the other outlet", body({line("itm_ind_1", 1)}, "tbl_kor_1"), 404},
             Case{"not an object", json::array{}, 400},
         }) {
        SCOPED_TRACE(c.name);
        Reply r = staff(cashier, "POST", "/orders", c.body, newKey());
        EXPECT_EQ(r.status, c.status) << r.body;
        EXPECT_TRUE(r.json().at("error").at("message").is_string());
    }
    // staff() takes a JSON value and so cannot send broken text; this request is put together by
    // hand.
    EXPECT_EQ(edge_.send({"POST", "/api/v1/orders", "{not json", cashier, kOutlet1}).status, 400u);
    // One look at the end covers all the cases: a refused order leaves nothing in the list.
    EXPECT_TRUE(staff(cashier, "GET", "/orders").json().at("orders").as_array().empty());
}

TEST_F(Orders, SameKeyAndBodyIsOneOrder) {
    json::object body{{"table_id", "tbl_ind_2"},
                      {"source", "pos"},
                      {"guest_name", "Asha"},
                      {"notes", ""},
                      {"items", json::array{line("itm_ind_8", 1)}}};
    Reply first = staff(cashier, "POST", "/orders", body, "key-same-0001");
    Reply again = staff(cashier, "POST", "/orders", body, "key-same-0001");
    ASSERT_EQ(first.status, 200u);
    EXPECT_EQ(again.status, 200u);
    // The repeat gets the first answer again, with the same order ID.
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(staff(cashier, "GET", "/orders").json().at("orders").as_array().size(), 1u);

    // One changed field is enough to make this a different command under a used key.
    body["notes"] = "changed";
    Reply other = staff(cashier, "POST", "/orders", body, "key-same-0001");
    EXPECT_EQ(other.status, 409u);
    EXPECT_EQ(errorCode(other), "idempotency_key_reused");
    // The same key on another path is another command too.
    Reply elsewhere = staff(cashier, "PATCH",
                            "/orders/" + std::string(first.json().at("id").as_string()) + "/status",
                            json::object{{"status", "accepted"}, {"version", 1}}, "key-same-0001");
    // Accepting a new order at version 1 would normally succeed, so the conflict comes from the
    // key alone.
    EXPECT_EQ(elsewhere.status, 409u);
    EXPECT_EQ(staff(cashier, "GET", "/orders").json().at("orders").as_array().size(), 1u);
    // A key containing a space is refused for its form.
    EXPECT_EQ(staff(cashier, "POST", "/orders", body, "bad key").status, 400u);
}

TEST_F(Orders, TheListKeepsEveryOpenOrderWhateverItsAgeAndTheLastDayOfClosedOnes) {
    std::string manager = edge_.login("manager@demo.example");
    std::string cook = edge_.login("kitchen@demo.example");
    std::string counter;
    json::value points = staff(manager, "GET", "/service-points").json();
    for (const auto& p : points.at("points").as_array())
        if (p.at("kind").as_string() == "counter") counter = p.at("id").as_string();
    auto idOf = [](const json::object& o) { return std::string(o.at("id").as_string()); };
    // A takeaway order at the counter, still unpaid when it is returned.
    auto token = [&] {
        Reply r = staff(cashier, "POST", "/orders",
                        json::object{{"table_id", counter},
                                     {"service_type", "takeaway"},
                                     {"items", json::array{line("itm_ind_1", 1)}}},
                        newKey());
        EXPECT_EQ(r.status, 200u) << r.body;
        return r.json().as_object();
    };
    // Pays exactly what is due in cash, so there is no change, and returns the order as it stands
    // after payment.
    auto settle = [&](const json::object& o) {
        std::int64_t due = o.at("billing").at("due_minor").as_int64();
        Reply r = pay(o, {{"method", "cash"}, {"amount_minor", due}, {"tendered_minor", due}});
        EXPECT_EQ(r.status, 200u) << r.body;
        return r.json().as_object();
    };
    // Reads the order again, because steps taken elsewhere can leave the caller's copy with an old
    // version. If the order is not listed, that copy is returned as it is.
    auto latest = [&](const json::object& o) {
        json::value all = staff(cashier, "GET", "/orders").json();
        for (const auto& x : all.at("orders").as_array())
            if (x.at("id") == o.at("id")) return x.as_object();
        return o;
    };
    // Finds the order's tickets in the expediter view and bumps each one. A ticket has its own
    // version, separate from the order's. The order is then read again so that the caller holds
    // its current state.
    auto cooked = [&](const json::object& o) {
        json::value open = staff(cook, "GET", "/kds/tickets?view=expediter").json();
        for (const auto& t : open.at("tickets").as_array())
            if (t.at("order_id") == o.at("id")) {
                Reply r =
                    staff(cook, "POST",
                          "/kds/tickets/" + std::string(t.at("id").as_string()) + "/actions",
                          json::object{{"action", "bump"}, {"version", t.at("version")}}, newKey());
                EXPECT_EQ(r.status, 200u) << r.body;
            }
        return latest(o);
    };
    // Goes through all three steps, since none may be skipped, and refreshes the copy before each
    // so that the version is right.
    auto served = [&](json::object o) {
        for (const char* to : {"accepted", "preparing", "served"}) o = status(latest(o), to, 200);
        return o;
    };

    // Read from the inside out: order at the counter, pay, then finish in the kitchen. This one
    // stays uncollected, while the next is handed over.
    json::object waiting = cooked(settle(token()));
    json::object collected = cooked(settle(token()));
    ASSERT_EQ(staff(cashier, "POST", "/orders/" + idOf(collected) + "/collected",
                    json::object{{"version", collected.at("version")}})
                  .status,
              200u);
    json::object cancelled = order(cashier, {line("itm_ind_1", 1)});
    status(cancelled, "cancelled", 200, "guest left");
    // Maps each order ID to a description and to whether the order must still be listed once it is
    // old. All seven orders have to exist before the update below, which ages whatever is in the
    // table.
    std::map<std::string, std::pair<std::string, bool>> cases = {
        {idOf(order(cashier, {line("itm_ind_1", 1)})), {"a new unpaid order", true}},
        {idOf(waiting), {"a paid token ready and not collected", true}},
        {idOf(collected), {"a paid token collected", false}},
        {idOf(served(order(cashier, {line("itm_ind_1", 1)}, "tbl_ind_2"))),
         {"served and unpaid", true}},
        {idOf(settle(served(order(cashier, {line("itm_ind_1", 1)}, "tbl_ind_3")))),
         {"served and paid", false}},
        {idOf(settle(order(cashier, {line("itm_ind_1", 1)}, "tbl_ind_4"))),
         {"paid while the guests still eat", true}},
        {idOf(cancelled), {"cancelled", false}},
    };
    {
        // The creation time is written straight into the server's SQLite file. There is no WHERE
        // clause, so every order made so far becomes old. The block ends the connection before the
        // next request, and the statement, declared last, is destroyed before the database object.
        Db db((dir_.path() / "edge.sqlite").string());
        auto age = db.prepare("UPDATE orders SET created_at = '2026-12-30T10:00:00.000Z'");
        age.run();
    }
    // Made after the update, so it keeps its real creation time. Its state matches the old "served
    // and paid" order, and only age explains why one is listed and the other is not.
    json::object today = settle(served(order(cashier, {line("itm_ind_1", 1)}, "tbl_ind_5")));
    cases[idOf(today)] = {"served and paid today", true};

    std::set<std::string> listed;
    json::value list = staff(cashier, "GET", "/orders").json();
    for (const auto& o : list.at("orders").as_array())
        listed.insert(std::string(o.at("id").as_string()));
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(listed.contains(id), expected.second) << expected.first;
    // Four old orders are still open and one closed order is from today. The count also catches a
    // listed order that is missing from the map.
    EXPECT_EQ(listed.size(), 5u);
}

TEST_F(Orders, LifecycleMovesForwardWithVersions) {
    json::object o = order(cashier, {line("itm_ind_1", 1)});
    // Keep this copy: it holds version 2, and the refused moves below leave that version valid for
    // the step to preparing.
    json::object accepted = status(o, "accepted", 200);
    EXPECT_EQ(accepted.at("version").as_int64(), 2);
    // A change sent against the older copy is refused.
    Reply stale =
        staff(cashier, "PATCH", "/orders/" + std::string(o.at("id").as_string()) + "/status",
              json::object{{"status", "preparing"}, {"version", 1}}, newKey());
    EXPECT_EQ(stale.status, 409u);
    EXPECT_EQ(errorCode(stale), "version_conflict");
    // The version is right here, so the answer is 422 for a move that is not allowed, not 409 for
    // an outdated copy.
    status(accepted, "served", 422);    // skipping a step
    status(accepted, "accepted", 422);  // no step at all
    json::object preparing = status(accepted, "preparing", 200);
    json::object served = status(preparing, "served", 200);
    EXPECT_EQ(served.at("status").as_string(), "served");
    // The reason is acceptable, so only the served state prevents the cancellation.
    status(served, "cancelled", 422, "too late");
    status(served, "preparing", 422);
}

TEST_F(Orders, CancellationNeedsAReasonAndNoPayment) {
    json::object o = order(cashier, {line("itm_ind_1", 1)});
    // Two letters are too short for a reason, and the next call gives none. Both refusals leave
    // the order at version 1, so the same copy still works for the real cancellation.
    status(o, "cancelled", 400, "no");
    status(o, "cancelled", 400);
    json::object cancelled = status(o, "cancelled", 200, "  guest left  ");
    // A cancelled order owes nothing, although 320.00 was due before.
    EXPECT_EQ(cancelled.at("billing").at("due_minor").as_int64(), 0);
    status(cancelled, "accepted", 422);
    status(cancelled, "cancelled", 422, "again please");

    json::object partly = order(cashier, {line("itm_ind_1", 1)});
    // A payment of 10.00 out of 320.00 is enough to block cancellation.
    ASSERT_EQ(pay(partly, {{"method", "upi"}, {"amount_minor", 1000}}).status, 200u);
    // Payment raised the version, so the order is read again; with the old copy the refusal could
    // be a version conflict instead. Index 0 relies on the list starting with the newest order.
    partly = staff(cashier, "GET", "/orders").json().at("orders").as_array()[0].as_object();
    status(partly, "cancelled", 422, "changed mind");

    std::string kitchen = edge_.login("kitchen@demo.example");
    json::object k = order(cashier, {line("itm_ind_2", 1)});
    // Version and reason are both fine, which leaves the kitchen role as the cause of the 403.
    Reply r = staff(kitchen, "PATCH", "/orders/" + std::string(k.at("id").as_string()) + "/status",
                    json::object{{"status", "cancelled"}, {"version", 1}, {"reason", "kitchen"}},
                    newKey());
    EXPECT_EQ(r.status, 403u);
}

TEST_F(Orders, CashPaymentGivesChangeAndABillNumber) {
    json::object o = order(cashier, {line("itm_ind_1", 1), line("itm_ind_18", 1)});  // 390.00
    // 500.00 handed over for 390.00 gives 110.00 back. The amount is what settles the bill; the
    // tendered sum only decides the change.
    Reply r = pay(o, {{"method", "cash"}, {"amount_minor", 39000}, {"tendered_minor", 50000}});
    ASSERT_EQ(r.status, 200u) << r.body;
    auto paid = r.json().as_object();
    EXPECT_EQ(paid.at("payment_status").as_string(), "paid");
    EXPECT_EQ(paid.at("version").as_int64(), 2);
    auto& p = paid.at("payments").as_array()[0];
    EXPECT_EQ(p.at("tendered_minor").as_int64(), 50000);
    EXPECT_EQ(p.at("change_minor").as_int64(), 11000);
    EXPECT_EQ(paid.at("billing").at("due_minor").as_int64(), 0);
    EXPECT_EQ(paid.at("billing").at("paid_minor").as_int64(), 39000);
    // The number is present once the order is fully paid.
    EXPECT_FALSE(paid.at("billing").at("invoice_number").as_string().empty());
    EXPECT_EQ(pay(o, {{"method", "cash"}, {"amount_minor", 100}}).status, 409u);  // already settled
}

TEST_F(Orders, PartialUpiThenCardSettles) {
    json::object o = order(cashier, {line("itm_ind_8", 2)});  // 840.00
    Reply upi = pay(o, {{"method", "upi"}, {"amount_minor", 30000}, {"reference", " UPI-778 "}});
    ASSERT_EQ(upi.status, 200u) << upi.body;
    EXPECT_EQ(upi.json().at("payment_status").as_string(), "partially_paid");
    EXPECT_EQ(upi.json().at("billing").at("due_minor").as_int64(), 54000);
    EXPECT_EQ(upi.json().at("billing").at("paid_minor").as_int64(), 30000);
    // The reference was sent with spaces around it and is stored without them.
    EXPECT_EQ(upi.json().at("payments").as_array()[0].at("reference").as_string(), "UPI-778");
    // 540.00 is still due, and a single minor unit more is refused. The refusal books nothing, so
    // the exact amount goes through right after it.
    EXPECT_EQ(pay(o, {{"method", "card"}, {"amount_minor", 54001}}).status, 409u);  // more than due
    Reply card = pay(o, {{"method", "card"}, {"amount_minor", 54000}});
    ASSERT_EQ(card.status, 200u);
    EXPECT_EQ(card.json().at("payment_status").as_string(), "paid");
    EXPECT_EQ(card.json().at("payments").as_array().size(), 2u);
}

TEST_F(Orders, PaymentsAreCheckedAndIdempotent) {
    json::object o = order(cashier, {line("itm_ind_1", 1)});
    // In turn: an unknown method, a zero amount, less cash than the amount, tendered money on a
    // card, and an amount sent as text.
    for (const json::object& bad :
         {json::object{{"method", "cheque"}, {"amount_minor", 100}},
          json::object{{"method", "cash"}, {"amount_minor", 0}},
          json::object{{"method", "cash"}, {"amount_minor", 1000}, {"tendered_minor", 999}},
          json::object{{"method", "card"}, {"amount_minor", 1000}, {"tendered_minor", 1000}},
          json::object{{"method", "upi"}, {"amount_minor", "1000"}}}) {
        SCOPED_TRACE(json::serialize(bad));
        EXPECT_EQ(pay(o, bad).status, 400u);
    }
    // The version is optional in a payment but must match when given; this order is still at
    // version 1.
    EXPECT_EQ(pay(o, {{"method", "card"}, {"amount_minor", 1000}, {"version", 7}}).status, 409u);
    json::object once{{"method", "card"}, {"amount_minor", 1000}};
    // The second call has the same key and body, so it succeeds without taking the money again.
    // The stored order below shows one payment of 10.00.
    EXPECT_EQ(pay(o, once, "pay-key-0001").status, 200u);
    EXPECT_EQ(pay(o, once, "pay-key-0001").status, 200u);
    auto stored = staff(cashier, "GET", "/orders").json().at("orders").as_array()[0];
    EXPECT_EQ(stored.at("payments").as_array().size(), 1u);
    EXPECT_EQ(stored.at("billing").at("paid_minor").as_int64(), 1000);

    std::string captain = edge_.login("captain@demo.example");
    // A new key and an amount below what is due leave only the captain's role to explain the
    // refusal.
    EXPECT_EQ(staff(captain, "POST", "/orders/" + std::string(o.at("id").as_string()) + "/payments",
                    once, newKey())
                  .status,
              403u);
}

TEST_F(Orders, TableBillSettlesExactlyTheTicketsShown) {
    json::object a = order(cashier, {line("itm_ind_1", 1)}, "tbl_ind_3");   // 320.00
    json::object b = order(cashier, {line("itm_ind_36", 2)}, "tbl_ind_3");  // 2 × 60.00
    // Paying part of one ticket leaves the two at different versions: the first at 1, this one at
    // 2.
    ASSERT_EQ(pay(b, {{"method", "upi"}, {"amount_minor", 2000}}).status, 200u);
    b = staff(cashier, "GET", "/orders").json().at("orders").as_array()[0].as_object();
    // Lists the tickets as a client would have seen them. The second version can be chosen, so an
    // outdated view of the table can be sent as well.
    auto expected = [&](std::int64_t bVersion) {
        return json::array{json::object{{"id", a.at("id")}, {"version", 1}},
                           json::object{{"id", b.at("id")}, {"version", bVersion}}};
    };
    // What is left for the table: 320.00 + 120.00 - 20.00 = 420.00.
    std::int64_t due = 32000 + 12000 - 2000;
    auto body = [&](json::array e, std::int64_t amount) {
        return json::object{{"method", "cash"},
                            {"amount_minor", amount},
                            {"expected_orders", e},
                            {"tendered_minor", 50000}};
    };
    // The amount is right but the second ticket is quoted at version 1, from before its part
    // payment.
    EXPECT_EQ(staff(cashier, "POST", "/tables/tbl_ind_3/payments", body(expected(1), due), newKey())
                  .status,
              409u);
    // Now the versions are right and the amount is one minor unit short. A table bill takes no
    // part payment.
    EXPECT_EQ(
        staff(cashier, "POST", "/tables/tbl_ind_3/payments", body(expected(2), due - 1), newKey())
            .status,
        409u);
    // The amount fits this ticket by itself, but the table has another open one, and leaving it
    // out is refused too.
    json::array onlyA{json::object{{"id", a.at("id")}, {"version", 1}}};
    EXPECT_EQ(
        staff(cashier, "POST", "/tables/tbl_ind_3/payments", body(onlyA, 32000), newKey()).status,
        409u);

    // The correct request still works after three refusals, so none of them changed a version or
    // booked money.
    Reply r =
        staff(cashier, "POST", "/tables/tbl_ind_3/payments", body(expected(2), due), newKey());
    ASSERT_EQ(r.status, 200u) << r.body;
    auto answer = r.json().as_object();
    EXPECT_EQ(answer.at("total_minor").as_int64(), due);
    // 500.00 - 420.00 = 80.00, given once for the whole table and not per order.
    EXPECT_EQ(answer.at("change_minor").as_int64(), 50000 - due);
    ASSERT_EQ(answer.at("orders").as_array().size(), 2u);
    for (const auto& o : answer.at("orders").as_array())
        EXPECT_EQ(o.at("payment_status").as_string(), "paid");
    // Index 2 is the third table in the list, the one just paid. No status change was sent for its
    // orders, so payment alone brings the open count to zero.
    auto table = staff(cashier, "GET", "/tables").json().at("tables").as_array()[2];
    EXPECT_EQ(table.at("open_order_count").as_int64(), 0);
}

}  // namespace edge::test
