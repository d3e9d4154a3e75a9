/*
 * Registers the report routes by passing one table to each part.
 */
#include "reports/routes.hpp"

namespace edge {

void addReportRoutes(Routes& routes) {
    addDailyReportRoutes(routes);
    addConsolidatedRoutes(routes);
    addGstReturnRoutes(routes);
}

}  // namespace edge
