#pragma once
#include "storage/db.hpp"

namespace edge {

// The demo's preparation stations and every seeded dish routed to one of
// them with its default course. Runs inside the demo seed's transaction.
void seedKitchenRouting(Db& db);

}  // namespace edge
