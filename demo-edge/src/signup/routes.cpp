/*
 * Registers the three route groups through one call, public first.
 */
#include "signup/routes.hpp"

namespace edge {

void addSignupRoutes(Routes& routes) {
    addPublicSignupRoutes(routes);
    addPlatformRoutes(routes);
    addTenantAdminRoutes(routes);
}

}  // namespace edge
