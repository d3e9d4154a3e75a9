// The month's return of one outlet, read day by day in the outlet's own time
// zone so that every document falls on the day its daily report shows it.
#include "billing/invoicing.hpp"
#include "billing/tax_document.hpp"
#include "core/app.hpp"
#include "core/clock.hpp"
#include "core/query.hpp"
#include "core/roles.hpp"
#include "reports/gst_return.hpp"
#include "reports/routes.hpp"
#include "storage/numbering.hpp"
#include "storage/zone.hpp"

#include <regex>

namespace edge {
namespace {

// Appends one outlet-day's invoices, credit notes and platform supplies to the month. The date
// must be one localMidnight can resolve, because its result is dereferenced at once.
void readDay(Db& db, const std::string& outletId, const std::string& date, MonthDocuments& docs) {
    std::string tz = outletTimezone(db, outletId);
    // The window runs from local midnight up to, but not including, the next one, so a document
    // stamped exactly at midnight belongs to one day. Asking for both midnights also fits days
    // made shorter or longer by a clock change.
    std::string from = isoFromMillis(*localMidnight(tz, date));
    std::string to = isoFromMillis(*localMidnight(tz, addDays(date, 1)));
    auto o = db.prepare(
                   "SELECT id, invoice_number, customer_gstin, status FROM orders WHERE "
                   "outlet_id = ? AND invoice_kind = 'tax_invoice' AND tax_mode = 'gst' AND "
                   "invoice_number <> '' AND created_at >= ? AND created_at < ? ORDER BY "
                   "invoice_number")
                 .with(outletId, from, to);
    while (o.step()) {
        // The value starts at 0 and is filled in from the bill below. Cancelled orders are read
        // too, because the return must account for their numbers.
        ReturnInvoice inv{o.text(1), date, o.text(2), 0, o.text(3) == "cancelled", {}};
        Bill bill = orderBill(db, o.text(0));
        inv.valueMinor = bill.totalMinor;
        auto codes = rateCodes(db, o.text(0), bill);
        // Codes pair with tax rows by index, so the index has to advance over skipped zero-tax
        // rows as well. A row past the end of the codes gets an empty one.
        for (std::size_t i = 0; i < bill.taxRows.size(); ++i) {
            const TaxRow& r = bill.taxRows[i];
            if (r.taxMinor == 0) continue;  // as the daily report counts them
            inv.rows.push_back({r.rateBp, i < codes.size() ? codes[i] : std::string(),
                                r.taxableMinor, r.cgstMinor, r.sgstMinor});
        }
        docs.invoices.push_back(std::move(inv));
    }
    // The window applies to the time of the refund, not of the order, so a note counts in the
    // month it was issued even if its invoice is older.
    auto n = db.prepare(
                   "SELECT r.id, r.number, o.customer_gstin, r.amount_minor FROM refunds r JOIN "
                   "orders o ON o.id = r.order_id WHERE o.outlet_id = ? AND r.kind = "
                   "'credit_note' AND r.created_at >= ? AND r.created_at < ? ORDER BY "
                   "r.created_at, r.rowid")
                 .with(outletId, from, to);
    // Prepared once and reused for each note; SQLite needs the reset before a stepped statement
    // can take new bindings.
    auto rows = db.prepare(
        "SELECT rate_bp, hsn_sac, taxable_minor, cgst_minor, sgst_minor FROM refund_tax_rows "
        "WHERE refund_id = ? ORDER BY rate_bp");
    while (n.step()) {
        ReturnCreditNote note{n.text(1), date, n.text(2), n.integer(3), {}};
        rows.reset();
        rows.with(n.text(0));
        while (rows.step())
            note.rows.push_back(
                {rows.integer(0), rows.text(1), rows.integer(2), rows.integer(3), rows.integer(4)});
        docs.creditNotes.push_back(std::move(note));
    }
    // Valued as the daily report values them: the bill's taxable value.
    auto platform = db.prepare(
                          "SELECT id, platform_gstin FROM orders WHERE outlet_id = ? AND "
                          "platform_name <> '' AND status <> 'cancelled' AND created_at >= ? AND "
                          "created_at < ? ORDER BY created_at, id")
                        .with(outletId, from, to);
    while (platform.step())
        docs.platformSupplies.push_back(
            {platform.text(1), orderBill(db, platform.text(0)).taxableMinor});
}

ApiResult<json::value> monthReturn(Context& c) {
    auto query = parseQuery(c.req.query);
    static const std::regex shape("^\\d{4}-(0[1-9]|1[0-2])$");
    std::string month = query.contains("month") ? query["month"] : std::string();
    // The loop below relies on this check: it makes month + "-01" a real date, and "2026-13" is
    // refused here.
    if (!std::regex_match(month, shape)) return fieldError("month", "Give the month as YYYY-MM.");
    BillingSettings settings = billingSettings(c.db, c.staff.outletId);
    // Refused before any day is read, since the return is filed under this GSTIN and takes its
    // state code from it.
    if (settings.gstin.empty())
        return refuse(409, "no_gstin", "Record the outlet's GSTIN in the billing settings first.");
    MonthDocuments docs{settings.gstin, month, {}, {}, {}};
    // No month length is needed: the day after "2026-02-28" is "2026-03-01", which no longer
    // starts with "2026-02" and ends the loop.
    for (std::string date = month + "-01"; date.starts_with(month); date = addDays(date, 1))
        readDay(c.db, c.staff.outletId, date, docs);
    return gstReturn(docs);
}

}  // namespace

// The request supplies just the month; the outlet is taken from the staff member making it.
void addGstReturnRoutes(Routes& routes) {
    routes.add({.method = "GET",
                .path = "/reports/gstr1",
                .access = Access::Outlet,
                .roles = kManagers,
                .handler = monthReturn});
}

}  // namespace edge
