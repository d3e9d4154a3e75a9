#include "stock/routes.hpp"

namespace edge {

void addStockRoutes(Routes& routes) {
    addInventoryRoutes(routes);
    addTransferRoutes(routes);
}

}  // namespace edge
