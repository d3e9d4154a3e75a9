#pragma once
#include "core/app.hpp"

namespace edge {

// Every route of the menu.
void addMenuRoutes(Routes& routes);

// Its parts, one file each.
void addCatalogRoutes(Routes& routes);
void addWorkspaceRoutes(Routes& routes);
void addPhotoRoutes(Routes& routes);
void addMenuCsvRoutes(Routes& routes);
void addOptionGroupRoutes(Routes& routes);
void addMenuCopyRoutes(Routes& routes);

}  // namespace edge
