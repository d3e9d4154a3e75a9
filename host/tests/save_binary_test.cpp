#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/http_client.hpp"
#include "support/tabrix_binary.hpp"

using namespace tabrix::testing;
namespace fs = std::filesystem;

namespace {

// The program with no helper on PATH, so saving never starts a file manager.
RunningListener startSaver(const TempFolder& home) {
    auto env = isolatedEnvironment(home.path());
    fs::create_directories(home.path() / "no-helpers");
    env["PATH"] = (home.path() / "no-helpers").string();
    return startListener({"--dev-loopback", "--edge", "http://127.0.0.1:9"}, env);
}

HttpAnswer save(const RunningListener& host, const std::string& name, const std::string& type,
                std::string body) {
    return httpCall(host.port, {"POST",
                                "/__tabrix_save?name=" + name,
                                {{"Cookie", host.cookie()}, {"Content-Type", type}},
                                std::move(body)});
}

// Resident memory of a process, in KiB, from /proc.
long residentKiB(int pid, const std::string& field = "VmRSS:") {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field)) return std::stol(line.substr(field.size()));
    return -1;
}

}  // namespace

TEST(SaveBinary, TheFirstSaveOnAFreshAccountMakesTheDownloadsFolder) {
    TempFolder home;
    auto host = startSaver(home);
    ASSERT_FALSE(fs::exists(home.path() / "Downloads"));
    auto saved = save(host, "first.csv", "text/csv", "a,b\n");
    EXPECT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(readWholeFile(home.path() / "Downloads" / "first.csv"), "a,b\n");
}

// Saves are written as they arrive instead of being held whole, so many at
// once leave the program about as large as it was.
TEST(SaveBinary, ParallelLargeSavesLeaveMemoryNearIdle) {
    constexpr int kSaves = 40;
    const std::string body(5 << 20, 'x');
    TempFolder home;
    auto host = startSaver(home);
    ASSERT_EQ(save(host, "warm.pdf", "application/pdf", "%PDF-1.4").status, 200);
    long idle = residentKiB(host.process->pid());

    std::vector<int> statuses(kSaves);
    std::vector<std::thread> clients;
    for (int i = 0; i < kSaves; ++i)
        clients.emplace_back(
            [&, i] { statuses[i] = save(host, "big.pdf", "application/pdf", body).status; });
    for (auto& c : clients) c.join();
    long after = residentKiB(host.process->pid());
    long peak = residentKiB(host.process->pid(), "VmHWM:");

    for (int i = 0; i < kSaves; ++i) EXPECT_EQ(statuses[i], 200) << i;
    EXPECT_EQ(
        std::distance(fs::directory_iterator(home.path() / "Downloads"), fs::directory_iterator()),
        kSaves + 1);
    // Held whole, forty bodies are 200 MiB before any copy.
    EXPECT_LT(after - idle, 64 * 1024);
    EXPECT_LT(peak - idle, 128 * 1024);
}
