#pragma once
#include "core/app.hpp"

namespace edge {

// Every route of outlets.
void addOutletRoutes(Routes& routes);

}  // namespace edge
