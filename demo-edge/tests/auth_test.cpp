/*
 * Checks sign-in, sessions, sign-out and access by role and outlet by sending requests to a
 * running edge. The fixture tests share its process and data folder, while the last two start an
 * edge of their own. A token from a login goes with the later requests, and refusals are mostly
 * checked by both status and error code, since several causes share one status.
 */
#include "support/fixture.hpp"

namespace edge::test {

using Auth = EdgeTest;

TEST_F(Auth, EveryRoleSignsInWithItsOutlets) {
    struct Case {
        const char* email;
        const char* role;
        std::size_t outlets;
    };
    // The owner sees two outlets and the other roles one. The spaces around the slug show that it
    // is trimmed before the tenant is looked up.
    for (const Case& c :
         {Case{"owner@demo.example", "owner", 2}, Case{"manager@demo.example", "manager", 1},
          Case{"cashier@demo.example", "cashier", 1}, Case{"captain@demo.example", "captain", 1},
          Case{"kitchen@demo.example", "kitchen", 1}}) {
        SCOPED_TRACE(c.email);
        Reply r = edge_.send(
            {"POST", "/api/v1/auth/login",
             json::serialize(json::object{
                 {"tenant_slug", " demo "}, {"email", c.email}, {"password", kPassword}})});
        ASSERT_EQ(r.status, 200u) << r.body;
        // Held by value, so the reference to the outlets taken from it stays valid for the rest of
        // the pass.
        auto s = r.json().as_object();
        EXPECT_GE(s.at("token").as_string().size(), 32u);
        EXPECT_EQ(s.at("user").at("role").as_string(), c.role);
        EXPECT_EQ(s.at("tenant").at("slug").as_string(), "demo");
        EXPECT_EQ(s.at("tenant").at("currency").as_string(), "INR");
        EXPECT_EQ(s.at("tenant").at("brand_name"), s.at("tenant").at("name"));
        auto& outlets = s.at("outlets").as_array();
        // Stops the test on a wrong count, so the first outlet is not read from an empty list.
        ASSERT_EQ(outlets.size(), c.outlets);
        EXPECT_EQ(outlets[0].at("id").as_string(), kOutlet1);
        EXPECT_EQ(outlets[0].at("timezone").as_string(), "Asia/Kolkata");
    }
}

// Wrong password, unknown email and unknown tenant must give the same answer, so that a caller
// can't learn which part was wrong. The last password starts with a space and must be refused,
// although slug and email are accepted with spaces around them.
TEST_F(Auth, WrongCredentialsAreOneRefusal) {
    for (auto [slug, email, password] :
         {std::tuple{"demo", "owner@demo.example", "wrong password"},
          std::tuple{"demo", "nobody@demo.example", kPassword},
          std::tuple{"other", "owner@demo.example", kPassword},
          std::tuple{"demo", "owner@demo.example", " correct horse battery staple"}}) {
        // The brackets make a leading space in the password visible in a failure message.
        SCOPED_TRACE(std::string(slug) + " " + email + " [" + password + "]");
        Reply r =
            edge_.send({"POST", "/api/v1/auth/login",
                        json::serialize(json::object{
                            {"tenant_slug", slug}, {"email", email}, {"password", password}})});
        EXPECT_EQ(r.status, 401u);
        EXPECT_EQ(errorCode(r), "invalid_credentials");
    }
}

TEST_F(Auth, EmailIsMatchedWithoutCase) {
    // The login helper answers an empty token when the sign-in is refused, so a token that is not
    // empty means success. The spaces around the email must be ignored too.
    EXPECT_FALSE(edge_.login(" Owner@Demo.Example ").empty());
}

TEST_F(Auth, SessionAnswersTheSameRecordAndLogoutEndsIt) {
    std::string token = edge_.login("cashier@demo.example");
    Reply s = edge_.send({"GET", "/api/v1/session", "", token});
    ASSERT_EQ(s.status, 200u);
    EXPECT_EQ(s.json().at("user").at("id").as_string(), "usr_cashier");

    EXPECT_EQ(edge_.send({"POST", "/api/v1/auth/logout", "", token}).status, 200u);
    // The ended token is tried on an outlet route as well as on the session route, since both must
    // refuse it.
    Reply after = staff(token, "GET", "/menu");
    EXPECT_EQ(after.status, 401u);
    EXPECT_EQ(errorCode(after), "session_expired");
    EXPECT_EQ(edge_.send({"GET", "/api/v1/session", "", token}).status, 401u);
    // A repeated sign-out (a lost answer, or the replicated mode's replay) is
    // still a sign-out, not an expiry.
    EXPECT_EQ(edge_.send({"POST", "/api/v1/auth/logout", "{}", token, "", "logout-key-1"}).status,
              200u);
    // A token that was never issued is refused, so sign-out has to tell it apart from one that has
    // already ended.
    EXPECT_EQ(edge_.send({"POST", "/api/v1/auth/logout", "", "not-a-token"}).status, 401u);
}

TEST_F(Auth, StaffRequestsNeedTokenRoleAndOwnOutlet) {
    std::string cashier = edge_.login("cashier@demo.example");
    std::string owner = edge_.login("owner@demo.example");
    std::string kitchen = edge_.login("kitchen@demo.example");
    struct Case {
        std::string token, outlet, path;
        unsigned status;
        const char* code;
    };
    // A missing or forged token gives 401, a wrong outlet or role 403. An outlet that is not the
    // cashier's and one with an unknown id get the same code, so the answer does not tell whether
    // an outlet exists. The kitchen is refused the menu and the orders of its own outlet but may
    // read its tickets.
    for (const Case& c :
         {Case{"", kOutlet1, "/menu", 401, "session_expired"},
          Case{"forged-token-forged-token-forged-token", kOutlet1, "/menu", 401, "session_expired"},
          Case{cashier, kOutlet2, "/menu", 403, "outlet_forbidden"},
          Case{cashier, "", "/menu", 403, "outlet_required"},
          Case{cashier, "out_elsewhere", "/orders", 403, "outlet_forbidden"},
          Case{kitchen, kOutlet1, "/menu", 403, "forbidden"},
          Case{owner, kOutlet2, "/menu", 200, ""},
          Case{kitchen, kOutlet1, "/orders", 403, "forbidden"},
          Case{kitchen, kOutlet1, "/kds/tickets?view=expediter", 200, ""}}) {
        SCOPED_TRACE(c.path + " " + c.outlet);
        Reply r = staff(c.token, "GET", c.path, nullptr, {}, c.outlet);
        EXPECT_EQ(r.status, c.status) << r.body;
        // An empty code marks a case that must succeed, where there is no error to read.
        if (*c.code) {
            EXPECT_EQ(errorCode(r), c.code);
        }
    }
}

TEST_F(Auth, SecondStartKeepsDataWithoutSeedingAgain) {
    std::string token = edge_.login("owner@demo.example");
    order(token, {line("itm_ind_1", 1)});
    // The first process is told to stop before another opens the same data folder.
    edge_.kill(SIGTERM);
    EdgeProcess again(dir_.path());
    for (const auto& l : again.startupLines()) EXPECT_FALSE(l.starts_with("Seeded")) << l;
    std::string fresh = again.login("owner@demo.example");
    Reply orders = again.send({"GET", "/api/v1/orders", "", fresh, kOutlet1});
    // Exactly one order shows that the earlier data was kept and that nothing was added on the
    // second start.
    EXPECT_EQ(orders.json().at("orders").as_array().size(), 1u);
}

TEST(AuthGenerated, PasswordsAreGeneratedPerAccountAndShownOnce) {
    TempDir dir;
    EdgeProcess edge(dir.path(), {}, false);
    std::map<std::string, std::string> passwords;
    for (const auto& l : edge.startupLines()) {
        auto at = l.find("@demo.example\tpassword ");
        if (at == std::string::npos) continue;
        // The email runs from the line's first tab to at + 13, the length of "@demo.example"; the
        // password begins at at + 23, past the tab, the word and the space. The line needs a tab
        // before the email, or start would lie beyond its end.
        auto start = l.find('\t') + 1;
        passwords[l.substr(start, at + 13 - start)] = l.substr(at + 23);
    }
    // The map is keyed by email, so five entries mean five different accounts.
    ASSERT_EQ(passwords.size(), 5u);
    EXPECT_NE(passwords["owner@demo.example"], passwords["cashier@demo.example"]);
    EXPECT_FALSE(edge.login("owner@demo.example", passwords["owner@demo.example"]).empty());
    // One account's password must not open another account, which a shared password would allow.
    EXPECT_TRUE(edge.login("owner@demo.example", passwords["cashier@demo.example"]).empty());
}

TEST(Signup, ClosedByDefault) {
    TempDir dir;
    EdgeProcess edge(dir.path());
    // Sent without a token, since a visitor asks this before having an account.
    Reply r = edge.send({"GET", "/api/v1/public/signup/config"});
    ASSERT_EQ(r.status, 200u);
    EXPECT_EQ(r.json().at("open"), json::value(false));
}

}  // namespace edge::test
