#pragma once
#include "core/app.hpp"

namespace edge {

// Every route of tables.
void addTableRoutes(Routes& routes);

// Its parts, one file each.
void addTableAdminRoutes(Routes& routes);
void addTableQrRoutes(Routes& routes);

}  // namespace edge
