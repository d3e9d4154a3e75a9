/*
 * Checks dish options from end to end through the HTTP API: how they appear on the menu, are
 * priced and stored on an order line, and are edited by the owner. Orders are built with
 * withOptions() or line() and posted by send(), while groups() and group() read the administration
 * list back. A refusal is judged by its status, and often by a second request showing that nothing
 * was stored. Sums are in minor units, so 12000 means 120.00.
 */
#include "support/fixture.hpp"

namespace edge::test {

// Seeded at Indiranagar: Portion (size, Half +0 / Full +120.00) on the
// curries, Extras (add-ons, up to 3: butter +30, cheese +40, gravy +50) on
// Butter Chicken, Paneer Butter Masala, Dal Makhani and two naans, and Meal
// drink (combo) on the Veg Thali.
class OptionGroups : public EdgeTest {
protected:
    // The base class is built before these initialisers run, so edge_ can already answer a login.
    // GoogleTest makes a new fixture object for each test, and both sessions are opened again with
    // it.
    std::string cashier = edge_.login("cashier@demo.example");
    std::string owner = edge_.login("owner@demo.example");

    // Options are sent as bare choice IDs. The client names neither the group nor the price, so
    // the server has to find both from the ID.
    static json::object withOptions(const std::string& item, int quantity, json::array options) {
        json::object l = line(item, quantity);
        l["options"] = std::move(options);
        return l;
    }

    // An empty key is replaced by a new one, so two plain calls are two separate commands. A test
    // of repeated requests passes its own fixed key. The status is not checked here, because many
    // callers expect a refusal.
    Reply send(const json::array& items, const std::string& key = {}) {
        return staff(cashier, "POST", "/orders",
                     json::object{{"table_id", "tbl_ind_4"},
                                  {"source", "pos"},
                                  {"guest_name", ""},
                                  {"notes", ""},
                                  {"items", items}},
                     key.empty() ? newKey() : key);
    }

    // Returning by value detaches the list from the temporary reply. A refused request has no
    // "groups" member, so at() throws instead of passing for an empty list.
    json::array groups() {
        return staff(owner, "GET", "/option-groups").json().at("groups").as_array();
    }

    json::object group(const std::string& id) {
        for (const auto& g : groups())
            if (g.at("id").as_string() == id) return g.as_object();
        // An empty object means that the group is not in the list; the delete test relies on this.
        return {};
    }

    // A group the server accepts as it stands: one choice adds 20.00, the other is free. Each call
    // builds a new object, so a test can spoil one field and know that the refusal comes from that
    // field alone.
    static json::object newGroup() {
        return {{"name", "Dips"},
                {"kind", "addon"},
                {"min_select", 0},
                {"max_select", 2},
                {"active", true},
                {"choices", json::array{json::object{{"name", "Mint chutney"},
                                                     {"price_delta_minor", 2000},
                                                     {"menu_item_id", ""}},
                                        json::object{{"name", "Garlic dip"},
                                                     {"price_delta_minor", 0},
                                                     {"menu_item_id", ""}}}},
                {"menu_item_ids", json::array{"itm_ind_1", "itm_ind_2"}}};
    }
};

TEST_F(OptionGroups, TheMenuCarriesEachDishsActiveGroups) {
    json::array items = staff(cashier, "GET", "/menu").json().at("items").as_array();
    // The return type is written out because the bare braces at the end give the compiler nothing
    // to deduce from. ADD_FAILURE does not stop the test; the empty object does, when the caller's
    // at() throws on it.
    auto dish = [&](const std::string& id) -> json::object {
        for (const auto& i : items)
            if (i.at("id").as_string() == id) return i.as_object();
        ADD_FAILURE() << id << " is not on the menu";
        return {};
    };
    // A dish without groups still carries the member, as an empty array.
    EXPECT_TRUE(dish("itm_ind_1").at("option_groups").as_array().empty());
    auto dal = dish("itm_ind_10").at("option_groups").as_array();
    // This has to be an ASSERT, since the lines below index both groups. They also fix the order:
    // Portion comes before Extras.
    ASSERT_EQ(dal.size(), 2u);
    EXPECT_EQ(dal[0].at("name").as_string(), "Portion");
    EXPECT_EQ(dal[0].at("kind").as_string(), "size");
    EXPECT_EQ(dal[0].at("min_select").as_int64(), 1);
    EXPECT_EQ(dal[0].at("choices").as_array()[1].at("name").as_string(), "Full");
    // The delta is what Full adds to the dish's own price, not the price of a full portion.
    EXPECT_EQ(dal[0].at("choices").as_array()[1].at("price_delta_minor").as_int64(), 12000);
    EXPECT_EQ(dal[1].at("name").as_string(), "Extras");
    auto thali = dish("itm_ind_thali").at("option_groups").as_array();
    ASSERT_EQ(thali.size(), 1u);
    EXPECT_EQ(thali[0].at("kind").as_string(), "combo");
    // A combo choice points to another dish on the menu, while add-on choices leave this ID empty.
    EXPECT_EQ(thali[0].at("choices").as_array()[0].at("menu_item_id").as_string(), "itm_ind_36");
    // The administration fields stay in the administration list.
    EXPECT_FALSE(dal[0].as_object().contains("version"));
}

TEST_F(OptionGroups, ChoicesArePricedFromTheServerAndKeptOnTheLine) {
    // Dal Makhani 290.00 + Full 120.00 + butter 30.00 + gravy 50.00, picked in any order.
    json::object dal = withOptions("itm_ind_10", 2, {"ogr_ind_2_3", "ogr_ind_1_2", "ogr_ind_2_1"});
    // A price sent by the client must have no effect on the sums below.
    dal["price_minor"] = 1;
    Reply r = send({dal, withOptions("itm_ind_thali", 1, {"ogr_ind_3_4"}), line("itm_ind_1", 1)});
    ASSERT_EQ(r.status, 200u) << r.body;
    auto order = r.json().as_object();
    auto& items = order.at("items").as_array();
    // Deltas join the unit price before the quantity is applied: 2 × 490.00 = 980.00. Adding them
    // once per line would give 2 × 290.00 + 200.00 = 780.00.
    EXPECT_EQ(items[0].at("unit_price_minor").as_int64(), 49000);
    EXPECT_EQ(items[0].at("total_minor").as_int64(), 98000);
    // Array equality is ordered, so this also checks that choices come back by group and then by
    // choice, not in the order they were sent. The line holds names and prices as well as IDs.
    EXPECT_EQ(items[0].at("options"), (json::array{json::object{{"id", "ogr_ind_1_2"},
                                                                {"group", "Portion"},
                                                                {"name", "Full"},
                                                                {"price_delta_minor", 12000}},
                                                   json::object{{"id", "ogr_ind_2_1"},
                                                                {"group", "Extras"},
                                                                {"name", "Extra butter"},
                                                                {"price_delta_minor", 3000}},
                                                   json::object{{"id", "ogr_ind_2_3"},
                                                                {"group", "Extras"},
                                                                {"name", "Extra gravy"},
                                                                {"price_delta_minor", 5000}}}));
    EXPECT_EQ(items[1].at("total_minor").as_int64(), 40000);  // thali 380.00 + mango lassi 20.00
    EXPECT_TRUE(items[2].at("options").as_array().empty());
    // 980.00 + 400.00 + 320.00 = 1700.00; the plain dish adds its menu price alone.
    EXPECT_EQ(order.at("total_minor").as_int64(), 98000 + 40000 + 32000);
    // The order list gives back the same lines.
    auto listed = staff(cashier, "GET", "/orders").json().at("orders").as_array()[0];
    EXPECT_EQ(listed.at("items").as_array()[0].at("options"), items[0].at("options"));
}

TEST_F(OptionGroups, BrokenChoicesAreRefusedNamingTheDish) {
    // Built by hand because withOptions() accepts only an array.
    auto textOptions = line("itm_ind_10", 1);
    textOptions["options"] = "ogr_ind_1_1";
    // Apart from the missing portion, the array cases with text IDs include a valid portion, so
    // they fail for the named reason and not for lack of a portion.
    const std::vector<std::pair<const char*, json::object>> cases = {
        {"required portion missing", line("itm_ind_10", 1)},
        {"two portions", withOptions("itm_ind_10", 1, {"ogr_ind_1_1", "ogr_ind_1_2"})},
        {"unknown choice", withOptions("itm_ind_10", 1, {"ogr_ind_1_1", "och_nope"})},
        {"a choice of another dish", withOptions("itm_ind_10", 1, {"ogr_ind_1_1", "ogr_ind_3_1"})},
        {"the same choice twice",
         withOptions("itm_ind_10", 1, {"ogr_ind_1_1", "ogr_ind_2_1", "ogr_ind_2_1"})},
        {"options as text", textOptions},
        {"a choice that is not text", withOptions("itm_ind_10", 1, {7})},
    };
    for (const auto& [name, bad] : cases) {
        SCOPED_TRACE(name);
        // The good line goes first. A message that begins with Dal Makhani therefore shows that
        // the server named the faulty line and not simply the first one.
        Reply r = send({line("itm_ind_1", 1), bad});
        EXPECT_EQ(r.status, 400u) << r.body;
        EXPECT_EQ(errorCode(r), "invalid_options");
        EXPECT_TRUE(std::string(r.json().at("error").at("message").as_string())
                        .starts_with("Dal Makhani: "))
            << r.body;
    }
    // The choice exists, but Paneer Tikka has no groups, so even a real ID is refused there.
    Reply plain = send({withOptions("itm_ind_1", 1, {"ogr_ind_2_1"})});
    EXPECT_EQ(plain.status, 400u);
    EXPECT_TRUE(std::string(plain.json().at("error").at("message").as_string())
                    .starts_with("Paneer Tikka: "));
    // The good lines sent along with the bad ones were not stored either: an order is taken whole
    // or not at all.
    EXPECT_TRUE(staff(cashier, "GET", "/orders").json().at("orders").as_array().empty());
}

TEST_F(OptionGroups, PreparationLimitsCountAsTheClientDoes) {
    // 61 chillies are 61 characters but 122 UTF-16 units: over the 120 a request may have.
    std::string chillies;
    // Each chilli lies outside the basic plane and takes a surrogate pair in UTF-16. A count of
    // characters would see 61 and let the text through.
    for (int i = 0; i < 61; ++i) chillies += "\xF0\x9F\x8C\xB6";
    auto tooLong = line("itm_ind_1", 1);
    tooLong["modifiers"] = json::array{json::string(chillies)};
    EXPECT_EQ(send({tooLong}).status, 400u);
    auto allergen = line("itm_ind_1", 1);
    // Counted by characters this is exactly 1,000 and would pass; the last symbol's second unit
    // takes it over.
    allergen["allergen_notes"] = std::string(999, 'a') + "\xF0\x9F\xA5\x9C";  // 1,001 units
    EXPECT_EQ(send({allergen}).status, 400u);
    // The limit itself is allowed: 1,000 units pass.
    allergen["allergen_notes"] = std::string(1000, 'a');
    EXPECT_EQ(send({allergen}).status, 200u);
}

TEST_F(OptionGroups, AnOrderWithOptionsIsCreatedOnceForOneKey) {
    json::array items{withOptions("itm_ind_10", 1, {"ogr_ind_1_2"})};
    Reply first = send(items, "options-key-0001");
    Reply again = send(items, "options-key-0001");
    ASSERT_EQ(first.status, 200u) << first.body;
    EXPECT_EQ(again.status, 200u);
    // Equal bodies mean the same order ID, so the second reply repeats the first answer and does
    // not describe a new order.
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(staff(cashier, "GET", "/orders").json().at("orders").as_array().size(), 1u);
    // Other choices under the same key are another command, refused.
    Reply changed = send({withOptions("itm_ind_10", 1, {"ogr_ind_1_1"})}, "options-key-0001");
    // Only the portion differs from the first request, so the options must be part of what is
    // compared for a key.
    EXPECT_EQ(changed.status, 409u);
    EXPECT_EQ(staff(cashier, "GET", "/orders").json().at("orders").as_array().size(), 1u);
}

TEST_F(OptionGroups, OwnersCreateEditAndDeleteGroups) {
    Reply created = staff(owner, "POST", "/option-groups", newGroup());
    ASSERT_EQ(created.status, 200u) << created.body;
    json::object dips;
    // The answer needs a name: a loop straight over created.json() could read from a temporary
    // that is already destroyed.
    json::value answer = created.json();
    for (const auto& g : answer.at("groups").as_array())
        if (g.at("name").as_string() == "Dips") dips = g.as_object();
    ASSERT_FALSE(dips.empty());
    EXPECT_EQ(dips.at("version").as_int64(), 1);
    EXPECT_EQ(dips.at("menu_item_ids"), (json::array{"itm_ind_1", "itm_ind_2"}));
    std::string id(dips.at("id").as_string());
    auto choices = dips.at("choices").as_array();
    ASSERT_EQ(choices.size(), 2u);

    // An order taken now keeps its choice whatever happens to the group later.
    std::string mint(choices[0].at("id").as_string());
    ASSERT_EQ(send({withOptions("itm_ind_1", 1, {mint})}).status, 200u);

    // Edit: rename the first choice, drop the second, add one; the kept choice keeps its ID.
    json::object body = newGroup();
    body["version"] = 1;
    // The list sent replaces the old one. An entry with an ID updates that choice, an entry
    // without one is new, and a stored choice left out is dropped.
    body["choices"] = json::array{
        json::object{
            {"id", mint}, {"name", "Mint dip"}, {"price_delta_minor", 2500}, {"menu_item_id", ""}},
        json::object{{"name", "Tamarind"}, {"price_delta_minor", 1000}, {"menu_item_id", ""}}};
    Reply edited = staff(owner, "PATCH", "/option-groups/" + id, body);
    ASSERT_EQ(edited.status, 200u) << edited.body;
    json::object now = group(id);
    EXPECT_EQ(now.at("version").as_int64(), 2);
    EXPECT_EQ(now.at("choices").as_array()[0].at("id").as_string(), mint);
    EXPECT_EQ(now.at("choices").as_array()[0].at("name").as_string(), "Mint dip");
    EXPECT_EQ(now.at("choices").as_array()[1].at("name").as_string(), "Tamarind");

    // The body still says version 1 while the group is now at 2, so sending the same edit again is
    // a conflict.
    Reply stale = staff(owner, "PATCH", "/option-groups/" + id, body);
    EXPECT_EQ(stale.status, 409u);
    EXPECT_EQ(errorCode(stale), "version_conflict");

    Reply deleted = staff(owner, "DELETE", "/option-groups/" + id);
    ASSERT_EQ(deleted.status, 200u);
    EXPECT_TRUE(group(id).empty());
    EXPECT_EQ(staff(owner, "DELETE", "/option-groups/" + id).status, 404u);
    // The order keeps the name and price from the moment it was taken: Mint chutney at 20.00, not
    // Mint dip at 25.00, even though the group is gone.
    auto kept = staff(cashier, "GET", "/orders")
                    .json()
                    .at("orders")
                    .as_array()[0]
                    .at("items")
                    .as_array()[0];
    EXPECT_EQ(kept.at("options").as_array()[0].at("name").as_string(), "Mint chutney");
    EXPECT_EQ(kept.at("total_minor").as_int64(), 32000 + 2000);
}

TEST_F(OptionGroups, AnInactiveGroupLeavesTheMenuAndItsChoicesAreRefused) {
    json::object portion = group("ogr_ind_1");
    // An edit sends the whole group. Choices and dishes are copied from the current state with
    // their IDs, so switching active off is the only real change, and the refusal below cannot
    // come from a changed ID.
    json::object body{{"name", portion.at("name")},
                      {"kind", "size"},
                      {"min_select", 1},
                      {"max_select", 1},
                      {"active", false},
                      {"choices", portion.at("choices")},
                      {"menu_item_ids", portion.at("menu_item_ids")},
                      {"version", portion.at("version")}};
    ASSERT_EQ(staff(owner, "PATCH", "/option-groups/ogr_ind_1", body).status, 200u);
    EXPECT_EQ(send({line("itm_ind_11", 1)}).status, 200u) << "no portion is required any more";
    EXPECT_EQ(send({withOptions("itm_ind_11", 1, {"ogr_ind_1_2"})}).status, 400u);
    // Unlike a deleted group, an inactive one stays in the owner's list and can be found by its
    // ID.
    EXPECT_FALSE(group("ogr_ind_1").at("active").as_bool());
}

TEST_F(OptionGroups, GroupRulesAreCheckedOnTheServer) {
    // Puts one bad value into a valid group, leaving a single possible cause for the 400.
    auto with = [](const char* key, json::value v) {
        json::object b = newGroup();
        b[key] = std::move(v);
        return b;
    };
    auto choice = [](const char* name, std::int64_t delta, const char* dish) {
        return json::object{{"name", name}, {"price_delta_minor", delta}, {"menu_item_id", dish}};
    };
    // Only the kind changes. The base group allows two choices, which is fine for an add-on but
    // not for a size.
    json::object size = newGroup();
    size["kind"] = "size";
    // Exactly one choice is required here, so the unknown dish is the only fault left.
    json::object combo = newGroup();
    combo["kind"] = "combo";
    combo["min_select"] = 1;
    combo["max_select"] = 1;
    combo["choices"] = json::array{choice("Chai", 0, "itm_nope")};
    json::object tooMany = newGroup();
    json::array many;
    for (int i = 0; i < 31; ++i) many.push_back(choice("x", 0, ""));
    tooMany["choices"] = many;
    // Some faults depend on the kind: a minimum of two fits the maximum of two, yet is refused for
    // an add-on.
    const std::vector<std::pair<const char*, json::object>> cases = {
        {"blank name", with("name", "   ")},
        {"name over 60", with("name", json::string(std::string(61, 'n')))},
        {"unknown kind", with("kind", "side")},
        {"size allowing two", size},
        {"add-on requiring two", with("min_select", 2)},
        {"add-on allowing eleven", with("max_select", 11)},
        {"no choices", with("choices", json::array{})},
        {"a choice without a name", with("choices", json::array{choice(" ", 0, "")})},
        {"a negative price", with("choices", json::array{choice("Dip", -100, "")})},
        {"a dish on an add-on choice",
         with("choices", json::array{choice("Chai", 0, "itm_ind_36")})},
        {"a combo dish that does not exist", combo},
        {"a dish of the other outlet", with("menu_item_ids", json::array{"itm_kor_1"})},
        {"thirty-one choices", tooMany},
    };
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        Reply r = staff(owner, "POST", "/option-groups", body);
        EXPECT_EQ(r.status, 400u) << r.body;
    }
    // Only the three seeded groups remain, so none of the refused ones was stored.
    EXPECT_EQ(groups().size(), 3u);
    // The body is valid, so the 403 can only come from the role. A cashier may not read this list
    // either and sees groups through the menu.
    EXPECT_EQ(staff(cashier, "POST", "/option-groups", newGroup()).status, 403u);
    EXPECT_EQ(staff(cashier, "GET", "/option-groups").status, 403u);
}

}  // namespace edge::test
