/*
 * Adds the seller, invoice date and customer columns to orders and creates the table of refund tax
 * rows, as a step list handed to migrateModule.
 */
#include "billing/gst_schema.hpp"

#include "storage/schema.hpp"

#include <array>

namespace edge {
namespace {

// SQLite adds a NOT NULL column only with a non-null default, so orders already stored get ''.
constexpr std::array<const char*, 1> kGstSteps = {
    R"sql(
ALTER TABLE orders ADD COLUMN seller_address TEXT NOT NULL DEFAULT '';
ALTER TABLE orders ADD COLUMN invoice_date TEXT NOT NULL DEFAULT '';
ALTER TABLE orders ADD COLUMN customer_name TEXT NOT NULL DEFAULT '';
ALTER TABLE orders ADD COLUMN customer_gstin TEXT NOT NULL DEFAULT '';
ALTER TABLE orders ADD COLUMN customer_address TEXT NOT NULL DEFAULT '';
CREATE TABLE refund_tax_rows (
  refund_id TEXT NOT NULL REFERENCES refunds(id), rate_bp INTEGER NOT NULL, hsn_sac TEXT NOT NULL,
  taxable_minor INTEGER NOT NULL, cgst_minor INTEGER NOT NULL, sgst_minor INTEGER NOT NULL,
  PRIMARY KEY (refund_id, rate_bp));
)sql",
};

}  // namespace

void migrateGstDocuments(Db& db) { migrateModule(db, "gst_schema", kGstSteps); }

}  // namespace edge
