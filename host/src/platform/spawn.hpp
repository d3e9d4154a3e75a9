#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace tabrix {

// The absolute path of an executable named `name` on PATH (absolute
// entries only), or nullopt.
std::optional<std::string> findProgram(std::string_view name);

// Starts the commands one after another, detached, until one exits 0; the
// last one is not waited for. Each command is an argument vector whose
// first entry is an absolute program path; no shell ever sees the
// arguments. Returns at once: the helpers are never this process's children.
Result<void> startDetached(const std::vector<std::vector<std::string>>& commands);

}  // namespace tabrix
