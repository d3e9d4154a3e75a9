/*
 * Registers the menu's routes by handing one table to each part in turn.
 */
#include "menu/routes.hpp"

namespace edge {

void addMenuRoutes(Routes& routes) {
    addCatalogRoutes(routes);
    addWorkspaceRoutes(routes);
    addPhotoRoutes(routes);
    addMenuCsvRoutes(routes);
    addOptionGroupRoutes(routes);
    addMenuCopyRoutes(routes);
}

}  // namespace edge
