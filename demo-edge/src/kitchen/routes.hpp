#pragma once
#include "core/app.hpp"

namespace edge {

// Every route of the kitchen display.
void addKitchenRoutes(Routes& routes);

}  // namespace edge
