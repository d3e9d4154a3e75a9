/*
 * Runs two edges on one data directory as a cluster and checks which of them answers. The first to
 * start leads and the second follows, refusing orders until it takes over. One test kills the
 * leader, so the follower has to wait for the lease to run out; the other stops it properly, which
 * must hand over sooner. Both poll the authority endpoint, which a follower answers too.
 */
#include "support/fixture.hpp"

#include <chrono>
#include <thread>

namespace edge::test {

namespace {

// Arguments for one member; both share the cluster id, and more is appended at the end for options
// of a single node.
std::vector<std::string> node(const std::string& id, std::vector<std::string> more = {}) {
    std::vector<std::string> args{"--cluster-id", "cluster-a", "--node-id", id};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

json::value authority(const EdgeProcess& e) { return e.send({"GET", "/api/v1/authority"}).json(); }

}  // namespace

TEST(Replicated, OneLeaderFollowerRefusesAndTakeoverWithinTheLease) {
    // Declared before the processes, so it is destroyed after them and the directory outlives
    // both.
    TempDir dir;
    // Started first so that it becomes the leader.
    auto a = std::make_unique<EdgeProcess>(dir.path(), node("node-a"));
    EdgeProcess b(dir.path(), node("node-b", {"--withhold-capability", "inventory"}));

    json::value first = authority(*a);
    EXPECT_EQ(first.at("mode").as_string(), "replicated");
    EXPECT_EQ(first.at("tenant_id").as_string(), "tnt_demo");
    EXPECT_EQ(first.at("outlet_id").as_string(), kOutlet1);
    EXPECT_EQ(first.at("cluster_id").as_string(), "cluster-a");
    EXPECT_EQ(first.at("node_id").as_string(), "node-a");
    EXPECT_EQ(first.at("role").as_string(), "Leader");
    EXPECT_EQ(first.at("capabilities").at("replicated_idempotency"), json::value(true));
    json::value second = authority(b);
    EXPECT_EQ(second.at("node_id").as_string(), "node-b");
    EXPECT_EQ(second.at("role").as_string(), "Follower");
    EXPECT_EQ(second.at("capabilities").at("inventory"), json::value(false));

    // The follower refuses commands (and everything else but its authority).
    std::string token = a->login("cashier@demo.example");
    ASSERT_FALSE(token.empty());
    std::string body = json::serialize(json::object{
        {"table_id", "tbl_ind_1"},
        {"source", "pos"},
        {"items", json::array{json::object{{"menu_item_id", "itm_ind_1"}, {"quantity", 1}}}}});
    // Uses the same key as the later orders. A refusal must not use the key up, or the replay
    // after the takeover would not return an order.
    Reply refused = b.send({"POST", "/api/v1/orders", body, token, kOutlet1, "replica-order-1"});
    EXPECT_EQ(refused.status, 503u);
    EXPECT_EQ(refused.json().at("error").at("code").as_string(), "not_leader");

    // The leader's answer is lost with it; the same command replayed on the
    // next leader takes effect once.
    ASSERT_EQ(a->send({"POST", "/api/v1/orders", body, token, kOutlet1, "replica-order-1"}).status,
              200u);
    // SIGKILL leaves the process no chance to give up its lease.
    a->kill(SIGKILL);
    auto killed = std::chrono::steady_clock::now();
    std::string role;
    // Waits longer than the limit checked below, so a slow takeover is reported as slow and not as
    // missing.
    while (std::chrono::steady_clock::now() - killed < std::chrono::seconds(8)) {
        role = std::string(authority(b).at("role").as_string());
        if (role == "Leader") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(role, "Leader");
    // Lease 3 s plus at most one renewal period, with slack for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::milliseconds(5500));

    Reply session = b.send({"GET", "/api/v1/session", "", token});
    EXPECT_EQ(session.status, 200u);
    // Body, token and key are those the dead leader accepted. The new leader knows both the
    // session and the key, so the list below still holds one order.
    Reply replay = b.send({"POST", "/api/v1/orders", body, token, kOutlet1, "replica-order-1"});
    EXPECT_EQ(replay.status, 200u);
    Reply orders = b.send({"GET", "/api/v1/orders", "", token, kOutlet1});
    EXPECT_EQ(orders.json().at("orders").as_array().size(), 1u);
}

}  // namespace edge::test

namespace edge::test {

TEST(Replicated, CleanStopHandsOverAtTheNextRenewal) {
    TempDir dir;
    auto a = std::make_unique<EdgeProcess>(
        dir.path(), std::vector<std::string>{"--cluster-id", "c", "--node-id", "a"});
    EdgeProcess b(dir.path(), {"--cluster-id", "c", "--node-id", "b"});
    // SIGTERM lets the leader shut down in order and release its role.
    a->kill(SIGTERM);
    auto stopped = std::chrono::steady_clock::now();
    while (b.send({"GET", "/api/v1/authority"}).json().at("role").as_string() != "Leader") {
        // Three seconds is the length of the lease, so waiting for it to expire would be too slow
        // to pass.
        ASSERT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(3))
            << "no takeover";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace edge::test
