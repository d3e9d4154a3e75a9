#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/spawn.hpp"
#include "support/temp_folder.hpp"

using namespace tabrix;
using namespace tabrix::testing;

namespace {

namespace fs = std::filesystem;

fs::path script(const fs::path& folder, const std::string& name, const std::string& body) {
    auto path = folder / name;
    writeWholeFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

std::string waitForFile(const fs::path& path) {
    for (int i = 0; i < 100 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fs::exists(path) ? readWholeFile(path) : "";
}

}  // namespace

// The file manager is tried first and the folder opener only when it fails,
// so one reveal never opens two windows.
TEST(StartDetached, RunsTheNextCommandOnlyWhenTheOneBeforeFails) {
    struct Case {
        const char* name;
        std::string first;  // script body of the first helper; empty: no such program
        bool secondRuns;
    };
    const Case cases[] = {
        {"first succeeds", "exit 0\n", false},
        {"first fails", "exit 3\n", true},
        {"first cannot start", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        auto first =
            c.first.empty() ? temp.path() / "missing" : script(temp.path(), "first", c.first);
        auto marker = temp.path() / "second-ran";
        auto second = script(temp.path(), "second", "echo \"$1\" > '" + marker.string() + "'\n");
        auto done = temp.path() / "done";
        auto last = script(temp.path(), "last", "touch '" + done.string() + "'\n");

        ASSERT_TRUE(startDetached({{first.string()}, {second.string(), "arg"}, {last.string()}}));
        // "last" runs whenever second failed or was skipped; here second
        // always succeeds, so the marker tells which path was taken.
        if (c.secondRuns) {
            EXPECT_EQ(waitForFile(marker), "arg\n");
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_FALSE(fs::exists(marker));
        }
        EXPECT_FALSE(fs::exists(done));
    }
}

TEST(FindProgram, TakesOnlyExecutablesInAbsolutePathEntries) {
    TempFolder temp;
    script(temp.path(), "helper", "exit 0\n");
    writeWholeFile(temp.path() / "plain", "not a program");
    std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ("relative:" + temp.path().string()).c_str(), 1);
    auto helper = findProgram("helper");
    auto plain = findProgram("plain");
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(helper, (temp.path() / "helper").string());
    EXPECT_EQ(plain, std::nullopt);
}
