#pragma once
// Several outlets of one restaurant: their administration, menus copied
// between them with per-outlet overrides, the consolidated sales report and
// stock transfers.
#include "core/app.hpp"

#include <string>
#include <string_view>

namespace edge {

// Demo history: the second outlet's menu as a copy of the first with two
// outlet prices, and a week of settled orders on both. Past days only.
void seedOutletHistory(Db& db);

}  // namespace edge
