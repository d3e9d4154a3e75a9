/*
 * Checks how a saved connection record is decoded, built, written and loaded again. A table sends
 * raw bytes through decoding and then building, and compares either the error text or the
 * canonical result. The tests that touch the disk each work in their own TempFolder and compare
 * whole files byte for byte. Saving is tried with working file operations, with one operation at a
 * time made to fail, and in a child process that is killed while it saves. Both kinds of broken
 * save share one rule: the path must still hold a complete record.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "saved_connection.hpp"
#include "support/temp_folder.hpp"

using namespace tabrix;
using tabrix::testing::readWholeFile;
using tabrix::testing::TempFolder;
using tabrix::testing::writeWholeFile;

namespace {

// Joins the two steps so that a table row needs one expected error whichever step refuses it. A
// decode error is passed on unchanged, and building runs only on a record that decoded.
Result<BuiltConnection> decodeAndBuild(std::string_view bytes) {
    auto record = decodeSavedConnection(bytes);
    if (!record) return std::unexpected(record.error());
    return buildSavedConnection(*record);
}

// A valid edge record padded with trailing white space to exactly `size` bytes.
std::string paddedTo(std::size_t size) {
    // The JSON is 45 characters long, so `size` must be at least that or resize would cut it. For
    // 65536 it adds 65491 spaces.
    std::string text = R"({"mode":"edge","edge":"https://edge.example"})";
    text.resize(size, ' ');
    return text;
}

// Must stay above kHostedMessage, which is built from it: constants in one file are initialised
// from top to bottom.
const std::string kHosted(hostedOrigin());
const std::string kModeMessage = "connection mode must be hosted, edge, or ha";
const std::string kHostedMessage = "hosted mode uses exactly " + kHosted;
const std::string kHAMessage =
    "HA mode requires peer configuration and cannot include a single edge";
const std::string kSizeMessage =
    "connection configuration must be a nonempty JSON file smaller than 64 KiB";
const std::string kOneValueMessage =
    "connection configuration must contain exactly one JSON object";

}  // namespace

TEST(SavedConnection, DecodesAndBuildsRecords) {
    struct Case {
        std::string name;
        std::string bytes;
        // A text that ends in a space is compared as a prefix, for a row that does not fix the
        // whole wording.
        std::string error;  // empty when the record is valid
        std::string mode = "";
        std::string edge = "";
    };
    // The two size rows pin the limit from both sides: 65,536 bytes pass and 65,537 fail. In the
    // last row the order of keys matters: the third key repeats the first exactly, with "Mode"
    // between them. A decoder that kept an exact duplicate at its first position would let
    // "hosted" win, so the row passes only if the last key in the text decides.
    const Case cases[] = {
        {"version absent", R"({"mode":"edge","edge":"https://edge.example"})", "", "edge",
         "https://edge.example"},
        {"version 0", R"({"version":0,"mode":"edge","edge":"https://edge.example"})", "", "edge",
         "https://edge.example"},
        {"version 2", R"({"version":2,"mode":"edge","edge":"https://edge.example"})",
         "unsupported connection configuration version"},
        {"version huge",
         R"({"version":18446744073709551615,"mode":"edge","edge":"https://e.example"})",
         "unsupported connection configuration version"},
        {"version as text", R"({"version":"1","mode":"edge"})",
         "invalid connection configuration: \"version\" must be an integer, not string"},
        {"mode HA", R"({"mode":"HA","ha":{}})", kModeMessage},
        {"mode Edge", R"({"mode":"Edge","edge":"https://edge.example"})", kModeMessage},
        {"mode not text", R"({"mode":1})",
         "invalid connection configuration: \"mode\" must be a string, not integer"},
        {"hosted without edge", R"({"mode":"hosted"})", "", "hosted", kHosted},
        {"hosted with its origin", R"({"mode":"hosted","edge":")" + kHosted + R"("})", "", "hosted",
         kHosted},
        {"hosted with trailing slash", R"({"mode":"hosted","edge":")" + kHosted + R"(/"})",
         kHostedMessage},
        {"hosted elsewhere", R"({"mode":"hosted","edge":"https://edge.example"})", kHostedMessage},
        {"hosted with ha", R"({"mode":"hosted","ha":{}})", kHostedMessage},
        {"edge rewritten canonical", R"({"mode":"edge","edge":"HTTPS://Edge.EXAMPLE:443/"})", "",
         "edge", "https://edge.example"},
        {"edge with ha", R"({"mode":"edge","edge":"https://edge.example","ha":{}})",
         "single-edge mode cannot include HA configuration"},
        {"edge over http", R"({"mode":"edge","edge":"http://127.0.0.1:8080"})",
         "edge must use verified HTTPS; --dev-loopback allows numeric loopback synthetic demo HTTP "
         "only"},
        {"ha with edge", R"({"mode":"ha","edge":"https://edge.example","ha":{}})", kHAMessage},
        {"ha without peers", R"({"mode":"ha"})", kHAMessage},
        {"exactly 65,536 bytes", paddedTo(65536), "", "edge", "https://edge.example"},
        {"65,537 bytes", paddedTo(65537), kSizeMessage},
        {"empty", "", kSizeMessage},
        {"empty object", "{}", kModeMessage},
        {"null", "null", kModeMessage},
        {"array", "[]", "invalid connection configuration: expected an object, not array"},
        {"two objects", R"({"mode":"hosted"} {"mode":"hosted"})", kOneValueMessage},
        {"trailing garbage", R"({"mode":"hosted"} }")", kOneValueMessage},
        {"unknown key", R"({"mode":"hosted","token":"x"})",
         "invalid connection configuration: unknown key \"token\""},
        {"not JSON", R"({"mode":)", "invalid connection configuration: "},
        {"duplicate keys in other case, last wins",
         R"({"mode":"hosted","MODE":"edge","Edge":"https://a.example"})", "", "edge",
         "https://a.example"},
        {"exact duplicate after another case",
         R"({"mode":"edge","Mode":"hosted","mode":"edge","edge":"https://b.example"})", "", "edge",
         "https://b.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto built = decodeAndBuild(c.bytes);
        // The test for empty comes first because back() needs at least one character. "invalid
        // connection configuration: " ends in a space and goes to the prefix branch; the other
        // errors must match in full.
        if (!c.error.empty() && c.error.back() != ' ') {
            ASSERT_FALSE(built.has_value());
            EXPECT_EQ(built.error().message, c.error);
        } else if (!c.error.empty()) {
            ASSERT_FALSE(built.has_value());
            EXPECT_TRUE(built.error().message.starts_with(c.error)) << built.error().message;
            // starts_with alone would accept the bare prefix, so the message must also carry some
            // detail after it.
            EXPECT_GT(built.error().message.size(), c.error.size());
        } else {
            ASSERT_TRUE(built.has_value()) << built.error().message;
            // Rows that leave the version out or give 0 must come out as 1 too, so later code sees
            // a single version number.
            EXPECT_EQ(built->saved.version, 1);
            EXPECT_EQ(built->saved.mode, c.mode);
            EXPECT_EQ(built->saved.edge, c.edge);
            // The valid rows here are hosted or edge records, which give a proxy and no HA part.
            EXPECT_TRUE(built->proxy);
            EXPECT_FALSE(built->ha);
        }
    }
}

// Hosted records must match this origin to the letter, with even a trailing slash refused, so the
// origin itself gets its own check.
TEST(SavedConnection, HostedOriginIsCanonical) { EXPECT_TRUE(checkHostedOrigin().has_value()); }

// Neither "config" nor "Tabrix" exists at the start, so saving has to create both folders as well
// as the file.
TEST(SavedConnection, SavesExactBytesWithPrivateModes) {
    TempFolder temp;
    auto path = temp.path() / "config" / "Tabrix" / "connection.json";
    SavedConnection record{1, false, "edge", "https://edge.example", nullptr};
    ASSERT_TRUE(saveConnection(path, record).has_value());
    // Three keys are expected: neither the false nor the nullptr in the record may leave a key in
    // the file.
    EXPECT_EQ(
        readWholeFile(path),
        "{\n  \"version\": 1,\n  \"mode\": \"edge\",\n  \"edge\": \"https://edge.example\"\n}\n");

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds and leaves the permissions, here
    // read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Both created folders are checked, because a save could restrict the innermost one and leave
    // its parent open to other users.
    for (auto folder : {path.parent_path(), path.parent_path().parent_path()}) {
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }

    auto loaded = loadSavedConnection(path);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
    EXPECT_EQ(loaded->saved.edge, "https://edge.example");
}

TEST(SavedConnection, FailedSaveLeavesPreviousFileAndNoTemporary) {
    const std::string previous = "{\"mode\":\"hosted\"}";
    SavedConnection record{1, false, "edge", "https://edge.example", nullptr};
    // Imitates a failed POSIX call, which returns -1 and leaves the reason in errno. The rows
    // below capture this lambda by reference, so they must not outlive it.
    auto failing = [] {
        errno = EIO;
        return -1;
    };
    struct Case {
        const char* name;
        platform::FileOps ops;
        const char* errorStart;
    };
    const auto& real = platform::systemFileOps();
    // Each row breaks one step and keeps the other two real, so the steps before it have truly
    // run. In the rename row, a fully written temporary file is there to be cleaned up.
    const Case cases[] = {
        {"write",
         {[&](int, const char*, std::size_t) -> long { return failing(); }, real.sync, real.rename},
         "write "},
        {"sync", {real.write, [&](int) { return failing(); }, real.rename}, "sync "},
        {"rename",
         {real.write, real.sync, [&](const char*, const char*) { return failing(); }},
         "replace "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        auto path = temp.path() / "connection.json";
        writeWholeFile(path, previous);
        auto saved = saveConnection(path, record, c.ops);
        ASSERT_FALSE(saved.has_value());
        EXPECT_TRUE(saved.error().message.starts_with(c.errorStart)) << saved.error().message;
        EXPECT_EQ(readWholeFile(path), previous);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
            names.push_back(entry.path().filename().string());
        // Comparing the whole listing catches a leftover temporary file under whatever name it was
        // given.
        EXPECT_EQ(names, std::vector<std::string>{"connection.json"});
    }
}

TEST(SavedConnection, LoadReportsMissingFileAsNotFound) {
    TempFolder temp;
    auto missing = loadSavedConnection(temp.path() / "connection.json");
    ASSERT_FALSE(missing.has_value());
    // The kind, not the message, is what lets a caller tell an absent file from an invalid one.
    EXPECT_EQ(missing.error().kind, ErrorKind::notFound);
}

// A save killed by a signal at any point leaves the old file or the new one,
// whole and valid: a child saves two records in turn until it is killed.
TEST(SavedConnection, SaveKilledAtRandomPointsLeavesOldOrNewFile) {
    TempFolder temp;
    auto path = temp.path() / "connection.json";
    const SavedConnection first{1, false, "edge", "https://first.example", nullptr};
    // Longer, so a mix or a cut of the two would show.
    const SavedConnection second{1, false, "edge",
                                 "https://second-edge-with-a-longer-name.example:8443", nullptr};
    const std::string firstBytes = serializeSavedConnection(first),
                      secondBytes = serializeSavedConnection(second);
    ASSERT_TRUE(saveConnection(path, first).has_value());

    // The fixed seed repeats the same delays on each run, though where a kill lands still depends
    // on scheduling.
    std::mt19937 random(20261215);
    for (int round = 0; round < 60; ++round) {
        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(progress[0]);
            // The child never leaves this loop, so it cannot run the parent's checks; only a
            // signal ends it. With i at 0 it saves the second record, then the two alternate.
            for (unsigned i = 0;; ++i) {
                (void)saveConnection(path, i % 2 ? first : second);
                (void)!::write(progress[1], "s", 1);
            }
        }
        ::close(progress[1]);
        // Kill only once a save has completed, so every kill lands mid-run
        // however slow the disk is, then at a random point after it.
        char done = 0;
        // The parent has closed its own write end, so a child that dies before its first save
        // makes read return 0 and fails the check instead of blocking forever. The delay that
        // follows is 0 to 2999 microseconds.
        ASSERT_EQ(::read(progress[0], &done, 1), 1);
        ::usleep(random() % 3000);
        ::kill(child, round % 2 ? SIGKILL : SIGTERM);
        int status = 0;
        // The child must be gone before the file is read, or a save still under way could change
        // it between the checks. Even rounds use SIGTERM and odd ones SIGKILL.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(progress[0]);
        ASSERT_TRUE(WIFSIGNALED(status));

        std::string bytes = readWholeFile(path);
        // The folder is not searched for temporary files here, since a process ended by SIGKILL
        // has no chance to remove them.
        ASSERT_TRUE(bytes == firstBytes || bytes == secondBytes)
            << "round " << round << ": \"" << bytes << "\"";
        auto loaded = loadSavedConnection(path);
        ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
    }
}
