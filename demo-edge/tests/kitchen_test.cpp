/*
 * Places orders as front-of-house staff, works the resulting kitchen tickets as the cook or
 * manager, and checks how the two stay in step. An order creates tickets routed by dish, ticket
 * actions move the order's status, and serving, voiding or cancelling on the order side changes
 * the tickets in turn. Tickets, orders, stations and routes carry versions, so the tests read a
 * fresh copy before a write and keep an old one where they want a conflict. The fixture class
 * holds one login per role and the lookups that the tests share.
 */
#include "storage/db.hpp"
#include "support/fixture.hpp"

#include <csignal>
#include <map>
#include <set>

namespace edge::test {

// Fixture with a logged-in token for each of three roles. The lookups choose the token that may
// read the data: tickets as the cook, routes as the manager and orders as the cashier, because the
// cook is refused the last two.
class Kitchen : public EdgeTest {
protected:
    std::string cashier = edge_.login("cashier@demo.example");
    std::string cook = edge_.login("kitchen@demo.example");
    std::string manager = edge_.login("manager@demo.example");

    // Takes the raw query string, so a test can pass an encoded value as it stands. A failed read
    // is recorded as a test failure and yields an empty list, so a caller that expects no tickets
    // cannot pass by accident.
    json::array tickets(const std::string& query) {
        Reply r = staff(cook, "GET", "/kds/tickets?" + query);
        EXPECT_EQ(r.status, 200u) << r.body;
        return r.status == 200 ? r.json().at("tickets").as_array() : json::array{};
    }

    // Finds the ticket for a line by order id and dish name in the expediter view. Ready tickets
    // are still listed there, but served and cancelled ones are not found. With the same dish on
    // two lines the first match is returned, so such orders need another lookup.
    json::object ticketOf(const json::object& order, std::size_t line) {
        std::string lineId(order.at("items").as_array()[line].at("id").as_string());
        for (const auto& t : tickets("view=expediter")) {
            // Tickets name their order and dish; the line position follows creation order.
            if (t.at("order_id") == order.at("id") &&
                t.at("name") == order.at("items").as_array()[line].at("name"))
                return t.as_object();
        }
        ADD_FAILURE() << "no ticket for line " << lineId;
        return {};
    }

    // Sends the version held in the given ticket, so passing an older copy is how a test provokes
    // a conflict. Without a key each call counts as a new request, while repeating a key makes the
    // second call a replay of the first.
    Reply act(const std::string& token, const json::object& ticket, const std::string& action,
              const std::string& key = {}) {
        return staff(token, "POST",
                     "/kds/tickets/" + std::string(ticket.at("id").as_string()) + "/actions",
                     json::object{{"action", action}, {"version", ticket.at("version")}},
                     key.empty() ? newKey() : key);
    }

    json::object route(const std::string& item) {
        // The parsed reply is kept in a local because the loop walks an array inside it. Looping
        // straight over the temporary would leave the array dangling.
        json::value answer = staff(manager, "GET", "/kds/routing").json();
        for (const auto& r : answer.at("routes").as_array())
            if (r.at("menu_item_id").as_string() == item) return r.as_object();
        ADD_FAILURE() << "no route for " << item;
        return {};
    }

    // Reads the order again, for its current version and status. It returns an empty object
    // without recording a failure when the order is not listed, so a caller's field lookup then
    // throws.
    json::object orderById(const json::object& order) {
        json::value answer = staff(cashier, "GET", "/orders").json();
        for (const auto& o : answer.at("orders").as_array())
            if (o.at("id") == order.at("id")) return o.as_object();
        return {};
    }
};

TEST_F(Kitchen, EveryLineBecomesATicketRoutedAtOrderTime) {
    auto naan = line("itm_ind_18", 2);  // Butter Naan: tandoor, side
    auto curry = line("itm_ind_8", 1);  // Butter Chicken: curry, main
    // The markup must come back exactly as entered, neither stripped nor escaped.
    curry["allergen_notes"] = "Peanut allergy <b>severe</b>";
    curry["modifiers"] = json::array{"less spicy"};
    curry["course"] = "starter";  // the line's course wins over the dish's
    json::object o = order(cashier, {naan, curry, line("itm_ind_35", 1)});

    json::object bread = ticketOf(o, 0);
    EXPECT_EQ(bread.at("station_id").as_string(), "tandoor");
    EXPECT_EQ(bread.at("station_name").as_string(), "Tandoor");
    EXPECT_EQ(bread.at("course").as_string(), "side");
    EXPECT_EQ(bread.at("quantity").as_int64(), 2);
    EXPECT_EQ(bread.at("status").as_string(), "queued");
    EXPECT_EQ(bread.at("order_status").as_string(), "new");
    EXPECT_EQ(bread.at("table_label").as_string(), "Table 1 / Window");
    EXPECT_EQ(bread.at("version").as_int64(), 1);
    EXPECT_EQ(bread.at("order_number"), o.at("number"));
    json::object main = ticketOf(o, 1);
    EXPECT_EQ(main.at("station_id").as_string(), "curry");
    EXPECT_EQ(main.at("course").as_string(), "starter");
    EXPECT_EQ(main.at("allergen_notes").as_string(), "Peanut allergy <b>severe</b>");
    EXPECT_EQ(main.at("modifiers"), (json::array{"less spicy"}));
    EXPECT_EQ(ticketOf(o, 2).at("station_name").as_string(), "Cold & Desserts");
    EXPECT_EQ(o.at("items").as_array()[2].at("station_id").as_string(), "cold");

    // One station's reads carry only its tickets; the value is URL-decoded.
    EXPECT_EQ(tickets("view=expediter&station_id=tandoor").size(), 1u);
    // %72 is the letter r, so this asks for the curry station and finds the one ticket there.
    EXPECT_EQ(tickets("view=expediter&station_id=cu%72ry").size(), 1u);
    // An unknown station is simply a filter that matches nothing, whereas an unknown view is
    // refused with 400.
    EXPECT_EQ(tickets("view=expediter&station_id=nowhere").size(), 0u);
    EXPECT_EQ(tickets("view=completed").size(), 0u);
    EXPECT_EQ(staff(cook, "GET", "/kds/tickets?view=sideways").status, 400u);

    // A new station, a dish rerouted to it and the old station renamed: the
    // earlier ticket keeps the routing it was made under, the next order follows.
    Reply grill = staff(manager, "POST", "/kds/stations",
                        json::object{{"name", " Grill "}, {"sort_order", 5}}, newKey());
    ASSERT_EQ(grill.status, 200u) << grill.body;
    std::string grillId(grill.json().at("station").at("id").as_string());
    // The spaces around the name in the request are trimmed before it is stored.
    EXPECT_EQ(grill.json().at("station").at("name").as_string(), "Grill");
    json::object r = route("itm_ind_8");
    EXPECT_EQ(r.at("station_id").as_string(), "curry");
    EXPECT_EQ(r.at("course").as_string(), "main");
    Reply rerouted = staff(
        manager, "PATCH", "/kds/routing/itm_ind_8",
        json::object{{"station_id", grillId}, {"course", "main"}, {"version", r.at("version")}},
        newKey());
    ASSERT_EQ(rerouted.status, 200u) << rerouted.body;
    // The station is looked up for its current version, which the rename must send along.
    json::object curryStation;
    json::value stations = staff(cook, "GET", "/kds/stations").json();
    for (const auto& s : stations.at("stations").as_array())
        if (s.at("id") == "curry") curryStation = s.as_object();
    ASSERT_EQ(staff(manager, "PATCH", "/kds/stations/curry",
                    json::object{{"name", "Curry Line"},
                                 {"sort_order", 2},
                                 {"version", curryStation.at("version")},
                                 {"active", true}},
                    newKey())
                  .status,
              200u);

    json::object next = order(cashier, {line("itm_ind_8", 1)}, "tbl_ind_2");
    EXPECT_EQ(ticketOf(next, 0).at("station_id").as_string(), grillId);
    EXPECT_EQ(ticketOf(next, 0).at("course").as_string(), "main");
    // Read again after both changes: the ticket still has the old station id and the old station
    // name, so the name was stored with the ticket and is not looked up on reading.
    json::object earlier = ticketOf(o, 1);
    EXPECT_EQ(earlier.at("station_id").as_string(), "curry");
    EXPECT_EQ(earlier.at("station_name").as_string(), "Curry");
    EXPECT_EQ(o.at("items").as_array()[1].at("station_name").as_string(), "Curry");
}

TEST_F(Kitchen, AFailedOrderLeavesNoTickets) {
    // The unknown dish comes last, so two valid lines precede the failure. Neither their tickets
    // nor the order itself may remain.
    Reply r = staff(cashier, "POST", "/orders",
                    json::object{{"table_id", "tbl_ind_1"},
                                 {"source", "pos"},
                                 {"guest_name", ""},
                                 {"notes", ""},
                                 {"items", json::array{line("itm_ind_1", 1), line("itm_ind_8", 2),
                                                       line("itm_gone", 1)}}},
                    newKey());
    EXPECT_EQ(r.status, 409u) << r.body;
    EXPECT_TRUE(tickets("view=expediter").empty());
    EXPECT_TRUE(staff(cashier, "GET", "/orders").json().at("orders").as_array().empty());
    // The next good order gets exactly its own tickets.
    order(cashier, {line("itm_ind_1", 1)});
    EXPECT_EQ(tickets("view=expediter").size(), 1u);
}

TEST_F(Kitchen, ActionsMoveTicketsAndTheOrderOnce) {
    json::object o = order(cashier, {line("itm_ind_18", 1), line("itm_ind_8", 1)});
    json::object naan = ticketOf(o, 0);

    Reply started = act(cook, naan, "start");
    ASSERT_EQ(started.status, 200u) << started.body;
    // The reply carries the ticket at version 2. It is kept for the bump below, while naan stays
    // at version 1 to play the out-of-date device.
    json::object t = started.json().at("ticket").as_object();
    EXPECT_EQ(t.at("status").as_string(), "preparing");
    EXPECT_EQ(t.at("version").as_int64(), 2);
    json::object projection = started.json().at("order").as_object();
    EXPECT_EQ(projection.at("status").as_string(), "preparing");
    EXPECT_EQ(projection.at("kitchen_status").as_string(), "preparing");
    // The kitchen gets a reduced order in the reply, without totals, bill or payments, and the
    // line check after the loop looks for the same at item level.
    for (const char* money : {"total_minor", "subtotal_minor", "billing", "payments"})
        EXPECT_FALSE(projection.contains(money)) << money;
    EXPECT_FALSE(projection.at("items").as_array()[0].as_object().contains("total_minor"));

    // A second device still holding version 1 is told the ticket changed.
    Reply stale = act(cook, naan, "bump");
    EXPECT_EQ(stale.status, 409u);
    EXPECT_EQ(errorCode(stale), "version_conflict");

    // The same bump sent twice with its key is applied once.
    Reply bump = act(cook, t, "bump", "bump-key-0001");
    Reply again = act(cook, t, "bump", "bump-key-0001");
    ASSERT_EQ(bump.status, 200u) << bump.body;
    // The repeat sends version 2 although the ticket is at 3 by now. It gets the first reply back
    // instead of a conflict because the key is matched, and the version stays at 3.
    EXPECT_EQ(again.body, bump.body);
    EXPECT_EQ(bump.json().at("ticket").at("version").as_int64(), 3);
    EXPECT_EQ(ticketOf(o, 0).at("version").as_int64(), 3);
    EXPECT_EQ(orderById(o).at("kitchen_status").as_string(), "preparing");

    // Queued straight to ready: every ticket ready makes the order ready to serve.
    Reply last = act(manager, ticketOf(o, 1), "bump");
    ASSERT_EQ(last.status, 200u) << last.body;
    json::object ready = orderById(o);
    EXPECT_EQ(ready.at("status").as_string(), "ready");
    EXPECT_EQ(ready.at("kitchen_status").as_string(), "ready");
    // Ready tickets already count as completed here, although the order has not been served yet.
    EXPECT_EQ(tickets("view=completed").size(), 2u);

    // Recall brings it back to preparation with its clock running from the order.
    Reply recalled = act(cook, last.json().at("ticket").as_object(), "recall");
    ASSERT_EQ(recalled.status, 200u) << recalled.body;
    EXPECT_EQ(recalled.json().at("ticket").at("status").as_string(), "preparing");
    EXPECT_EQ(orderById(o).at("kitchen_status").as_string(), "preparing");
    // Recall applies to a ready ticket. This one is back in preparation and its version is
    // current, so the refusal is 422 for the state and not 409 for the version.
    EXPECT_EQ(act(cook, recalled.json().at("ticket").as_object(), "recall").status, 422u);

    // Served by the floor: the tickets close and take no more actions.
    json::object current = orderById(o);
    Reply served =
        staff(cashier, "PATCH", "/orders/" + std::string(o.at("id").as_string()) + "/status",
              json::object{{"status", "served"}, {"version", current.at("version")}}, newKey());
    ASSERT_EQ(served.status, 200u) << served.body;
    EXPECT_TRUE(tickets("view=expediter").empty());
    json::array closed = tickets("view=completed");
    ASSERT_EQ(closed.size(), 2u);
    // One of the two tickets was still in preparation after the recall. Serving the order closes
    // it as well, without a bump from the kitchen.
    for (const auto& c : closed) EXPECT_EQ(c.at("status").as_string(), "served");
    EXPECT_EQ(act(cook, closed[0].as_object(), "recall").status, 422u);
}

TEST_F(Kitchen, TheOrderStatusFollowsItsTickets) {
    // Three lines: naan, curry and lassi; each step acts on one line's ticket
    // ("void" voids that line in full, cancelling its ticket).
    struct Step {
        const char* what;
        std::size_t line;
        const char* action;
        const char* orderStatus;
    };
    json::object o =
        order(cashier, {line("itm_ind_18", 1), line("itm_ind_8", 1), line("itm_ind_1", 1)});
    std::string orderPath = "/orders/" + std::string(o.at("id").as_string());
    std::int64_t version = o.at("version").as_int64();
    std::string status = "new";
    // The steps build on each other, so their order matters. After the third, the tickets are
    // ready, ready and queued. The void cancels the last one, which leaves nothing to wait for and
    // makes the order ready, and the final two steps take the second ticket back and forth.
    for (const Step& step : {
             Step{"the first start moves a new order to preparing", 0, "start", "preparing"},
             Step{"one ticket ready of three keeps it preparing", 0, "bump", "preparing"},
             Step{"a second ready ticket still leaves one to make", 1, "bump", "preparing"},
             Step{"a cancelled ticket is not waited for", 2, "void", "ready"},
             Step{"a recall takes a ready order back", 1, "recall", "preparing"},
             Step{"bumped again it is ready once more", 1, "bump", "ready"},
         }) {
        SCOPED_TRACE(step.what);
        if (std::string(step.action) == "void") {
            std::string item(o.at("items").at(step.line).at("id").as_string());
            // The void is sent by the manager against the order and not against the ticket. Its
            // version is read at that moment because the earlier steps may have moved it.
            Reply voided = staff(
                manager, "POST", orderPath + "/void-lines",
                json::object{
                    {"lines", json::array{json::object{{"order_item_id", item}, {"quantity", 1}}}},
                    {"reason", "guest changed mind"},
                    {"version", orderById(o).at("version")}},
                newKey());
            ASSERT_EQ(voided.status, 200u) << voided.body;
        } else {
            json::object ticket;
            std::string name(o.at("items").at(step.line).at("name").as_string());
            for (const auto& t : tickets("view=expediter"))
                if (t.at("order_id") == o.at("id") && t.at("name").as_string() == name)
                    ticket = t.as_object();
            ASSERT_FALSE(ticket.empty());
            Reply acted = act(cook, ticket, step.action);
            ASSERT_EQ(acted.status, 200u) << acted.body;
            // The status in the action's own reply must agree with the one read back from the
            // order below.
            EXPECT_EQ(acted.json().at("order").at("status").as_string(), step.orderStatus);
        }
        json::object now = orderById(o);
        EXPECT_EQ(now.at("status").as_string(), step.orderStatus);
        // Other devices see the change as they see any other.
        if (status != step.orderStatus) {
            // The version has to grow when the status changes, or a device that compares versions
            // would miss it. Steps that leave the status alone are not held to this.
            EXPECT_GT(now.at("version").as_int64(), version);
        }
        // Carried into the next step, and after the last one used as the version for serving the
        // order.
        version = now.at("version").as_int64();
        status = step.orderStatus;
    }

    // Serving stays with the floor: a ready order is served by hand.
    Reply served = staff(cashier, "PATCH", orderPath + "/status",
                         json::object{{"status", "served"}, {"version", version}}, newKey());
    ASSERT_EQ(served.status, 200u) << served.body;
    EXPECT_EQ(served.json().at("status").as_string(), "served");
}

TEST_F(Kitchen, TicketsNameTheTokenAndShowWhatAVoidChanged) {
    json::value points = staff(manager, "GET", "/service-points").json();
    std::string counter;
    // The counter is found by its kind, so the test does not depend on its id.
    for (const auto& p : points.at("points").as_array())
        if (p.at("kind").as_string() == "counter") counter = p.at("id").as_string();
    // Posted directly because the request needs a service type and a counter in place of a table.
    Reply placed = staff(cashier, "POST", "/orders",
                         json::object{{"table_id", counter},
                                      {"service_type", "takeaway"},
                                      {"items", json::array{line("itm_ind_18", 3)}}},
                         newKey());
    ASSERT_EQ(placed.status, 200u) << placed.body;
    json::object o = placed.json().as_object();
    json::object ticket = ticketOf(o, 0);
    EXPECT_EQ(ticket.at("order_number"), o.at("number"));
    // This is the first token given out in the test, so numbering starts at 1.
    EXPECT_EQ(ticket.at("token_number").as_int64(), 1);
    EXPECT_EQ(ticket.at("service_type").as_string(), "takeaway");
    EXPECT_EQ(ticket.at("voided_quantity").as_int64(), 0);
    EXPECT_FALSE(ticket.at("changed").as_bool());
    // A table order carries no token.
    EXPECT_FALSE(ticketOf(order(cashier, {line("itm_ind_8", 1)}), 0).contains("token_number"));

    Reply voided =
        staff(manager, "POST", "/orders/" + std::string(o.at("id").as_string()) + "/void-lines",
              json::object{
                  {"lines", json::array{json::object{
                                {"order_item_id", o.at("items").at(0).at("id")}, {"quantity", 1}}}},
                  {"reason", "guest changed mind"},
                  {"version", o.at("version")}},
              newKey());
    ASSERT_EQ(voided.status, 200u) << voided.body;
    // One of three is voided, so the ticket shows 2 to make and 1 voided. Reading it again also
    // picks up the version that the start below has to send.
    ticket = ticketOf(o, 0);
    EXPECT_EQ(ticket.at("quantity").as_int64(), 2);
    EXPECT_EQ(ticket.at("voided_quantity").as_int64(), 1);
    EXPECT_TRUE(ticket.at("changed").as_bool());

    // Starting the ticket acknowledges the change; the voided count stays.
    Reply started = act(cook, ticket, "start");
    ASSERT_EQ(started.status, 200u) << started.body;
    EXPECT_FALSE(started.json().at("ticket").at("changed").as_bool());
    EXPECT_EQ(started.json().at("ticket").at("voided_quantity").as_int64(), 1);
}

TEST_F(Kitchen, AComboComponentMadeElsewhereIsThatStationsOwnTicket) {
    // Masala Chai moves to the curry line, so a thali with chai keeps it as
    // an option line only; Mango Lassi is made at the cold station.
    json::object chai = route("itm_ind_36");
    ASSERT_EQ(
        staff(manager, "PATCH", "/kds/routing/itm_ind_36",
              json::object{
                  {"station_id", "curry"}, {"course", "drink"}, {"version", chai.at("version")}},
              newKey())
            .status,
        200u);
    // Builds a thali line with one chosen drink. The modifier is there so the test can check that
    // it stays off the drink's own ticket.
    auto thali = [](int quantity, const char* choice) {
        json::object l = line("itm_ind_thali", quantity);
        l["options"] = json::array{choice};
        l["modifiers"] = json::array{"no onion"};
        return l;
    };
    json::object o = order(cashier, {thali(2, "ogr_ind_3_4"), thali(1, "ogr_ind_3_1")});
    std::string orderId(o.at("id").as_string());
    // Keeps the order in which the server lists the tickets. Both thalis have the same dish name,
    // so ticketOf could not tell them apart.
    auto ticketsOfOrder = [&](const std::string& query) {
        std::vector<json::object> mine;
        for (const auto& t : tickets(query))
            if (t.at("order_id").as_string() == orderId) mine.push_back(t.as_object());
        return mine;
    };
    auto all = ticketsOfOrder("view=expediter");
    // Two thalis and one lassi. The chai is made at the same station as its thali and gets no
    // ticket of its own.
    ASSERT_EQ(all.size(), 3u);

    // Made in order: each line's ticket, then its component's.
    json::object withLassi = all[0], lassi = all[1], withChai = all[2];
    EXPECT_EQ(withLassi.at("name").as_string(), "Veg Thali");
    EXPECT_EQ(withLassi.at("station_id").as_string(), "curry");
    EXPECT_EQ(withLassi.at("options").at(0).at("name").as_string(), "Mango Lassi");
    ASSERT_EQ(withLassi.at("components").as_array().size(), 1u);
    // The link can be followed both ways: the thali lists the lassi's ticket under components, and
    // the lassi names the thali's ticket under combo.
    EXPECT_EQ(withLassi.at("components").at(0).at("id"), lassi.at("id"));
    EXPECT_EQ(withLassi.at("components").at(0).at("station_name").as_string(), "Cold & Desserts");
    EXPECT_FALSE(withChai.contains("components"));
    EXPECT_EQ(withChai.at("options").at(0).at("name").as_string(), "Masala Chai");

    // The cold station sees the lassi for its combo line, without the thali's
    // own choices and requests.
    auto cold = ticketsOfOrder("view=expediter&station_id=cold");
    ASSERT_EQ(cold.size(), 1u);
    EXPECT_EQ(cold[0].at("id"), lassi.at("id"));
    EXPECT_EQ(lassi.at("name").as_string(), "Mango Lassi");
    // The component takes its quantity from the combo line, so two thalis need two lassis.
    EXPECT_EQ(lassi.at("quantity").as_int64(), 2);
    EXPECT_EQ(lassi.at("course").as_string(), "drink");
    // Compared as a whole object, so an extra field under combo would fail the check too.
    EXPECT_EQ(
        lassi.at("combo"),
        (json::object{{"ticket_id", withLassi.at("id")}, {"name", "Veg Thali"}, {"quantity", 2}}));
    EXPECT_TRUE(lassi.at("options").as_array().empty());
    EXPECT_TRUE(lassi.at("modifiers").as_array().empty());

    // Both thalis ready still waits for the lassi.
    ASSERT_EQ(act(cook, withLassi, "bump").status, 200u);
    // Both thalis go from queued to ready without a start, which leaves the lassi as the one
    // ticket the order still waits for.
    ASSERT_EQ(act(cook, withChai, "bump").status, 200u);
    EXPECT_EQ(orderById(o).at("status").as_string(), "preparing");
    EXPECT_EQ(orderById(o).at("kitchen_status").as_string(), "preparing");
    Reply started = act(cook, lassi, "start");
    ASSERT_EQ(started.status, 200u) << started.body;
    Reply bumped = act(cook, started.json().at("ticket").as_object(), "bump");
    ASSERT_EQ(bumped.status, 200u) << bumped.body;
    EXPECT_EQ(bumped.json().at("ticket").at("combo").at("name").as_string(), "Veg Thali");
    EXPECT_EQ(bumped.json().at("order").at("status").as_string(), "ready");
    EXPECT_EQ(orderById(o).at("status").as_string(), "ready");

    // A recalled lassi takes the order back; voiding one thali shrinks both
    // tickets, voiding the line cancels both.
    ASSERT_EQ(act(cook, bumped.json().at("ticket").as_object(), "recall").status, 200u);
    EXPECT_EQ(orderById(o).at("status").as_string(), "preparing");
    // Voids some of the first line, the thalis with lassi. The order's version is read on each
    // call because the previous void has moved it. A failed assertion here leaves the lambda but
    // not the test.
    auto voidLassiThalis = [&](int quantity) {
        Reply voided = staff(
            manager, "POST", "/orders/" + orderId + "/void-lines",
            json::object{
                {"lines", json::array{json::object{{"order_item_id", o.at("items").at(0).at("id")},
                                                   {"quantity", quantity}}}},
                {"reason", "guest changed mind"},
                {"version", orderById(o).at("version")}},
            newKey());
        ASSERT_EQ(voided.status, 200u) << voided.body;
    };
    voidLassiThalis(1);
    cold = ticketsOfOrder("view=expediter&station_id=cold");
    ASSERT_EQ(cold.size(), 1u);
    // Voiding one of the two thalis takes one lassi off the linked ticket and marks it as changed,
    // and the combo quantity shown with it drops to 1 as well.
    EXPECT_EQ(cold[0].at("quantity").as_int64(), 1);
    EXPECT_EQ(cold[0].at("voided_quantity").as_int64(), 1);
    EXPECT_TRUE(cold[0].at("changed").as_bool());
    EXPECT_EQ(cold[0].at("combo").at("quantity").as_int64(), 1);
    // The second void takes the last of the line, so the thali's ticket and the lassi's are both
    // cancelled, although the thali was already ready.
    voidLassiThalis(1);
    EXPECT_TRUE(ticketsOfOrder("view=expediter&station_id=cold").empty());
    auto open = ticketsOfOrder("view=expediter");
    ASSERT_EQ(open.size(), 1u);
    // The chai thali is still listed because ready tickets stay in the expediter view until the
    // order is served.
    EXPECT_EQ(open[0].at("id"), withChai.at("id"));
    // The cancelled lassi is not waited for: only the chai thali is left, ready.
    EXPECT_EQ(orderById(o).at("status").as_string(), "ready");
}

TEST_F(Kitchen, ADatabaseFromBeforeLinkedTicketsUpgradesOnStart) {
    // This order is placed before the table is altered, so an existing row has to survive the
    // upgrade.
    json::object earlier = order(cashier, {line("itm_ind_18", 1)});
    std::string earlierTicket(ticketOf(earlier, 0).at("id").as_string());
    // The server must be stopped before the test changes the database file underneath it.
    edge_.kill(SIGTERM);
    {
        // The tickets table as it was before combo components had their own.
        Db db((dir_.path() / "edge.sqlite").string());
        // SQLite refuses to drop a column that an index still uses, so the index goes first.
        // Removing the schema entry from meta makes the file look as if the upgrade had not been
        // done.
        db.exec(
            "DROP INDEX kitchen_tickets_parent;"
            " ALTER TABLE kitchen_tickets DROP COLUMN parent_ticket_id;"
            " ALTER TABLE kitchen_tickets DROP COLUMN component_name;"
            " DELETE FROM meta WHERE key = 'orders_schema';");
    }
    // A second server on the same directory. The fixture helpers talk to the first one, so from
    // here on the requests go through again with new logins, the full path and the outlet spelled
    // out.
    EdgeProcess again(dir_.path());
    std::string till = again.login("cashier@demo.example");
    std::string kitchen = again.login("kitchen@demo.example");
    // The thali with lassi makes linked tickets, which need the two columns removed above.
    json::object thali = line("itm_ind_thali", 1);
    thali["options"] = json::array{"ogr_ind_3_4"};
    Reply placed = again.send(
        {"POST", "/api/v1/orders",
         json::serialize(json::object{{"table_id", "tbl_ind_2"}, {"items", json::array{thali}}}),
         till, kOutlet1, newKey()});
    ASSERT_EQ(placed.status, 200u) << placed.body;
    Reply read = again.send({"GET", "/api/v1/kds/tickets?view=expediter", "", kitchen, kOutlet1});
    ASSERT_EQ(read.status, 200u) << read.body;
    std::map<std::string, json::object> byName;
    json::value answer = read.json();
    for (const auto& t : answer.at("tickets").as_array())
        byName[std::string(t.at("name").as_string())] = t.as_object();
    // The three tickets have different names, so indexing by name loses none: the old naan, the
    // new thali and its lassi.
    ASSERT_EQ(byName.size(), 3u) << read.body;
    // The old ticket keeps its id and reads as an ordinary ticket without a combo, while the new
    // ones are linked both ways.
    EXPECT_EQ(byName["Butter Naan"].at("id").as_string(), earlierTicket);
    EXPECT_FALSE(byName["Butter Naan"].contains("combo"));
    EXPECT_EQ(byName["Mango Lassi"].at("combo").at("name").as_string(), "Veg Thali");
    EXPECT_EQ(byName["Veg Thali"].at("components").at(0).at("id"), byName["Mango Lassi"].at("id"));
}

TEST_F(Kitchen, CancellingAnOrderCancelsItsOpenTickets) {
    json::object o = order(cashier, {line("itm_ind_18", 1), line("itm_ind_8", 1)});
    // One ticket is made ready first, so the cancellation meets a ready ticket and a queued one.
    ASSERT_EQ(act(cook, ticketOf(o, 0), "bump").status, 200u);
    // The bump has moved the order on, so the version from when it was placed would no longer do.
    json::object current = orderById(o);
    Reply cancelled = staff(
        cashier, "PATCH", "/orders/" + std::string(o.at("id").as_string()) + "/status",
        json::object{
            {"status", "cancelled"}, {"version", current.at("version")}, {"reason", "Guest left"}},
        newKey());
    ASSERT_EQ(cancelled.status, 200u) << cancelled.body;
    EXPECT_TRUE(tickets("view=expediter").empty());
    for (const auto& t : tickets("view=completed")) {
        // The ready ticket must turn into a cancelled one too, and both tickets report the order's
        // new status.
        EXPECT_EQ(t.at("status").as_string(), "cancelled");
        EXPECT_EQ(t.at("order_status").as_string(), "cancelled");
    }
}

TEST_F(Kitchen, RolesAndConfigurationRules) {
    json::object o = order(cashier, {line("itm_ind_18", 1)});
    json::object t = ticketOf(o, 0);
    // Front of house sees the queue but does not act; the kitchen acts but does
    // not configure and never reads the full orders with their bills.
    EXPECT_EQ(staff(cashier, "GET", "/kds/tickets?view=expediter").status, 200u);
    EXPECT_EQ(act(cashier, t, "start").status, 403u);
    EXPECT_EQ(staff(cook, "GET", "/orders").status, 403u);
    EXPECT_EQ(staff(cook, "GET", "/kds/routing").status, 403u);
    EXPECT_EQ(staff(cook, "POST", "/kds/stations",
                    json::object{{"name", "Mine"}, {"sort_order", 1}}, newKey())
                  .status,
              403u);

    struct Case {
        const char* name;
        json::object body;
        unsigned status;
    };
    // The values lie just outside what is accepted, such as a name of 81 characters, a sort order
    // of 1000 or one that is not a whole number. A name of spaces counts as blank.
    for (const Case& c : {
             Case{"blank name", {{"name", "   "}, {"sort_order", 1}}, 400},
             Case{"long name", {{"name", std::string(81, 'x')}, {"sort_order", 1}}, 400},
             Case{"order 1000", {{"name", "Grill"}, {"sort_order", 1000}}, 400},
             Case{"fractional order", {{"name", "Grill"}, {"sort_order", 2.5}}, 400},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(staff(manager, "POST", "/kds/stations", c.body, newKey()).status, c.status);
    }

    // The kitchen station is where dishes go when their own station is paused, so it cannot be
    // paused itself. The refusal is 422, a matter of the rule and not of the version.
    json::object kitchen{{"name", "Kitchen"}, {"sort_order", 0}, {"version", 1}, {"active", false}};
    Reply paused = staff(manager, "PATCH", "/kds/stations/kitchen", kitchen, newKey());
    EXPECT_EQ(paused.status, 422u) << paused.body;

    // A paused station takes no routing, and dishes still routed to it go to
    // the default station rather than to a screen nobody watches.
    Reply tandoor = staff(
        manager, "PATCH", "/kds/stations/tandoor",
        json::object{{"name", "Tandoor"}, {"sort_order", 1}, {"version", 1}, {"active", false}},
        newKey());
    ASSERT_EQ(tandoor.status, 200u) << tandoor.body;
    // Version 1 was used up by the pause, so this attempt to reactivate the station is refused and
    // the tandoor stays paused for the checks below.
    EXPECT_EQ(staff(manager, "PATCH", "/kds/stations/tandoor",
                    json::object{
                        {"name", "Tandoor"}, {"sort_order", 1}, {"version", 1}, {"active", true}},
                    newKey())
                  .status,
              409u);
    json::object r = route("itm_ind_19");
    // Pausing a station does not rewrite its routes: the dish still points at the tandoor, and the
    // route reports that the station is inactive.
    EXPECT_FALSE(r.at("station_active").as_bool());
    EXPECT_EQ(
        staff(manager, "PATCH", "/kds/routing/itm_ind_19",
              json::object{
                  {"station_id", "tandoor"}, {"course", "side"}, {"version", r.at("version")}},
              newKey())
            .status,
        422u);
    // The target station is active this time, so the wrong version is what causes the refusal.
    EXPECT_EQ(staff(manager, "PATCH", "/kds/routing/itm_ind_19",
                    json::object{{"station_id", "curry"},
                                 {"course", "side"},
                                 {"version", r.at("version").as_int64() + 1}},
                    newKey())
                  .status,
              409u);
    // Neither routing change was accepted, so the dish is still assigned to the paused tandoor and
    // its ticket falls back to the kitchen station.
    json::object next = order(cashier, {line("itm_ind_19", 1)}, "tbl_ind_3");
    EXPECT_EQ(ticketOf(next, 0).at("station_id").as_string(), "kitchen");
    // The ticket made before the pause stays at the tandoor, because the fallback applies when a
    // ticket is created.
    EXPECT_EQ(ticketOf(o, 0).at("station_id").as_string(), "tandoor");
}

TEST_F(Kitchen, EverySeededDishIsRoutedToASeededStation) {
    // A set makes the comparison independent of the stations' sort order.
    std::set<std::string> names;
    json::value stations = staff(manager, "GET", "/kds/stations").json();
    for (const auto& s : stations.at("stations").as_array())
        names.insert(std::string(s.at("name").as_string()));
    EXPECT_EQ(names, (std::set<std::string>{"Kitchen", "Tandoor", "Curry", "Cold & Desserts"}));
    json::array routes = staff(manager, "GET", "/kds/routing").json().at("routes").as_array();
    // The count keeps the loop below from passing on an empty or shortened list.
    EXPECT_EQ(routes.size(), 43u);
    for (const auto& r : routes) {
        SCOPED_TRACE(std::string(r.at("menu_item_name").as_string()));
        // The default station is meant as a fallback, so a dish assigned to it in the starting
        // data would mean that its real station was left out.
        EXPECT_NE(r.at("station_id").as_string(), "kitchen");
        EXPECT_TRUE(r.at("station_active").as_bool());
        EXPECT_FALSE(r.at("course").as_string().empty());
    }
}

}  // namespace edge::test
