// Public sign-up end to end against a real edge process: the verification
// email is read from the data folder's mail/, as the demo delivers it.
#include "support/fixture.hpp"

#include "storage/db.hpp"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace edge::test {
namespace {

namespace fs = std::filesystem;

// What the tests need from one .eml file. `code` and `token` stay empty when the text holds none.
struct Mail {
    std::string code;
    std::string token;
    std::string text;
};

class PublicSignup : public EdgeTest {
protected:
    // Set while the fixture is constructed, after the base class has its edge and before SetUp(),
    // which needs the token to change the policy.
    std::string operatorToken = login("platform", "operator@tabrix.example");

    // Every test starts with sign-up open and no approval needed; a test that wants otherwise
    // calls policy() again. A failure here skips the test body.
    void SetUp() override { ASSERT_EQ(policy(true, false).status, 200u); }

    // Returns the token, or an empty string when the sign-in is refused, so tests can check either
    // outcome with empty().
    std::string login(const std::string& slug, const std::string& email,
                      const std::string& password = kPassword) {
        Reply r =
            edge_.send({"POST", "/api/v1/auth/login",
                        json::serialize(json::object{
                            {"tenant_slug", slug}, {"email", email}, {"password", password}})});
        return r.status == 200 ? std::string(r.json().at("token").as_string()) : std::string();
    }

    // Gives the whole reply for tests that need the error code of a refused sign-in, which login()
    // throws away.
    Reply loginReply(const std::string& slug, const std::string& email) {
        return edge_.send({"POST", "/api/v1/auth/login",
                           json::serialize(json::object{
                               {"tenant_slug", slug}, {"email", email}, {"password", kPassword}})});
    }

    // Passes an empty key so that the operator's own outlet can follow as the last argument.
    Reply operatorCall(const std::string& method, const std::string& path,
                       const json::value& body = nullptr) {
        return staff(operatorToken, method, path, body, {}, "out_platform");
    }

    Reply policy(bool open, bool approval) {
        return operatorCall("PATCH", "/platform/signup-settings",
                            json::object{{"open", open}, {"require_approval", approval}});
    }

    // Sends no token: these are the calls a visitor makes before having an account.
    Reply post(const std::string& path, const json::value& body) {
        return edge_.send({"POST", "/api/v1" + path, json::serialize(body)});
    }

    // A form the edge accepts; tests change one part of it at a time. The two spaces in the
    // restaurant name matter, as a test expects the name back with one.
    static json::object form(const std::string& slug,
                             const std::string& email = "owner@dosa.example") {
        return {{"email", email},
                {"workspace_slug", slug},
                {"timezone", "Asia/Kolkata"},
                {"phone", "+91 98765 43210"},
                {"password", kPassword},
                {"restaurant_name", "Dosa  House"},
                {"outlet_name", "Koramangala"},
                {"city", "Bengaluru"},
                {"owner_name", "Asha Rao"},
                {"website", ""}};
    }

    // Lists the .eml files sorted by path, since directory order is unspecified. A folder that
    // does not exist counts as no mail; iterating over it would throw.
    std::vector<fs::path> mails() const {
        std::vector<fs::path> files;
        if (fs::exists(dir_.path() / "mail"))
            for (const auto& e : fs::directory_iterator(dir_.path() / "mail"))
                if (e.path().extension() == ".eml") files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    // Takes the last file in path order as the newest, so it relies on file names that sort in the
    // order of sending. It does not wait, so the mail has to be written by the time the reply to
    // the call before it arrives.
    Mail lastMail() const {
        auto files = mails();
        if (files.empty()) return {};
        std::ifstream in(files.back());
        std::stringstream text;
        text << in.rdbuf();
        Mail m{{}, {}, text.str()};
        std::smatch match;
        if (std::regex_search(m.text, match, std::regex("code is ([0-9]{6})"))) m.code = match[1];
        // Captures up to the first character outside the URL-safe set: "#token=Ab_9-x" followed by
        // a line end gives "Ab_9-x".
        if (std::regex_search(m.text, match, std::regex("#token=([A-Za-z0-9_-]+)")))
            m.token = match[1];
        return m;
    }

    // Starts a sign-up and returns its id. It uses EXPECT because an ASSERT cannot return from a
    // function with a result; after a failure the id is empty.
    std::string start(const std::string& slug, const std::string& email = "owner@dosa.example") {
        Reply r = post("/public/signup", form(slug, email));
        EXPECT_EQ(r.status, 200u) << r.body;
        return r.status == 200 ? std::string(r.json().at("signup_id").as_string()) : std::string();
    }

    Reply verifyCode(const std::string& id, const std::string& code) {
        return post("/public/signup/verify", json::object{{"signup_id", id}, {"code", code}});
    }

    // Finds the tenant id that the approve and suspend paths need, or an empty string if no
    // workspace has that name.
    std::string tenantOf(const std::string& slug) {
        // Kept in a local for the loop, which walks a reference into it.
        json::value listing = operatorCall("GET", "/platform/signups").json();
        for (const auto& w : listing.at("workspaces").as_array())
            if (w.at("slug").as_string() == slug) return std::string(w.at("tenant_id").as_string());
        return {};
    }

    // Writes to the edge's database file directly, so no test has to wait for a real expiry. Zero
    // milliseconds lies in 1970, and without a WHERE clause every sign-up in the file is hit.
    void expireAll() {
        Db db((dir_.path() / "edge.sqlite").string());
        db.exec("UPDATE signups SET expires_ms = 0");
    }
};

// Follows one sign-up all the way: form, mail, code, session, then calls made with the session's
// own token and outlet.
TEST_F(PublicSignup, ACodeFromTheEmailCreatesTheWorkspaceAndSignsTheOwnerIn) {
    std::string id = start("dosa-house");
    ASSERT_GE(id.size(), 16u);
    Mail mail = lastMail();
    // Stops here if the mail has no code, and prints its text, since everything below depends on
    // it.
    ASSERT_EQ(mail.code.size(), 6u) << mail.text;
    EXPECT_NE(mail.text.find("To: <owner@dosa.example>"), std::string::npos);
    EXPECT_NE(mail.text.find("From: Tabrix <no-reply@tabrix.example>"), std::string::npos);
    // Stored as digests only: the database holds neither the code nor the link.
    {
        std::ifstream db(dir_.path() / "edge.sqlite", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(db)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(mail.token), std::string::npos);
    }

    Reply r = verifyCode(id, mail.code);
    ASSERT_EQ(r.status, 200u) << r.body;
    // `auto` without a reference takes an object of its own; r.json() is a temporary that ends
    // with this line.
    auto answer = r.json().as_object();
    EXPECT_EQ(answer.at("workspace_slug").as_string(), "dosa-house");
    EXPECT_EQ(answer.at("status").as_string(), "active");
    auto session = answer.at("session").as_object();
    EXPECT_EQ(session.at("user").at("role").as_string(), "owner");
    EXPECT_EQ(session.at("user").at("name").as_string(), "Asha Rao");
    // The form sent "Dosa  House" with two spaces; the name must come back with one.
    EXPECT_EQ(session.at("tenant").at("name").as_string(), "Dosa House");
    EXPECT_EQ(session.at("tenant").at("brand_name").as_string(), "Dosa House");
    EXPECT_EQ(session.at("tenant").at("currency").as_string(), "INR");
    EXPECT_EQ(session.at("platform_operator"), json::value(false));
    auto outlets = session.at("outlets").as_array();
    ASSERT_EQ(outlets.size(), 1u);
    EXPECT_EQ(outlets[0].at("timezone").as_string(), "Asia/Kolkata");
    std::string outlet(outlets[0].at("id").as_string());
    std::string token(session.at("token").as_string());

    // The new workspace works: its kitchen station, its menu, and sign-in.
    EXPECT_EQ(staff(token, "GET", "/kds/stations", nullptr, {}, outlet).status, 200u);
    // The menu starts empty, so none of the demo workspace's items show up in a new one.
    EXPECT_EQ(
        staff(token, "GET", "/menu", nullptr, {}, outlet).json().at("items").as_array().size(), 0u);
    // Signs in with the password given in the form, apart from the session handed out at
    // verification.
    EXPECT_FALSE(login("dosa-house", "owner@dosa.example").empty());
    // The code worked once.
    EXPECT_EQ(errorCode(verifyCode(id, mail.code)), "verification_expired");
}

TEST_F(PublicSignup, TheLinkWorksOnceAndAResendReplacesCodeAndLink) {
    std::string id = start("udupi-corner");
    Mail first = lastMail();
    ASSERT_EQ(post("/public/signup/resend", json::object{{"signup_id", id}}).status, 200u);
    Mail second = lastMail();
    // Also stops the test if neither mail held a link, as two empty tokens would be equal.
    ASSERT_NE(first.token, second.token);
    EXPECT_EQ(mails().size(), 2u);

    // Two random six-digit codes can turn out the same. The first would then still be right, so
    // "000000" stands in for it as the wrong code.
    EXPECT_EQ(errorCode(verifyCode(id, first.code == second.code ? "000000" : first.code)),
              "invalid_code");
    // A replaced link gets the same answer as an expired one, unlike a replaced code, which counts
    // as a wrong code.
    EXPECT_EQ(errorCode(post("/public/signup/verify", json::object{{"token", first.token}})),
              "verification_expired");
    Reply r = post("/public/signup/verify", json::object{{"token", second.token}});
    ASSERT_EQ(r.status, 200u) << r.body;
    EXPECT_EQ(r.json().at("status").as_string(), "active");
    // The link that just worked is now spent.
    EXPECT_EQ(errorCode(post("/public/signup/verify", json::object{{"token", second.token}})),
              "verification_expired");
}

TEST_F(PublicSignup, ASixthCodeIsRefusedEvenWhenRightUntilANewCode) {
    std::string id = start("thali-point");
    Mail mail = lastMail();
    // Picks a code sure to differ: "222222" if the mail happens to say "111111", otherwise
    // "111111".
    std::string wrong = mail.code == "111111" ? "222222" : "111111";
    // Tries 0 to 4 use up the five allowed misses, so the sixth try is refused although its code
    // is right.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(errorCode(verifyCode(id, wrong)), "invalid_code") << i;
    EXPECT_EQ(errorCode(verifyCode(id, mail.code)), "too_many_attempts");
    ASSERT_EQ(post("/public/signup/resend", json::object{{"signup_id", id}}).status, 200u);
    // Works on the first try, so a resend clears the count of misses as well as changing the code.
    EXPECT_EQ(verifyCode(id, lastMail().code).status, 200u);
}

TEST_F(PublicSignup, AnExpiredSignupCannotBeConfirmed) {
    std::string id = start("late-lunch");
    // Read before the expiry so that code and link are both right; the refusals below can then
    // come from the expiry alone.
    Mail mail = lastMail();
    expireAll();
    EXPECT_EQ(errorCode(verifyCode(id, mail.code)), "verification_expired");
    EXPECT_EQ(errorCode(post("/public/signup/verify", json::object{{"token", mail.token}})),
              "verification_expired");
    // Asking for a new mail does not bring an expired sign-up back.
    EXPECT_EQ(errorCode(post("/public/signup/resend", json::object{{"signup_id", id}})),
              "verification_expired");
    // The address is free again.
    EXPECT_FALSE(start("late-lunch", "other@dosa.example").empty());
}

TEST_F(PublicSignup, AddressesAreUniqueAndNotReserved) {
    start("chai-stop");
    // Uses a different email, so the clash is over the workspace name. The first sign-up is still
    // unconfirmed and holds the name already.
    EXPECT_EQ(errorCode(post("/public/signup", form("chai-stop", "second@dosa.example"))),
              "slug_taken");
    // The first four are well-formed but not to be had; the others break the pattern with a
    // double, trailing or leading hyphen or a single letter. "a-b" below marks the other side of
    // that line: one hyphen inside is fine.
    for (const char* slug : {"admin", "demo", "tabrix", "tabrix-demo", "a--b", "ab-", "-ab", "a"}) {
        Reply r = post("/public/signup", form(slug));
        EXPECT_EQ(r.status, 400u) << slug;
    }
    EXPECT_EQ(post("/public/signup", form("a-b", "third@dosa.example")).status, 200u);
}

TEST_F(PublicSignup, TheFormIsCheckedAgainAtTheEdge) {
    struct Case {
        const char* field;
        json::value value;
    };
    // Each entry spoils one field of a form that is otherwise accepted, so a 400 can be put down
    // to that field. In "A\x01sha" the escape ends before the "s", which is no hex digit; a letter
    // from a to f there would become part of it.
    const Case cases[] = {
        {"email", "not-an-address"}, {"timezone", "Mars/Olympus"},
        {"phone", "12345"},          {"phone", "+91 1234567890123456"},
        {"password", "short"},       {"restaurant_name", "D"},
        {"outlet_name", "   "},      {"city", json::string(std::string(81, 'x'))},
        {"owner_name", "A\x01sha"},
    };
    for (const auto& c : cases) {
        json::object body = form("checked-place");
        body[c.field] = c.value;
        Reply r = post("/public/signup", body);
        EXPECT_EQ(r.status, 400u) << c.field << " " << r.body;
    }
    // None of the refused forms may have sent a mail, whichever field was wrong.
    EXPECT_TRUE(mails().empty());
}

// A person leaves `website` empty; a program that fills in every field gives itself away. It gets
// a 200 and an id, while no mail goes out and nothing is listed.
TEST_F(PublicSignup, AFilledTrapFieldLooksAcceptedButCreatesNothing) {
    json::object body = form("bot-kitchen");
    body["website"] = "https://spam.example";
    Reply r = post("/public/signup", body);
    ASSERT_EQ(r.status, 200u) << r.body;
    // The same minimum length as a real id, so the answer's shape does not tell the two apart.
    EXPECT_GE(r.json().at("signup_id").as_string().size(), 16u);
    EXPECT_TRUE(mails().empty());
    EXPECT_TRUE(operatorCall("GET", "/platform/signups")
                    .json()
                    .at("pending_verification")
                    .as_array()
                    .empty());
    // Confirming the made-up id gets the answer an expired sign-up would give, which again reveals
    // nothing.
    EXPECT_EQ(errorCode(verifyCode(std::string(r.json().at("signup_id").as_string()), "123456")),
              "verification_expired");
}

TEST_F(PublicSignup, AnAddressMayStartFiveSignupsAndFiveResendsAnHour) {
    std::string id;
    // Five different names but the one default email, so the limit reached is the one per address.
    // `id` ends up as that of "place-4".
    for (int i = 0; i < 5; ++i) id = start("place-" + std::to_string(i));
    EXPECT_EQ(errorCode(post("/public/signup", form("place-5"))), "too_many_signups");
    // Resends have an allowance of their own: five still go through after the starts are used up,
    // and the sixth is refused.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(post("/public/signup/resend", json::object{{"signup_id", id}}).status, 200u);
    EXPECT_EQ(errorCode(post("/public/signup/resend", json::object{{"signup_id", id}})),
              "too_many_resends");
}

TEST_F(PublicSignup, OneClientMayStartTwentySignupsAnHourWhateverTheAddresses) {
    // Each start has its own email, so the limit of five per address is not touched and the one
    // per client is what stops number 21.
    for (int i = 0; i < 20; ++i)
        start("many-" + std::to_string(i), "owner" + std::to_string(i) + "@dosa.example");
    Reply r = post("/public/signup", form("many-20", "owner20@dosa.example"));
    EXPECT_EQ(r.status, 429u);
    EXPECT_EQ(errorCode(r), "too_many_signups");
    // std::stoi throws if the header is not a number, so a missing or garbled value fails the test
    // too.
    EXPECT_GT(std::stoi(r.headers["retry-after"]), 0);
    // Twenty mails for twenty starts: the refused one sent none.
    EXPECT_EQ(mails().size(), 20u);
}

TEST_F(PublicSignup, ClosedSignupRefusesEveryStep) {
    // Started while sign-up is still open, to show that closing it also stops those already under
    // way.
    std::string id = start("closing-time");
    ASSERT_EQ(policy(false, false).status, 200u);
    EXPECT_EQ(edge_.send({"GET", "/api/v1/public/signup/config"}).json().at("open"),
              json::value(false));
    EXPECT_EQ(errorCode(post("/public/signup", form("closed-door", "x@dosa.example"))),
              "signup_closed");
    // The code is right and unused, so it is the closed policy that refuses it.
    EXPECT_EQ(errorCode(verifyCode(id, lastMail().code)), "signup_closed");
}

TEST_F(PublicSignup, ApprovalRequiredKeepsTheWorkspaceWaitingUntilApproved) {
    // Replaces the policy from SetUp(); it has to be in force before the code is confirmed.
    ASSERT_EQ(policy(true, true).status, 200u);
    std::string id = start("wait-here");
    Reply r = verifyCode(id, lastMail().code);
    ASSERT_EQ(r.status, 200u) << r.body;
    EXPECT_EQ(r.json().at("status").as_string(), "pending_approval");
    // Confirming the email is not enough for a session here; the owner gets in after the approval.
    EXPECT_FALSE(r.json().as_object().contains("session"));
    // The password is right, so the refusal is about the workspace's state and has its own code.
    EXPECT_EQ(errorCode(loginReply("wait-here", "owner@dosa.example")),
              "workspace_pending_approval");

    std::string tenant = tenantOf("wait-here");
    ASSERT_FALSE(tenant.empty());
    ASSERT_EQ(
        operatorCall("POST", "/platform/signups/" + tenant + "/approve", json::object{}).status,
        200u);
    // The same email and password that were refused above now work; the owner does not have to
    // confirm again.
    EXPECT_FALSE(login("wait-here", "owner@dosa.example").empty());
}

// Holds two sessions, one from the verification and one from a normal sign-in, to show that a
// suspension ends both and bars new ones.
TEST_F(PublicSignup, SuspensionEndsEverySessionAndSignIn) {
    std::string id = start("gone-soon");
    Reply verified = verifyCode(id, lastMail().code);
    std::string token(verified.json().at("session").at("token").as_string());
    std::string outlet(verified.json().at("session").at("outlets").at(0).at("id").as_string());
    std::string again = login("gone-soon", "owner@dosa.example");
    // Proves that the session worked before, so the 401 below comes from the suspension.
    ASSERT_EQ(staff(again, "GET", "/menu", nullptr, {}, outlet).status, 200u);

    std::string tenant = tenantOf("gone-soon");
    ASSERT_EQ(
        operatorCall("POST", "/platform/signups/" + tenant + "/suspend", json::object{}).status,
        200u);
    EXPECT_EQ(staff(token, "GET", "/menu", nullptr, {}, outlet).status, 401u);
    EXPECT_EQ(staff(again, "GET", "/menu", nullptr, {}, outlet).status, 401u);
    EXPECT_EQ(errorCode(loginReply("gone-soon", "owner@dosa.example")), "workspace_suspended");

    auto listed = operatorCall("GET", "/platform/signups").json().at("workspaces").as_array();
    // One entry: the demo workspace exists as well but is not part of this list.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].at("status").as_string(), "suspended");
    EXPECT_EQ(listed[0].at("owner_email").as_string(), "owner@dosa.example");
    EXPECT_EQ(listed[0].at("outlets").as_int64(), 1);
}

TEST_F(PublicSignup, OnlyOperatorsReviewSignups) {
    std::string owner = edge_.login("owner@demo.example");
    // 403 and not 401: the owner is signed in, but the role does not reach the platform's pages.
    EXPECT_EQ(staff(owner, "GET", "/platform/signups").status, 403u);
    EXPECT_EQ(staff(owner, "PATCH", "/platform/signup-settings",
                    json::object{{"open", true}, {"require_approval", false}})
                  .status,
              403u);
    Reply settings = operatorCall("GET", "/platform/signup-settings");
    // The same address that the verification mail carries in its From line.
    EXPECT_EQ(settings.json().at("mail_sender").as_string(), "no-reply@tabrix.example");
    EXPECT_EQ(settings.json().at("effective_open"), json::value(true));
    // The demo workspace was not created through sign-up: nothing to suspend.
    EXPECT_EQ(operatorCall("POST", "/platform/signups/tnt_demo/suspend", json::object{}).status,
              404u);
}

class SignupWithoutSender : public EdgeTest {
protected:
    SignupWithoutSender() : EdgeTest({"--mail-from", ""}) {}
};

TEST_F(SignupWithoutSender, StaysClosedWhenOpened) {
    // Signs in by hand, since this fixture derives from EdgeTest and has none of the helpers of
    // PublicSignup.
    Reply login = edge_.send({"POST", "/api/v1/auth/login",
                              json::serialize(json::object{{"tenant_slug", "platform"},
                                                           {"email", "operator@tabrix.example"},
                                                           {"password", kPassword}})});
    std::string token(login.json().at("token").as_string());
    Reply r = staff(token, "PATCH", "/platform/signup-settings",
                    json::object{{"open", true}, {"require_approval", false}}, {}, "out_platform");
    ASSERT_EQ(r.status, 200u) << r.body;
    // `open` keeps what the operator asked for, while `effective_open` tells whether sign-up is
    // really available. The change is accepted with a 200, yet the second stays false.
    EXPECT_EQ(r.json().at("open"), json::value(true));
    EXPECT_EQ(r.json().at("effective_open"), json::value(false));
    EXPECT_EQ(r.json().at("mail_sender").as_string(), "");
}

}  // namespace
}  // namespace edge::test
