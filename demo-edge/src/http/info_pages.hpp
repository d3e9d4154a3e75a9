#pragma once
// The few plain pages the edge's own pages link to: where staff sign in (the
// desktop app, which the edge does not serve), the terms and the privacy
// notice. Static text, no script.
#include "core/config.hpp"

#include <optional>
#include <string>

namespace edge {

// The page's HTML for `path`, or nothing when it is not one of them.
std::optional<std::string> infoPage(const Config& config, const std::string& path);

}  // namespace edge
