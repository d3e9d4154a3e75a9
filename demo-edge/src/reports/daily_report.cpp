// The daily report of one outlet-day in the outlet's own time zone.
#include "core/app.hpp"
#include "core/roles.hpp"
#include "reports/routes.hpp"
#include "core/body.hpp"
#include "core/clock.hpp"
#include "reports/day_figures.hpp"
#include "billing/shift_history.hpp"
#include "storage/numbering.hpp"
#include "core/query.hpp"

namespace edge {
namespace {

// Answers one outlet-day as JSON for the caller's current outlet. dailyReport settles the date,
// lets outletDayFigures do the sums, and only shapes the result here, apart from the shifts, which
// come from shiftsOfDay. The two helpers turn lists of counted amounts and tax rows into JSON
// arrays, so a new figure is computed in DayFigures and merely named here.
json::array rows(const std::vector<std::pair<std::string, CountedAmount>>& list, const char* name,
                 const char* amount) {
    json::array out;
    // The caller picks the JSON keys: with "source" and "total_minor", a source with 2 orders
    // worth 500 becomes an object with that source, count 2 and total_minor 500. The list's own
    // order is kept.
    for (const auto& [key, row] : list)
        out.push_back(json::object{{name, key}, {"count", row.count}, {amount, row.amount}});
    return out;
}

// Serves both the tax charged and the credit notes, so the two tables have the same columns and
// can be set side by side. The map yields the rates in ascending order.
json::array rateRows(const std::map<std::int64_t, TaxRow>& byRate) {
    json::array out;
    for (const auto& [rate, r] : byRate)
        out.push_back(json::object{{"rate_bp", rate},
                                   {"taxable_minor", r.taxableMinor},
                                   {"cgst_minor", r.cgstMinor},
                                   {"sgst_minor", r.sgstMinor},
                                   {"tax_minor", r.taxMinor}});
    return out;
}

// Takes an optional date and always reports on the outlet the caller is signed in to; no outlet id
// is read from the request.
ApiResult<json::value> dailyReport(Context& c) {
    auto query = parseQuery(c.req.query);
    // Without a date the report is for today as the outlet's calendar has it, which near midnight
    // can differ from the server's date.
    std::string date =
        query.contains("date") ? query["date"] : outletDate(c.db, c.staff.outletId, nowMillis());
    // An empty result means the date was malformed or does not exist. A day without orders still
    // gives figures, with its sums at zero.
    auto f = outletDayFigures(c.db, c.staff.outletId, date);
    if (!f) return fieldError("date", "Give the report date as YYYY-MM-DD.");

    json::array cancelled;
    for (const auto& number : f->cancelledInvoices) cancelled.push_back(json::string(number));
    json::array top;
    for (const auto& [name, item] : topTen(f->items))
        top.push_back(
            json::object{{"name", name}, {"quantity", item.quantity}, {"total_minor", item.total}});

    json::array platforms;
    for (const auto& p : f->platformSupplies)
        platforms.push_back(json::object{{"platform", p.name},
                                         {"gstin", p.gstin},
                                         {"count", p.count},
                                         {"value_minor", p.valueMinor}});
    json::array methods;
    for (const auto& [method, row] : f->byMethod)
        methods.push_back(
            json::object{{"method", method}, {"count", row.count}, {"amount_minor", row.amount}});
    // Sales tax and credit notes stay separate entries here, because they follow different dates:
    // the order's for tax_minor, the refund's for tax_reversed_minor.
    return json::object{
        {"date", date},
        {"gross_minor", f->gross},
        {"paid_minor", f->paid},
        {"due_minor", f->due},
        {"order_count", f->orders},
        {"open_count", f->open},
        {"tax_minor", f->tax},
        {"discount_minor", f->discount},
        {"refund_minor", f->refunds},
        {"refund_count", f->refundCount},
        {"net_collected_minor", f->netCollected()},
        {"voided_line_count", f->voidedLines},
        {"voided_line_minor", f->voidedLineMinor},
        {"voided_payment_count", f->voidedPayments},
        {"service_charge_minor", f->serviceCharge},
        {"by_source", rows(f->bySource, "source", "total_minor")},
        {"by_service", rows(f->byService, "service", "total_minor")},
        {"by_payment_method", std::move(methods)},
        {"by_tax_rate", rateRows(f->byRate)},
        {"tax_reversed_minor", f->taxReversed},
        {"tax_net_minor", f->netTax()},
        {"tax_net_paid_minor", f->netTaxOnPaid()},
        {"credit_notes_by_rate", rateRows(f->reversedByRate)},
        {"cancelled_invoices", std::move(cancelled)},
        {"platform_supplies", std::move(platforms)},
        {"top_items", std::move(top)},
        {"shifts", shiftsOfDay(c.db, c.staff.outletId, date).value_or(json::array{})}};
}

}  // namespace

// Open to kCashRoles, a different set of roles from the kManagers of the consolidated report.
void addDailyReportRoutes(Routes& routes) {
    routes.add({.method = "GET",
                .path = "/reports/daily",
                .access = Access::Outlet,
                .roles = kCashRoles,
                .handler = dailyReport});
}

}  // namespace edge
