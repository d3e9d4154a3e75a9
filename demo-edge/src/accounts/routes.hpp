#pragma once
#include "core/app.hpp"

namespace edge {

// Every route of sign-in, sessions and staff accounts.
void addAccountRoutes(Routes& routes);

// Its parts, one file each.
void addAuthRoutes(Routes& routes);
void addStaffRoutes(Routes& routes);

}  // namespace edge
