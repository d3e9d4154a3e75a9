#pragma once

#include <string>

#include "error.hpp"

namespace tabrix {

// Opens an address in the user's default browser (xdg-open). The address is
// one argument of the helper, never seen by a shell; returns at once.
Result<void> openInBrowser(const std::string& url);

}  // namespace tabrix
