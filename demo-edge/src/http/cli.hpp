#pragma once
#include "core/config.hpp"

#include <expected>
#include <string>
#include <vector>

namespace edge {

extern const char* const kUsage;

// Parses the command line; the error is the message to print (exit 2).
// `help` is set for --help.
std::expected<Config, std::string> parseOptions(const std::vector<std::string>& args, bool& help);

}  // namespace edge
