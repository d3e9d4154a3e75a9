// Every figure is taken from the orders placed that day (cancelled tickets
// excluded) and their bills, refunds and voids, so a report agrees with the
// bills to the paisa.
#include "reports/day_figures.hpp"

#include "billing/invoicing.hpp"
#include "storage/numbering.hpp"
#include "core/clock.hpp"
#include "storage/zone.hpp"

#include <chrono>
#include <regex>

namespace edge {
namespace {

// Computes the figures of one outlet-day that both reports share. outletDayFigures turns the date
// into a local midnight-to-midnight span, walks the orders placed in it and, for each, adds its
// bill, payments, refunds, voids and items to DayFigures. addTaxDocuments then adds credit notes
// and cancelled invoice numbers, which that walk does not cover. An unreadable date is the one
// case that returns nothing, and calendarDate lets callers test for it beforehand.
std::optional<std::chrono::year_month_day> readDate(const std::string& date) {
    static const std::regex shape("^\\d{4}-\\d{2}-\\d{2}$");
    // The shape is matched first so that stoi below sees digits only and the fixed offsets hold.
    if (!std::regex_match(date, shape)) return std::nullopt;
    using namespace std::chrono;
    year_month_day ymd{year{std::stoi(date.substr(0, 4))},
                       month{static_cast<unsigned>(std::stoi(date.substr(5, 2)))},
                       day{static_cast<unsigned>(std::stoi(date.substr(8, 2)))}};
    // Refuses well-formed dates that do not exist, such as 2023-02-29.
    if (!ymd.ok()) return std::nullopt;
    return ymd;
}

// Keeps the order in which keys first appear.
void add(std::vector<std::pair<std::string, CountedAmount>>& list, const std::string& key,
         std::int64_t amount) {
    // A linear search over a vector, since a map would sort the keys and lose the order of first
    // appearance.
    for (auto& [k, row] : list)
        if (k == key) {
            ++row.count;
            row.amount += amount;
            return;
        }
    list.push_back({key, {1, amount}});
}

// Sums a row into the entry for its rate. rateBp is set each time because a newly created entry
// does not have it yet.
void addRow(std::map<std::int64_t, TaxRow>& byRate, const TaxRow& row) {
    TaxRow& t = byRate[row.rateBp];
    t.rateBp = row.rateBp;
    t.taxableMinor += row.taxableMinor;
    t.taxMinor += row.taxMinor;
    t.cgstMinor += row.cgstMinor;
    t.sgstMinor += row.sgstMinor;
}

// The day's credit notes by rate, and the invoice numbers its cancelled
// orders keep, so the series has no unexplained gap.
void addTaxDocuments(Db& db, const std::string& outletId, const std::string& from,
                     const std::string& to, DayFigures& f) {
    // Credit notes are picked by the refund's own date, not the order's. One issued today for last
    // week's order counts today, while f.refunds counts it on the day of the order.
    auto notes = db.prepare(
                       "SELECT t.rate_bp, t.taxable_minor, t.cgst_minor, t.sgst_minor FROM "
                       "refund_tax_rows t JOIN refunds r ON r.id = t.refund_id JOIN orders o ON "
                       "o.id = r.order_id WHERE o.outlet_id = ? AND r.kind = 'credit_note' AND "
                       "r.created_at >= ? AND r.created_at < ? ORDER BY r.created_at, r.rowid")
                     .with(outletId, from, to);
    while (notes.step()) {
        std::int64_t cgst = notes.integer(2), sgst = notes.integer(3);
        // The table is read as its two halves, so the tax is their sum: 450 and 450 give 900. The
        // values are positional and must follow the field order of TaxRow.
        addRow(f.reversedByRate, {notes.integer(0), notes.integer(1), cgst + sgst, cgst, sgst});
        f.taxReversed += cgst + sgst;
    }
    auto cancelled = db.prepare(
                           "SELECT invoice_number FROM orders WHERE outlet_id = ? AND status = "
                           "'cancelled' AND invoice_kind = 'tax_invoice' AND invoice_number <> '' "
                           "AND created_at >= ? AND created_at < ? ORDER BY invoice_number")
                         .with(outletId, from, to);
    while (cancelled.step()) f.cancelledInvoices.push_back(cancelled.text(0));
}

// Groups by name and GSTIN together, so one platform under two registrations gets two rows.
void addPlatformSupply(DayFigures& f, const std::string& name, const std::string& gstin,
                       std::int64_t value) {
    auto it = std::find_if(f.platformSupplies.begin(), f.platformSupplies.end(),
                           [&](const auto& s) { return s.name == name && s.gstin == gstin; });
    if (it == f.platformSupplies.end())
        it = f.platformSupplies.insert(f.platformSupplies.end(), {name, gstin, 0, 0});
    ++it->count;
    it->valueMinor += value;
}

}  // namespace

bool calendarDate(const std::string& date) { return readDate(date).has_value(); }

// An order without a token point counts as dine-in; otherwise the point itself names the service.
std::string serviceOf(const std::string& tokenPoint) {
    return tokenPoint.empty() ? "dine_in" : tokenPoint;
}

std::optional<DayFigures> outletDayFigures(Db& db, const std::string& outletId,
                                           const std::string& date) {
    auto ymd = readDate(date);
    if (!ymd) return std::nullopt;
    std::string tz = outletTimezone(db, outletId);
    // The day runs from local midnight up to, but not including, the next one, so an order at
    // midnight belongs to one day only. In Asia/Kolkata 2024-05-10 starts at 18:30 UTC on the 9th.
    // Taking the next date's midnight, not adding 24 hours, stays right when clocks change.
    std::int64_t start = *localMidnight(tz, date);
    std::int64_t end = *localMidnight(tz, addDays(date, 1));

    DayFigures f;
    auto o = db.prepare(
                   "SELECT id, source, total_minor, paid_minor, payment_status, tax_mode,"
                   " (SELECT s.point FROM order_service s WHERE s.order_id = orders.id),"
                   " platform_name, platform_gstin FROM "
                   "orders WHERE outlet_id = ?"
                   " AND status <> 'cancelled' AND created_at >= ? AND created_at < ? ORDER BY "
                   "created_at, id")
                 .with(outletId, isoFromMillis(start), isoFromMillis(end));
    // These four statements are prepared once and run again for each order.
    auto p = db.prepare(
        "SELECT method, amount_minor, voided_at FROM payments WHERE order_id = ? ORDER BY "
        "created_at, rowid");
    auto r = db.prepare(
        "SELECT COUNT(*), COALESCE(SUM(amount_minor), 0) FROM refunds WHERE order_id = ?");
    auto v = db.prepare(
        "SELECT COUNT(*), COALESCE(SUM(amount_minor), 0) FROM order_voids WHERE order_id = ? AND "
        "kind = 'line'");
    auto l = db.prepare(
        "SELECT name, quantity, unit_price_minor * quantity FROM order_items WHERE order_id = ? "
        "AND quantity > 0");
    while (o.step()) {
        std::string id = o.text(0);
        std::int64_t total = o.integer(2), orderPaid = o.integer(3);
        ++f.orders;
        if (o.text(4) != "paid") ++f.open;
        f.gross += total;
        f.paid += orderPaid;
        // Taken per order, so an overpaid one does not hide another's debt: 500 with 600 paid and
        // 300 with nothing paid leave 300 due, not 200.
        f.due += std::max<std::int64_t>(0, total - orderPaid);
        add(f.bySource, o.text(1), total);
        add(f.byService, serviceOf(o.isNull(6) ? std::string() : o.text(6)), total);

        Bill bill = orderBill(db, id);
        f.discount += bill.discountMinor;
        f.serviceCharge += bill.serviceChargeMinor;
        if (!o.text(7).empty()) addPlatformSupply(f, o.text(7), o.text(8), bill.taxableMinor);
        // Tax is counted only for orders taken in GST mode; discount and service charge above
        // count for every order.
        if (o.text(5) == "gst") {
            f.tax += bill.taxMinor;
            if (o.text(4) == "paid") f.taxOnPaid += bill.taxMinor;
            // Rows without tax are left out, so the rate table lists only rates that brought in
            // tax.
            for (const auto& row : bill.taxRows)
                if (row.taxMinor != 0) addRow(f.byRate, row);
        }
        // The reset must come before the new id is bound, as a statement still in progress does
        // not accept parameters.
        p.reset();
        p.with(id);
        while (p.step()) {
            // A voided payment is only counted; its amount stays out of the method totals.
            if (!p.text(2).empty())
                ++f.voidedPayments;
            else
                add(f.byMethod, p.text(0), p.integer(1));
        }
        r.reset();
        // An aggregate without GROUP BY returns exactly one row, so the result of step needs no
        // check.
        r.with(id).step();
        f.refundCount += r.integer(0);
        f.refunds += r.integer(1);
        v.reset();
        v.with(id).step();
        f.voidedLines += v.integer(0);
        f.voidedLineMinor += v.integer(1);
        l.reset();
        l.with(id);
        // Totals are unit price times quantity, before any discount on the bill, so they need not
        // add up to gross.
        while (l.step()) {
            ItemSales& item = f.items[l.text(0)];
            item.quantity += l.integer(1);
            item.total += l.integer(2);
        }
    }
    // Runs once, after the loop: cancelled orders are excluded from it, yet their invoice numbers
    // must be listed.
    addTaxDocuments(db, outletId, isoFromMillis(start), isoFromMillis(end), f);
    return f;
}

}  // namespace edge
