/*
 * Runs a server started with fault injection switched on and checks what a client sees when a
 * request goes wrong. A test posts a rule to /__faults, then sends ordinary staff requests whose
 * path, and method where one is given, match it. Each matching request spends one use of the rule,
 * so a rule has to be posted right before the requests it is meant for. Order and payment tests
 * reuse an idempotency key to tie a retry to its first attempt.
 */
#include "support/fixture.hpp"

#include <chrono>

namespace edge::test {

class Faults : public EdgeTest {
protected:
    Faults() : EdgeTest({"--faults"}) {}
    // Initialised after the EdgeTest base, so edge_ already exists when the login is sent.
    std::string cashier = edge_.login("cashier@demo.example");

    // A failed ASSERT_EQ only leaves inject; the calling test runs on, already marked as failed.
    void inject(json::object rule) {
        Reply r = edge_.send({"POST", "/__faults", json::serialize(rule)});
        ASSERT_EQ(r.status, 200u) << r.body;
    }
    json::object orderBody() {
        return {{"table_id", "tbl_ind_4"},
                {"source", "pos"},
                {"guest_name", ""},
                {"notes", ""},
                {"items", json::array{line("itm_ind_1", 1)}}};
    }
    std::size_t orderCount() {
        return staff(cashier, "GET", "/orders").json().at("orders").as_array().size();
    }
};

TEST_F(Faults, LostAnswerThenRetryWithSameKeyBillsOnce) {
    inject(
        {{"method", "POST"}, {"path_prefix", "/api/v1/orders"}, {"action", "drop_after_commit"}});
    // A rule without a count acts once, so the retry below gets through.
    Reply lost = staff(cashier, "POST", "/orders", orderBody(), "lost-answer-01");
    EXPECT_TRUE(lost.dropped);
    EXPECT_EQ(orderCount(), 1u);  // it took effect
    Reply retry = staff(cashier, "POST", "/orders", orderBody(), "lost-answer-01");
    ASSERT_EQ(retry.status, 200u);
    EXPECT_EQ(orderCount(), 1u);

    json::object o = retry.json().as_object();
    json::object payment{{"method", "cash"}, {"amount_minor", 32000}, {"tendered_minor", 32000}};
    std::string path = "/orders/" + std::string(o.at("id").as_string()) + "/payments";
    // The prefix holds this order's id, so the rule can't hit another order's payments. One
    // payment and 32000 paid, not 64000, show that the retry charged nothing more.
    inject({{"path_prefix", "/api/v1" + path}, {"action", "drop_after_commit"}});
    EXPECT_TRUE(staff(cashier, "POST", path, payment, "lost-payment-1").dropped);
    Reply again = staff(cashier, "POST", path, payment, "lost-payment-1");
    ASSERT_EQ(again.status, 200u) << again.body;
    EXPECT_EQ(again.json().at("payments").as_array().size(), 1u);
    EXPECT_EQ(again.json().at("billing").at("paid_minor").as_int64(), 32000);
}

TEST_F(Faults, StatusFailureHasNoEffectAndCountsDown) {
    inject({{"method", "POST"},
            {"path_prefix", "/api/v1/orders"},
            {"action", "status"},
            {"status", 502},
            {"count", 2}});
    // Two sends use up the count of 2. The third send has the same key and gets 200, so an
    // injected failure must not be kept as that key's answer.
    for (int i = 0; i < 2; ++i) {
        Reply r = staff(cashier, "POST", "/orders", orderBody(), "status-fault-1");
        EXPECT_EQ(r.status, 502u);
        EXPECT_EQ(errorCode(r), "injected_fault");
    }
    EXPECT_EQ(orderCount(), 0u);
    EXPECT_EQ(staff(cashier, "POST", "/orders", orderBody(), "status-fault-1").status, 200u);
    EXPECT_EQ(orderCount(), 1u);
}

TEST_F(Faults, DelayRedirectAndCookie) {
    inject({{"path_prefix", "/api/v1/menu"}, {"action", "delay"}, {"delay_ms", 300}});
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(staff(cashier, "GET", "/menu").status, 200u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

    inject({{"path_prefix", "/api/v1/tables"},
            {"action", "redirect"},
            {"location", "http://127.0.0.1:1/x"}});
    Reply redirected = staff(cashier, "GET", "/tables");
    EXPECT_EQ(redirected.status, 307u);
    EXPECT_EQ(redirected.headers["location"], "http://127.0.0.1:1/x");

    inject({{"path_prefix", "/api/v1/tables"},
            {"action", "set_cookie"},
            {"cookie", "edge=1; Path=/"}});
    Reply cookie = staff(cashier, "GET", "/tables");
    EXPECT_EQ(cookie.status, 200u);
    EXPECT_EQ(cookie.headers["set-cookie"], "edge=1; Path=/");
    EXPECT_EQ(staff(cashier, "GET", "/tables").headers.count("set-cookie"), 0u);  // used up
}

TEST_F(Faults, ControlListsRefusesBadRulesAndClears) {
    // A count of 5 keeps the rule alive to the end, so the final 200 from /menu can only come from
    // the DELETE.
    inject({{"path_prefix", "/api/v1/menu"}, {"action", "status"}, {"count", 5}});
    Reply list = edge_.send({"GET", "/__faults"});
    ASSERT_EQ(list.json().at("rules").as_array().size(), 1u);
    EXPECT_EQ(list.json().at("rules").as_array()[0].at("action").as_string(), "status");
    EXPECT_EQ(edge_.send({"POST", "/__faults", R"({"action":"explode"})"}).status, 400u);
    EXPECT_EQ(edge_.send({"POST", "/__faults", R"({"action":"status","status":404})"}).status,
              400u);
    EXPECT_EQ(edge_.send({"DELETE", "/__faults"}).status, 200u);
    EXPECT_EQ(staff(cashier, "GET", "/menu").status, 200u);
}

// A plain TEST, because the Faults fixture always passes --faults.
TEST(FaultsOff, ControlEndpointDoesNotExistWithoutTheSwitch) {
    TempDir dir;
    EdgeProcess edge(dir.path());
    EXPECT_EQ(edge.send({"POST", "/__faults", R"({"action":"status"})"}).status, 404u);
}

}  // namespace edge::test
