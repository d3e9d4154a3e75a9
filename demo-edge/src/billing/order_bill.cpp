// Freezing the billing settings on an order, and its bill from that snapshot.
#include "billing/invoicing.hpp"

#include "core/clock.hpp"
#include "storage/numbering.hpp"

namespace edge {
namespace {

// Service is charged where guests are served at a table; counter, kiosk and
// channel orders are taken away or collected, and carry none.
bool servedAtTable(Db& db, const std::string& outletId, const std::string& orderId) {
    auto s = db.prepare(
                   "SELECT 1 FROM orders o JOIN dining_tables t ON t.id = o.table_id AND "
                   "t.outlet_id = ? WHERE o.id = ?")
                 .with(outletId, orderId);
    return s.step();
}

// The delivery platform a channel order came through, named as on the
// order, with the GSTIN its channel settings hold; nothing for other orders.
std::optional<std::pair<std::string, std::string>> platformOf(Db& db, const std::string& outletId,
                                                              const std::string& orderId) {
    auto s = db.prepare(
                   "SELECT o.table_label, c.platform_gstin FROM orders o JOIN aggregator_channels c"
                   " ON c.outlet_id = ? AND c.provider = o.source WHERE o.id = ?")
                 .with(outletId, orderId);
    if (!s.step()) return std::nullopt;
    return std::pair{s.text(0), s.text(1)};
}

}  // namespace

void platformPaysTax(BillInput& in) {
    // The outlet charges its own prices and no tax of its own; the platform
    // collects and pays the GST on the supply.
    in.gst = false;
}

void snapshotBilling(Db& db, const std::string& outletId, const std::string& orderId) {
    BillingSettings s = billingSettings(db, outletId);
    bool gst = s.taxMode == "gst";
    std::int64_t serviceBp = servedAtTable(db, outletId, orderId) ? s.serviceChargeBp : 0;
    std::int64_t defaultBp = gst ? activeRateBp(db, outletId, s.defaultTaxRateId).value_or(0) : 0;

    auto lines =
        db.prepare(
              "SELECT i.id, m.tax_rate_id, m.hsn_sac FROM order_items i LEFT JOIN menu_items m"
              " ON m.id = i.menu_item_id AND m.outlet_id = ? WHERE i.order_id = ?")
            .with(outletId, orderId);
    auto setLine = db.prepare("UPDATE order_items SET tax_rate_bp = ?, hsn_sac = ? WHERE id = ?");
    while (lines.step()) {
        // An item's own rate applies while it is active, else the outlet default.
        std::int64_t bp = 0;
        if (gst)
            bp = activeRateBp(db, outletId, lines.isNull(1) ? std::string() : lines.text(1))
                     .value_or(defaultBp);
        setLine.reset();
        setLine.with(bp, lines.isNull(2) ? std::string() : lines.text(2), lines.text(0)).run();
    }

    // Under GST a platform's supply is the platform's to invoice, so it takes
    // no number of the outlet's series.
    auto platform = gst ? platformOf(db, outletId, orderId) : std::nullopt;
    if (platform)
        db.prepare("UPDATE orders SET platform_name = ?, platform_gstin = ? WHERE id = ?")
            .with(platform->first, platform->second, orderId)
            .run();

    std::string invoice, kind = "bill";
    if (gst && !platform) {
        invoice = nextDocumentNumber(db, outletId, "invoice", s.invoicePrefix,
                                     outletDate(db, outletId, nowMillis()));
        kind = "tax_invoice";
    }
    db.prepare(
          "UPDATE orders SET tax_mode = ?, prices_include_tax = ?, service_charge_bp = ?, "
          "service_tax_bp = ?,"
          " round_to_minor = ?, seller_legal_name = ?, seller_gstin = ?, seller_fssai = ?, "
          "invoice_kind = ?,"
          " invoice_number = CASE WHEN ? = '' THEN invoice_number ELSE ? END WHERE id = ?")
        .with(s.taxMode, gst && s.pricesIncludeTax, serviceBp, defaultBp, s.roundToMinor,
              gst ? s.legalName : std::string(), gst ? s.gstin : std::string(), s.fssaiNumber, kind,
              invoice, invoice, orderId)
        .run();
    if (gst) snapshotTaxDocument(db, outletId, orderId);
    storeBillTotals(db, orderId);
}

void snapshotTaxDocument(Db& db, const std::string& outletId, const std::string& orderId) {
    auto address = db.prepare("SELECT address FROM outlets WHERE id = ?").with(outletId);
    std::string text = address.step() ? address.text(0) : std::string();
    db.prepare("UPDATE orders SET seller_address = ?, invoice_date = ? WHERE id = ?")
        .with(text, outletDate(db, outletId, nowMillis()), orderId)
        .run();
}

Bill orderBill(Db& db, const std::string& orderId) {
    BillInput in;
    auto o =
        db.prepare(
              "SELECT tax_mode, prices_include_tax, discount_kind, discount_value, "
              "service_charge_bp,"
              " service_charge_waived, service_tax_bp, round_to_minor, platform_name FROM orders"
              " WHERE id = ?")
            .with(orderId);
    if (!o.step()) return {};
    in.gst = o.text(0) == "gst";
    in.pricesIncludeTax = o.integer(1) != 0;
    in.discountKind = o.text(2);
    in.discountValue = o.integer(3);
    in.serviceChargeBp = o.integer(4);
    in.serviceChargeWaived = o.integer(5) != 0;
    in.serviceTaxBp = o.integer(6);
    in.roundToMinor = o.integer(7);
    if (!o.text(8).empty()) platformPaysTax(in);
    auto l = db.prepare(
                   "SELECT unit_price_minor * quantity, tax_rate_bp FROM order_items WHERE "
                   "order_id = ? AND quantity > 0"
                   " ORDER BY position")
                 .with(orderId);
    while (l.step()) in.lines.push_back({l.integer(0), l.integer(1)});
    return computeBill(in);
}

void storeBillTotals(Db& db, const std::string& orderId) {
    Bill b = orderBill(db, orderId);
    db.prepare("UPDATE orders SET subtotal_minor = ?, total_minor = ? WHERE id = ?")
        .with(b.subtotalMinor, b.totalMinor, orderId)
        .run();
}

}  // namespace edge
