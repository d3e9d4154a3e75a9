#pragma once

#include <filesystem>

#include "error.hpp"

namespace tabrix {

// Where saved files go: the XDG download folder when user-dirs.dirs names one,
// else home + "Downloads". Created when missing; the error names the path.
Result<std::filesystem::path> downloadsDir();

// The same rule for a given home and configuration folder.
Result<std::filesystem::path> downloadsDirIn(const std::filesystem::path& home,
                                             const std::filesystem::path& configHome);

}  // namespace tabrix
