#pragma once
#include "core/app.hpp"

namespace edge {

// Every route of stock.
void addStockRoutes(Routes& routes);

// Its parts, one file each.
void addInventoryRoutes(Routes& routes);
void addTransferRoutes(Routes& routes);
void addHistoryRoutes(Routes& routes);

}  // namespace edge
