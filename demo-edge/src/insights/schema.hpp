#pragma once
#include "storage/db.hpp"

namespace edge {

// Cost prices, vendors, budgets and the waste log; runs on every start.
void migrateInsights(Db& db);

}  // namespace edge
