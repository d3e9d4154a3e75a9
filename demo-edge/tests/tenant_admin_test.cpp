// The owner's administration overview, the menu and table audit, and staff
// created from the first-run setup.
#include "support/fixture.hpp"

namespace edge::test {
namespace {

class TenantAdmin : public EdgeTest {
protected:
    std::string owner = edge_.login("owner@demo.example");

    // Returns the action names in the order the edge lists them, so a test can check order and
    // count in one comparison. It asks for the default outlet, kOutlet1.
    std::vector<std::string> actions() {
        std::vector<std::string> out;
        json::value audit = staff(owner, "GET", "/audit").json();
        for (const auto& e : audit.at("events").as_array())
            out.emplace_back(e.at("action").as_string());
        return out;
    }
};

TEST_F(TenantAdmin, TheOverviewCountsTheOutletForItsOwnerOnly) {
    Reply r = staff(owner, "GET", "/admin/overview");
    ASSERT_EQ(r.status, 200u) << r.body;
    auto o = r.json().as_object();
    EXPECT_EQ(o.at("tenant").at("slug").as_string(), "demo");
    EXPECT_EQ(o.at("brand").at("currency").as_string(), "INR");
    EXPECT_EQ(o.at("current_outlet").at("name").as_string(), "Indiranagar");
    EXPECT_EQ(o.at("accessible_outlets").as_array().size(), 2u);
    EXPECT_EQ(o.at("staff").at("assigned").as_int64(), 5);
    EXPECT_EQ(o.at("staff").at("by_role").at("cashier").as_int64(), 1);
    // The count is compared with the menu list itself, so the check still holds when demo dishes
    // are added or removed.
    auto menu = staff(owner, "GET", "/menu").json().at("items").as_array();
    EXPECT_EQ(o.at("menu").at("items").as_int64(), static_cast<std::int64_t>(menu.size()));
    EXPECT_EQ(o.at("tables").at("tables").as_int64(), 12);
    EXPECT_EQ(o.at("tables").at("occupied").as_int64(), 0);

    // One order with quantity 2 on one table must count as one occupied table and one outstanding
    // order, not two. The total is only required to be above zero, which keeps the test free of
    // the dish's price.
    order(owner, json::array{line("itm_ind_1", 2)});
    auto tables = staff(owner, "GET", "/admin/overview").json().at("tables").as_object();
    EXPECT_EQ(tables.at("occupied").as_int64(), 1);
    EXPECT_EQ(tables.at("outstanding_orders").as_int64(), 1);
    EXPECT_GT(tables.at("outstanding_total_minor").as_int64(), 0);

    // A manager is refused both the overview and the audit, although the same requests succeed for
    // the owner.
    std::string manager = edge_.login("manager@demo.example");
    EXPECT_EQ(staff(manager, "GET", "/admin/overview").status, 403u);
    EXPECT_EQ(staff(manager, "GET", "/audit").status, 403u);
}

TEST_F(TenantAdmin, MenuAndTableChangesAreAuditedNewestFirst) {
    // The exact list compared further down relies on this: loading the demo data must leave no
    // audit events behind.
    EXPECT_TRUE(actions().empty());
    json::object dish{{"name", "Rava Dosa"},  {"category", "South Indian"}, {"description", ""},
                      {"price_minor", 15000}, {"dietary", "veg"},           {"available", true}};
    std::string id(staff(owner, "POST", "/menu", dish).json().at("id").as_string());
    dish["price_minor"] = 16000;
    ASSERT_EQ(staff(owner, "PATCH", "/menu/" + id, dish).status, 200u);
    // The same values again change nothing and record nothing.
    ASSERT_EQ(staff(owner, "PATCH", "/menu/" + id, dish).status, 200u);
    // A second kind of record goes through the same create and update steps, so the final list
    // shows both kinds in one sequence.
    json::object table{{"number", 40}, {"label", "Table 40"}, {"seats", 4}};
    std::string tableId(staff(owner, "POST", "/tables", table).json().at("id").as_string());
    table["seats"] = 6;
    ASSERT_EQ(staff(owner, "PATCH", "/tables/" + tableId, table).status, 200u);

    // Five writes lead to four entries, because the repeated PATCH adds none. An exact comparison
    // catches an extra entry as well as a missing or misplaced one.
    EXPECT_EQ(actions(), (std::vector<std::string>{"table.updated", "table.created", "menu.updated",
                                                   "menu.created"}));
    // With the newest first, index 2 is the menu update: the two table events come before it. Its
    // detail must show the new price in major units, so 16000 becomes 160.00.
    auto latest = staff(owner, "GET", "/audit").json().at("events").at(2).as_object();
    EXPECT_EQ(latest.at("entity_id").as_string(), id);
    EXPECT_EQ(latest.at("detail").as_string().subview().find("160.00") != std::string::npos, true)
        << latest.at("detail");
    // Audit is per outlet.
    EXPECT_TRUE(staff(owner, "GET", "/audit", nullptr, {}, kOutlet2)
                    .json()
                    .at("events")
                    .as_array()
                    .empty());
}

TEST_F(TenantAdmin, StaffFromTheFirstRunFollowTheStricterRule) {
    // The name is sent with spaces around it in each call, so the first answer can show that they
    // are trimmed.
    auto create = [&](const std::string& email, const std::string& role,
                      const std::string& password) {
        return staff(owner, "POST", "/staff",
                     json::object{{"name", "  Ravi Kumar "},
                                  {"email", email},
                                  {"role", role},
                                  {"password", password}});
    };
    // This password is exactly 14 bytes long and is accepted, while the 13-byte one further down
    // is refused. The email is sent in mixed case and must come back in lower case, which is also
    // the form used to log in.
    Reply r = create("Ravi@Demo.Example", "cashier", "fourteen-bytes");
    ASSERT_EQ(r.status, 200u) << r.body;
    EXPECT_EQ(r.json().at("email").as_string(), "ravi@demo.example");
    EXPECT_EQ(r.json().at("name").as_string(), "Ravi Kumar");
    EXPECT_EQ(r.json().at("outlet_ids").at(0).as_string(), kOutlet1);
    EXPECT_FALSE(edge_.login("ravi@demo.example", "fourteen-bytes").empty());

    // The address was first given in mixed case, so this conflict shows that uniqueness applies to
    // the lower-case form.
    EXPECT_EQ(create("ravi@demo.example", "cashier", "another-password").status, 409u);
    EXPECT_EQ(create("new1@demo.example", "chef", "another-password").status, 400u);
    EXPECT_EQ(create("new2@demo.example", "cashier", "thirteen-byte").status, 400u);
    // Counted in bytes: ten Devanagari letters are thirty bytes.
    EXPECT_EQ(create("new3@demo.example", "kitchen", "नमस्तेनमस्ते").status, 200u);
    std::string tooLong;
    // Each letter takes three bytes in UTF-8, so 342 of them make 1026 bytes. A limit counted in
    // characters would see only 342, so the refusal shows that the upper bound is in bytes too.
    for (int i = 0; i < 342; ++i) tooLong += "न";
    EXPECT_EQ(create("new4@demo.example", "kitchen", tooLong).status, 400u);
    EXPECT_EQ(create("not-an-email", "kitchen", "another-password").status, 400u);

    std::string manager = edge_.login("manager@demo.example");
    // The body has the same form as ones accepted from the owner, so the 403 comes from the
    // manager's role and not from a bad field.
    EXPECT_EQ(staff(manager, "POST", "/staff",
                    json::object{{"name", "X"},
                                 {"email", "x@demo.example"},
                                 {"role", "cashier"},
                                 {"password", "another-password"}})
                  .status,
              403u);
}

}  // namespace
}  // namespace edge::test
