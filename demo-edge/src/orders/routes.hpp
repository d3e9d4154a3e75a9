#pragma once
#include "core/app.hpp"

namespace edge {

// Every route of orders, service points and corrections.
void addOrderRoutes(Routes& routes);

// Its parts, one file each.
void addOrderFlowRoutes(Routes& routes);
void addServiceRoutes(Routes& routes);
void addPublicRoutes(Routes& routes);
void addCorrectionRoutes(Routes& routes);
void addBillToRoutes(Routes& routes);

}  // namespace edge
