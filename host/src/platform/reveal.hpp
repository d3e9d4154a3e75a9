#pragma once

#include <filesystem>
#include <string>

#include "error.hpp"

namespace tabrix {

// Shows a saved file selected in the desktop's file manager, falling back to
// opening its folder. Starts the helpers and returns at once.
Result<void> revealInFileManager(const std::filesystem::path& path);

// "file://" plus the path, every byte outside unreserved characters and "/"
// percent-encoded, so the URI is safe inside a D-Bus argument.
std::string fileUri(const std::filesystem::path& path);

}  // namespace tabrix
