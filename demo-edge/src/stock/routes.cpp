/*
 * Registers the stock module's routes by calling three registrars in turn.
 */
#include "stock/routes.hpp"

namespace edge {

void addStockRoutes(Routes& routes) {
    addInventoryRoutes(routes);
    addTransferRoutes(routes);
    addHistoryRoutes(routes);
}

}  // namespace edge
