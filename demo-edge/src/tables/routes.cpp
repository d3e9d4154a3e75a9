/*
 * Registers the admin routes of tables, then the QR routes.
 */
#include "tables/routes.hpp"

namespace edge {

void addTableRoutes(Routes& routes) {
    addTableAdminRoutes(routes);
    addTableQrRoutes(routes);
}

}  // namespace edge
