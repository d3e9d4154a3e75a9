/*
 * Checks ordering without a waiter: counter and kiosk orders with token numbers, guest orders from
 * table links, the pickup board and the tracking pages. Staff calls set things up and move orders
 * along, while guest calls use only the token in a link, as a phone or a kiosk would. An order
 * gets its token when placed, shows on the board as preparing, then as ready, and leaves it once
 * collected. Most staff changes carry the order's version, so each step needs the one returned by
 * the step before.
 */
#include "support/fixture.hpp"

#include "storage/zone.hpp"

#include <fstream>
#include <iterator>

namespace edge::test {
namespace {

std::string str(const json::value& v) { return std::string(v.as_string()); }

}  // namespace

// Helpers for the two sides of the service: the owner and the cashier sign in, whereas guest()
// sends no login at all. Each helper asks the edge again, so the results show the state at the
// time of the call.
class Service : public EdgeTest {
protected:
    // A fixed origin lets the tests compare whole links.
    Service() : EdgeTest({"--public-origin", "https://outlet.example"}) {}

    std::string owner = edge_.login("owner@demo.example");
    std::string cashier = edge_.login("cashier@demo.example");

    json::object points(const std::string& outlet = kOutlet1) {
        Reply r = staff(owner, "GET", "/service-points", nullptr, {}, outlet);
        EXPECT_EQ(r.status, 200u) << r.body;
        return r.json().as_object();
    }
    // Returns the first point of that kind in the first outlet. If there is none it records a
    // failure and gives an empty object, on which the caller's at() throws.
    json::object pointOf(const std::string& kind) {
        json::object all = points();
        for (const auto& p : all.at("points").as_array())
            if (p.at("kind") == kind.c_str()) return p.as_object();
        ADD_FAILURE() << "no " << kind;
        return {};
    }
    json::object boardRecord() { return points().at("boards").as_array().at(0).as_object(); }

    // The two empty braces are the login and the outlet: the token in the path has to identify the
    // outlet. A null body is sent as no body, and an empty key as no key.
    Reply guest(const std::string& method, const std::string& path,
                const json::value& body = nullptr, const std::string& key = {}) {
        return edge_.send({method,
                           "/api/v1/public" + path,
                           body.is_null() ? std::string() : json::serialize(body),
                           {},
                           {},
                           key});
    }
    // Guest tokens are read from the staff's table list. An index past the last table throws.
    std::string tableToken(int index = 0) {
        return str(staff(cashier, "GET", "/tables")
                       .json()
                       .at("tables")
                       .as_array()
                       .at(index)
                       .at("guest_token"));
    }
    static json::object kioskBody(const std::string& type = "takeaway") {
        return {{"guest_name", "Meera"},
                {"service_type", type},
                {"items", json::array{line("itm_ind_1", 2)}}};
    }
    // What a pickup screen sees, fetched with the board's public token.
    json::object board() {
        Reply r = guest("GET", "/boards/" + str(boardRecord().at("token")));
        EXPECT_EQ(r.status, 200u) << r.body;
        return r.json().as_object();
    }
    // Keeps the order of the list, so comparing the result also checks how the board sorts.
    static std::vector<std::int64_t> numbers(const json::value& list) {
        std::vector<std::int64_t> out;
        for (const auto& t : list.as_array()) out.push_back(t.at("number").as_int64());
        return out;
    }
    // Used to show that a repeated or refused request left no further order behind.
    int orderCount(const std::string& outlet = kOutlet1) {
        return static_cast<int>(staff(cashier, "GET", "/orders", nullptr, {}, outlet)
                                    .json()
                                    .at("orders")
                                    .as_array()
                                    .size());
    }
};

// Pairs of instants one minute apart sit on either side of local midnight. In India 18:29Z is
// 23:59, and 18:30Z is 00:00 of the next day. New York is five hours behind in winter, so 04:59Z
// is 23:59 of the day before, and four in summer, so the day already changes at 04:00Z. A name
// that is no zone, even one that looks like a path, gives the UTC date.
TEST(OutletDay, DatesFollowTheOutletsZone) {
    struct Case {
        const char* zone;
        const char* utc;  // described instant
        std::int64_t millis;
        const char* date;
    };
    // 2026-12-15T19:00Z is past midnight in India but not in New York; the
    // summer instant checks a zone whose offset changes.
    const Case cases[] = {
        {"Asia/Kolkata", "2026-12-15T18:29Z", 1797359340000, "2026-12-15"},
        {"Asia/Kolkata", "2026-12-15T18:30Z", 1797359400000, "2026-12-16"},
        {"America/New_York", "2026-12-16T04:59Z", 1797397140000, "2026-12-15"},
        {"America/New_York", "2026-07-01T03:59Z", 1782878340000, "2026-06-30"},
        {"America/New_York", "2026-07-01T04:00Z", 1782878400000, "2026-07-01"},
        {"Not/AZone", "2026-12-15T23:59Z", 1797379140000, "2026-12-15"},
        {"../../etc/passwd", "2026-12-15T23:59Z", 1797379140000, "2026-12-15"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(localDate(c.zone, c.millis), c.date) << c.zone << " at " << c.utc;
}

// Follows one counter order from its token to collection, with a kiosk order beside it and another
// in the second outlet to show how the numbers are counted.
TEST_F(Service, TokensCountPerOutletAndServiceReachesTheBoardUntilCollected) {
    // An order at the counter names the service point's id where a table order names its table.
    std::string counter = str(pointOf("counter").at("id"));
    Reply placed = staff(cashier, "POST", "/orders",
                         json::object{{"table_id", counter},
                                      {"source", "pos"},
                                      {"service_type", "dine_in"},
                                      {"items", json::array{line("itm_ind_18", 1)}}},
                         newKey());
    ASSERT_EQ(placed.status, 200u) << placed.body;
    json::object first = placed.json().as_object();
    EXPECT_EQ(first.at("service").at("token_number").as_int64(), 1);
    EXPECT_EQ(first.at("service").at("type").as_string(), "dine_in");
    EXPECT_EQ(first.at("service").at("point").as_string(), "counter");
    EXPECT_FALSE(first.at("service").at("ready").as_bool());
    EXPECT_EQ(first.at("table_label").as_string(), "Front counter");

    Reply kiosk = guest("POST", "/self-order/" + str(pointOf("kiosk").at("token")) + "/orders",
                        kioskBody(), newKey());
    ASSERT_EQ(kiosk.status, 200u) << kiosk.body;
    // Counter and kiosk draw from one count per outlet, so the kiosk order follows the counter's
    // 1.
    EXPECT_EQ(kiosk.json().at("token_number").as_int64(), 2);
    EXPECT_EQ(kiosk.json().at("total_minor").as_int64(), 64000);

    // The second outlet starts its own day at 1.
    ASSERT_EQ(staff(owner, "POST", "/service-points",
                    json::object{{"kind", "counter"}, {"label", " Bar counter "}}, {}, kOutlet2)
                  .status,
              200u);
    // The label was sent with spaces on both ends and comes back trimmed.
    std::string other = str(points(kOutlet2).at("points").as_array().at(0).at("id"));
    EXPECT_EQ(str(points(kOutlet2).at("points").as_array().at(0).at("label")), "Bar counter");
    // Leaves out the service type, which at a counter then becomes takeaway. A kiosk order without
    // one is refused in a later test.
    Reply elsewhere =
        staff(owner, "POST", "/orders",
              json::object{{"table_id", other}, {"items", json::array{line("itm_kor_2", 1)}}},
              newKey(), kOutlet2);
    ASSERT_EQ(elsewhere.status, 200u) << elsewhere.body;
    EXPECT_EQ(elsewhere.json().at("service").at("token_number").as_int64(), 1);
    EXPECT_EQ(elsewhere.json().at("service").at("type").as_string(), "takeaway");

    // Board: both preparing; serving the first moves it to Ready.
    EXPECT_EQ(numbers(board().at("preparing")), (std::vector<std::int64_t>{1, 2}));
    std::string id = str(first.at("id"));
    // The version is current, so the refusal can only come from the order not being ready.
    Reply early = staff(cashier, "POST", "/orders/" + id + "/collected",
                        json::object{{"version", first.at("version")}});
    EXPECT_EQ(early.status, 409u);
    EXPECT_EQ(errorCode(early), "not_ready");
    json::object o = first;
    // Each change raises the version, so every request takes it from the reply before. The
    // variable first keeps the old one for the stale attempt below.
    for (const char* to : {"accepted", "preparing", "served"}) {
        Reply r = staff(cashier, "PATCH", "/orders/" + id + "/status",
                        json::object{{"status", to}, {"version", o.at("version")}}, newKey());
        ASSERT_EQ(r.status, 200u) << r.body;
        o = r.json().as_object();
    }
    EXPECT_TRUE(o.at("service").at("ready").as_bool());
    json::object b = board();
    EXPECT_EQ(numbers(b.at("preparing")), (std::vector<std::int64_t>{2}));
    EXPECT_EQ(numbers(b.at("ready")), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(b.at("tenant").at("brand_name").as_string(), "Masala Lane");

    // The order is ready by now, which leaves the outdated version as the reason to refuse.
    Reply stale = staff(cashier, "POST", "/orders/" + id + "/collected",
                        json::object{{"version", first.at("version")}});
    EXPECT_EQ(stale.status, 409u);
    EXPECT_EQ(errorCode(stale), "version_conflict");
    Reply done = staff(cashier, "POST", "/orders/" + id + "/collected",
                       json::object{{"version", o.at("version")}});
    ASSERT_EQ(done.status, 200u) << done.body;
    EXPECT_TRUE(done.json().at("service").as_object().contains("collected_at"));
    // Collecting counts as a change, so the next request needs the raised version.
    EXPECT_EQ(done.json().at("version").as_int64(), o.at("version").as_int64() + 1);
    EXPECT_TRUE(board().at("ready").as_array().empty());
    // Sends the latest version; with an older one the answer would be a version conflict and would
    // not show that a second collection is refused.
    Reply again = staff(cashier, "POST", "/orders/" + id + "/collected",
                        json::object{{"version", done.json().at("version")}});
    EXPECT_EQ(errorCode(again), "already_collected");

    // The kitchen may make an order but not hand it over; the role is refused with 403.
    Reply kitchen =
        staff(edge_.login("kitchen@demo.example"), "POST", "/orders/" + id + "/collected",
              json::object{{"version", done.json().at("version")}});
    EXPECT_EQ(kitchen.status, 403u);
}

// Payment and preparation run separately: a token order is paid while still new, goes through the
// kitchen, and is then handed over.
TEST_F(Service, ATokenOrderIsPaidFirstAndThenMadeAndCollected) {
    std::string counter = str(pointOf("counter").at("id"));
    Reply placed = staff(cashier, "POST", "/orders",
                         json::object{{"table_id", counter},
                                      {"source", "pos"},
                                      {"service_type", "takeaway"},
                                      {"items", json::array{line("itm_ind_18", 2)}}},
                         newKey());
    ASSERT_EQ(placed.status, 200u) << placed.body;
    std::string id = str(placed.json().at("id"));
    Reply paid = staff(cashier, "POST", "/orders/" + id + "/payments",
                       json::object{{"method", "cash"},
                                    {"amount_minor", placed.json().at("total_minor")},
                                    {"tendered_minor", 50000}},
                       newKey());
    ASSERT_EQ(paid.status, 200u) << paid.body;
    EXPECT_EQ(str(paid.json().at("payment_status")), "paid");
    // Paying settles the bill only. An order that counted as finished here would never reach the
    // kitchen.
    EXPECT_EQ(str(paid.json().at("status")), "new");
    EXPECT_FALSE(paid.json().at("service").at("ready").as_bool());

    // A paid order is still made: the kitchen bumps it, the counter hands it over.
    std::string cook = edge_.login("kitchen@demo.example");
    json::array open =
        staff(cook, "GET", "/kds/tickets?view=expediter").json().at("tickets").as_array();
    // Exactly one ticket, so the first is certain to belong to the order just paid.
    ASSERT_EQ(open.size(), 1u);
    // The ticket is changed under its own id and version, not the order's.
    Reply bumped =
        staff(cook, "POST", "/kds/tickets/" + str(open[0].at("id")) + "/actions",
              json::object{{"action", "bump"}, {"version", open[0].at("version")}}, newKey());
    ASSERT_EQ(bumped.status, 200u) << bumped.body;
    EXPECT_EQ(str(bumped.json().at("order").at("status")), "ready");
    EXPECT_EQ(board().at("ready").as_array().size(), 1u);
    // The order is read again after the bump, because the version from the payment may no longer
    // be current.
    json::value list = staff(cashier, "GET", "/orders").json();
    json::object now;
    for (const auto& o : list.at("orders").as_array())
        if (o.at("id").as_string() == id) now = o.as_object();
    Reply collected = staff(cashier, "POST", "/orders/" + id + "/collected",
                            json::object{{"version", now.at("version")}});
    ASSERT_EQ(collected.status, 200u) << collected.body;
    // Collection is recorded in the service part and leaves the status at ready.
    EXPECT_EQ(str(collected.json().at("status")), "ready");
    EXPECT_EQ(str(collected.json().at("payment_status")), "paid");
}

// Sends guest orders again as a phone with a poor connection would, and counts the orders after
// each group of requests: one, then two from two tables, then three with the kiosk.
TEST_F(Service, GuestOrdersTakeEffectOnceUnderARetriedKey) {
    std::string table = tableToken();
    json::object body{
        {"guest_name", "Anu"}, {"notes", "no onion"}, {"items", json::array{line("itm_ind_8", 1)}}};
    // A fixed key instead of newKey(), as the repeat has to use the same one.
    Reply first = guest("POST", "/tables/" + table + "/orders", body, "guest-key-0001");
    ASSERT_EQ(first.status, 200u) << first.body;
    Reply repeat = guest("POST", "/tables/" + table + "/orders", body, "guest-key-0001");
    ASSERT_EQ(repeat.status, 200u) << repeat.body;
    // Equal tracking tokens and numbers show that the first answer came back and no second order
    // was made.
    EXPECT_EQ(repeat.json().at("tracking_token"), first.json().at("tracking_token"));
    EXPECT_EQ(repeat.json().at("order").at("number"), first.json().at("order").at("number"));
    EXPECT_EQ(orderCount(), 1);

    // The same key with another body changes nothing; another link's key is its own.
    json::object changed = body;
    changed["items"] = json::array{line("itm_ind_8", 2)};
    // The quantity differs, so replaying the first answer would hide from the guest that the
    // change was not taken.
    Reply reused = guest("POST", "/tables/" + table + "/orders", changed, "guest-key-0001");
    EXPECT_EQ(reused.status, 409u);
    EXPECT_EQ(errorCode(reused), "idempotency_key_reused");
    // Keys are kept apart by link, so two guests who happen to send the same key both get their
    // order.
    Reply otherTable =
        guest("POST", "/tables/" + tableToken(1) + "/orders", body, "guest-key-0001");
    EXPECT_EQ(otherTable.status, 200u) << otherTable.body;
    EXPECT_EQ(orderCount(), 2);

    Reply missingKey = guest("POST", "/tables/" + table + "/orders", body);
    EXPECT_EQ(errorCode(missingKey), "invalid_idempotency_key");

    // The kiosk: one order and one token for a repeated send.
    std::string kiosk = str(pointOf("kiosk").at("token"));
    Reply k1 = guest("POST", "/self-order/" + kiosk + "/orders", kioskBody(), "kiosk-key-0001");
    Reply k2 = guest("POST", "/self-order/" + kiosk + "/orders", kioskBody(), "kiosk-key-0001");
    ASSERT_EQ(k1.status, 200u) << k1.body;
    // The whole body must match, token number included, or a guest could wait for a number nobody
    // calls.
    EXPECT_EQ(k2.body, k1.body);
    EXPECT_EQ(orderCount(), 3);

    // Tracking follows the order.
    std::string tracking = str(first.json().at("tracking_token"));
    Reply tracked = guest("GET", "/orders/" + tracking);
    ASSERT_EQ(tracked.status, 200u);
    EXPECT_EQ(tracked.json().at("order").at("table_label").as_string(), "Table 1 / Window");
    EXPECT_EQ(tracked.json().at("order").at("notes").as_string(), "no onion");
    EXPECT_EQ(tracked.json().at("order").at("currency").as_string(), "INR");
    // Guests know the order by its tracking token only; the id that staff requests use stays out
    // of the answer.
    EXPECT_FALSE(tracked.json().at("order").as_object().contains("id"));
    Reply status = guest("GET", "/order-status/" + str(k1.json().at("tracking_token")));
    EXPECT_EQ(status.json().at("status").as_string(), "new");
    // The kiosk order is the third order of the day but has token 1, because table orders take no
    // number.
    EXPECT_EQ(status.json().at("token_number").as_int64(), 1);
    EXPECT_FALSE(status.json().at("collected").as_bool());
}

// Tries bodies that are too large, incomplete or of an unknown type on a kiosk link, one fault at
// a time.
TEST_F(Service, PublicBodiesAreBounded) {
    std::string kiosk = str(pointOf("kiosk").at("token"));
    json::array many;
    // 51 lines of one piece each, so the number of lines is at fault and not a quantity.
    for (int i = 0; i < 51; ++i) many.push_back(line("itm_ind_1", 1));
    struct Case {
        const char* what;
        json::object body;
    };
    const Case cases[] = {
        {"too many lines", {{"service_type", "takeaway"}, {"items", many}}},
        {"quantity above 20",
         {{"service_type", "takeaway"}, {"items", json::array{line("itm_ind_1", 21)}}}},
        {"no lines", {{"service_type", "takeaway"}, {"items", json::array{}}}},
        {"name too long",
         {{"service_type", "takeaway"},
          {"guest_name", std::string(41, 'a')},
          {"items", json::array{line("itm_ind_1", 1)}}}},
        {"no service type on a kiosk", {{"items", json::array{line("itm_ind_1", 1)}}}},
        {"unknown service type",
         {{"service_type", "delivery"}, {"items", json::array{line("itm_ind_1", 1)}}}},
    };
    for (const auto& c : cases) {
        // A new key for each case, since one key with different bodies would be refused with 409
        // for that reason.
        Reply r = guest("POST", "/self-order/" + kiosk + "/orders", c.body, newKey());
        EXPECT_EQ(r.status, 400u) << c.what << ": " << r.body;
    }
    // Well formed, but the dish belongs to the second outlet. The link decides the outlet, so the
    // dish is simply not available here.
    Reply gone = guest(
        "POST", "/self-order/" + kiosk + "/orders",
        json::object{{"service_type", "takeaway"}, {"items", json::array{line("itm_kor_1", 1)}}},
        newKey());
    EXPECT_EQ(errorCode(gone), "item_unavailable") << "a dish of another outlet";
    // None of the refused requests may leave an order behind.
    EXPECT_EQ(orderCount(), 0);
}

// Switches one link off, replaces another, and then checks that dead, wrong and made-up links get
// the same answer. It ends by searching the database files for tokens that were given out.
TEST_F(Service, RefusedLinksLookAlikeAndCapabilitiesAreNotStoredInTheClear) {
    json::object kiosk = pointOf("kiosk");
    json::object boardPoint = boardRecord();
    std::string kioskToken = str(kiosk.at("token"));
    std::string boardToken = str(boardPoint.at("token"));
    // At six bits a character, 22 characters hold 132 bits, while 21 would hold only 126.
    EXPECT_GE(kioskToken.size(), 22u) << "at least 128 bits";
    EXPECT_EQ(str(kiosk.at("kiosk_url")), "https://outlet.example/kiosk/" + kioskToken);
    EXPECT_EQ(str(kiosk.at("scan_url")), "https://outlet.example/scan/" + kioskToken);
    EXPECT_EQ(str(boardPoint.at("board_url")), "https://outlet.example/board/" + boardToken);
    // Only staff order at the counter, so it has no public link.
    EXPECT_FALSE(pointOf("counter").contains("token"));

    Reply self = guest("GET", "/self-order/" + kioskToken);
    ASSERT_EQ(self.status, 200u);
    EXPECT_EQ(self.json().at("point").at("kind").as_string(), "kiosk");
    Reply tableSelf = guest("GET", "/self-order/" + tableToken());
    EXPECT_EQ(tableSelf.json().at("point").at("kind").as_string(), "table");
    // Placed while the kiosk is still on; its tracking token is used again after the kiosk has
    // been switched off.
    Reply placed = guest("POST", "/self-order/" + kioskToken + "/orders", kioskBody(), newKey());
    std::string tracking = str(placed.json().at("tracking_token"));

    // Switch the kiosk off and give the board a new link.
    ASSERT_EQ(staff(owner, "PATCH", "/service-points/" + str(kiosk.at("id")),
                    json::object{{"label", "Kiosk 1"}, {"active", false}})
                  .status,
              200u);
    // Rotating keeps the board and its label but gives it another token, so a screen using the old
    // link stops working.
    Reply rotated =
        staff(owner, "PATCH", "/display-boards/" + str(boardPoint.at("id")),
              json::object{{"label", "Pickup board"}, {"active", true}, {"rotate_token", true}});
    ASSERT_EQ(rotated.status, 200u);
    std::string newBoard = str(rotated.json().at("boards").at(0).at("token"));
    EXPECT_NE(newBoard, boardToken);
    EXPECT_EQ(guest("GET", "/boards/" + newBoard).status, 200u);

    // Some of these tokens are real but used on the wrong kind of link, some were valid earlier,
    // and the last two never existed.
    const std::string refusals[] = {
        "/self-order/" + kioskToken,  // switched off
        "/self-order/" + boardToken,  // a board is no ordering link
        "/boards/" + boardToken,      // replaced link
        "/boards/" + kioskToken,      // wrong kind
        "/boards/" + tableToken(),    // a table is no board
        "/tables/" + kioskToken,      // a kiosk is no table
        "/orders/" + kioskToken,      // not a tracking link
        "/order-status/nothing-here", "/self-order/" + std::string(43, 'A'),
    };
    for (const auto& path : refusals) {
        Reply r = guest("GET", path);
        EXPECT_EQ(r.status, 404u) << path;
        // The text is compared in full, because any difference would tell a guest whether a token
        // exists or what it belongs to.
        EXPECT_EQ(r.body, R"({"error":{"code":"not_found","message":"This link is not active."}})")
            << path;
    }
    // Reading and ordering are separate requests, so the switched-off link is tried for both.
    EXPECT_EQ(guest("POST", "/self-order/" + kioskToken + "/orders", kioskBody(), newKey()).status,
              404u);
    EXPECT_EQ(guest("GET", "/order-status/" + tracking).status, 200u)
        << "an order outlives its kiosk's link";

    Reply cashierWrite =
        staff(cashier, "POST", "/service-points", json::object{{"kind", "kiosk"}, {"label", "K"}});
    EXPECT_EQ(cashierWrite.status, 403u);

    // Neither link nor tracking token is in the database files.
    std::string stored;
    // SQLite keeps recent writes in the -wal file until a checkpoint, so searching the main file
    // alone could miss them.
    for (const char* name : {"edge.sqlite", "edge.sqlite-wal"}) {
        std::ifstream in(dir_.path() / name, std::ios::binary);
        stored.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Nothing can be found in an empty string, so unreadable files would otherwise let the search
    // below pass.
    ASSERT_FALSE(stored.empty());
    // Takes one token of each kind: kiosk link, current board link and order tracking.
    for (const auto& secret : {kioskToken, newBoard, tracking})
        EXPECT_EQ(stored.find(secret), std::string::npos);
}

}  // namespace edge::test
