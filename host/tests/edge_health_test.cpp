#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edge_health.hpp"

using tabrix::EdgeHealth;

// Each step is a cause of failure, or empty for an answer.
TEST(EdgeHealth, LogsEachChangeOfStateOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        std::vector<std::string> lines;
    };
    const std::string down = "edge https://e.example unreachable: ";
    const Case cases[] = {
        {"answers throughout", {"", ""}, {}},
        {"fails the same way twice",
         {"connect: refused", "connect: refused"},
         {down + "connect: refused"}},
        {"the cause changes",
         {"connect: refused", "connect: timed out"},
         {down + "connect: refused", down + "connect: timed out"}},
        {"comes back",
         {"connect: refused", "", ""},
         {down + "connect: refused", "edge https://e.example answers again"}},
        {"fails again after coming back",
         {"connect: refused", "", "connect: refused"},
         {down + "connect: refused", "edge https://e.example answers again",
          down + "connect: refused"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        EdgeHealth health("https://e.example",
                          [&](std::string_view line) { lines.emplace_back(line); });
        for (const auto& step : c.steps) step.empty() ? health.answered() : health.failed(step);
        EXPECT_EQ(lines, c.lines);
    }
}
