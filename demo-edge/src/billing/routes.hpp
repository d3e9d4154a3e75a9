#pragma once
#include "core/app.hpp"

namespace edge {

// Every route of bills, invoices and cash shifts.
void addBillingRoutes(Routes& routes);

// Its parts, one file each.
void addInvoicingRoutes(Routes& routes);
void addCashShiftRoutes(Routes& routes);

}  // namespace edge
