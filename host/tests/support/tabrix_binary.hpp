#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace tabrix::testing {

// The built program with an environment of its own: configuration and home
// in `home`, no edge, HA or key settings inherited, no display.
EnvironmentChanges isolatedEnvironment(const std::filesystem::path& home);

// `tabrix --listen 127.0.0.1:0 …` once it has printed its two ready lines.
struct RunningListener {
    std::unique_ptr<ChildProcess> process;
    std::uint16_t port = 0;
    std::string key;
    std::string readyLine, openLine;
    std::string cookie() const { return "tabrix_key=" + key; }
};
// Throws with the program's standard error when it does not become ready.
RunningListener startListener(const std::vector<std::string>& extraArgs,
                              const EnvironmentChanges& env);

}  // namespace tabrix::testing
