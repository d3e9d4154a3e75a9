// Bill corrections: a discount or service-charge waiver, voided item
// quantities, a voided payment and a refund. Each carries the order version
// it was made on (a stale one is refused with 409) and an Idempotency-Key, so
// neither a repeat nor a resubmission after a lost answer applies twice.
#include "core/app.hpp"
#include "core/roles.hpp"
#include "orders/routes.hpp"
#include "core/body.hpp"
#include "billing/cash.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "billing/invoicing.hpp"
#include "billing/tax_document.hpp"
#include "storage/numbering.hpp"
#include "orders/order_record.hpp"
#include "orders/tickets.hpp"
#include "stock/stock.hpp"

#include <cstdio>
#include <set>

namespace edge {
namespace {

// Formats minor units with two decimals: 123456 gives 1234.56 and 5 gives 0.05. It expects zero or
// more, since the remainder of a negative amount would bring its own minus sign; the refund
// message passes a value already held at zero or above.
std::string rupees(std::int64_t minor) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%lld.%02lld", static_cast<long long>(minor / 100),
                  static_cast<long long>(minor % 100));
    return buffer;
}

// Turns basis points into a percentage without needless zeros: 1000 gives 10%, 1250 gives 12.5%
// and 1205 gives 12.05%.
std::string percent(std::int64_t bp) {
    std::string s = std::to_string(bp / 100);
    // The trimming of zeros has to stay inside this branch. A whole percentage such as 10 has no
    // fraction, and trimming it would leave 1.
    if (bp % 100 != 0) {
        char frac[8];
        std::snprintf(frac, sizeof frac, ".%02lld", static_cast<long long>(bp % 100));
        s += frac;
        while (s.back() == '0') s.pop_back();
    }
    return s + "%";
}

// An owner counts as a manager for the limits on discounts, waivers and voided lines.
bool isManager(const Context& c) { return c.staff.role == "owner" || c.staff.role == "manager"; }

// The order as the correction saw it: present, with the version it was read at.
ApiResult<OrderRow> orderAtVersion(Context& c, std::int64_t version) {
    // Looking the order up through the outlet of the signed-in staff member makes an order of
    // another outlet answer 404, as if it did not exist.
    auto order = findOrder(c.db, c.staff.outletId, c.params.at("id"));
    if (!order) return refuse(404, "not_found", "This order does not exist at this outlet.");
    // Compared for equality, so a version ahead of the stored one is refused as well as one behind
    // it.
    if (order->version != version)
        return refuse(409, "version_conflict",
                      "This bill changed on another device. Review it before correcting it.");
    return *order;
}

// Corrections that change what is charged need a bill nobody has paid into.
std::optional<ApiError> unpaidBill(const OrderRow& order) {
    if (order.status == "cancelled")
        return ApiError{422, "order_cancelled", "This ticket was cancelled."};
    // The amount is tested as well as the status, because a partly paid bill is not yet marked
    // paid but already holds money. Once its payments are voided and paid_minor is back at 0, the
    // bill can be corrected again.
    if (order.paymentStatus == "paid" || order.paidMinor > 0)
        return ApiError{
            422, "order_paid",
            "Money is already recorded on this bill. Void the payment or refund instead."};
    return std::nullopt;
}

// Reports a missing reason through the reader rather than by its return value, so the caller has
// to test r.error() before using the text. The bill adjustment does its own check, since there a
// reason is not always required.
std::string readReason(BodyReader& r) {
    std::string reason = trim(r.optionalText("reason", 300).value_or(""));
    // The length is taken after trimming, so blanks don't count. An error already found in an
    // earlier field is kept instead of being replaced by this one.
    if (!r.error() && utf16Units(reason) < 3)
        r.invalid("reason", "Give a short reason (at least 3 characters) for the audit trail");
    return reason;
}

// Marks the order as changed. Each correction calls this once after its own writes to the order,
// so one request raises the version by one and outdates the copies other devices hold.
void touch(Db& db, const std::string& orderId) {
    db.prepare("UPDATE orders SET version = version + 1, updated_at = ? WHERE id = ?")
        .with(nowIso(), orderId)
        .run();
}

// Replaces the whole adjustment instead of adding to it: discount and waiver are both written from
// this request. A field left out counts as empty, zero or false, so a request with the version
// alone removes an earlier discount and waiver.
ApiResult<json::value> adjustBill(Context& c) {
    BodyReader r(c.body);
    std::string kind = r.optionalText("discount_kind", 16).value_or("");
    std::int64_t value = r.optionalInteger("discount_value", 0, kMaxMoney).value_or(0);
    std::string reason = trim(r.optionalText("reason", 300).value_or(""));
    bool waive = r.optionalBool("waive_service_charge").value_or(false);
    std::int64_t version = r.integer("version", 1, kMaxMoney);
    if (r.error()) return std::unexpected(*r.error());
    if (kind != "" && kind != "percent" && kind != "amount")
        return fieldError("discount_kind",
                          "The field discount_kind must be empty, percent or amount.");

    auto order = orderAtVersion(c, version);
    if (!order) return std::unexpected(order.error());
    if (auto refused = unpaidBill(*order)) return std::unexpected(*refused);
    // Worked out before anything is written; its subtotal is the base for the limits on a fixed
    // amount below.
    Bill bill = orderBill(c.db, order->id);

    // Kind and value have to agree: no kind goes with zero, and a kind needs a value above zero.
    // This keeps a stray value from being stored without a meaning.
    if (kind.empty() && value != 0)
        return fieldError("discount_value", "No discount takes no value.");
    if (!kind.empty() && value <= 0)
        return fieldError("discount_value", "Discount must be more than zero");
    // A percentage is held in basis points, so 10,000 is 100% and 1250 is 12.5%.
    if (kind == "percent" && value > 10'000)
        return fieldError("discount_value", "Percentage must be at most 100%");
    // With a subtotal of 50000, an amount of 49999 passes and 50000 is refused.
    if (kind == "amount" && value >= bill.subtotalMinor)
        return fieldError("discount_value", "Discount must leave something to pay");
    // A reason is needed to give something away, not to take a discount or waiver back.
    if ((!kind.empty() || waive) && utf16Units(reason) < 3)
        return fieldError("reason", "Give a short reason for the audit trail");

    if (!isManager(c)) {
        // The stored waiver is read so that a cashier can change the discount on a bill whose
        // charge was already waived. Sending the flag again is accepted; turning it on for the
        // first time is not.
        auto s =
            c.db.prepare("SELECT service_charge_waived FROM orders WHERE id = ?").with(order->id);
        s.step();
        if (waive && s.integer(0) == 0)
            return refuse(403, "forbidden", "Only a manager can waive the service charge.");
        // An amount is compared as its exact share of the subtotal.
        std::int64_t limit = billingSettings(c.db, c.staff.outletId).cashierMaxDiscountBp;
        // Cross-multiplying avoids a division that would round. With a limit of 1000 basis points
        // and a subtotal of 33333, an amount of 3333 gives 33,330,000 against 33,333,000 and
        // passes, while 3334 gives 33,340,000 and is refused. The 128-bit type leaves room for the
        // products of large amounts.
        bool over = (kind == "percent" && value > limit) ||
                    (kind == "amount" && static_cast<__int128>(value) * 10'000 >
                                             static_cast<__int128>(limit) * bill.subtotalMinor);
        if (over)
            return refuse(403, "discount_limit",
                          "A cashier can give at most " + percent(limit) +
                              " off. Ask a manager for a larger discount.");
    }

    c.db.prepare(
            "UPDATE orders SET discount_kind = ?, discount_value = ?, discount_reason = ?, "
            "service_charge_waived = ?"
            " WHERE id = ?")
        .with(kind, value, reason, waive, order->id)
        .run();
    touch(c.db, order->id);
    // The totals are refreshed after the discount is in the row, because this call is given only
    // the order id and no new values. The answer is built last so that it shows the refreshed
    // totals.
    storeBillTotals(c.db, order->id);
    return orderJson(c.db, order->id);
}

// Works in two passes. The first checks every requested line and collects it, the second writes,
// so a bad line late in the list is refused before any earlier one has been changed.
ApiResult<json::value> voidLines(Context& c) {
    BodyReader r(c.body);
    const json::array* lines = r.array("lines", 200);
    std::string reason = readReason(r);
    std::int64_t version = r.integer("version", 1, kMaxMoney);
    // The lines pointer is used only after this check has passed.
    if (r.error()) return std::unexpected(*r.error());

    auto order = orderAtVersion(c, version);
    if (!order) return std::unexpected(order.error());
    if (auto refused = unpaidBill(*order)) return std::unexpected(*refused);
    // Front staff can void freely while the order is still new; after that the kitchen may have
    // begun, and a manager is needed.
    if (!isManager(c) && order->status != "new")
        return refuse(403, "forbidden",
                      "The kitchen has this ticket. Ask a manager to void items.");

    // What the second pass needs from a line, taken before its quantity changes: left is the
    // quantity that stays on the order.
    struct Void {
        std::string itemId, name;
        std::int64_t quantity, unitPrice, left;
    };
    std::vector<Void> voids;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < lines->size(); ++i) {
        std::string at = "lines[" + std::to_string(i) + "]";
        if (!(*lines)[i].is_object())
            return fieldError(at, "Each line to void needs order_item_id and quantity.");
        // A reader of its own for each entry. Its error is passed on with the position in front,
        // for example lines[0].quantity, so the client can mark the right row.
        BodyReader lr((*lines)[i].as_object());
        std::string itemId = lr.text("order_item_id", 160);
        std::int64_t quantity = lr.integer("quantity", 1, 1000);
        if (lr.error()) return fieldError(at + "." + lr.error()->field, lr.error()->message);
        // Both copies of a repeated id would be checked against the same stored quantity. On a
        // line of 3, two voids of 2 would each pass, though together they exceed it.
        if (!seen.insert(itemId).second)
            return fieldError(at, "Each line can be voided once per request.");
        auto line = c.db.prepare(
                            "SELECT name, quantity, unit_price_minor FROM order_items WHERE "
                            "order_id = ? AND id = ?")
                        .with(order->id, itemId);
        // A line voided in full stays in the table with quantity 0, and is treated here as no
        // longer on the order.
        if (!line.step() || line.integer(1) == 0)
            return fieldError(at, "This line is not on the order.");
        if (quantity > line.integer(1))
            return fieldError(
                at, line.text(0) + ": void between 0 and " + std::to_string(line.integer(1)));
        // With 3 on the line and 2 to void, left is 1.
        voids.push_back(
            {itemId, line.text(0), quantity, line.integer(2), line.integer(1) - quantity});
    }
    if (voids.empty()) return fieldError("lines", "Choose at least one item to void");
    // The sum covers the whole order, not just the lines named. With lines of 2 and 1, voiding 2
    // is allowed and voiding 3 is refused, so at least one unit remains after this correction.
    auto units =
        c.db.prepare("SELECT COALESCE(SUM(quantity), 0) FROM order_items WHERE order_id = ?")
            .with(order->id);
    units.step();
    std::int64_t voided = 0;
    for (const auto& v : voids) voided += v.quantity;
    if (voided >= units.integer(0))
        return fieldError("lines", "That would void every item. Cancel the ticket instead.");

    // One timestamp is shared by the lines of a request; in the history their rowid then decides
    // the order.
    std::string now = nowIso();
    for (const auto& v : voids) {
        // Whether the line was made is its own ticket's word, not its component's.
        auto ticket = c.db.prepare(
                              "SELECT status FROM kitchen_tickets WHERE order_item_id = ? AND "
                              "parent_ticket_id = ''")
                          .with(v.itemId);
        // The status is read before the ticket is updated below, so the history records how far
        // the kitchen was when the item was voided. A line without a ticket gives an empty string,
        // which counts as not made, as does queued.
        std::string kitchenStatus = ticket.step() ? ticket.text(0) : std::string();
        settleVoidedLine(c, v.itemId, v.quantity,
                         !kitchenStatus.empty() && kitchenStatus != "queued");
        // The void keeps its own copy of the name and amount: 2 units at 15000 are recorded as
        // 30000, whatever later happens to the line.
        c.db.prepare(
                "INSERT INTO order_voids (id, order_id, kind, ref_id, quantity, name, "
                "amount_minor, reason, kitchen_status,"
                " created_at, created_by) VALUES (?, ?, 'line', ?, ?, ?, ?, ?, ?, ?, ?)")
            .with("void_" + randomHex(12), order->id, v.itemId, v.quantity, v.name,
                  v.quantity * v.unitPrice, reason, kitchenStatus, now, c.staff.userId)
            .run();
        // The line is reduced, not deleted, so the void's ref_id still points to a row. The ticket
        // update that follows matches on the item alone and so reaches component tickets too,
        // unlike the status lookup above. It raises their version even when some quantity is left.
        c.db.prepare("UPDATE order_items SET quantity = ?, total_minor = ? WHERE id = ?")
            .with(v.left, v.left * v.unitPrice, v.itemId)
            .run();
        // A ticket left with nothing to make leaves the kitchen screen at once,
        // without passing through its completed list.
        c.db.prepare(
                "UPDATE kitchen_tickets SET status = CASE WHEN ? = 0 THEN 'cancelled' ELSE status "
                "END,"
                " version = version + 1, updated_at = ? WHERE order_item_id = ? AND status IN "
                "('queued', 'preparing', 'ready')")
            .with(v.left, now, v.itemId)
            .run();
    }
    touch(c.db, order->id);
    // Runs after the loop, when the tickets have their final status for this request; the totals
    // likewise wait for the reduced quantities.
    followTickets(c.db, order->id);
    storeBillTotals(c.db, order->id);
    return orderJson(c.db, order->id);
}

// Takes back one payment on a bill that is not yet settled. The payment row stays, marked with
// time and reason, and the order's paid amount is lowered to match.
ApiResult<json::value> voidPayment(Context& c) {
    BodyReader r(c.body);
    std::string reason = readReason(r);
    std::int64_t version = r.integer("version", 1, kMaxMoney);
    if (r.error()) return std::unexpected(*r.error());
    auto order = orderAtVersion(c, version);
    if (!order) return std::unexpected(order.error());
    if (order->paymentStatus == "paid")
        return refuse(422, "order_paid",
                      "This bill is settled. Return money with a refund instead.");
    // The payment is looked up together with the order, so a payment id from another order is
    // answered with 404.
    auto p = c.db.prepare(
                     "SELECT method, amount_minor, voided_at FROM payments WHERE order_id = ? AND "
                     "id = ?")
                 .with(order->id, c.params.at("payment_id"));
    if (!p.step()) return refuse(404, "not_found", "This payment is not on the order.");
    // Stops the same payment from being taken off paid_minor twice.
    if (!p.text(2).empty()) return refuse(422, "payment_voided", "This payment is already voided.");
    std::string method = p.text(0);
    std::int64_t amount = p.integer(1);

    c.db.prepare("UPDATE payments SET voided_at = ?, void_reason = ? WHERE id = ?")
        .with(nowIso(), reason, c.params.at("payment_id"))
        .run();
    // With 50000 paid, voiding 20000 leaves 30000 and partially_paid; voiding the rest leaves 0
    // and unpaid.
    std::int64_t paid = order->paidMinor - amount;
    c.db.prepare("UPDATE orders SET paid_minor = ?, payment_status = ? WHERE id = ?")
        .with(paid, paid > 0 ? "partially_paid" : "unpaid", order->id)
        .run();
    // Cash is entered as a negative move, since the money leaves the drawer. Card and other
    // methods make no entry.
    if (method == "cash")
        recordCashMove(c.db, c.staff.outletId, "payment_void", c.params.at("payment_id"), -amount);
    touch(c.db, order->id);
    return orderJson(c.db, order->id);
}

// Returns part or all of a settled bill. Refunds add up in refunded_minor, while paid_minor and
// the payment status stay as they were, so a further refund is possible until the paid amount is
// used up.
ApiResult<json::value> refund(Context& c) {
    BodyReader r(c.body);
    std::string method = r.oneOf("method", {"cash", "card", "upi"});
    std::int64_t amount = r.integer("amount_minor", 1, kMaxMoney);
    std::string reason = readReason(r);
    std::string reference = trim(r.optionalText("reference", 100).value_or(""));
    std::int64_t version = r.integer("version", 1, kMaxMoney);
    if (r.error()) return std::unexpected(*r.error());
    auto order = orderAtVersion(c, version);
    if (!order) return std::unexpected(order.error());
    if (order->paymentStatus != "paid")
        return refuse(422, "order_not_paid",
                      "Only a settled bill is refunded. Void a payment on an open bill.");
    // With 100000 paid and 30000 already refunded, up to 70000 can still go back.
    std::int64_t refundable = std::max<std::int64_t>(0, order->paidMinor - order->refundedMinor);
    if (amount > refundable)
        return refuse(422, "refund_exceeds_refundable",
                      "Refund between ₹0.01 and the refundable " + rupees(refundable));

    // A credit note carries the invoice's tax in proportion, so that its
    // taxable value, CGST and SGST add up to the amount.
    auto kind = c.db.prepare("SELECT invoice_kind FROM orders WHERE id = ?").with(order->id);
    kind.step();
    bool creditNote = kind.text(0) == "tax_invoice";
    // These stay zero, and rows stays empty, for a bill that is not a tax invoice.
    std::int64_t taxable = 0, cgst = 0, sgst = 0;
    std::vector<CreditNoteRow> rows;
    if (creditNote) {
        Bill bill = orderBill(c.db, order->id);
        rows = creditNoteRows(bill, amount, rateCodes(c.db, order->id, bill));
        // The totals on the refund are the sums of its rows, so the two agree to the last minor
        // unit.
        for (const auto& row : rows) {
            taxable += row.taxableMinor;
            cgst += row.cgstMinor;
            sgst += row.sgstMinor;
        }
    }
    std::string date = outletDate(c.db, c.staff.outletId, nowMillis());
    // Credit notes and plain refunds are numbered in separate series. The number is drawn after
    // the last refusal above, so a refused request does not use one up.
    std::string number = creditNote
                             ? nextDocumentNumber(c.db, c.staff.outletId, "credit_note", "CN", date)
                             : nextDocumentNumber(c.db, c.staff.outletId, "refund", "RF", date);
    // Made before the insert because the tax rows and the cash entry refer to the refund by this
    // id.
    std::string id = "rfd_" + randomHex(12);
    c.db.prepare(
            "INSERT INTO refunds (id, order_id, number, kind, method, amount_minor, reason, "
            "reference, taxable_minor,"
            " cgst_minor, sgst_minor, created_at, created_by) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?)")
        .with(id, order->id, number, creditNote ? "credit_note" : "refund_receipt", method, amount,
              reason, reference, taxable, cgst, sgst, nowIso(), c.staff.userId)
        .run();
    storeCreditNoteRows(c.db, id, rows);
    // Added to the stored value in the statement itself, so earlier refunds are kept.
    c.db.prepare("UPDATE orders SET refunded_minor = refunded_minor + ? WHERE id = ?")
        .with(amount, order->id)
        .run();
    if (method == "cash") recordCashMove(c.db, c.staff.outletId, "refund", id, -amount);
    touch(c.db, order->id);
    return orderJson(c.db, order->id);
}

}  // namespace

// The roles here are the outer gate. Cashier limits on discounts, waivers and lines already with
// the kitchen are applied inside the handlers, so widening a role list does not lift them.
void addCorrectionRoutes(Routes& routes) {
    routes.add({.method = "POST",
                .path = "/orders/{id}/bill-adjustment",
                .access = Access::Outlet,
                .roles = kCashRoles,
                .command = true,
                .needsKey = true,
                .handler = adjustBill});
    routes.add({.method = "POST",
                .path = "/orders/{id}/void-lines",
                .access = Access::Outlet,
                .roles = kFrontRoles,
                .command = true,
                .needsKey = true,
                .handler = voidLines});
    // Voiding a payment and refunding are open to managers alone at the route, which is why those
    // two handlers make no role check of their own.
    routes.add({.method = "POST",
                .path = "/orders/{id}/payments/{payment_id}/void",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .needsKey = true,
                .handler = voidPayment});
    routes.add({.method = "POST",
                .path = "/orders/{id}/refunds",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .needsKey = true,
                .handler = refund});
}

}  // namespace edge
