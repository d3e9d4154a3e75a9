#pragma once
// An outlet's billing settings and GST rates, and what an order keeps of them.
#include "billing/bill.hpp"
#include "storage/db.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace edge {

struct BillingSettings {
    std::string taxMode = "none";
    bool pricesIncludeTax = false;
    std::string defaultTaxRateId;
    std::int64_t serviceChargeBp = 0;
    std::int64_t roundToMinor = 0;
    std::int64_t cashierMaxDiscountBp = 1000;
    std::string invoicePrefix = "INV";
    std::string legalName;
    std::string gstin;
    std::string fssaiNumber;
    std::int64_t version = 1;
};

// The outlet's settings; the defaults (without tax) until they are first saved.
BillingSettings billingSettings(Db& db, const std::string& outletId);

// The rate of an active tax rate; nothing for "" or a rate that is gone or
// inactive.
std::optional<std::int64_t> activeRateBp(Db& db, const std::string& outletId,
                                         const std::string& rateId);

// Gives every outlet without billing settings the Indian starting point: tax
// off, the rates "GST 5%" and "GST 18%", and SAC 9963 (restaurant service)
// on dishes without a code.
void seedBilling(Db& db);

// Freezes on a freshly placed order everything its bill depends on (mode,
// inclusion, each line's rate and code, service charge, rounding, seller) and,
// with GST, gives it the next tax invoice number. Runs in the order's
// transaction.
void snapshotBilling(Db& db, const std::string& outletId, const std::string& orderId);

// Freezes the seller's address and the invoice date on a freshly placed GST
// order.
void snapshotTaxDocument(Db& db, const std::string& outletId, const std::string& orderId);

// The order's bill from its snapshot and its lines as they stand now.
Bill orderBill(Db& db, const std::string& orderId);

// The bill of a supply through a delivery platform, which pays its GST.
void platformPaysTax(BillInput& in);

// Stores the order's subtotal and total after its bill changed.
void storeBillTotals(Db& db, const std::string& orderId);

}  // namespace edge
