/*
 * Passes one Routes object to the invoicing and cash shift registrars in turn.
 */
#include "billing/routes.hpp"

namespace edge {

void addBillingRoutes(Routes& routes) {
    addInvoicingRoutes(routes);
    addCashShiftRoutes(routes);
}

}  // namespace edge
