#pragma once

#include <filesystem>
#include <string>

#include "error.hpp"

namespace tabrix::platform {

// $XDG_CONFIG_HOME, else the home folder's ".config".
Result<std::filesystem::path> userConfigDir();

// $HOME, else the password database's entry for this user.
Result<std::filesystem::path> homeDir();

// A peer that goes away mid-answer is an error to handle, not a reason to end.
void ignoreBrokenPipes();

// The local date and time as "YYYY/MM/DD HH:MM:SS".
std::string localTimestamp();

}  // namespace tabrix::platform
