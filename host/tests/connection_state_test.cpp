/*
 * Tests how ConnectionState starts from a missing, broken or valid file, and how temporary and
 * installed connections change it. Proxies that answer with their own name and HA configurations
 * marked by tenant show which connection is in use. serve() sends one request through the state in
 * memory, without a network. The last test lets writers and readers race to check that a snapshot
 * is never a mix of two writes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "connection_state.hpp"
#include "http/recorder.hpp"
#include "support/temp_folder.hpp"

using namespace tabrix;
using tabrix::testing::readWholeFile;
using tabrix::testing::TempFolder;
using tabrix::testing::writeWholeFile;

namespace {

// Has no version on purpose: the tests expect it to read as 1 and the file's bytes to stay
// unchanged.
const char kValidFile[] = "{\"mode\":\"edge\",\"edge\":\"https://edge.example\"}";

// A proxy that answers with its own name.
std::shared_ptr<const http::Handler> namedProxy(std::string name) {
    return std::make_shared<const http::Handler>(
        [name](http::ResponseWriter& w, http::Request&) { http::writeText(w, 200, name); });
}

// An HA configuration told apart by its tenant.
std::shared_ptr<const HAConfig> haNamed(std::int64_t n) {
    HAConfig config;
    config.tenantId = std::to_string(n);
    return std::make_shared<const HAConfig>(std::move(config));
}

// The request only points to body, so body has to live until serveProxy returns. The recorded
// answer is returned by value.
http::RecordingWriter serve(const ConnectionState& state) {
    http::RecordingWriter w;
    http::StringBody body;
    http::Request r = *http::parseTarget("/api/v1/x");
    r.method = "GET";
    r.body = &body;
    state.serveProxy(w, r);
    return w;
}

}  // namespace

// A missing file is the normal first start, so the reason stays empty, unlike for a broken file
// below.
TEST(ConnectionState, MissingFileEntersSetupWithoutReason) {
    TempFolder temp;
    auto state = newConnectionState(temp.path() / "connection.json", false);
    EXPECT_TRUE(state->needsSetup());
    EXPECT_EQ(state->setupReason(), "");
    EXPECT_FALSE(state->saved());
    auto w = serve(*state);
    EXPECT_EQ(w.status(), 503);
    EXPECT_EQ(w.body, "Tabrix connection is not configured\n");
    EXPECT_EQ(w.sentHeaders.get("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(w.sentHeaders.get("X-Content-Type-Options"), "nosniff");
}

// The folder makes the path exist but not readable as a file. The capital in "Edge" shows that the
// mode is matched by case. Both end with the same reason and no saved record.
TEST(ConnectionState, UnreadableOrInvalidFileEntersSetupWithReason) {
    for (bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "folder named connection.json" : "invalid file");
        TempFolder temp;
        auto path = temp.path() / "connection.json";
        if (folder)
            std::filesystem::create_directories(path);
        else
            writeWholeFile(path, "{\"mode\":\"Edge\"}");
        auto state = newConnectionState(path, false);
        EXPECT_TRUE(state->needsSetup());
        EXPECT_EQ(state->setupReason(), kInvalidSavedConnectionReason);
        EXPECT_FALSE(state->saved());
    }
}

TEST(ConnectionState, ValidFileConnectsAndConfigureForcesSetupOverIt) {
    TempFolder temp;
    auto path = temp.path() / "connection.json";
    writeWholeFile(path, kValidFile);

    auto connected = newConnectionState(path, false);
    EXPECT_FALSE(connected->needsSetup());
    ASSERT_TRUE(connected->saved());
    EXPECT_EQ(connected->saved()->edge, "https://edge.example");
    EXPECT_EQ(connected->saved()->version, 1);

    // With true, setup is needed although the file is valid. Its proxy is loaded all the same, and
    // the reason is empty because nothing is wrong with the file.
    auto forced = newConnectionState(path, true);
    EXPECT_TRUE(forced->needsSetup());
    EXPECT_TRUE(forced->snapshot().proxy);
    EXPECT_EQ(forced->setupReason(), "");
    EXPECT_EQ(readWholeFile(path), kValidFile);  // a file without version is not rewritten
}

TEST(ConnectionState, TemporaryConnectionKeepsSavedRecordAndFile) {
    TempFolder temp;
    auto path = temp.path() / "connection.json";
    writeWholeFile(path, kValidFile);
    auto state = newConnectionState(path, true);
    // Ends the forced setup for this run only: the saved record and the file keep the old edge.
    state->setTemporary(namedProxy("temporary"), nullptr);
    EXPECT_FALSE(state->needsSetup());
    EXPECT_EQ(serve(*state).body, "temporary");
    EXPECT_EQ(state->saved()->edge, "https://edge.example");
    EXPECT_EQ(readWholeFile(path), kValidFile);
}

TEST(ConnectionState, InstallReplacesConnectionAndEndsSetup) {
    TempFolder temp;
    auto path = temp.path() / "connection.json";
    // Starting from a broken file gives the state a reason, so that the test can see install clear
    // it.
    writeWholeFile(path, "not json");
    auto state = newConnectionState(path, true);
    ASSERT_EQ(state->setupReason(), kInvalidSavedConnectionReason);
    state->install({namedProxy("new"), haNamed(7),
                    SavedConnection{1, false, "hosted", std::string(hostedOrigin()), nullptr}});
    auto now = state->snapshot();
    EXPECT_FALSE(now.needsSetup());
    EXPECT_EQ(now.setupReason, "");
    EXPECT_EQ(now.saved->mode, "hosted");
    EXPECT_EQ(state->runtimeHA()->tenantId, "7");
}

TEST(ConnectionState, DefaultProbeIsTheTrustedHealthCheck) {
    TempFolder temp;
    auto state = newConnectionState(temp.path() / "connection.json", false);
    // The expected error concerns the form of the address, so nothing has to listen on that port.
    auto result = state->probe()("http://127.0.0.1:9");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message,
              "edge must use verified HTTPS; --dev-loopback allows numeric loopback synthetic demo "
              "HTTP only");
}

// Writers swap proxy and HA together; a reader must never see a proxy paired
// with another generation's HA configuration.
TEST(ConnectionState, ReadersSeeProxyAndHAFromTheSameWrite) {
    TempFolder temp;
    auto state = newConnectionState(temp.path() / "connection.json", false);
    // Set before the threads start, because the readers use proxy and HA without checking for
    // null.
    state->setTemporary(namedProxy("0"), haNamed(0));
    std::atomic<bool> stop{false};
    std::atomic<int> mismatches{0}, reads{0};
    std::vector<std::thread> threads;
    // The writer number is captured by value, since the loop variable changes while the threads
    // run.
    for (int writer = 0; writer < 2; ++writer)
        threads.emplace_back([&, writer] {
            for (int i = 1; i <= 2000; ++i) {
                // Gives the writers separate numbers, 1 to 2000 and 100001 to 102000, so a pair
                // mixed from both cannot match by chance.
                int n = writer * 100000 + i;
                // Odd rounds use setTemporary and even ones install, so both ways of writing are
                // in the race.
                if (i % 2)
                    state->setTemporary(namedProxy(std::to_string(n)), haNamed(n));
                else
                    state->install({namedProxy(std::to_string(n)), haNamed(n), SavedConnection{}});
            }
        });
    for (int reader = 0; reader < 2; ++reader)
        threads.emplace_back([&] {
            // At least one read even when the writers finish before this thread runs.
            do {
                // Both halves must come from one snapshot; two separate calls could rightly fall
                // on either side of a write.
                auto now = state->snapshot();
                http::RecordingWriter w;
                http::Request r;
                (*now.proxy)(w, r);
                // The proxy's name and the tenant were made from the same number, so they differ
                // only if the pair is mixed.
                if (w.body != now.ha->tenantId) ++mismatches;
                ++reads;
            } while (!stop);
        });
    // Threads 0 and 1 are the writers. They are joined before stop is set, so the readers run
    // through all the writes; joining a reader before that would never return.
    threads[0].join();
    threads[1].join();
    stop = true;
    threads[2].join();
    threads[3].join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(reads, 0);
}
