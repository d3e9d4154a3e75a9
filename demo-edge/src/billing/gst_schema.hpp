#pragma once
#include "storage/db.hpp"

namespace edge {

// What tax documents keep beyond the bill: the seller's address and the
// invoice date and the customer billed on each order, a credit note's rows
// per rate. Runs on every
// start.
void migrateGstDocuments(Db& db);

}  // namespace edge
