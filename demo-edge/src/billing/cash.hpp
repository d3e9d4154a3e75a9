#pragma once
// The cash drawer's ledger: every cash movement (a cash payment, a voided
// cash payment, a cash refund) is booked to the shift open at that moment,
// or to no shift on the outlet's day when none is open.
#include "storage/db.hpp"

#include <cstdint>
#include <string>

namespace edge {

// Books `amountMinor` (negative for cash going back) in the caller's transaction.
void recordCashMove(Db& db, const std::string& outletId, const std::string& kind,
                    const std::string& refId, std::int64_t amountMinor);

}  // namespace edge
