// Every write refuses a value its page would never send, with a 400 that
// names the field: the pages' bounds hold for every client, not only them.
#include "support/fixture.hpp"

namespace edge::test {
namespace {

// as_string() throws when the value isn't a string, so a changed answer format fails at once
// instead of passing an empty id along.
std::string str(const json::value& v) { return std::string(v.as_string()); }

// Takes the body by value, so the shared const bodies stay unchanged between cases. It replaces
// the named field or adds it when absent, and calls can be nested to change two fields.
json::object with(json::object body, const std::string& name, json::value value) {
    body[name] = std::move(value);
    return body;
}

// ASCII only, so the length is the same in bytes, characters and UTF-16 units, and a bound is
// tested without regard to how it is counted.
json::value chars(std::size_t count) { return json::string(std::string(count, 'a')); }

// `count` characters, but twice as many UTF-16 code units, which is how the
// page's text inputs count.
json::value emoji(int count) {
    // One such character is four bytes in UTF-8 and two units in UTF-16: emoji(41) is 41
    // characters, 82 units and 164 bytes.
    std::string out;
    for (int i = 0; i < count; ++i) out += "\xF0\x9F\x8D\x9B";  // 🍛
    return json::string(out);
}

}  // namespace

class Validation : public EdgeTest {
protected:
    Validation() : EdgeTest({"--public-origin", "https://outlet.example"}) {}
    std::string owner = edge_.login("owner@demo.example");
};

TEST_F(Validation, EveryWriteRefusesWhatThePageWouldNotSendNamingTheField) {
    // The local variable hides the inherited order() method, hence this->. The order gives the
    // status, payment and collection cases a real path, and it is the one order expected at the
    // end.
    json::object order = this->order(owner, json::array{line("itm_ind_1", 1)});
    std::string orderPath = "/orders/" + str(order.at("id"));
    // The table's guest token forms the path of the public order requests further down, which
    // carry no login.
    std::string tableLink =
        str(staff(owner, "GET", "/tables").json().at("tables").at(0).at("guest_token"));
    json::object points = staff(owner, "GET", "/service-points").json().as_object();
    std::string kioskLink, kioskId, counterId;
    for (const auto& p : points.at("points").as_array()) {
        // The comma keeps both assignments under the one if. The kiosk's token is for the public
        // path and its id for the staff path.
        if (p.at("kind") == "kiosk") kioskLink = str(p.at("token")), kioskId = str(p.at("id"));
        if (p.at("kind") == "counter") counterId = str(p.at("id"));
    }
    std::string boardId = str(points.at("boards").at(0).at("id"));

    // The const bodies from here on are valid starting points. A case alters a copy, usually in
    // one field, so that the field named in the error can be traced to that change. When an
    // endpoint gains a required field, add it here first, or its cases will fail for the wrong
    // reason.
    const json::object table{{"number", 40}, {"label", "Patio"}, {"seats", 4}};
    const json::object dish{{"name", "Kesari"},    {"category", "Desserts"}, {"description", ""},
                            {"price_minor", 9000}, {"dietary", "veg"},       {"available", true}};
    const json::object plainLine = line("itm_ind_1", 1);
    const json::object staffOrder{{"table_id", "tbl_ind_2"},
                                  {"source", "pos"},
                                  {"guest_name", ""},
                                  {"notes", ""},
                                  {"items", json::array{plainLine}}};
    const json::object guestOrder{
        {"guest_name", ""}, {"notes", ""}, {"items", json::array{plainLine}}};
    const json::object kioskOrder{
        {"guest_name", ""}, {"service_type", "takeaway"}, {"items", json::array{plainLine}}};
    // Builds a staff order whose single line has one field changed. As that line is the first in
    // the array, the edge must name the field with its index, such as items[0].quantity.
    auto orderWithLine = [&](const std::string& name, json::value value) {
        return with(staffOrder, "items", json::array{with(plainLine, name, std::move(value))});
    };
    // Each entry is short and ordinary, so the list can be refused only for its length of 21.
    json::array manyRequests;
    for (int i = 0; i < 21; ++i) manyRequests.push_back(json::string("less oil"));
    const json::object group{
        {"name", "Extras"},
        {"kind", "addon"},
        {"min_select", 0},
        {"max_select", 3},
        {"choices", json::array{json::object{{"name", "Cheese"}, {"price_delta_minor", 3000}}}}};
    const json::object station{{"name", "Grill"}, {"sort_order", 5}};
    const json::object point{{"label", "Front"}, {"active", true}};
    const json::object newStaff{{"name", "Asha"},
                                {"email", "asha@demo.example"},
                                {"role", "cashier"},
                                {"password", "a long initial password"}};

    // The last member is the exact field name expected in the error, including any array index.
    struct Case {
        std::string method, path;
        json::object body;
        std::string field;
    };
    // Many values sit just outside a bound: 51 seats and a 121-letter dish name are refused here,
    // while the last test has 50 and 120 accepted. The emoji cases fit when counted in characters
    // but not in UTF-16 units: 41 of them make 82 units for a label that may have 80. Other cases
    // leave out a required field, such as the board without "active", or break a relation between
    // two fields, such as 50 tendered for an amount of 100.
    const std::vector<Case> cases = {
        {"PATCH",
         "/brand",
         {{"brand_name", chars(81)}, {"primary_color", "#112233"}},
         "brand_name"},
        {"PATCH", "/brand", {{"brand_name", "  "}, {"primary_color", "#112233"}}, "brand_name"},
        {"PATCH", "/brand", {{"brand_name", "Ok"}, {"primary_color", "red"}}, "primary_color"},

        {"POST", "/tables", with(table, "seats", 51), "seats"},
        {"POST", "/tables", with(table, "seats", 0), "seats"},
        {"POST", "/tables", with(table, "number", 0), "number"},
        {"POST", "/tables", with(table, "number", 4.5), "number"},
        {"POST", "/tables", with(table, "label", chars(81)), "label"},
        {"POST", "/tables", with(table, "label", emoji(41)), "label"},
        {"POST", "/tables", with(table, "label", " "), "label"},
        {"PATCH", "/tables/tbl_ind_3", with(table, "seats", 51), "seats"},

        {"POST", "/menu", with(dish, "name", chars(121)), "name"},
        {"POST", "/menu", with(dish, "category", chars(81)), "category"},
        {"POST", "/menu", with(dish, "description", chars(501)), "description"},
        {"POST", "/menu", with(dish, "dietary", "meat"), "dietary"},
        {"POST", "/menu", with(dish, "price_minor", 0), "price_minor"},
        {"POST", "/menu", with(dish, "available", "yes"), "available"},
        {"PATCH", "/menu/itm_ind_2", with(dish, "description", chars(501)), "description"},
        {"POST", "/menu/import", {{"csv", "name,category,price\n"}, {"apply", "yes"}}, "apply"},

        {"POST", "/orders", with(staffOrder, "guest_name", chars(101)), "guest_name"},
        {"POST", "/orders", with(staffOrder, "guest_name", emoji(51)), "guest_name"},
        {"POST", "/orders", with(staffOrder, "notes", chars(501)), "notes"},
        {"POST", "/orders", with(staffOrder, "source", "web"), "source"},
        {"POST", "/orders",
         with(with(staffOrder, "table_id", json::string(counterId)), "service_type", "delivery"),
         "service_type"},
        {"POST", "/orders", orderWithLine("quantity", 21), "items[0].quantity"},
        {"POST", "/orders", orderWithLine("notes", chars(201)), "items[0].notes"},
        {"POST", "/orders", orderWithLine("course", "soup"), "items[0].course"},
        {"POST", "/orders", orderWithLine("modifiers", manyRequests), "items[0].modifiers"},
        {"POST", "/orders", orderWithLine("modifiers", json::array{chars(121)}),
         "items[0].modifiers"},
        {"POST", "/orders", orderWithLine("allergen_notes", chars(1001)),
         "items[0].allergen_notes"},
        {"PATCH", orderPath + "/status", {{"status", "done"}, {"version", 1}}, "status"},
        {"PATCH",
         orderPath + "/status",
         {{"status", "cancelled"}, {"version", 1}, {"reason", "no"}},
         "reason"},
        {"PATCH",
         orderPath + "/status",
         {{"status", "cancelled"}, {"version", 1}, {"reason", chars(501)}},
         "reason"},
        {"POST", orderPath + "/payments", {{"method", "cheque"}, {"amount_minor", 100}}, "method"},
        {"POST",
         orderPath + "/payments",
         {{"method", "cash"}, {"amount_minor", 0}},
         "amount_minor"},
        {"POST",
         orderPath + "/payments",
         {{"method", "card"}, {"amount_minor", 100}, {"reference", chars(101)}},
         "reference"},
        {"POST",
         orderPath + "/payments",
         {{"method", "cash"}, {"amount_minor", 100}, {"tendered_minor", 50}},
         "tendered_minor"},
        {"POST",
         "/tables/tbl_ind_1/payments",
         {{"method", "cash"}, {"amount_minor", 100}, {"expected_orders", json::array{}}},
         "expected_orders"},

        {"POST", "/kds/stations", with(station, "name", chars(81)), "name"},
        {"POST", "/kds/stations", with(station, "sort_order", 1000), "sort_order"},
        {"PATCH", "/kds/stations/kitchen", with(with(station, "version", 1), "sort_order", -1),
         "sort_order"},
        {"PATCH",
         "/kds/routing/itm_ind_1",
         {{"station_id", "kitchen"}, {"course", "soup"}, {"version", 1}},
         "course"},
        {"POST", "/kds/tickets/tkt_none/actions", {{"action", "eat"}, {"version", 1}}, "action"},

        {"POST", "/option-groups", with(group, "name", chars(61)), "name"},
        {"POST", "/option-groups", with(group, "kind", "extra"), "kind"},
        {"POST", "/option-groups", with(group, "max_select", 11), "max_select"},
        {"POST", "/option-groups",
         with(group, "choices",
              json::array{json::object{{"name", chars(61)}, {"price_delta_minor", 0}}}),
         "choices[0].name"},

        {"POST", "/service-points", {{"kind", "drone"}, {"label", "Front"}}, "kind"},
        {"POST", "/service-points", {{"kind", "counter"}, {"label", chars(81)}}, "label"},
        {"PATCH", "/service-points/" + kioskId, with(point, "label", ""), "label"},
        {"PATCH", "/display-boards/" + boardId, {{"label", "Board"}}, "active"},
        {"POST", orderPath + "/collected", {{"version", 0}}, "version"},

        {"POST", "/staff", with(newStaff, "name", chars(81)), "name"},
        {"POST", "/staff", with(newStaff, "email", "two@@demo.example"), "email"},
        {"POST", "/staff", with(newStaff, "role", "chef"), "role"},
        {"POST", "/staff", with(newStaff, "password", chars(13)), "password"},
        {"POST", "/staff", with(newStaff, "password", chars(1025)), "password"},
        {"PATCH",
         "/staff/usr_cashier",
         {{"expected_role", "cashier"}, {"expected_active", true}, {"permission_scope", "tenant"}},
         "role"},
        {"PATCH",
         "/staff/usr_cashier",
         {{"expected_role", "cashier"},
          {"expected_active", true},
          {"role", "manager"},
          {"permission_scope", "outlet"}},
         "permission_scope"},
    };
    // The checks use EXPECT, so one failing case doesn't hide the ones after it. Since these
    // writes share one edge, a case wrongly accepted could also affect later cases, so look at the
    // first failure first.
    for (const auto& c : cases) {
        // The body is cut to 160 characters because some cases carry over a thousand letters.
        SCOPED_TRACE(c.method + " " + c.path + " " + json::serialize(c.body).substr(0, 160));
        // The owner sends all of these, so a missing permission can't be what stops them. Each
        // request gets a key of its own.
        Reply r = staff(owner, c.method, c.path, c.body, newKey());
        EXPECT_EQ(r.status, 400u) << r.body.substr(0, 300);
        EXPECT_EQ(errorCode(r), "invalid_request");
        json::value v = r.json();
        // The order of the conditions matters: at("field") would throw on an error without that
        // member, so contains() is asked first and the case then fails with the body printed.
        EXPECT_TRUE(v.is_object() && v.at("error").as_object().contains("field") &&
                    v.at("error").at("field") == c.field.c_str())
            << r.body.substr(0, 300);
    }

    // Has no method because these are all POST requests.
    struct GuestCase {
        std::string path;
        json::object body;
        std::string field;
    };
    // The two kinds of guest link have different bounds: a kiosk order is refused at 41 letters of
    // name and 301 of notes, while the table cases use 101 and 501. The kiosk body has no notes to
    // begin with, so with() adds them.
    const std::vector<GuestCase> guestCases = {
        {"/tables/" + tableLink + "/orders", with(guestOrder, "guest_name", chars(101)),
         "guest_name"},
        {"/tables/" + tableLink + "/orders", with(guestOrder, "notes", chars(501)), "notes"},
        {"/tables/" + tableLink + "/orders",
         with(guestOrder, "items", json::array{line("itm_ind_1", 21)}), "items[0].quantity"},
        {"/self-order/" + kioskLink + "/orders", with(kioskOrder, "guest_name", chars(41)),
         "guest_name"},
        {"/self-order/" + kioskLink + "/orders", with(kioskOrder, "notes", chars(301)), "notes"},
        {"/self-order/" + kioskLink + "/orders", with(kioskOrder, "service_type", "delivery"),
         "service_type"},
    };
    for (const auto& c : guestCases) {
        SCOPED_TRACE(c.path + " " + json::serialize(c.body).substr(0, 160));
        // Bypasses staff(), which would add the outlet and the staff prefix. Token and outlet stay
        // empty, so the link in the path is all that tells the edge where the order belongs.
        Reply r = edge_.send(
            {"POST", "/api/v1/public" + c.path, json::serialize(c.body), {}, {}, newKey()});
        EXPECT_EQ(r.status, 400u) << r.body.substr(0, 300);
        json::value v = r.json();
        EXPECT_TRUE(v.is_object() && v.at("error").as_object().contains("field") &&
                    v.at("error").at("field") == c.field.c_str())
            << r.body.substr(0, 300);
    }

    // Nothing refused took effect: the only order is the one made above.
    EXPECT_EQ(staff(owner, "GET", "/orders").json().at("orders").as_array().size(), 1u);
}

// The counterpart of the refusals: it shows that the bounds are inclusive and that the test above
// doesn't pass merely because these writes always fail.
TEST_F(Validation, TheLargestValuesThePageSendsAreTaken) {
    // 40 emoji are 80 UTF-16 units but 160 bytes, so a label limit of 80 counted in bytes would
    // wrongly refuse this table.
    Reply added = staff(owner, "POST", "/tables",
                        json::object{{"number", 40}, {"label", emoji(40)}, {"seats", 50}});
    EXPECT_EQ(added.status, 200u) << added.body;
    // Name, category and description are each one letter shorter than the value refused above:
    // 120, 80 and 500. The price is the smallest positive amount, and an empty dietary value is
    // allowed although an unknown word is not.
    Reply dish = staff(owner, "POST", "/menu",
                       json::object{{"name", chars(120)},
                                    {"category", std::string(80, 'b')},
                                    {"description", std::string(500, 'c')},
                                    {"price_minor", 1},
                                    {"dietary", ""},
                                    {"available", true}});
    EXPECT_EQ(dish.status, 200u) << dish.body;
}

}  // namespace edge::test
