/*
 * Prepares a separate environment for the tabrix program, starts it as a child process and reads
 * its port and key from the first two lines it prints.
 */
#include "support/tabrix_binary.hpp"

#include <stdexcept>

namespace tabrix::testing {

EnvironmentChanges isolatedEnvironment(const std::filesystem::path& home) {
    return {
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"TABRIX_EDGE_URL", std::nullopt},
        {"TABRIX_HA_CONFIG", std::nullopt},
        {"TABRIX_LISTEN_KEY", std::nullopt},
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
    };
}

RunningListener startListener(const std::vector<std::string>& extraArgs,
                              const EnvironmentChanges& env) {
    std::vector<std::string> args{TABRIX_BINARY, "--listen", "127.0.0.1:0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    RunningListener running;
    running.process = std::make_unique<ChildProcess>(args, env);
    auto ready = running.process->readLine(std::chrono::seconds(20));
    auto open = running.process->readLine(std::chrono::seconds(5));
    if (!ready || !open) {
        // Reaps the child first, killing it after 5 seconds if needed, because errorText waits for
        // the complete error output only from a reaped child.
        running.process->wait(std::chrono::seconds(5));
        throw std::runtime_error("tabrix did not start: " + running.process->errorText());
    }
    running.readyLine = *ready;
    running.openLine = *open;
    const std::string prefix = "Listening on http://tabrix.localhost:";
    if (!ready->starts_with(prefix)) throw std::runtime_error("unexpected ready line: " + *ready);
    // stoi stops at the first character that is no digit, so "8123/" after the prefix gives 8123.
    running.port = std::uint16_t(std::stoi(ready->substr(prefix.size())));
    auto keyAt = open->find("key=");
    if (keyAt == std::string::npos) throw std::runtime_error("unexpected open line: " + *open);
    // Skips the four characters of "key=" and takes the rest of the line, so the key has to come
    // last.
    running.key = open->substr(keyAt + 4);
    return running;
}

}  // namespace tabrix::testing
