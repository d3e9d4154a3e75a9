// Orders: listing, creation priced from the menu, the status lifecycle and
// recorded payments (single orders and whole tables).
#include "core/app.hpp"
#include "core/roles.hpp"
#include "orders/routes.hpp"
#include "core/body.hpp"
#include "core/clock.hpp"
#include "billing/cash.hpp"
#include "core/crypto.hpp"
#include "billing/invoicing.hpp"
#include "storage/numbering.hpp"
#include "menu/option_groups.hpp"
#include "orders/order_record.hpp"
#include "orders/placement.hpp"
#include "orders/service_points.hpp"
#include "stock/stock.hpp"
#include "orders/tickets.hpp"

#include <cstdio>
#include <set>

namespace edge {
namespace {

// Values an order line may name as its course. readLine passes them with the field marked
// optional, so a line can also come without one.
const std::vector<std::string> kCourses = {"starter", "main", "side", "dessert", "drink"};

// Answers a status change whose version no longer matches the stored order. payOrder makes the
// same kind of check but words its refusal for a bill.
ApiError versionConflict() {
    return {409, "version_conflict",
            "This ticket changed on another device. Review its latest status."};
}

// Picks only ids in SQL and lets orderJson build each order, so a listed order has the same shape
// as the one createOrder or payOrder answers.
ApiResult<json::value> listOrders(Context& c) {
    // Every open ticket whatever its age, and the closed ones of the last day.
    // Closed is cancelled, or paid and handed over: served, or a token
    // collected; a paid token still waiting at the counter stays open.
    std::string since = isoFromMillis(nowMillis() - 24LL * 3600 * 1000);
    // The LEFT JOIN keeps orders that have no service row; their collected_at reads as NULL, so
    // only served can close them once paid. A paid order from three days ago with status ready and
    // no collection is still listed; once served, it drops out. The created_at test compares text,
    // so isoFromMillis and the stored times must share one sortable format.
    auto s = c.db.prepare(
                     "SELECT o.id FROM orders o LEFT JOIN order_service sv ON sv.order_id = o.id"
                     " WHERE o.outlet_id = ? AND (o.created_at >= ? OR (o.status <> 'cancelled'"
                     " AND NOT (o.payment_status = 'paid' AND (o.status = 'served'"
                     " OR sv.collected_at IS NOT NULL))))"
                     " ORDER BY o.created_at DESC, o.id DESC")
                 .with(c.staff.outletId, since);
    json::array orders;
    while (s.step()) orders.push_back(orderJson(c.db, s.text(0)));
    return json::object{{"orders", std::move(orders)}};
}

// One checked and priced line, held in memory until the whole order has passed. Modifiers and
// options are JSON text ready for their columns, and unitPrice already includes the chosen
// options.
struct NewLine {
    std::string menuItemId, name, notes, course, modifiers, allergenNotes, stationId, stationName,
        options;
    std::int64_t quantity = 0, unitPrice = 0;
};

// Checks the shape of one line first, then looks it up in the outlet's menu. Name and price come
// from the menu row, never from the body. It inserts no order rows itself, so placeOrder can stop
// at a bad line before it has stored anything.
ApiResult<NewLine> readLine(Context& c, const json::value& value, std::size_t index) {
    std::string where = "Order line " + std::to_string(index + 1) + ": ";
    std::string at = "items[" + std::to_string(index) + "]";
    if (!value.is_object()) return fieldError(at, where + "each line must be an object.");
    BodyReader r(value.as_object());
    NewLine line;
    line.menuItemId = r.text("menu_item_id", 160);
    line.quantity = r.integer("quantity", 1, 20);
    line.notes = trim(r.optionalText("notes", 200).value_or(""));
    line.course = r.oneOf("course", kCourses, false);
    line.allergenNotes = trim(r.optionalText("allergen_notes", 1000).value_or(""));
    json::array modifiers;
    // An entry that is not a string becomes empty text and so meets the same refusal as a blank
    // one. The length is taken after trimming: 120 units pass, 121 do not. One bad entry refuses
    // the line, so the loop stops there.
    if (const json::array* list = r.array("modifiers", 20, false)) {
        for (const auto& m : *list) {
            std::string text =
                m.is_string() ? trim(std::string_view(m.as_string())) : std::string();
            if (text.empty() || utf16Units(text) > 120) {
                r.invalid("modifiers", "Each preparation request must be 1 to 120 characters.");
                break;
            }
            modifiers.push_back(json::string(text));
        }
    }
    // Serialized even when no modifier was sent, so the column then holds an empty JSON array and
    // not an empty string.
    line.modifiers = json::serialize(modifiers);
    // Problems from all the reads above surface here, before the menu is queried. The reader knows
    // only the inner field, so the line's path is put in front: a bad quantity on the first line
    // is reported as items[0].quantity.
    if (r.error()) return fieldError(at + "." + r.error()->field, where + r.error()->message);

    // Retired dishes are filtered out by the query and so look the same as unknown ids. An
    // unavailable dish is still found, which lets the later refusal name it.
    auto item = c.db.prepare(
                        "SELECT m.name, m.price_minor, m.available FROM menu_items m WHERE "
                        "m.outlet_id = ? AND m.id = ? AND m.retired = 0")
                    .with(c.staff.outletId, line.menuItemId);
    if (!item.step())
        return refuse(
            409, "item_unavailable",
            "A dish in this order is no longer on the menu. Refresh and review the order.");
    line.name = item.text(0);
    if (item.integer(2) == 0)
        return refuse(409, "item_unavailable",
                      line.name + " is not available now. Remove it and send the order again.");
    // Options are passed on as the raw JSON value, or as a null pointer when the line has none.
    // resolveLineOptions does the checking and gives back the price difference and the snapshots
    // to store.
    auto chosen = resolveLineOptions(c.db, c.staff.outletId, line.menuItemId, line.name,
                                     value.as_object().if_contains("options"));
    if (!chosen) return std::unexpected(chosen.error());
    // The option difference is per unit and is multiplied by the quantity later. A dish at 25000
    // with options adding 3000 has a unit price of 28000, so two of them add 56000 to the
    // subtotal.
    line.unitPrice = item.integer(1) + chosen->deltaMinor;
    line.options = json::serialize(chosen->snapshots);
    // The station is settled while the order is taken, and its id and name are both copied into
    // the line's row.
    KitchenRoute route = routeFor(c.db, c.staff.outletId, line.menuItemId);
    line.stationId = route.stationId;
    line.stationName = route.stationName;
    return line;
}

// Stores the order of a staff order body; answers its id.
ApiResult<std::string> storeOrder(Context& c) {
    // Both createOrder and quoteOrder go through here, so a quote meets the same checks and
    // refusals as a real order.
    BodyReader r(c.body);
    std::string tableId = r.text("table_id", 160);
    std::string source = r.optionalText("source", 16).value_or("pos");
    std::string guestName = trim(r.optionalText("guest_name", 100).value_or(""));
    std::string notes = trim(r.optionalText("notes", 500).value_or(""));
    const json::array* items = r.array("items", 200);
    // Optional, and used only when the target turns out to be a counter point. For a table the
    // value is checked but has no further effect.
    std::string serviceType = r.oneOf("service_type", {"dine_in", "takeaway"}, false);
    if (r.error()) return std::unexpected(*r.error());
    if (source != "pos" && source != "captain")
        return fieldError("source", "The field source must be pos or captain.");

    // The target is a table, or a counter or kiosk point taking a token order.
    std::optional<CounterPoint> point;
    std::string tableLabel;
    // Tables are tried first, and a counter point is looked up only when no active table has this
    // id. Whether point was filled decides below if the order gets a token.
    auto table =
        c.db.prepare(
                "SELECT label FROM dining_tables WHERE outlet_id = ? AND id = ? AND active = 1")
            .with(c.staff.outletId, tableId);
    if (table.step())
        tableLabel = table.text(0);
    else if ((point = findCounterPoint(c.db, c.staff.outletId, tableId)))
        tableLabel = point->label;
    else
        return refuse(404, "table_not_found", "This table is not part of the outlet any more.");

    // The items travel as a bare pointer, not a copy, so the array must stay alive and unchanged
    // until placeOrder returns.
    auto id = placeOrder(c, {tableId, tableLabel, source, guestName, notes, items});
    if (!id) return std::unexpected(id.error());
    // Comes after placeOrder because the token is tied to the new order's id. Without a service
    // type the order counts as takeaway.
    if (point)
        assignToken(c.db, c.staff.outletId, *id, serviceType.empty() ? "takeaway" : serviceType,
                    "counter", point->id);
    return id;
}

ApiResult<json::value> createOrder(Context& c) {
    auto id = storeOrder(c);
    if (!id) return std::unexpected(id.error());
    return orderJson(c.db, *id);
}

// The bill an order body would get, by placing it exactly as POST /orders
// does and undoing every row again, so quote and bill cannot drift apart.
ApiResult<json::value> quoteOrder(Context& c) {
    // The savepoint sits inside the command's own transaction, so only what storeOrder writes
    // through this connection is undone, not the transaction around it.
    c.db.exec("SAVEPOINT quote");
    auto id = storeOrder(c);
    json::object quote;
    if (id) {
        // The figures must be copied out before the rollback below, because the order's rows are
        // gone after it.
        json::object order = orderJson(c.db, *id);
        for (const char* key : {"subtotal_minor", "total_minor", "billing"})
            if (auto* v = order.if_contains(key)) quote[key] = *v;
        // Only figures: no line ids or document number of an order that never was.
        if (auto* billing = quote.if_contains("billing"); billing && billing->is_object()) {
            billing->as_object().erase("lines");
            billing->as_object().erase("invoice_number");
        }
    }
    // Rolling back to a savepoint leaves it open, so it also has to be released. Both statements
    // run before the error is returned, so a refused order, which may already have written rows,
    // is undone too.
    c.db.exec("ROLLBACK TO quote");
    c.db.exec("RELEASE quote");
    if (!id) return std::unexpected(id.error());
    return json::object{{"quote", std::move(quote)}};
}

// Moves one order a single step forward or cancels it. The version check comes before the
// transition rules, so a stale screen is told to refresh and does not get a refusal about a status
// it never showed.
ApiResult<json::value> changeStatus(Context& c) {
    BodyReader r(c.body);
    std::string status = r.oneOf("status", {"accepted", "preparing", "served", "cancelled"});
    std::int64_t version = r.integer("version", 1, kMaxMoney);
    std::string reason = trim(r.optionalText("reason", 2000).value_or(""));
    if (r.error()) return std::unexpected(*r.error());

    auto order = findOrder(c.db, c.staff.outletId, c.params.at("id"));
    if (!order) return refuse(404, "not_found", "This order does not exist at this outlet.");
    // Each change to an order raises its version by one. If two devices read version 4 and one of
    // them changes the order, the other still sends 4 against a stored 5 and is refused.
    if (order->version != version) return std::unexpected(versionConflict());

    // Cancelling has its own rules because it is possible from several statuses, not from just one
    // predecessor. The reason is measured after trimming, and only here: on other moves it is
    // neither required nor stored.
    if (status == "cancelled") {
        std::size_t n = utf16Units(reason);
        if (n < 3 || n > 500) return fieldError("reason", "Give a reason of 3 to 500 characters.");
        if (order->status == "served" || order->status == "cancelled")
            return refuse(422, "invalid_transition",
                          "A " + order->status + " ticket cannot be cancelled.");
        // The amount catches a part payment. The payment status catches a bill with nothing due,
        // which recordPayment closes as paid while its paid amount stays 0.
        if (order->paidMinor > 0 || order->paymentStatus == "paid")
            return refuse(422, "order_paid",
                          "A ticket with recorded payments cannot be cancelled.");
    } else {
        // Maps the current status to the one status that may follow, so new to served is refused
        // as a skipped step. A ready ticket can be served here, but ready itself is not among the
        // values this handler accepts.
        static const std::map<std::string, std::string> next = {{"new", "accepted"},
                                                                {"accepted", "preparing"},
                                                                {"preparing", "served"},
                                                                {"ready", "served"}};
        auto it = next.find(order->status);
        if (it == next.end() || it->second != status)
            return refuse(
                422, "invalid_transition",
                "A ticket moves new → accepted → preparing (→ ready) → served; this one is " +
                    order->status + ".");
    }

    // Moves other than a cancellation write an empty cancel reason. Raising the version makes
    // other devices' copies stale.
    c.db.prepare(
            "UPDATE orders SET status = ?, cancel_reason = ?, version = version + 1, updated_at = "
            "? WHERE id = ?")
        .with(status, status == "cancelled" ? reason : std::string(), nowIso(), order->id)
        .run();
    // These run once the order row holds its new status and carry the change on to what hangs on
    // the order. cancelGuestOrders makes the same two calls, so a step added here is likely needed
    // there as well.
    followOrderStatus(c.db, order->id, status);
    followOrderStock(c, order->id, status);
    return orderJson(c.db, order->id);
}

// Every open, unpaid order a table's guest link placed, cancelled together:
// what staff do when a link was abused.
ApiResult<json::value> cancelGuestOrders(Context& c) {
    BodyReader r(c.body);
    std::string reason = trim(r.text("reason", 2000));
    if (r.error()) return std::unexpected(*r.error());
    std::size_t n = utf16Units(reason);
    if (n < 3 || n > 500) return fieldError("reason", "Give a reason of 3 to 500 characters.");
    const std::string& table = c.params.at("id");
    // Unlike the lookup in storeOrder, this does not ask for an active table, so orders of a table
    // that has since been switched off can still be cancelled.
    if (!c.db.prepare("SELECT 1 FROM dining_tables WHERE outlet_id = ? AND id = ?")
             .with(c.staff.outletId, table)
             .step())
        return refuse(404, "not_found", "This table is not part of the outlet.");
    // The ids are collected first and updated afterwards, so the updates do not change rows the
    // query is still walking through.
    std::vector<std::string> ids;
    // Source 'qr' is what guest orders from a table link carry; staff and kiosk orders are left
    // alone. An order with even a part payment is skipped, in line with the rule in changeStatus.
    auto s = c.db.prepare(
                     "SELECT id FROM orders WHERE outlet_id = ? AND table_id = ? AND source = 'qr'"
                     " AND status NOT IN ('served', 'cancelled') AND paid_minor = 0 AND "
                     "payment_status <> 'paid' ORDER BY created_at, id")
                 .with(c.staff.outletId, table);
    while (s.step()) ids.push_back(s.text(0));
    json::array cancelled;
    for (const auto& id : ids) {
        // No version is asked of the caller, since the query picks the orders by their present
        // state. It is still raised, so a device showing the old ticket is refused when it tries
        // to move it on.
        c.db.prepare(
                "UPDATE orders SET status = 'cancelled', cancel_reason = ?, version = version + 1,"
                " updated_at = ? WHERE id = ?")
            .with(reason, nowIso(), id)
            .run();
        followOrderStatus(c.db, id, "cancelled");
        followOrderStock(c, id, "cancelled");
        cancelled.push_back(json::value(id));
    }
    // With no matching order this is an empty list and still a success, so repeating the request
    // does no harm.
    return json::object{{"cancelled", std::move(cancelled)}};
}

// What the guest pays with. The amount goes towards the bill and tendered is what was handed over;
// readTender makes sure tendered is never below amount, so the change cannot be negative.
struct Tender {
    std::string method;
    std::int64_t amount = 0;
    std::int64_t tendered = 0;
    std::string reference;
};

// Reads the payment fields through the caller's own reader. An error left by the caller's earlier
// reads, such as a bad version or a missing expected_orders, is therefore returned from here as
// well.
ApiResult<Tender> readTender(BodyReader& r) {
    Tender t;
    t.method = r.oneOf("method", {"cash", "card", "upi"});
    // 0 only closes a bill with nothing due (a full discount); see zeroAmount.
    t.amount = r.integer("amount_minor", 0, kMaxMoney);
    auto tendered = r.optionalInteger("tendered_minor", 0, kMaxMoney);
    auto reference = r.optionalText("reference", 100);
    if (r.error()) return std::unexpected(*r.error());
    // Only cash can be more than the amount: 50000 received for 45000 leaves 5000 change. Without
    // a tendered value the cash is taken as exact. A blank reference is accepted, one with text is
    // not.
    if (t.method == "cash") {
        if (reference && !trim(*reference).empty())
            return fieldError("reference", "A cash payment takes no reference.");
        t.tendered = tendered.value_or(t.amount);
        if (t.tendered < t.amount)
            return fieldError("tendered_minor", "Cash received must cover the amount.");
    } else {
        // Refuses the field whenever it is present, even if it equals the amount. Tendered is then
        // set to the amount, so the change works out as 0.
        if (tendered)
            return fieldError("tendered_minor", "Only a cash payment has an amount received.");
        t.tendered = t.amount;
        t.reference = trim(reference.value_or(""));
    }
    return t;
}

// Returned when the amount is 0 although something is due. It cannot sit in readTender, which does
// not know the balance.
std::unexpected<ApiError> zeroAmount() {
    return fieldError("amount_minor", "Enter an amount of at least ₹0.01.");
}

// Applies `amount` of a tender to one order and settles it when nothing is
// left; a bill with nothing due closes without a payment record.
void recordPayment(Context& c, const OrderRow& order, const Tender& t, std::int64_t amount,
                   std::int64_t tendered) {
    // Relies on its callers to have refused cancelled or settled orders and amounts above the
    // balance. The order passed in must be freshly read, because the new paid total is worked out
    // from it and not in SQL.
    std::string now = nowIso();
    if (amount > 0) {
        std::string paymentId = "pay_" + randomHex(12);
        c.db.prepare(
                "INSERT INTO payments (id, order_id, method, amount_minor, tendered_minor, "
                "change_minor, reference,"
                " created_at, created_by) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .with(paymentId, order.id, t.method, amount, tendered, tendered - amount, t.reference,
                  now, c.staff.userId)
            .run();
        // The cash move books the amount, not what was handed over, since the change goes back
        // out: 50000 received for a bill of 45000 counts as 45000.
        if (t.method == "cash")
            recordCashMove(c.db, c.staff.outletId, "payment", paymentId, amount);
    }
    std::int64_t paid = order.paidMinor + amount;
    // With a total of 90000 and 40000 already paid, 50000 more settles the bill, while 30000
    // leaves it partially paid. Using >= also settles a bill whose total fell below what was paid.
    bool settled = paid >= order.totalMinor;
    // A plain bill is numbered when settled; a tax invoice has its number
    // from the moment the order was taken.
    std::string invoice;
    // The sequence is advanced only when a number is really needed, so part payments use none up.
    // Numbers are padded to at least five digits: 42 becomes B00042, and 123456 becomes B123456.
    if (settled && order.invoiceNumber.empty()) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "B%05lld",
                      static_cast<long long>(nextInSequence(c.db, "bill:" + c.staff.outletId)));
        invoice = buffer;
    }
    // An empty invoice keeps whatever number the row already has. The value is bound twice because
    // the CASE tests it and then stores it.
    c.db.prepare(
            "UPDATE orders SET paid_minor = ?, payment_status = ?, invoice_number = CASE WHEN ? = "
            "'' THEN"
            " invoice_number ELSE ? END, version = version + 1, updated_at = ? WHERE id = ?")
        .with(paid, settled ? "paid" : "partially_paid", invoice, invoice, now, order.id)
        .run();
}

// Formats minor units: 123405 becomes ₹1234.05, where the two-digit padding keeps the zero. It
// expects an amount of 0 or more, which dueMinor guarantees.
std::string money(std::int64_t minor) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "₹%lld.%02lld", static_cast<long long>(minor / 100),
                  static_cast<long long>(minor % 100));
    return buffer;
}

// Takes a full or part payment for one order. The version is optional here; without it the status
// and balance checks below still apply.
ApiResult<json::value> payOrder(Context& c) {
    BodyReader r(c.body);
    auto version = r.optionalInteger("version", 1, kMaxMoney);
    auto tender = readTender(r);
    if (!tender) return std::unexpected(tender.error());

    auto order = findOrder(c.db, c.staff.outletId, c.params.at("id"));
    if (!order) return refuse(404, "not_found", "This order does not exist at this outlet.");
    if (version && *version != order->version)
        return refuse(409, "version_conflict", "This bill changed on another device.");
    if (order->status == "cancelled")
        return refuse(409, "order_cancelled", "This ticket was cancelled.");
    // Tested before the amounts, so paying a settled bill a second time is answered as already
    // paid and not as an amount above the balance.
    if (order->paymentStatus == "paid")
        return refuse(409, "already_paid", "This bill is already settled.");
    // Zero is accepted only when nothing is due, to close the bill. Otherwise anything up to the
    // balance is fine: with 30000 due, 10000 is a part payment and 30001 is refused.
    if (tender->amount == 0 && order->dueMinor() > 0) return zeroAmount();
    if (tender->amount > order->dueMinor())
        return refuse(409, "amount_exceeds_due",
                      "The amount is more than the " + money(order->dueMinor()) + " still due.");
    recordPayment(c, *order, *tender, tender->amount, tender->tendered);
    return orderJson(c.db, order->id);
}

// Settles all open tickets of a table with one tender. Unlike payOrder it takes no part payment:
// the client lists the tickets it saw, and both the list and the total must match what is stored
// now.
ApiResult<json::value> payTable(Context& c) {
    BodyReader r(c.body);
    const json::array* expected = r.array("expected_orders", 200);
    auto tender = readTender(r);
    if (!tender) return std::unexpected(tender.error());

    std::map<std::string, std::int64_t> wanted;
    // A missing list has already been returned as an error by readTender, which shares the reader,
    // so the pointer can be used from here on.
    for (std::size_t i = 0; i < expected->size(); ++i) {
        const json::value& e = (*expected)[i];
        std::string at = "expected_orders[" + std::to_string(i) + "]";
        if (!e.is_object()) return fieldError(at, "Each expected order needs an id and a version.");
        BodyReader er(e.as_object());
        std::string id = er.text("id", 160);
        std::int64_t v = er.integer("version", 1, kMaxMoney);
        if (er.error()) return fieldError(at + "." + er.error()->field, er.error()->message);
        // Keyed by id, so an order listed twice counts once and its last version wins.
        wanted[id] = v;
    }
    if (wanted.empty()) return fieldError("expected_orders", "List the tickets being settled.");

    const std::string& tableId = c.params.at("id");
    auto table = c.db.prepare("SELECT 1 FROM dining_tables WHERE outlet_id = ? AND id = ?")
                     .with(c.staff.outletId, tableId);
    if (!table.step()) return refuse(404, "not_found", "This table is not part of the outlet.");

    // Oldest first. This order also decides which ticket is paid last and so carries the change.
    auto open = c.db.prepare(
                        "SELECT id FROM orders WHERE outlet_id = ? AND table_id = ? AND status <> "
                        "'cancelled'"
                        " AND payment_status <> 'paid' ORDER BY created_at, id")
                    .with(c.staff.outletId, tableId);
    std::vector<OrderRow> orders;
    std::int64_t due = 0;
    while (open.step()) {
        auto row = findOrder(c.db, c.staff.outletId, open.text(0));
        due += row->dueMinor();
        orders.push_back(std::move(*row));
    }
    // Equal counts plus every open order found in the list means the two sets are the same. If the
    // client expects A and B but A and C are open, the counts agree, yet C is not found and the
    // payment is refused.
    bool same = orders.size() == wanted.size();
    for (const auto& o : orders) {
        auto it = wanted.find(o.id);
        same = same && it != wanted.end() && it->second == o.version;
    }
    // The zero message is given only when the ticket list is current; with a stale list the client
    // learns that the table changed.
    if (same && tender->amount == 0 && due > 0) return zeroAmount();
    if (!same || due != tender->amount)
        return refuse(409, "table_changed", "The tickets on this table changed on another device.");

    // Each ticket is paid its own balance; cash handed over beyond the bill is
    // shown as change on the last one.
    std::int64_t change = tender->tendered - tender->amount;
    json::array settled;
    for (std::size_t i = 0; i < orders.size(); ++i) {
        // A ticket with nothing due gets 0 here, which closes it without a payment row.
        std::int64_t amount = orders[i].dueMinor();
        bool last = i + 1 == orders.size();
        // With 30000 and 20000 due and 60000 in cash, the change is 10000. The first ticket
        // records 30000 received, the second 30000 for its 20000, so the payment rows add up to
        // the cash handed over.
        recordPayment(c, orders[i], *tender, amount, last ? amount + change : amount);
        settled.push_back(orderJson(c.db, orders[i].id));
    }
    return json::object{
        {"orders", std::move(settled)}, {"total_minor", tender->amount}, {"change_minor", change}};
}

}  // namespace

// Expects c.staff to name the outlet and user, which the guest routes fill in themselves, and
// items to be non-null. It writes several tables and can still refuse after the first insert, so
// it must run in a transaction or savepoint that the caller undoes on an error.
ApiResult<std::string> placeOrder(Context& c, const Placement& p) {
    if (p.items->empty()) return fieldError("items", "Add at least one dish to the order.");
    std::vector<NewLine> lines;
    std::int64_t subtotal = 0;
    // All lines are checked and priced before the first insert, so a dish that is sold out stops
    // the order before it takes a number.
    for (std::size_t i = 0; i < p.items->size(); ++i) {
        auto line = readLine(c, (*p.items)[i], i);
        if (!line) return std::unexpected(line.error());
        subtotal += line->unitPrice * line->quantity;
        lines.push_back(std::move(*line));
    }

    std::string id = "ord_" + randomHex(12);
    std::string now = nowIso();
    // The sequence name contains the outlet's id, so each outlet counts its own orders.
    std::string number = std::to_string(nextInSequence(c.db, "order:" + c.staff.outletId, 1001));
    // Orders start as new and unpaid at version 1, the lowest version changeStatus and payOrder
    // accept. The total starts equal to the subtotal.
    c.db.prepare(
            "INSERT INTO orders (id, outlet_id, number, table_id, table_label, source, status, "
            "payment_status, notes,"
            " guest_name, version, created_at, updated_at, subtotal_minor, total_minor, created_by)"
            " VALUES (?, ?, ?, ?, ?, ?, 'new', 'unpaid', ?, ?, 1, ?, ?, ?, ?, ?)")
        .with(id, c.staff.outletId, number, p.tableId, p.tableLabel, p.source, p.notes, p.guestName,
              now, now, subtotal, subtotal, c.staff.userId)
        .run();
    auto insert = c.db.prepare(
        "INSERT INTO order_items (id, order_id, position, menu_item_id, name, quantity, notes, "
        "unit_price_minor,"
        " total_minor, station_id, station_name, course, modifiers, allergen_notes, options)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& l = lines[i];
        // One prepared statement serves all lines and has to be reset before the next line's
        // values are bound.
        insert.reset();
        insert
            .with("oli_" + randomHex(12), id, static_cast<std::int64_t>(i), l.menuItemId, l.name,
                  l.quantity, l.notes, l.unitPrice, l.unitPrice * l.quantity, l.stationId,
                  l.stationName, l.course, l.modifiers, l.allergenNotes, l.options)
            .run();
    }
    // Reserving takes only the order's id, so the lines must be stored before it. A refusal here
    // therefore leaves rows behind for the caller to undo.
    if (auto reserved = reserveOrderStock(c, id); !reserved)
        return std::unexpected(reserved.error());
    // Billing and kitchen tickets follow only once stock is reserved, and both are given just the
    // id of the stored order.
    snapshotBilling(c.db, c.staff.outletId, id);
    createTickets(c.db, c.staff.outletId, id);
    return id;
}

// Taking and moving orders is open to kFrontRoles, taking money to kCashRoles. The names in braces
// must match the keys the handlers read from c.params.
void addOrderFlowRoutes(Routes& routes) {
    // The kitchen works from its tickets and never reads the full orders with
    // their bills; it creates, moves and settles nothing through these routes.
    routes.add({.method = "GET",
                .path = "/orders",
                .access = Access::Outlet,
                .roles = kFrontRoles,
                .handler = listOrders});
    routes.add({.method = "POST",
                .path = "/orders",
                .access = Access::Outlet,
                .roles = kFrontRoles,
                .command = true,
                .handler = createOrder});
    // Read-only for the caller: a write transaction only because the quote
    // places the order and takes it back; it takes no key and keeps nothing.
    routes.add({.method = "POST",
                .path = "/orders/quote",
                .access = Access::Outlet,
                .roles = kFrontRoles,
                .command = true,
                .handler = quoteOrder});
    routes.add({.method = "PATCH",
                .path = "/orders/{id}/status",
                .access = Access::Outlet,
                .roles = kFrontRoles,
                .command = true,
                .handler = changeStatus});
    // Here {id} is the table's id, not an order's, as it is for the table payments below.
    routes.add({.method = "POST",
                .path = "/tables/{id}/guest-orders/cancel",
                .access = Access::Outlet,
                .roles = kFrontRoles,
                .command = true,
                .handler = cancelGuestOrders});
    routes.add({.method = "POST",
                .path = "/orders/{id}/payments",
                .access = Access::Outlet,
                .roles = kCashRoles,
                .command = true,
                .handler = payOrder});
    routes.add({.method = "POST",
                .path = "/tables/{id}/payments",
                .access = Access::Outlet,
                .roles = kCashRoles,
                .command = true,
                .handler = payTable});
}

}  // namespace edge
