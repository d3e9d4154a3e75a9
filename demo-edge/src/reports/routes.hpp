#pragma once
#include "core/app.hpp"

namespace edge {

// Every route of reports.
void addReportRoutes(Routes& routes);

// Its parts, one file each.
void addDailyReportRoutes(Routes& routes);
void addConsolidatedRoutes(Routes& routes);
void addGstReturnRoutes(Routes& routes);

}  // namespace edge
