#pragma once
#include "core/app.hpp"

namespace edge {

// Every route of sign-up, the platform console and tenant administration.
void addSignupRoutes(Routes& routes);

// Its parts, one file each.
void addPublicSignupRoutes(Routes& routes);
void addPlatformRoutes(Routes& routes);
void addTenantAdminRoutes(Routes& routes);

}  // namespace edge
