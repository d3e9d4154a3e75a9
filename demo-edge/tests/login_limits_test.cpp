// Password guessing is refused early and cheaply, and never slows the tills.
#include "support/fixture.hpp"

#include <atomic>
#include <chrono>
#include <thread>

namespace edge::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Sends raw sign-in attempts and times a till's ordinary work, so a test can set one against the
// other on the same edge.
class LoginLimit : public EdgeTest {
protected:
    // Hands back the whole reply, so refusals can be checked by status, headers and body. The
    // tenant is fixed; only the account and password vary.
    Reply attempt(const std::string& email, const std::string& password) {
        return edge_.send(
            {"POST", "/api/v1/auth/login",
             json::serialize(
                 json::object{{"tenant_slug", "demo"}, {"email", email}, {"password", password}})});
    }

    // A till's round: place an order, list the orders, cancel the order.
    std::chrono::microseconds round(const std::string& token) {
        auto start = Clock::now();
        json::object placed = order(token, json::array{line("itm_ind_2", 1)}, "tbl_ind_4");
        EXPECT_EQ(staff(token, "GET", "/orders").status, 200u);
        // The id and version come from the reply that placed the order, so the cancel has to
        // follow it.
        Reply cancelled =
            staff(token, "PATCH", "/orders/" + std::string(placed.at("id").as_string()) + "/status",
                  json::object{{"status", "cancelled"},
                               {"version", placed.at("version")},
                               {"reason", "test round"}},
                  newKey());
        EXPECT_EQ(cancelled.status, 200u) << cancelled.body;
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    }
};

}  // namespace

TEST_F(LoginLimit, GuessingIsCutOffWhileTheTillsStayFast) {
    std::string cashier = edge_.login("cashier@demo.example");
    // The baseline is the slowest of five rounds before any guessing starts.
    std::chrono::microseconds idle{0};
    for (int i = 0; i < 5; ++i) idle = std::max(idle, round(cashier));

    std::atomic<int> refused401{0}, limited429{0}, other{0};
    std::atomic<int> sent{0};
    std::vector<std::thread> guessers;
    for (int g = 0; g < 8; ++g)
        guessers.emplace_back([&] {
            // The shared counter hands out tickets 0 to 199, so eight threads make exactly 200
            // attempts between them. The password reads the counter again and may repeat a number,
            // which does no harm since it only has to be wrong.
            while (sent.fetch_add(1) < 200) {
                Reply r = attempt("owner@demo.example", "wrong password " + std::to_string(sent));
                (r.status == 401 ? refused401 : r.status == 429 ? limited429 : other)++;
            }
        });
    std::chrono::microseconds guessing{0};
    for (int i = 0; i < 5; ++i) guessing = std::max(guessing, round(cashier));
    // The threads hold references to the counters, so they must end before the totals are read and
    // the locals go away.
    for (auto& g : guessers) g.join();

    // Wrong answers and "busy" while every hashing slot is taken count alike.
    EXPECT_LE(refused401 + other, 10);
    // The three counters add up to 200, so at most 10 other answers leaves at least 190 here.
    EXPECT_GE(limited429.load(), 190);
    // An idle round of 20 ms allows 200 ms; the fixed 100 ms keeps a very quick baseline from
    // making the bound too tight.
    EXPECT_LT(guessing, 5 * idle + 100ms) << "idle round " << idle.count() << " µs";

    // The right password is refused too while the account is limited.
    Reply right = attempt("owner@demo.example", kPassword);
    EXPECT_EQ(right.status, 429u) << right.body;
    EXPECT_EQ(errorCode(right), "too_many_attempts");
    int wait = std::stoi(right.headers["retry-after"]);
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, 15 * 60);
    EXPECT_EQ(right.json().at("error").at("retry_after_seconds").as_int64(), wait);
}

TEST_F(LoginLimit, UnknownAccountsAreLimitedAlikeAndOthersStillSignIn) {
    for (const char* email : {"owner@demo.example", "nobody@demo.example"}) {
        SCOPED_TRACE(email);
        // Ten wrong answers get 401 and the eleventh gets 429, whether or not the account exists.
        // Both accounts together spend 22 attempts, below the 31 within which the next test
        // expects the client itself to be limited.
        for (int i = 0; i < 10; ++i) {
            Reply r = attempt(email, "not the password");
            EXPECT_EQ(r.status, 401u);
            EXPECT_EQ(errorCode(r), "invalid_credentials");
        }
        EXPECT_EQ(attempt(email, "not the password").status, 429u);
    }
    // Another account from the same client is not locked by those two.
    EXPECT_FALSE(edge_.login("manager@demo.example").empty());
}

TEST_F(LoginLimit, OneClientIsLimitedAcrossAccounts) {
    int status = 0;
    // Every guess names a new account, so no single account gathers enough failures and the 429
    // has to come from the client's own count.
    for (int i = 0; i < 31 && status != 429; ++i)
        status = static_cast<int>(
            attempt("guess" + std::to_string(i) + "@demo.example", "not the password").status);
    EXPECT_EQ(status, 429);
    // The password is right and this account was not tried before in this test, yet the client is
    // still refused.
    EXPECT_EQ(attempt("manager@demo.example", kPassword).status, 429u);
}

}  // namespace edge::test
