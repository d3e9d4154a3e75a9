#pragma once
#include "core/app.hpp"

namespace edge {

// Every route of delivery channels.
void addChannelRoutes(Routes& routes);

}  // namespace edge
