/*
 * Drives the staff account endpoints through requests that carry a session token and an outlet,
 * and checks the status and JSON of the replies. It covers listing, creation, role and activity
 * changes, session revocation and outlet membership. Requests against an existing account state
 * the role and activity the caller believes it has, and the server answers 409 when they no longer
 * match, so each successful change alters what the next request in a test must expect. Role
 * changes, disabling and new memberships also end the target's sessions, so a token for that
 * account has to be fetched after such a step.
 */
#include "support/fixture.hpp"

#include <fstream>
#include <iterator>

namespace edge::test {
namespace {

class Staff : public EdgeTest {
protected:
    // GoogleTest builds a new fixture object for each test and calls SetUp before its body, so
    // each test starts with its own owner session. The helpers below all send this token; once a
    // test revokes the owner's sessions they can no longer succeed.
    void SetUp() override { owner_ = edge_.login("owner@demo.example"); }

    // The outlet of the request decides where the new account becomes a member: created through
    // kOutlet2, a cashier gets outlet_ids holding just kOutlet2. The reply is returned unchecked
    // because callers also test refusals.
    Reply create(const json::object& body, const std::string& outlet = kOutlet1) {
        return staff(owner_, "POST", "/staff", body, {}, outlet);
    }
    // The body is valid as it stands, so a test can replace one field and know that this field
    // caused a refusal. Emails must be unique, so a test that creates several accounts has to pass
    // a different address each time or it gets 409.
    static json::object newCashier(const std::string& email = "meera@demo.example") {
        return {{"name", "Meera Pillai"},
                {"email", email},
                {"role", "cashier"},
                {"password", kNewPassword}};
    }
    // The body goes out as given, without default expectations or permission_scope, because some
    // tests send incomplete bodies on purpose.
    Reply change(const std::string& id, json::object body) {
        return staff(owner_, "PATCH", "/staff/" + id, std::move(body));
    }
    // These two fields are enough for a session revocation. Role, activity and membership changes
    // need further fields, so their callers write out the whole body.
    static json::object expecting(const char* role, bool active) {
        return {{"expected_role", role}, {"expected_active", active}};
    }
    // Lists every account of the outlet, page by page.
    std::vector<json::object> listAll(int limit, int* pages = nullptr) {
        std::vector<json::object> all;
        std::string after;
        // The bound ends the walk after 49 pages even if the server keeps handing out cursors.
        for (int page = 1; page < 50; ++page) {
            Reply r = staff(
                owner_, "GET",
                "/staff?limit=" + std::to_string(limit) + (after.empty() ? "" : "&after=" + after));
            // EXPECT is used because a fatal ASSERT returns without a value and does not compile
            // in a function that returns one. The walk therefore goes on after a bad status, and
            // at() throws if the reply lacks the fields.
            EXPECT_EQ(r.status, 200u) << r.body;
            auto o = r.json().as_object();
            for (auto& a : o.at("staff").as_array()) all.push_back(a.as_object());
            std::string next(o.at("next_after").as_string());
            // The cursor has to move on each page. In the first round after is still empty, so the
            // first page must already carry a cursor: the limit has to be small enough to need a
            // second page. Limit 2 works with five accounts, while limit 100 yields an empty
            // next_after and fails here.
            EXPECT_NE(next, after);
            // Written in each round before the exit check, so the last page is counted too.
            if (pages) *pages = page;
            if (next.empty()) break;
            after = next;
        }
        return all;
    }

    // The outer spaces are deliberate. Without them 15 characters remain, which is still long
    // enough to be accepted, so a server that trimmed passwords would show up at sign-in and not
    // at creation.
    static constexpr const char* kNewPassword = " Chai at seven 7 ";
    std::string owner_;
};

// Reads the outlet in one large page and keeps it in o as the reference, then walks the same
// accounts in small pages and compares them position by position.
TEST_F(Staff, ListingPagesThroughEveryAccountOfTheOutletWithAnOpaqueCursor) {
    Reply first = staff(owner_, "GET", "/staff?limit=100");
    ASSERT_EQ(first.status, 200u) << first.body;
    auto o = first.json().as_object();
    EXPECT_EQ(o.at("outlet_id").as_string(), kOutlet1);
    EXPECT_EQ(o.at("permission_scope").as_string(), "tenant");
    // An empty next_after marks the last page; five accounts fit within the limit of 100.
    EXPECT_EQ(o.at("next_after").as_string(), "");
    ASSERT_EQ(o.at("staff").as_array().size(), 5u);
    for (auto& a : o.at("staff").as_array()) {
        auto& account = a.as_object();
        // The exact field count makes an additional field fail the test, for example a stored hash
        // that slipped into the answer.
        EXPECT_EQ(account.size(), 6u)
            << json::serialize(account);  // id, name, email, role, active, outlet_ids
        auto& outlets = account.at("outlet_ids").as_array();
        EXPECT_NE(std::find(outlets.begin(), outlets.end(), json::value(kOutlet1)), outlets.end());
    }

    // The second outlet lists only its own members: the owner.
    Reply other = staff(owner_, "GET", "/staff?limit=100", nullptr, {}, kOutlet2);
    ASSERT_EQ(other.status, 200u);
    EXPECT_EQ(other.json().at("outlet_id").as_string(), kOutlet2);
    ASSERT_EQ(other.json().at("staff").as_array().size(), 1u);
    // The whole array is compared, so the order of the outlets counts as well. It also shows that
    // an account lists all its memberships, not just the outlet being asked about.
    EXPECT_EQ(other.json().at("staff").at(0).at("outlet_ids"), (json::array{kOutlet1, kOutlet2}));

    // A disabled account stays listed, and small pages walk the same list.
    ASSERT_EQ(change("usr_kitchen", {{"expected_role", "kitchen"},
                                     {"expected_active", true},
                                     {"active", false},
                                     {"permission_scope", "tenant"}})
                  .status,
              200u);
    int pages = 0;
    auto paged = listAll(2, &pages);
    // Five accounts in pages of two come as 2, 2 and 1, which makes three pages.
    EXPECT_EQ(pages, 3);
    ASSERT_EQ(paged.size(), 5u);
    EXPECT_EQ(paged[0].at("id").as_string(), "usr_owner");
    EXPECT_EQ(paged[4].at("id").as_string(), "usr_kitchen");
    EXPECT_FALSE(paged[4].at("active").as_bool());
    // The reference in o was read before the kitchen account was disabled, so equal ids at each
    // index show that disabling an account does not move it in the list.
    for (std::size_t i = 0; i < paged.size(); ++i)
        EXPECT_EQ(paged[i].at("id"), o.at("staff").at(i).at("id"));
}

// A manager is the nearest role to an owner used here, so refusing one on each of the six routes
// is the strictest check of the role rule.
TEST_F(Staff, OnlyOwnersReachStaffAndBoundsAreChecked) {
    std::string manager = edge_.login("manager@demo.example");
    for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
             {"GET", "/staff?limit=100"},
             {"POST", "/staff"},
             {"PATCH", "/staff/usr_cashier"},
             {"POST", "/staff/usr_cashier/sessions/revoke"},
             {"POST", "/staff/usr_cashier/memberships"},
             {"POST", "/staff/usr_cashier/memberships/remove"}}) {
        SCOPED_TRACE(method + " " + path);
        // The POST and PATCH requests carry an empty object, which lacks the required fields.
        // Getting 403 and not 400 shows that the caller's role is checked before the body.
        Reply r = staff(manager, method, path,
                        method == "GET" ? json::value() : json::value(json::object{}));
        EXPECT_EQ(r.status, 403u);
        EXPECT_EQ(errorCode(r), "forbidden");
    }
    // Limits 0 and 101 lie just outside the range, as 100 is accepted elsewhere in these tests. A
    // limit that is not a number and cursors the server did not issue are refused with 400 too,
    // and do not fall back to the first page.
    for (const char* query :
         {"?limit=0", "?limit=101", "?limit=ten", "?limit=100&after=bogus", "?after=s1x"}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(staff(owner_, "GET", std::string("/staff") + query).status, 400u);
    }
}

// Each case replaces one field of a valid body, so the expected status depends on that field
// alone. Most limits are tested in pairs, one value on the accepted side and one on the refused
// side.
TEST_F(Staff, CreationChecksEveryFieldAsTheFormDoes) {
    struct Case {
        const char* what;
        json::object change;
        bool ok;
    };
    // Each of these characters takes four bytes in UTF-8, so 80 of them are 320 bytes, or 160
    // UTF-16 units. Accepting 80 and refusing 81 shows that the name limit counts code points.
    std::string astral80, astral81;
    for (int i = 0; i < 80; ++i) astral80 += "\xF0\x9F\x8D\x9B";  // 🍛
    astral81 = astral80 + "\xF0\x9F\x8D\x9B";
    // The part from the at sign on is 13 bytes, so 245 + 13 gives 258 and 241 + 13 gives 254, the
    // longer address refused and the shorter accepted.
    std::string longEmail = std::string(245, 'a') + "@demo.example";  // 258 bytes
    std::string email254 = std::string(241, 'a') + "@demo.example";
    // Password length is counted in bytes: 13 are refused and 14 accepted, and five characters of
    // three bytes each pass because they make 15. The upper end is 1024 bytes. The last case sends
    // the password as JSON null; the key itself stays in the body.
    const Case cases[] = {
        {"13 bytes", {{"password", "thirteen char"}}, false},
        {"14 ASCII", {{"password", "fourteen chars"}}, true},
        {"5 three-byte characters",
         {{"password", "\xE0\xA4\x85\xE0\xA4\x86\xE0\xA4\x87\xE0\xA4\x88\xE0\xA4\x89"}},
         true},
        {"1025 bytes", {{"password", std::string(1025, 'p')}}, false},
        {"1024 bytes", {{"password", std::string(1024, 'p')}}, true},
        {"80 astral code points", {{"name", astral80}}, true},
        {"81 astral code points", {{"name", astral81}}, false},
        {"tab in a name", {{"name", "Meera\tPillai"}}, false},
        {"blank name", {{"name", "   "}}, false},
        {"two at signs", {{"email", "a@b@demo.example"}}, false},
        {"space in email", {{"email", "me era@demo.example"}}, false},
        {"no-break space in email", {{"email", "meera\xC2\xA0@demo.example"}}, false},
        {"angle bracket", {{"email", "<meera@demo.example>"}}, false},
        {"258-byte email", {{"email", longEmail}}, false},
        {"254-byte email", {{"email", email254}}, true},
        {"unknown role", {{"role", "waiter"}}, false},
        {"password missing", {{"password", nullptr}}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Accepted cases leave an account behind, so a shared address would turn the second
        // accepted case into a 409. The counter gives case1, case2 and so on; the cases about
        // emails then overwrite this address.
        json::object body = newCashier("case" + std::to_string(++n) + "@demo.example");
        for (auto& [k, v] : c.change) body[k] = v;
        Reply r = create(body);
        // A non-fatal check lets the remaining cases run after a failure, with the trace above
        // naming the one that failed.
        EXPECT_EQ(r.status, c.ok ? 200u : 400u) << r.body;
    }
}

TEST_F(Staff, ACreatedCashierSignsInWithThePasswordAsTyped) {
    json::object body = newCashier();
    // Outer spaces are stripped from the name and the email, and the email is also lowercased. The
    // space inside the name has to survive.
    body["name"] = "  Meera Pillai ";
    body["email"] = " Meera@Demo.Example ";
    // Creating through the second outlet proves that membership follows the request's outlet,
    // since the helper would otherwise use the first.
    Reply r = create(body, kOutlet2);
    ASSERT_EQ(r.status, 200u) << r.body;
    auto a = r.json().as_object();
    EXPECT_EQ(a.at("name").as_string(), "Meera Pillai");
    EXPECT_EQ(a.at("email").as_string(), "meera@demo.example");
    EXPECT_EQ(a.at("role").as_string(), "cashier");
    EXPECT_TRUE(a.at("active").as_bool());
    EXPECT_EQ(a.at("outlet_ids"), (json::array{kOutlet2}));
    // The answer must hold neither a field with password in its name nor a piece of the password
    // itself.
    EXPECT_EQ(r.body.find("password"), std::string::npos) << r.body;
    EXPECT_EQ(r.body.find("Chai"), std::string::npos) << r.body;

    // Spaces are part of the password.
    EXPECT_TRUE(edge_.login("meera@demo.example", "Chai at seven 7").empty());
    std::string token = edge_.login("meera@demo.example", kNewPassword);
    ASSERT_FALSE(token.empty());
    // One token gives 200 in one outlet and 403 in the other, so access is decided per request by
    // membership and not once at sign-in.
    EXPECT_EQ(staff(token, "GET", "/menu", nullptr, {}, kOutlet2).status, 200u);
    EXPECT_EQ(staff(token, "GET", "/menu", nullptr, {}, kOutlet1).status, 403u);

    // An existing email is refused and keeps its password.
    json::object again = newCashier(" MEERA@demo.example");
    again["password"] = "another password entirely";
    Reply twice = create(again);
    EXPECT_EQ(twice.status, 409u) << twice.body;
    // The refused request must not have touched the stored password: the new one fails and the old
    // one still works.
    EXPECT_TRUE(edge_.login("meera@demo.example", "another password entirely").empty());
    EXPECT_FALSE(edge_.login("meera@demo.example", kNewPassword).empty());
    EXPECT_EQ(create(newCashier("owner@demo.example")).status, 409u);
}

TEST_F(Staff, PasswordsAreStoredOnlyAsSaltedHashes) {
    // The value has to be distinctive, because the scan below searches raw bytes and a common word
    // could match unrelated data.
    std::string password = "distinctive-initial-secret-0451";
    json::object body = newCashier();
    body["password"] = password;
    ASSERT_EQ(create(body).status, 200u);
    Reply list = staff(owner_, "GET", "/staff?limit=100");
    EXPECT_EQ(list.body.find(password), std::string::npos);
    // The hash must stay out of the listing as well, so the name of the hashing scheme is searched
    // for.
    EXPECT_EQ(list.body.find("pbkdf2"), std::string::npos);
    // Looks at the regular files directly inside the test directory, without descending into
    // subdirectories. Binary mode keeps the bytes as stored, so text hidden among binary data is
    // found too.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(password), std::string::npos) << entry.path();
    }
}

TEST_F(Staff, ChangesEchoTheAccountAndRefuseStaleExpectations) {
    Reply promoted = change("usr_captain", {{"expected_role", "captain"},
                                            {"expected_active", true},
                                            {"role", "manager"},
                                            {"permission_scope", "tenant"}});
    ASSERT_EQ(promoted.status, 200u) << promoted.body;
    // Comparing the whole value checks that the role changed and the other fields did not, and
    // that no further field was added.
    EXPECT_EQ(promoted.json(), (json::value{{"id", "usr_captain"},
                                            {"name", "Kavya Iyer"},
                                            {"email", "captain@demo.example"},
                                            {"role", "manager"},
                                            {"active", true},
                                            {"outlet_ids", json::array{kOutlet1}}}));

    // The same confirmation again no longer matches what the account is.
    Reply stale = change("usr_captain", {{"expected_role", "captain"},
                                         {"expected_active", true},
                                         {"role", "manager"},
                                         {"permission_scope", "tenant"}});
    // The first request made the account a manager, so the expected role captain no longer holds.
    // Repeating a confirmed change is thus refused and not silently accepted as already done.
    EXPECT_EQ(stale.status, 409u);
    EXPECT_EQ(errorCode(stale), "staff_changed");
    // Here the role matches and the activity does not; a mismatch in either expectation is enough
    // for 409.
    Reply staleActive = change("usr_cashier", {{"expected_role", "cashier"},
                                               {"expected_active", false},
                                               {"active", true},
                                               {"permission_scope", "tenant"}});
    EXPECT_EQ(staleActive.status, 409u);
    Reply staleRevoke =
        staff(owner_, "POST", "/staff/usr_cashier/sessions/revoke", expecting("manager", true));
    EXPECT_EQ(staleRevoke.status, 409u);

    struct Bad {
        const char* what;
        json::object body;
        unsigned status;
    };
    // The refused requests above left the cashier as it was, so the expectations in these bodies
    // are true and the 400 comes from the shape of the body. A request must name exactly one
    // change, a role or an activity, and must state the tenant scope.
    for (const Bad& b :
         {Bad{"both changes",
              {{"expected_role", "cashier"},
               {"expected_active", true},
               {"role", "captain"},
               {"active", false},
               {"permission_scope", "tenant"}},
              400},
          Bad{"no change",
              {{"expected_role", "cashier"},
               {"expected_active", true},
               {"permission_scope", "tenant"}},
              400},
          Bad{"outlet scope",
              {{"expected_role", "cashier"},
               {"expected_active", true},
               {"role", "captain"},
               {"permission_scope", "outlet"}},
              400},
          Bad{"no expectation", {{"role", "captain"}, {"permission_scope", "tenant"}}, 400},
          Bad{"unknown role",
              {{"expected_role", "cashier"},
               {"expected_active", true},
               {"role", "chef"},
               {"permission_scope", "tenant"}},
              400}}) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(change("usr_cashier", b.body).status, b.status);
    }
    // The body is complete and valid, so the unknown id is what causes the 404.
    EXPECT_EQ(change("usr_nobody", {{"expected_role", "cashier"},
                                    {"expected_active", true},
                                    {"role", "captain"},
                                    {"permission_scope", "tenant"}})
                  .status,
              404u);
}

// Covers the three ways an owner ends someone's sessions, each on a different account so that no
// case disturbs the expectations of another.
TEST_F(Staff, RoleChangeDisableAndRevocationEndSessionsAtOnce) {
    struct Case {
        const char* email;
        const char* id;
        const char* role;
        std::string method, path;
        json::object body;
    };
    const Case cases[] = {
        {"captain@demo.example",
         "usr_captain",
         "captain",
         "PATCH",
         "/staff/usr_captain",
         {{"expected_role", "captain"},
          {"expected_active", true},
          {"role", "cashier"},
          {"permission_scope", "tenant"}}},
        {"kitchen@demo.example",
         "usr_kitchen",
         "kitchen",
         "PATCH",
         "/staff/usr_kitchen",
         {{"expected_role", "kitchen"},
          {"expected_active", true},
          {"active", false},
          {"permission_scope", "tenant"}}},
        {"cashier@demo.example",
         "usr_cashier",
         "cashier",
         "POST",
         "/staff/usr_cashier/sessions/revoke",
         {{"expected_role", "cashier"}, {"expected_active", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Two sessions are opened so that the test can tell ending all of them from ending just
        // one.
        std::string first = edge_.login(c.email);
        std::string second = edge_.login(c.email);
        // Proves that the session works beforehand; without this the 401 below could come from a
        // token that was bad from the start.
        ASSERT_EQ(edge_.send({"GET", "/api/v1/session", "", first}).status, 200u);
        Reply r = staff(owner_, c.method, c.path, c.body);
        ASSERT_EQ(r.status, 200u) << r.body;
        // The revocation answers with a count, here 2 for the two logins above. The PATCH requests
        // answer with the account, so the count is checked for POST.
        if (c.method == "POST") {
            EXPECT_EQ(r.json(), (json::value{{"id", c.id}, {"revoked_sessions", 2}}));
        }
        for (const auto& token : {first, second}) {
            EXPECT_EQ(edge_.send({"GET", "/api/v1/session", "", token}).status, 401u);
        }
    }
    // A disabled account cannot sign in; enabling it does not revive old sessions.
    std::string before = edge_.login("kitchen@demo.example");
    // A refused login yields an empty token. The account was disabled by the second case above, so
    // this step depends on the loop having run.
    EXPECT_TRUE(before.empty());
    ASSERT_EQ(change("usr_kitchen", {{"expected_role", "kitchen"},
                                     {"expected_active", false},
                                     {"active", true},
                                     {"permission_scope", "tenant"}})
                  .status,
              200u);
    EXPECT_FALSE(edge_.login("kitchen@demo.example").empty());
    // Revoking nothing is still an answer.
    Reply none =
        staff(owner_, "POST", "/staff/usr_manager/sessions/revoke", expecting("manager", true));
    // The manager has not signed in during this test, so there are no sessions to end, and the
    // answer is a count of 0 and not an error.
    EXPECT_EQ(none.json(), (json::value{{"id", "usr_manager"}, {"revoked_sessions", 0}}));
    // The owner may revoke the own sessions, the one in use included.
    Reply own = staff(owner_, "POST", "/staff/usr_owner/sessions/revoke", expecting("owner", true));
    ASSERT_EQ(own.status, 200u);
    // This ends the session behind owner_, so it has to stay the last step of the test.
    EXPECT_EQ(staff(owner_, "GET", "/staff?limit=100").status, 401u);
}

TEST_F(Staff, TheWorkspaceKeepsAnActiveOwner) {
    // The only owner can neither step down nor disable the own account...
    for (json::object body : {json::object{{"role", "manager"}}, json::object{{"active", false}}}) {
        // The loop variable is a copy, because elements of an initializer list are const and the
        // shared fields have to be added to each body.
        body["expected_role"] = "owner";
        body["expected_active"] = true;
        body["permission_scope"] = "tenant";
        Reply r = staff(owner_, "PATCH", "/staff/usr_owner", body);
        EXPECT_EQ(r.status, 409u) << r.body;
        // The code matters here: a stale expectation also gives 409, but with staff_changed.
        EXPECT_EQ(errorCode(r), "last_owner");
    }
    // ...nor, with a second owner, change the own account at all.
    ASSERT_EQ(change("usr_manager", {{"expected_role", "manager"},
                                     {"expected_active", true},
                                     {"role", "owner"},
                                     {"permission_scope", "tenant"}})
                  .status,
              200u);
    // Now that a second owner exists, the last-owner rule no longer applies, yet the answer is
    // 403: owners may not change their own account.
    EXPECT_EQ(change("usr_owner", {{"expected_role", "owner"},
                                   {"expected_active", true},
                                   {"role", "manager"},
                                   {"permission_scope", "tenant"}})
                  .status,
              403u);
    // The login comes after the promotion, because a role change ends the sessions opened before
    // it.
    std::string second = edge_.login("manager@demo.example");
    EXPECT_EQ(staff(second, "PATCH", "/staff/usr_owner",
                    json::object{{"expected_role", "owner"},
                                 {"expected_active", true},
                                 {"active", false},
                                 {"permission_scope", "tenant"}})
                  .status,
              403u);  // the first owner runs an outlet the second does not
    // The expected role is now owner, as the promotion above took effect. The first owner runs all
    // outlets of this account, so the change is allowed.
    ASSERT_EQ(change("usr_manager", {{"expected_role", "owner"},
                                     {"expected_active", true},
                                     {"active", false},
                                     {"permission_scope", "tenant"}})
                  .status,
              200u);
    // Once the second owner is disabled, demoting them is fine; the first stays.
    EXPECT_EQ(change("usr_manager", {{"expected_role", "owner"},
                                     {"expected_active", false},
                                     {"role", "manager"},
                                     {"permission_scope", "tenant"}})
                  .status,
              200u);
}

TEST_F(Staff, OwnersChangeOnlyAccountsOfOutletsTheyRun) {
    // Make a second owner who runs only the first outlet, and give the cashier
    // the second outlet as well.
    ASSERT_EQ(change("usr_manager", {{"expected_role", "manager"},
                                     {"expected_active", true},
                                     {"role", "owner"},
                                     {"permission_scope", "tenant"}})
                  .status,
              200u);
    Reply assigned = staff(
        owner_, "POST", "/staff/usr_cashier/memberships",
        json::object{
            {"expected_role", "cashier"}, {"expected_active", true}, {"outlet_id", kOutlet2}});
    ASSERT_EQ(assigned.status, 200u) << assigned.body;
    // The cashier now shares the first outlet with the second owner, but not the second outlet.
    EXPECT_EQ(assigned.json().at("outlet_ids"), (json::array{kOutlet1, kOutlet2}));
    std::string narrow = edge_.login("manager@demo.example");
    // The expectations match the account, and removing the second outlet would leave the first, so
    // neither staleness nor the last-outlet rule can explain a refusal. The 403 shows that sharing
    // one outlet is not enough: the caller must run all outlets of the account.
    for (const auto& [method, path, body] :
         std::vector<std::tuple<std::string, std::string, json::object>>{
             {"PATCH",
              "/staff/usr_cashier",
              {{"expected_role", "cashier"},
               {"expected_active", true},
               {"role", "captain"},
               {"permission_scope", "tenant"}}},
             {"POST",
              "/staff/usr_cashier/sessions/revoke",
              {{"expected_role", "cashier"}, {"expected_active", true}}},
             {"POST",
              "/staff/usr_cashier/memberships/remove",
              {{"expected_role", "cashier"},
               {"expected_active", true},
               {"outlet_id", kOutlet2}}}}) {
        SCOPED_TRACE(path);
        Reply r = staff(narrow, method, path, body);
        EXPECT_EQ(r.status, 403u) << r.body;
    }
}

TEST_F(Staff, OutletAccessIsGivenAndTakenWithTheSessionsEnded) {
    std::string cashier = edge_.login("cashier@demo.example");
    json::object toSecond{
        {"expected_role", "cashier"}, {"expected_active", true}, {"outlet_id", kOutlet2}};
    // A session opened before the new membership is ended by it, as the next check shows, so the
    // cashier has to sign in again.
    ASSERT_EQ(staff(owner_, "POST", "/staff/usr_cashier/memberships", toSecond).status, 200u);
    EXPECT_EQ(edge_.send({"GET", "/api/v1/session", "", cashier}).status, 401u);
    // Role and activity still match, so this 409 comes from the membership that already exists.
    EXPECT_EQ(staff(owner_, "POST", "/staff/usr_cashier/memberships", toSecond).status, 409u);

    Reply removed = staff(
        owner_, "POST", "/staff/usr_cashier/memberships/remove",
        json::object{
            {"expected_role", "cashier"}, {"expected_active", true}, {"outlet_id", kOutlet1}});
    ASSERT_EQ(removed.status, 200u) << removed.body;
    EXPECT_EQ(removed.json().at("outlet_ids"), (json::array{kOutlet2}));
    struct Case {
        const char* what;
        std::string id;
        json::object body;
        unsigned status;
    };
    // The cases build on the removal above, which left the cashier with the second outlet alone;
    // taking that one would leave none. The captain was not given the second outlet. The owner has
    // two outlets, so the 403 comes from it being the own account and not from the last-outlet
    // rule.
    for (const Case& c : {
             Case{
                 "last outlet",
                 "usr_cashier",
                 {{"expected_role", "cashier"}, {"expected_active", true}, {"outlet_id", kOutlet2}},
                 409},
             Case{
                 "not assigned",
                 "usr_captain",
                 {{"expected_role", "captain"}, {"expected_active", true}, {"outlet_id", kOutlet2}},
                 409},
             Case{"own account",
                  "usr_owner",
                  {{"expected_role", "owner"}, {"expected_active", true}, {"outlet_id", kOutlet1}},
                  403},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(staff(owner_, "POST", "/staff/" + c.id + "/memberships/remove", c.body).status,
                  c.status);
    }
    // The owner is not a member of this outlet, and the answer is 403 and not 404.
    EXPECT_EQ(staff(owner_, "POST", "/staff/usr_captain/memberships",
                    json::object{{"expected_role", "captain"},
                                 {"expected_active", true},
                                 {"outlet_id", "out_elsewhere"}})
                  .status,
              403u);
    ASSERT_EQ(change("usr_captain", {{"expected_role", "captain"},
                                     {"expected_active", true},
                                     {"active", false},
                                     {"permission_scope", "tenant"}})
                  .status,
              200u);
    // The expectation correctly says the account is disabled, so the 409 is not about a stale
    // view: a disabled account cannot be given another outlet.
    EXPECT_EQ(staff(owner_, "POST", "/staff/usr_captain/memberships",
                    json::object{{"expected_role", "captain"},
                                 {"expected_active", false},
                                 {"outlet_id", kOutlet2}})
                  .status,
              409u);
}

}  // namespace
}  // namespace edge::test
