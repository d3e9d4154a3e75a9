#pragma once
#include "storage/db.hpp"

namespace edge {

// The ledger, recipes and purchase requests; runs on every start.
void migrateStock(Db& db);

}  // namespace edge
