/*
 * Fills one route table by passing it to five registrars in turn.
 */
#include "orders/routes.hpp"

namespace edge {

void addOrderRoutes(Routes& routes) {
    addOrderFlowRoutes(routes);
    addServiceRoutes(routes);
    addPublicRoutes(routes);
    addCorrectionRoutes(routes);
    addBillToRoutes(routes);
}

}  // namespace edge
