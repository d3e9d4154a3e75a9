#pragma once
#include "core/app.hpp"

namespace edge {

// Every route of insights.
void addInsightRoutes(Routes& routes);

}  // namespace edge
