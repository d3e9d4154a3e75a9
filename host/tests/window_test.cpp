#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>

#include "support/tabrix_binary.hpp"

using namespace tabrix::testing;

namespace {

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        auto colon = rest.find(':');
        if (std::filesystem::exists(std::filesystem::path(rest.substr(0, colon)) / program))
            return true;
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    return false;
}

}  // namespace

// The window opens on tabrix://app/pos; the page's scripts run through the
// scheme handler (the staff app's module when connected, the setup page's
// fetch of the setup route when not), and closing the window (SIGTERM closes
// it the way the title bar's button does) ends the program with status 0.
TEST(Window, OpensThePageAndExitsZeroWhenClosed) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    TempFolder home;
    auto probe = runProgram({TABRIX_BINARY}, isolatedEnvironment(home.path()));
    if (probe.err.find("built without its window") != std::string::npos)
        GTEST_SKIP() << "built without the window";

    ChildProcess xvfb(
        {"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1600x1000x24"}, {});
    auto display = xvfb.readLine(std::chrono::seconds(20));
    ASSERT_TRUE(display) << xvfb.errorText();

    struct Case {
        std::vector<std::string> args;
        std::string scriptRequest;
    };
    const Case cases[] = {
        {{TABRIX_BINARY, "--dev-loopback", "--edge", "http://127.0.0.1:9"},
         "tabrix: GET /app.js\n"},
        {{TABRIX_BINARY}, "tabrix: GET /__tabrix_setup\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scriptRequest);
        auto env = isolatedEnvironment(home.path());
        env["DISPLAY"] = ":" + *display;
        env["TABRIX_TRACE_REQUESTS"] = "1";
        env["NO_AT_BRIDGE"] = "1";
        ChildProcess tabrix(c.args, env);
        EXPECT_TRUE(tabrix.waitForError("tabrix: GET /pos\n", std::chrono::seconds(60)))
            << tabrix.errorText();
        EXPECT_TRUE(tabrix.waitForError(c.scriptRequest, std::chrono::seconds(30)))
            << tabrix.errorText();
        tabrix.signal(SIGTERM);
        EXPECT_EQ(tabrix.wait(std::chrono::seconds(30)), 0) << tabrix.errorText();
    }
    xvfb.signal(SIGTERM);
    xvfb.wait(std::chrono::seconds(10));
}
