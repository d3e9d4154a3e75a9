/*
 * Registers the account routes by calling the sign-in and staff parts in turn.
 */
#include "accounts/routes.hpp"

namespace edge {

void addAccountRoutes(Routes& routes) {
    addAuthRoutes(routes);
    addStaffRoutes(routes);
}

}  // namespace edge
