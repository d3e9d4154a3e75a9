/*
 * Checks how an HA configuration is read from JSON, validated, written back and loaded from a
 * file. Most tests start from one valid configuration of three peers, change a single thing and
 * compare the exact error text, with an empty string standing for success. Validation returns a
 * corrected copy, and the tests pin both that copy and the order in which rules are applied. The
 * file tests go through the whole path, from bytes on disk to the validated result.
 */
#include <filesystem>
#include <fstream>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "ha_config.hpp"

namespace tabrix {
namespace {

namespace json = boost::json;

// The last field of each peer is its base, left empty to mean omitted. Callers get a new value
// each time, so they may change it freely.
HAConfig threePeers() {
    return HAConfig{"tenant-1",
                    "outlet-1",
                    "cluster-1",
                    {{"node-a", "https://a.example", ""},
                     {"node-b", "https://b.example", ""},
                     {"node-c", "https://c.example", ""}},
                    false};
}

// Turns the result into a plain string so that tables can compare it directly. An empty string
// means the configuration was accepted.
std::string validationError(const HAConfig& config, bool allowLoopback = false) {
    auto r = validateHAConfig(allowLoopback, config);
    return r ? std::string() : r.error().message;
}

// These texts are compared in full, so a change to the wording of the validator has to be repeated
// here.
constexpr const char* kScope =
    "HA configuration requires expected tenantId, outletId and clusterId (1-128 ASCII identifier "
    "characters)";
constexpr const char* kCount =
    "HA configuration requires between 1 and 7 explicitly provisioned peers";
constexpr const char* kIDs = "HA peer IDs must be distinct nonempty ASCII identifiers";
constexpr const char* kOrigins = "HA peer origins must be distinct";
constexpr const char* kBase =
    "HA peer base must be omitted, its canonical origin, or its exact desktop slot";
constexpr const char* kSynthetic =
    "syntheticLoopback requires the explicit --dev-loopback launch flag";

// One change applied to a fresh valid configuration, with the expected outcome. allowLoopback
// stands for the launch flag, which is separate from the syntheticLoopback field in the
// configuration.
struct Case {
    const char* name;
    std::function<void(HAConfig&)> change;
    std::string error;  // empty: valid
    bool allowLoopback = false;
};

TEST(ValidateHAConfig, ChecksInOrderWithExactMessages) {
    const std::vector<Case> cases = {
        {"valid", [](HAConfig&) {}, ""},
        {"empty tenant", [](HAConfig& c) { c.tenantId = ""; }, kScope},
        {"outlet with a dot", [](HAConfig& c) { c.outletId = "outlet.1"; }, kScope},
        {"cluster of 129", [](HAConfig& c) { c.clusterId = std::string(129, 'c'); }, kScope},
        {"cluster of 128", [](HAConfig& c) { c.clusterId = std::string(128, 'c'); }, ""},
        {"scope before count",
         [](HAConfig& c) {
             // Breaks two rules at once, the scope and the number of peers, to show which one is
             // reported.
             c.tenantId = "t t";
             c.peers.clear();
         },
         kScope},
        {"no peers", [](HAConfig& c) { c.peers.clear(); }, kCount},
        {"eight peers",
         [](HAConfig& c) {
             c.peers.clear();
             // IDs and origins are all distinct, so the count is the only rule broken. The same
             // loop with seven peers passes.
             for (int i = 0; i < 8; ++i)
                 c.peers.push_back(
                     {"n" + std::to_string(i), "https://n" + std::to_string(i) + ".example", ""});
         },
         kCount},
        {"seven peers",
         [](HAConfig& c) {
             c.peers.clear();
             for (int i = 0; i < 7; ++i)
                 c.peers.push_back(
                     {"n" + std::to_string(i), "https://n" + std::to_string(i) + ".example", ""});
         },
         ""},
        {"synthetic without switch", [](HAConfig& c) { c.syntheticLoopback = true; }, kSynthetic},
        {"synthetic with switch", [](HAConfig& c) { c.syntheticLoopback = true; }, "", true},
        {"empty id", [](HAConfig& c) { c.peers[1].id = ""; }, kIDs},
        {"repeated id", [](HAConfig& c) { c.peers[2].id = "node-a"; }, kIDs},
        {"ids differ in case",
         [](HAConfig& c) {
             c.peers[1].id = "Node-A";
             c.peers[0].id = "node-a";
         },
         ""},
        {"origin error carries index 2",
         [](HAConfig& c) { c.peers[2].origin = "http://c.example"; },
         "HA peer 2: edge must use verified HTTPS; --dev-loopback allows numeric loopback "
         "synthetic demo HTTP only"},
        {"origins differ in case", [](HAConfig& c) { c.peers[1].origin = "https://A.EXAMPLE"; },
         kOrigins},
        {"origins differ by slash", [](HAConfig& c) { c.peers[1].origin = "https://a.example/"; },
         kOrigins},
        {"origins differ by default port",
         [](HAConfig& c) { c.peers[2].origin = "https://b.example:443"; }, kOrigins},
        {"base is canonical origin", [](HAConfig& c) { c.peers[0].base = "https://a.example"; },
         ""},
        {"base is own slot", [](HAConfig& c) { c.peers[1].base = "/__tabrix_peers/1"; }, ""},
        {"base is another slot", [](HAConfig& c) { c.peers[1].base = "/__tabrix_peers/0"; }, kBase},
        {"base repeats origin non-canonically",
         [](HAConfig& c) { c.peers[0].base = "https://A.example"; }, kBase},
        {"loopback peer with both switches",
         [](HAConfig& c) {
             // Plain HTTP on a loopback address needs this field and the launch flag together. The
             // case after this one sets only the flag and is refused.
             c.syntheticLoopback = true;
             c.peers[0].origin = "http://127.0.0.2";
         },
         "", true},
        {"loopback peer without synthetic",
         [](HAConfig& c) { c.peers[0].origin = "http://127.0.0.2"; },
         "HA peer 0: edge must use verified HTTPS; --dev-loopback allows numeric loopback "
         "synthetic demo HTTP only",
         true},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so one change cannot leak into the next.
        HAConfig config = threePeers();
        c.change(config);
        EXPECT_EQ(validationError(config, c.allowLoopback), c.error) << c.name;
    }
}

TEST(ValidateHAConfig, ReturnsCanonicalCopyWithSlotBases) {
    HAConfig input = threePeers();
    // Upper case, the default port and the final slash all disappear in the canonical form, and
    // the base already matches that form.
    input.peers[0].origin = "https://A.Example:443/";
    input.peers[0].base = "https://a.example";
    const HAConfig before = input;
    auto out = validateHAConfig(false, input);
    ASSERT_TRUE(out) << out.error().message;
    // Validation works on a copy and leaves its input unchanged.
    EXPECT_EQ(input, before);
    EXPECT_EQ(out->peers[0].origin, "https://a.example");
    // Every base becomes the slot path of its peer, whether it was given as an origin or left out.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(out->peers[i].base, "/__tabrix_peers/" + std::to_string(i));
}

TEST(HAConfigJson, ReadsStrictlyAndWritesInOrder) {
    // The parse result is used without a check, so each text given to this helper must be valid
    // JSON.
    auto read = [](std::string_view text) {
        return haConfigFromJson(readFirstJsonValue(text)->value);
    };
    auto ok = read(
        R"({"TENANTID":"x","tenantId":"t","tenantid":"last","outletId":"o","clusterId":"c","peers":[{"ID":"a","origin":"https://a.example"}],"syntheticloopback":null})");
    ASSERT_TRUE(ok) << ok.error().message;
    // Keys match without regard to letter case, and among repeated keys the last one wins: "x",
    // then "t", then "last".
    EXPECT_EQ(ok->tenantId, "last");
    EXPECT_EQ(ok->peers.at(0).id, "a");
    // A null list reads as an empty one. Missing or empty fields pass at this stage and are left
    // to validation.
    EXPECT_FALSE(read(R"({"peers":null})")->peers.size());

    // Unknown keys are refused at the top level and inside a peer, and values are not converted: a
    // number is no string, and "true" in quotes is no boolean.
    EXPECT_FALSE(read(R"({"tenantId":"t","extra":1})"));
    EXPECT_FALSE(read(R"({"peers":[{"id":"a","token":"secret"}]})"));
    EXPECT_FALSE(read(R"({"tenantId":5})"));
    EXPECT_FALSE(read(R"({"peers":{}})"));
    EXPECT_FALSE(read(R"({"syntheticLoopback":"true"})"));
    EXPECT_FALSE(read(R"([1])"));

    auto valid = validateHAConfig(false, threePeers());
    // Compared as text because the order of the keys is part of what is checked.
    EXPECT_EQ(
        json::serialize(haConfigToJson(*valid)),
        R"({"tenantId":"tenant-1","outletId":"outlet-1","clusterId":"cluster-1","peers":[)"
        R"({"id":"node-a","origin":"https://a.example","base":"/__tabrix_peers/0"},)"
        R"({"id":"node-b","origin":"https://b.example","base":"/__tabrix_peers/1"},)"
        R"({"id":"node-c","origin":"https://c.example","base":"/__tabrix_peers/2"}],"syntheticLoopback":false})");
}

class LoadHAConfig : public ::testing::Test {
protected:
    // Asks for the current test's name while the fixture is being built, so the fixture can only
    // be created inside a running test.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("ha-config-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Replaces the file on each call. Binary mode keeps the byte count exact, which the size limit
    // depends on, and the temporary stream closes before the path is returned.
    std::filesystem::path write(const std::string& bytes) {
        auto path = dir / "ha.json";
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string error(const std::string& bytes) {
        auto r = loadHAConfig(write(bytes), false);
        return r ? std::string() : r.error().message;
    }
};

TEST_F(LoadHAConfig, FileRules) {
    const std::string valid = json::serialize(haConfigToJson(threePeers()));
    // Blank space after the object is allowed, while a second object or any other text is not.
    EXPECT_EQ(error(valid + "\n  \n"), "");
    EXPECT_EQ(error(valid + valid), "HA configuration must contain exactly one JSON object");
    EXPECT_EQ(error(valid + " x"), "HA configuration must contain exactly one JSON object");
    EXPECT_TRUE(error("").starts_with("invalid HA configuration: ")) << error("");
    EXPECT_TRUE(error(R"({"tenantId":"t","x":1})").starts_with("invalid HA configuration: "));
    // Pads with spaces to exactly 65536 bytes, which still loads. One more space gives 65537 and
    // is refused, and since the JSON is the same, only the size can be the reason.
    std::string padded = valid + std::string(65536 - valid.size(), ' ');
    EXPECT_EQ(error(padded), "");
    EXPECT_EQ(error(padded + " "), "HA configuration must be a JSON file smaller than 64 KiB");
    // Loading also validates: a file without peers reads well and then fails the count rule.
    EXPECT_EQ(error(R"({"tenantId":"t","outletId":"o","clusterId":"c"})"), kCount);

    auto missing = loadHAConfig(dir / "absent.json", false);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find("absent.json"), std::string::npos);
}

}  // namespace
}  // namespace tabrix
