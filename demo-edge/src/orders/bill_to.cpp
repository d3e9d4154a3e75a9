// The business (or the large unregistered customer) a tax invoice is made out
// to, recorded before settlement like any bill change: on the version it was
// made on and once per Idempotency-Key.
#include "billing/gstin.hpp"
#include "core/app.hpp"
#include "core/body.hpp"
#include "core/clock.hpp"
#include "core/roles.hpp"
#include "orders/order_record.hpp"
#include "orders/routes.hpp"

namespace edge {
namespace {

// Below this an unregistered customer's details are not asked for on an invoice.
constexpr std::int64_t kUnregisteredFromMinor = 5'000'000;  // ₹50,000

// Checks the typed fields first, then the state of the order, then the rules for naming a
// customer, and writes only after the last check has passed. A refusal at any point leaves the
// order as it was.
ApiResult<json::value> billTo(Context& c) {
    BodyReader r(c.body);
    std::string name = trim(r.optionalText("name", 120).value_or(""));
    std::string gstin = typedGstin(r.optionalText("gstin", 20).value_or(""));
    std::string address = trim(r.optionalText("address", 240).value_or(""));
    std::int64_t version = r.integer("version", 1, kMaxVersion);
    // The reader keeps its error, so one check after the last read covers the five fields.
    if (r.error()) return std::unexpected(*r.error());

    auto order = findOrder(c.db, c.staff.outletId, c.params.at("id"));
    if (!order) return refuse(404, "not_found", "This order does not exist at this outlet.");
    if (order->version != version)
        return refuse(409, "version_conflict",
                      "This bill changed on another device. Review it before changing it.");
    // The row was found just above, so the result of step is not tested here.
    auto kind = c.db.prepare("SELECT invoice_kind FROM orders WHERE id = ?").with(order->id);
    kind.step();
    if (kind.text(0) != "tax_invoice")
        return refuse(422, "not_a_tax_invoice", "Only a GST tax invoice names the customer.");
    if (order->status == "cancelled")
        return refuse(422, "order_cancelled", "This ticket was cancelled.");
    if (order->paymentStatus == "paid")
        return refuse(422, "order_paid",
                      "This bill is settled. The customer is recorded before settlement.");

    // Three blank fields are a valid request: they skip the checks below and overwrite a customer
    // recorded earlier with empty strings.
    bool clearing = name.empty() && gstin.empty() && address.empty();
    if (!clearing) {
        if (name.empty()) return fieldError("name", "Enter the customer's legal name");
        if (address.empty()) return fieldError("address", "Enter the customer's address");
        if (!gstin.empty()) {
            // Without a GSTIN the total decides: 4,999,999 minor units is refused and 5,000,000 is
            // accepted. With a GSTIN the total plays no part, but the number has to pass
            // checkGstin.
            if (auto ok = checkGstin(gstin); !ok) return fieldError("gstin", ok.error());
        } else if (order->totalMinor < kUnregisteredFromMinor) {
            return fieldError("gstin",
                              "Enter the customer's GSTIN. Without one, a customer is named on "
                              "bills of ₹50,000 or more only.");
        }
    }
    // The version goes up in the same statement as the customer details, so another device still
    // holding the old version gets the 409 above.
    c.db.prepare(
            "UPDATE orders SET customer_name = ?, customer_gstin = ?, customer_address = ?, "
            "version = version + 1, updated_at = ? WHERE id = ?")
        .with(name, gstin, address, nowIso(), order->id)
        .run();
    // Read after the update, so the answer carries the new version for the next change.
    return orderJson(c.db, order->id);
}

}  // namespace

void addBillToRoutes(Routes& routes) {
    // A repeated request is expected to carry the same key, hence needsKey; the version check
    // alone would answer a repeat with a conflict.
    routes.add({.method = "POST",
                .path = "/orders/{id}/bill-to",
                .access = Access::Outlet,
                .roles = kCashRoles,
                .command = true,
                .needsKey = true,
                .handler = billTo});
}

}  // namespace edge
