#pragma once
// What a tax invoice and a credit note print beyond the bill's figures: the
// seller's address and state, the place of supply and the invoice's date, and
// a credit note's taxable value and tax per rate.
#include "billing/bill.hpp"
#include "core/api.hpp"
#include "storage/db.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace edge {

// Added to the order's bill block.
json::object taxDocumentJson(Db& db, const std::string& orderId);

struct CreditNoteRow {
    std::int64_t rateBp = 0;
    std::string hsnSac;
    std::int64_t taxableMinor = 0, cgstMinor = 0, sgstMinor = 0;
};

// The share of `amountMinor` refunded of a bill that falls to each of its
// rates: each rate's tax in proportion to the amount of the bill total, and
// the rest spread as taxable value over the rates by their taxable values, so
// the rows add up to the amount exactly. `codes` holds each rate's HSN/SAC.
std::vector<CreditNoteRow> creditNoteRows(const Bill& bill, std::int64_t amountMinor,
                                          const std::vector<std::string>& codes);

// The HSN/SAC codes of the order's lines at each of the bill's rates, joined
// by ", ", in the bill's row order; a rate without lines takes the first code.
std::vector<std::string> rateCodes(Db& db, const std::string& orderId, const Bill& bill);

void storeCreditNoteRows(Db& db, const std::string& refundId,
                         const std::vector<CreditNoteRow>& rows);
json::array creditNoteRowsJson(Db& db, const std::string& refundId);

}  // namespace edge
