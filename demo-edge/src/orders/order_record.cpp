/*
 * Reads an order either as a compact row, which the correction and customer handlers check before
 * they write, or as the full JSON document they answer with. The document joins stored columns
 * with figures worked out by orderBill, and helpers supply its lines, payments, voids, refunds and
 * tax rows. It is read afresh on each call, so a handler has to finish its writes before asking
 * for it. Columns are taken by position from zero, which ties each SELECT list to the indexes used
 * after it.
 */
#include "orders/order_record.hpp"

#include "billing/invoicing.hpp"
#include "billing/tax_document.hpp"
#include "orders/tickets.hpp"
#include "orders/service_points.hpp"

namespace edge {

namespace {

// The correction history: voided lines, oldest first.
json::array voidsJson(Db& db, const std::string& orderId) {
    // The name and amount come from the void itself, not from the order line, so the history still
    // reads correctly after the line has been reduced to 0. The rowid orders voids made in one
    // request, which share a timestamp.
    json::array voids;
    auto v = db.prepare(
                   "SELECT kind, quantity, name, amount_minor, reason, kitchen_status, created_at "
                   "FROM order_voids"
                   " WHERE order_id = ? ORDER BY created_at, rowid")
                 .with(orderId);
    while (v.step())
        voids.push_back(json::object{{"kind", v.text(0)},
                                     {"quantity", v.integer(1)},
                                     {"name", v.text(2)},
                                     {"amount_minor", v.integer(3)},
                                     {"reason", v.text(4)},
                                     {"kitchen_status", v.text(5)},
                                     {"created_at", v.text(6)}});
    return voids;
}

// Refunds, oldest first; the client takes the last one as the one just made.
json::array refundsJson(Db& db, const std::string& orderId) {
    json::array refunds;
    // The refund's id is selected last and is not sent out; it serves to fetch the tax rows stored
    // under that refund. A rowid tiebreak keeps the newest refund last even when two have the same
    // created_at.
    auto f = db.prepare(
                   "SELECT number, kind, method, amount_minor, reason, reference, created_at, "
                   "taxable_minor, cgst_minor,"
                   " sgst_minor, id FROM refunds WHERE order_id = ? ORDER BY created_at, rowid")
                 .with(orderId);
    while (f.step())
        refunds.push_back(json::object{{"number", f.text(0)},
                                       {"kind", f.text(1)},
                                       {"method", f.text(2)},
                                       {"amount_minor", f.integer(3)},
                                       {"reason", f.text(4)},
                                       {"reference", f.text(5)},
                                       {"created_at", f.text(6)},
                                       {"taxable_minor", f.integer(7)},
                                       {"cgst_minor", f.integer(8)},
                                       {"sgst_minor", f.integer(9)},
                                       {"tax_rows", creditNoteRowsJson(db, f.text(10))}});
    return refunds;
}

}  // namespace

// Requires both outlet and order id to match, so an order of another outlet looks the same as a
// missing one. The handlers rely on this as their outlet check, because orderJson goes by the id
// alone.
std::optional<OrderRow> findOrder(Db& db, const std::string& outletId, const std::string& orderId) {
    auto s = db.prepare(
                   "SELECT id, table_id, number, status, payment_status, version, total_minor, "
                   "paid_minor, invoice_number,"
                   " refunded_minor FROM orders WHERE outlet_id = ? AND id = ?")
                 .with(outletId, orderId);
    if (!s.step()) return std::nullopt;
    // Filled by position: the SELECT list has to keep the field order of OrderRow. Two
    // neighbouring text columns swapped by mistake would still compile.
    return OrderRow{s.text(0),    s.text(1),    s.text(2),    s.text(3), s.text(4),
                    s.integer(5), s.integer(6), s.integer(7), s.text(8), s.integer(9)};
}

namespace {

// The order's live lines, and what its bill prints of each.
struct OrderLines {
    // Both arrays are filled in the same pass, so an entry in one has its counterpart at the same
    // index in the other.
    json::array items;
    json::array billLines;
};

// Lines voided in full are kept in the table with quantity 0 and are filtered out here; they
// remain visible through the voids in the billing object.
OrderLines orderLines(Db& db, const std::string& orderId) {
    OrderLines out;
    auto l =
        db.prepare(
              "SELECT id, menu_item_id, name, quantity, notes, unit_price_minor, total_minor, "
              "station_id,"
              " station_name, course, modifiers, allergen_notes, options, hsn_sac FROM order_items"
              " WHERE order_id = ? AND quantity > 0 ORDER BY position")
            .with(orderId);
    while (l.step()) {
        json::object line{{"id", l.text(0)},
                          {"menu_item_id", l.text(1)},
                          {"name", l.text(2)},
                          {"quantity", l.integer(3)},
                          {"notes", l.text(4)},
                          {"unit_price_minor", l.integer(5)},
                          {"total_minor", l.integer(6)},
                          {"station_id", l.text(7)},
                          {"station_name", l.text(8)}};
        // The course key is present only for a line that has one.
        if (!l.text(9).empty()) line["course"] = l.text(9);
        // The error code form of json::parse reports bad text instead of throwing. Empty,
        // malformed or non-array text becomes an empty array, so a single damaged column cannot
        // stop the order from being shown.
        boost::system::error_code ec;
        json::value modifiers = json::parse(l.text(10), ec);
        line["modifiers"] = !ec && modifiers.is_array() ? modifiers : json::array{};
        line["allergen_notes"] = l.text(11);
        boost::system::error_code optionsError;
        json::value options = json::parse(l.text(12), optionsError);
        line["options"] = !optionsError && options.is_array() ? options : json::array{};
        // The tax code travels with the bill entry and not with the item; order_item_id links the
        // two.
        out.billLines.push_back(
            json::object{{"order_item_id", l.text(0)}, {"hsn_sac", l.text(13)}});
        out.items.push_back(std::move(line));
    }

    return out;
}

// Voided payments stay in the list. A client that adds up the amounts has to skip those with
// voided_at, or its sum will exceed paid_minor.
json::array paymentsJson(Db& db, const std::string& orderId) {
    json::array payments;
    auto p = db.prepare(
                   "SELECT id, method, amount_minor, tendered_minor, change_minor, reference, "
                   "created_at, voided_at,"
                   " void_reason FROM payments"
                   " WHERE order_id = ? ORDER BY created_at, rowid")
                 .with(orderId);
    while (p.step()) {
        json::object payment{{"id", p.text(0)},
                             {"method", p.text(1)},
                             {"amount_minor", p.integer(2)},
                             {"tendered_minor", p.integer(3)},
                             {"change_minor", p.integer(4)},
                             {"created_at", p.text(6)}};
        if (!p.text(5).empty()) payment["reference"] = p.text(5);
        // The two void keys are added together, so a payment without voided_at has no void_reason
        // either.
        if (!p.text(7).empty()) {
            payment["voided_at"] = p.text(7);
            payment["void_reason"] = p.text(8);
        }
        payments.push_back(std::move(payment));
    }

    return payments;
}

// The bill's tax rows that carry tax.
json::array taxLinesJson(const Bill& bill) {
    // A row at a zero rate, or one whose tax comes to 0, is left out, so the taxable amounts
    // listed here can add up to less than the bill's taxable_minor.
    json::array taxLines;
    for (const auto& row : bill.taxRows)
        if (row.taxMinor > 0)
            taxLines.push_back(json::object{{"rate_bp", row.rateBp},
                                            {"taxable_minor", row.taxableMinor},
                                            {"tax_minor", row.taxMinor},
                                            {"cgst_minor", row.cgstMinor},
                                            {"sgst_minor", row.sgstMinor}});
    return taxLines;
}

}  // namespace

// Builds the whole document for one order. The main query stays open on its row while the helpers
// run their own, since its columns are read down to the end.
json::object orderJson(Db& db, const std::string& orderId) {
    auto o =
        db.prepare(
              "SELECT o.id, o.number, o.table_id, o.table_label, o.source, o.status, "
              "o.payment_status, o.notes,"
              " o.guest_name, o.version, o.created_at, o.updated_at, o.subtotal_minor, "
              "o.total_minor,"
              " o.paid_minor, o.invoice_number, o.invoice_kind, o.tax_mode, o.prices_include_tax, "
              "o.discount_kind,"
              " o.discount_value, o.discount_reason, o.service_charge_bp, o.service_charge_waived, "
              "o.refunded_minor,"
              " o.seller_legal_name, o.seller_gstin, o.seller_fssai FROM orders o WHERE o.id = ?")
            .with(orderId);
    // An unknown id returns an empty object before any of the other queries run.
    if (!o.step()) return {};
    // Named fields are used because this SELECT has a different column order from the one in
    // findOrder: number comes before table_id here. The row is built so that the amount due comes
    // from dueMinor and is not worked out again in this place.
    OrderRow row{.id = o.text(0),
                 .tableId = o.text(2),
                 .number = o.text(1),
                 .status = o.text(5),
                 .paymentStatus = o.text(6),
                 .version = o.integer(9),
                 .totalMinor = o.integer(13),
                 .paidMinor = o.integer(14),
                 .invoiceNumber = o.text(15),
                 .refundedMinor = o.integer(24)};
    // A reference into row, which has to stay alive and unchanged until the order object below is
    // complete.
    const std::string& status = row.status;
    std::int64_t total = row.totalMinor, paid = row.paidMinor;

    OrderLines lines = orderLines(db, orderId);
    // Supplies the taxable amount, tax, discount in money, service charge and rounding. The
    // discount kind and value next to them are the stored settings, so a 10% discount appears both
    // as 1000 and as the amount it comes to.
    Bill bill = orderBill(db, orderId);
    json::object billing{
        {"due_minor", row.dueMinor()},
        {"paid_minor", paid},
        {"refunded_minor", o.integer(24)},
        {"invoice_number", o.text(15)},
        {"invoice_kind", o.text(16)},
        {"tax_mode", o.text(17)},
        {"prices_include_tax", o.integer(18) != 0},
        {"taxable_minor", bill.taxableMinor},
        {"tax_minor", bill.taxMinor},
        {"tax_lines", taxLinesJson(bill)},
        {"discount_minor", bill.discountMinor},
        {"discount_kind", o.text(19)},
        {"discount_value", o.integer(20)},
        {"discount_reason", o.text(21)},
        {"service_charge_minor", bill.serviceChargeMinor},
        {"service_charge_bp", o.integer(22)},
        {"service_charge_waived", o.integer(23) != 0},
        {"round_off_minor", bill.roundOffMinor},
        {"seller_legal_name", o.text(25)},
        {"seller_gstin", o.text(26)},
        {"seller_fssai", o.text(27)},
        {"lines", std::move(lines.billLines)},
        {"voids", voidsJson(db, orderId)},
        {"refunds", refundsJson(db, orderId)},
    };
    // Adds the tax document's fields to the billing object. This has to follow its construction,
    // and a key present in both takes the value from taxDocumentJson.
    for (auto& [key, value] : taxDocumentJson(db, orderId)) billing[key] = value;

    json::object order{
        {"id", o.text(0)},
        {"number", o.text(1)},
        {"table_id", o.text(2)},
        {"table_label", o.text(3)},
        {"source", o.text(4)},
        {"status", status},
        {"payment_status", o.text(6)},
        {"notes", o.text(7)},
        {"guest_name", o.text(8)},
        {"version", o.integer(9)},
        {"created_at", o.text(10)},
        {"updated_at", o.text(11)},
        {"subtotal_minor", o.integer(12)},
        {"total_minor", total},
        {"items", std::move(lines.items)},
        {"payments", paymentsJson(db, orderId)},
        {"billing", std::move(billing)},
    };
    // Left out at the top level while the order has no number; billing carries the key in either
    // case.
    if (!o.text(15).empty()) order["invoice_number"] = o.text(15);
    order["kitchen_status"] = kitchenProgress(db, orderId);
    // The optional result is moved into the document, and the key is absent when there is none.
    if (auto service = serviceJson(db, orderId)) order["service"] = std::move(*service);
    auto channel = db.prepare("SELECT external_order_id FROM aggregator_orders WHERE order_id = ?")
                       .with(orderId);
    // Only an order with a row in aggregator_orders gets this key, so its presence tells a client
    // that the order has an external id.
    if (channel.step()) order["aggregator"] = json::object{{"external_order_id", channel.text(0)}};
    return order;
}

}  // namespace edge
