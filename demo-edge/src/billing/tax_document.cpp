/*
 * Builds the JSON a tax invoice prints from the order's row, and splits a refund over the tax
 * rates of its bill for a credit note. For a credit note, rateCodes gathers the codes per rate,
 * creditNoteRows works out the amounts, storeCreditNoteRows saves them and creditNoteRowsJson
 * reads them back. Codes and amounts are matched by position in the bill's taxRows, not by rate,
 * so both must come from the same bill.
 */
#include "billing/tax_document.hpp"

#include "billing/gstin.hpp"

#include <algorithm>

namespace edge {

// An unknown order gives an empty object. The blocks for customer, platform and place of supply
// are left out when they don't apply, so a reader must test for the key.
json::object taxDocumentJson(Db& db, const std::string& orderId) {
    auto o =
        db.prepare(
              "SELECT seller_gstin, seller_address, invoice_date, status, invoice_kind, "
              "customer_name, customer_gstin, customer_address, platform_name, platform_gstin FROM "
              "orders WHERE id = ?")
            .with(orderId);
    if (!o.step()) return {};
    std::string state = stateLabel(o.text(0));
    // Only an order that was given a tax invoice can have a cancelled one; a cancelled order of
    // kind "bill" reports false.
    json::object out{{"seller_address", o.text(1)},
                     {"seller_state", state},
                     {"invoice_date", o.text(2)},
                     {"invoice_cancelled", o.text(3) == "cancelled" && o.text(4) == "tax_invoice"}};
    // The name alone decides: a customer GSTIN or address without a name is not printed.
    if (!o.text(5).empty())
        out["bill_to"] = json::object{{"name", o.text(5)},
                                      {"gstin", o.text(6)},
                                      {"address", o.text(7)},
                                      {"state", stateLabel(o.text(6))}};
    // snapshotBilling fills the platform's name only under GST, so a channel order placed without
    // GST gets no statement.
    if (!o.text(8).empty()) {
        std::string gstin = o.text(9);
        out["platform_supply"] = json::object{
            {"name", o.text(8)},
            {"gstin", gstin},
            {"statement", "GST on this supply is paid by " + o.text(8) +
                              (gstin.empty() ? std::string() : " (GSTIN " + gstin + ")") +
                              " under section 9(5) of the CGST Act."}};
    }
    if (!state.empty()) {
        // A restaurant's service is supplied where the outlet is.
        out["place_of_supply"] = state;
        out["reverse_charge"] = false;
    }
    return out;
}

// On a bill of 10500 with 10000 taxable at 5% and 500 tax, a refund of 2100 carries 500 * 2100 /
// 10500 = 100 tax. That gives 50 CGST, 50 SGST and 2000 taxable, again 2100 together.
std::vector<CreditNoteRow> creditNoteRows(const Bill& bill, std::int64_t amountMinor,
                                          const std::vector<std::string>& codes) {
    std::vector<CreditNoteRow> rows;
    std::vector<std::int64_t> weights;
    std::int64_t tax = 0;
    for (std::size_t i = 0; i < bill.taxRows.size(); ++i) {
        const TaxRow& r = bill.taxRows[i];
        CreditNoteRow row{r.rateBp, i < codes.size() ? codes[i] : std::string(), 0, 0, 0};
        std::int64_t rowTax = proportion(amountMinor, r.taxMinor, bill.totalMinor);
        // SGST is the remainder, not a second rounding, so an odd tax of 101 splits into 51 and 50
        // and loses nothing.
        row.cgstMinor = roundHalfUp(rowTax, 2);
        row.sgstMinor = rowTax - row.cgstMinor;
        tax += rowTax;
        weights.push_back(r.taxableMinor);
        rows.push_back(std::move(row));
    }
    // A bill with nothing taxable still gives a note that adds up.
    if (rows.empty())
        return {{0, codes.empty() ? std::string() : codes.front(), amountMinor, 0, 0}};
    // Tax is fixed first and taxable value takes what is left of the amount, so the rounding of
    // each rate's tax is absorbed here.
    auto taxable = spreadByWeight(amountMinor - tax, weights);
    std::int64_t spread = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].taxableMinor = taxable[i];
        spread += taxable[i];
    }
    // The first row takes whatever the spread did not hand out, which keeps the sum of all rows
    // equal to the amount.
    rows.front().taxableMinor += amountMinor - tax - spread;
    return rows;
}

// Lines at one rate with the codes A, B and A give "A, B": each code appears once, in the order of
// the lines.
std::vector<std::string> rateCodes(Db& db, const std::string& orderId, const Bill& bill) {
    auto l = db.prepare(
                   "SELECT tax_rate_bp, hsn_sac FROM order_items WHERE order_id = ? AND quantity "
                   "> 0 AND hsn_sac <> '' ORDER BY position")
                 .with(orderId);
    std::vector<std::pair<std::int64_t, std::string>> lines;
    while (l.step()) lines.emplace_back(l.integer(0), l.text(1));
    std::vector<std::string> codes;
    for (const auto& row : bill.taxRows) {
        std::vector<std::string> seen;
        std::string joined;
        for (const auto& [rate, code] : lines)
            if (rate == row.rateBp && std::find(seen.begin(), seen.end(), code) == seen.end()) {
                seen.push_back(code);
                joined += (joined.empty() ? "" : ", ") + code;
            }
        if (joined.empty() && !lines.empty()) joined = lines.front().second;
        // Pushed even when empty, since creditNoteRows looks codes up by the index of the tax row.
        codes.push_back(joined);
    }
    return codes;
}

void storeCreditNoteRows(Db& db, const std::string& refundId,
                         const std::vector<CreditNoteRow>& rows) {
    auto insert = db.prepare(
        "INSERT INTO refund_tax_rows (refund_id, rate_bp, hsn_sac, taxable_minor, cgst_minor, "
        "sgst_minor) VALUES (?, ?, ?, ?, ?, ?)");
    for (const auto& r : rows) {
        // A rate that received no share of the refund is not stored.
        if (r.taxableMinor == 0 && r.cgstMinor + r.sgstMinor == 0) continue;
        insert.reset();
        insert.with(refundId, r.rateBp, r.hsnSac, r.taxableMinor, r.cgstMinor, r.sgstMinor).run();
    }
}

// Ordering by rowid returns the rows in the order they were inserted, which is that of the bill's
// rates.
json::array creditNoteRowsJson(Db& db, const std::string& refundId) {
    json::array rows;
    auto r = db.prepare(
                   "SELECT rate_bp, hsn_sac, taxable_minor, cgst_minor, sgst_minor FROM "
                   "refund_tax_rows WHERE refund_id = ? ORDER BY rowid")
                 .with(refundId);
    while (r.step())
        rows.push_back(json::object{{"rate_bp", r.integer(0)},
                                    {"hsn_sac", r.text(1)},
                                    {"taxable_minor", r.integer(2)},
                                    {"cgst_minor", r.integer(3)},
                                    {"sgst_minor", r.integer(4)}});
    return rows;
}

}  // namespace edge
