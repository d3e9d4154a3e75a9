#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/browser.hpp"
#include "support/temp_folder.hpp"

using namespace tabrix;
using namespace tabrix::testing;

namespace {

// PATH pointed at a folder for the length of a test.
class PathOverride {
public:
    explicit PathOverride(const std::filesystem::path& folder) {
        // Copied before setenv, which may invalidate the pointer from getenv. PATH belongs to the
        // whole process, so these tests must not share it with parallel threads.
        if (const char* old = std::getenv("PATH")) saved_ = old;
        ::setenv("PATH", folder.c_str(), 1);
    }
    ~PathOverride() { ::setenv("PATH", saved_.c_str(), 1); }

private:
    std::string saved_;
};

}  // namespace

// The address reaches the opener as one argument, untouched by any shell,
// and the call does not wait for the browser.
TEST(OpenInBrowser, HandsTheAddressOverAsOneArgumentWithoutWaiting) {
    TempFolder temp;
    auto record = temp.path() / "args";
    auto opener = temp.path() / "xdg-open";
    // Writes each argument on a line of its own, so an address split in two would show up as two
    // lines.
    writeWholeFile(opener, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                               record.string() + "'; done\nsleep 5\n");
    ::chmod(opener.c_str(), 0755);
    const std::string url = "https://outlet.example/order/tok?a=1&b=$(touch pwned);x `id`";

    PathOverride path(temp.path());
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(openInBrowser(url));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));

    // The opener runs on its own, so its record may appear late: wait up to 100 times 50 ms, or 5
    // s.
    for (int i = 0; i < 100 && !std::filesystem::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(readWholeFile(record), url + "\n");
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "pwned"));
}

TEST(OpenInBrowser, SaysSoWhenNoOpenerIsInstalled) {
    TempFolder temp;
    PathOverride path(temp.path());
    auto error = openInBrowser("https://outlet.example/");
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().message, "no browser helper (xdg-open) is installed");
}
