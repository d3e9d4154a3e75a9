// What the edge leaves on disk: private files, no link token in clear, and
// sessions and stored answers that do not live for ever.
#include "support/fixture.hpp"

#include "storage/db.hpp"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace edge::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Masks off the file type bits so the result compares directly with an octal mode such as 0600. If
// stat fails, the check is recorded but the run goes on, and the zeroed struct makes the answer 0.
unsigned modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

// Call this while an edge is running on the folder: SQLite normally removes its write-ahead files
// when the last connection closes, and the count below includes them.
void expectPrivate(const fs::path& data) {
    EXPECT_EQ(modeOf(data), 0700u);
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(data)) {
        std::string name = e.path().filename().string();
        // Other names are neither checked nor counted, so the lower bound of six is met only by
        // database files and keys.
        if (!name.starts_with("edge.sqlite") && !name.ends_with(".key")) continue;
        SCOPED_TRACE(name);
        EXPECT_EQ(modeOf(e.path()), 0600u);
        ++files;
    }
    // The database, its two journal files and the keys.
    EXPECT_GE(files, 6u);
}

// Reads the write-ahead log as well, because a fresh commit can sit there before a checkpoint
// copies it into the main file. A file that is absent adds no bytes.
std::string fileBytes(const fs::path& dir) {
    std::string bytes;
    for (const char* name : {"edge.sqlite", "edge.sqlite-wal"}) {
        std::ifstream in(dir / name, std::ios::binary);
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return bytes;
}

// Walks objects and arrays to any depth and gathers the string fields named exactly "token", so
// the caller need not know where an answer nests its links.
void collectTokens(const json::value& v, std::vector<std::string>& out) {
    if (v.is_object()) {
        for (const auto& [k, field] : v.as_object()) {
            if (k == "token" && field.is_string()) out.emplace_back(field.as_string());
            collectTokens(field, out);
        }
    } else if (v.is_array()) {
        for (const auto& e : v.as_array()) collectTokens(e, out);
    }
}

// Opens its own connection beside the running edge. The query must yield a row, as COUNT(*) does,
// because the result of the step is not looked at.
std::int64_t count(const fs::path& data, const std::string& sql) {
    Db db((data / "edge.sqlite").string());
    auto s = db.prepare(sql);
    s.step();
    return s.integer(0);
}

}  // namespace

TEST(AtRest, TheDataFolderAndItsFilesArePrivateAlsoFromEarlierRuns) {
    TempDir dir;
    fs::path data = dir.path() / "data";
    fs::create_directories(data);
    fs::permissions(data, fs::perms(0755));
    {
        // The inner scope ends the first edge before the modes are loosened, so the second check
        // can pass only if a new start tightens files that already exist.
        EdgeProcess edge(data);
        edge.login("owner@demo.example");
        expectPrivate(data);
    }
    // As an older edge left them.
    fs::permissions(data, fs::perms(0755));
    for (const auto& e : fs::directory_iterator(data))
        if (e.is_regular_file()) fs::permissions(e.path(), fs::perms(0644));
    EdgeProcess again(data);
    again.login("owner@demo.example");
    expectPrivate(data);
}

using StoredAnswers = EdgeTest;

// The edge has to keep enough to repeat an answer for the same key, yet the link tokens in that
// answer must not be findable in the stored bytes.
TEST_F(StoredAnswers, LinkTokensInARepeatableAnswerAreNotKeptInClear) {
    std::string owner = edge_.login("owner@demo.example");
    json::object body{{"kind", "kiosk"}, {"label", "Kiosk by the door"}};
    Reply first = staff(owner, "POST", "/service-points", body, "kiosk-link-0001");
    ASSERT_EQ(first.status, 200u) << first.body;
    std::vector<std::string> tokens;
    collectTokens(first.json(), tokens);
    // With no tokens gathered, the search below would pass without having checked anything.
    ASSERT_FALSE(tokens.empty()) << first.body;

    std::string stored = fileBytes(dir_.path());
    for (const auto& t : tokens) EXPECT_EQ(stored.find(t), std::string::npos) << t;

    // A repeat still answers what the first request answered.
    Reply repeat = staff(owner, "POST", "/service-points", body, "kiosk-link-0001");
    EXPECT_EQ(repeat.status, 200u);
    // The whole body is compared, so the repeat must bring back the same tokens although they are
    // not stored in clear.
    EXPECT_EQ(repeat.body, first.body);
}

class Retention : public EdgeTest {
protected:
    // Pruning every 100 ms lets the test see its effect after a short sleep.
    Retention() : EdgeTest({"--prune-interval-ms", "100"}) {}

    void sql(const std::string& statement) {
        Db db((dir_.path() / "edge.sqlite").string());
        db.exec(statement);
    }
};

// Each stale session breaks one limit only: the cashier's is new but long unused, the captain's is
// old but just used. The manager's session is the control that must survive.
TEST_F(Retention, SessionsEndWhenIdleOrOldAndExpiredRowsArePruned) {
    std::string idle = edge_.login("cashier@demo.example");
    std::string old = edge_.login("captain@demo.example");
    std::string fresh = edge_.login("manager@demo.example");
    for (const auto& t : {idle, old, fresh}) ASSERT_EQ(staff(t, "GET", "/orders").status, 200u);
    // Stored answers: one from long ago, one from now.
    order(fresh, json::array{line("itm_ind_2", 1)});
    order(fresh, json::array{line("itm_ind_2", 1)});
    std::int64_t answers = count(dir_.path(), "SELECT COUNT(*) FROM idempotency");
    ASSERT_EQ(answers, 2);

    std::int64_t hour = 3'600'000;
    std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    auto byRole = [](const char* role) {
        return std::string(" WHERE user_id = (SELECT id FROM users WHERE email = '") + role +
               "@demo.example')";
    };
    // One transaction keeps the pruner from seeing half of the changes, and IMMEDIATE takes the
    // write lock before the first update. The cashier was last used 13 hours ago and the captain's
    // session is 8 days old.
    sql("BEGIN IMMEDIATE; UPDATE sessions SET last_used_ms = " + std::to_string(now - 13 * hour) +
        byRole("cashier") + "; UPDATE sessions SET created_ms = " +
        std::to_string(now - 8 * 24 * hour) + byRole("captain") +
        "; UPDATE idempotency SET created_at = '2020-01-01T00:00:00.000Z' WHERE rowid = (SELECT "
        "MIN(rowid) FROM idempotency); COMMIT;");
    // The refusal must be the same whether or not the pruner has already removed the row.
    for (const auto& t : {idle, old}) {
        Reply r = staff(t, "GET", "/orders");
        EXPECT_EQ(r.status, 401u);
        EXPECT_EQ(errorCode(r), "session_expired");
    }
    EXPECT_EQ(staff(fresh, "GET", "/orders").status, 200u);

    // Five prune intervals, so that at least one pass should fall between the updates and the
    // counts.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(count(dir_.path(), "SELECT COUNT(*) FROM idempotency"), 1);
    EXPECT_EQ(count(dir_.path(), "SELECT COUNT(*) FROM sessions" + byRole("cashier")), 0);
    EXPECT_EQ(count(dir_.path(), "SELECT COUNT(*) FROM sessions" + byRole("captain")), 0);
    EXPECT_EQ(count(dir_.path(), "SELECT COUNT(*) FROM sessions" + byRole("manager")), 1);
    EXPECT_EQ(staff(fresh, "GET", "/orders").status, 200u);
}

}  // namespace edge::test
