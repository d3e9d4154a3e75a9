/*
 * Reads orders from the database in two forms: a short row scoped to one outlet, and a nested JSON
 * document with the order's items, payments and bill. The document is put together from separate
 * queries on orders, order_items and payments, then extended with kitchen progress and service
 * details. Nothing here writes. Columns are read by position, counting from zero, so a change to a
 * SELECT list has to be matched in the indexes below it.
 */
#include "order_record.hpp"

#include "tickets.hpp"
#include "service.hpp"

namespace edge {

// An order id that belongs to another outlet gives the same empty result as an unknown id, because
// both conditions sit in the WHERE clause. The selected columns follow the field order of
// OrderRow, which is filled by position.
std::optional<OrderRow> findOrder(Db& db, const std::string& outletId, const std::string& orderId) {
  auto s = db.prepare(
                 "SELECT id, table_id, number, status, payment_status, version, total_minor, paid_minor FROM orders"
                 " WHERE outlet_id = ? AND id = ?")
               .with(outletId, orderId);
  if (!s.step()) return std::nullopt;
  return OrderRow{s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.integer(5), s.integer(6), s.integer(7)};
}

json::object orderJson(Db& db, const std::string& orderId) {
  auto o = db.prepare(
                 "SELECT o.id, o.number, o.table_id, o.table_label, o.source, o.status, o.payment_status, o.notes,"
                 " o.guest_name, o.version, o.created_at, o.updated_at, o.subtotal_minor, o.total_minor,"
                 " o.paid_minor, o.invoice_number FROM orders o WHERE o.id = ?")
               .with(orderId);
  // An unknown id gives an empty object, so a caller can tell it by the absence of an id key.
  if (!o.step()) return {};
  // Both amounts go into the order and into the amount due. With a total of 45000 and 20000 paid,
  // due_minor is 25000; a cancelled order shows 0 whatever the difference is.
  std::int64_t total = o.integer(13);
  std::int64_t paid = o.integer(14);
  std::string status = o.text(5);

  json::array items;
  json::array billLines;
  auto l = db.prepare(
                 "SELECT id, menu_item_id, name, quantity, notes, unit_price_minor, total_minor, station_id,"
                 " station_name, course, modifiers, allergen_notes, options FROM order_items WHERE order_id = ?"
                 " ORDER BY position")
               .with(orderId);
  // One pass fills two arrays in the same position order: the full item, and a short bill entry
  // that points back to it by order_item_id.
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
    if (!l.text(9).empty()) line["course"] = l.text(9);
    // Passing an error code keeps json::parse from throwing. Text that is empty, malformed or not
    // an array becomes an empty array, so one bad column doesn't lose the whole order and readers
    // can rely on the type.
    boost::system::error_code ec;
    json::value modifiers = json::parse(l.text(10), ec);
    line["modifiers"] = !ec && modifiers.is_array() ? modifiers : json::array{};
    line["allergen_notes"] = l.text(11);
    boost::system::error_code optionsError;
    json::value options = json::parse(l.text(12), optionsError);
    line["options"] = !optionsError && options.is_array() ? options : json::array{};
    billLines.push_back(json::object{{"order_item_id", l.text(0)}, {"hsn_sac", ""}});
    items.push_back(std::move(line));
  }

  json::array payments;
  // The rowid settles the order of payments that share a created_at value.
  auto p = db.prepare(
                 "SELECT id, method, amount_minor, tendered_minor, change_minor, reference, created_at FROM payments"
                 " WHERE order_id = ? ORDER BY created_at, rowid")
               .with(orderId);
  while (p.step()) {
    json::object payment{{"id", p.text(0)},           {"method", p.text(1)},       {"amount_minor", p.integer(2)},
                         {"tendered_minor", p.integer(3)}, {"change_minor", p.integer(4)}, {"created_at", p.text(6)}};
    // The reference key is left out when there is none, rather than sent as an empty string.
    if (!p.text(5).empty()) payment["reference"] = p.text(5);
    payments.push_back(std::move(payment));
  }

  // A plain bill: no tax, discount or service charge until billing is set up.
  json::object billing{
      {"due_minor", status == "cancelled" ? 0 : total - paid},
      {"paid_minor", paid},
      {"refunded_minor", 0},
      {"invoice_number", o.text(15)},
      {"invoice_kind", "bill"},
      {"tax_mode", "none"},
      {"prices_include_tax", false},
      {"taxable_minor", o.integer(12)},
      {"tax_lines", json::array{}},
      {"discount_minor", 0},
      {"discount_kind", ""},
      {"discount_value", 0},
      {"discount_reason", ""},
      {"service_charge_minor", 0},
      {"service_charge_bp", 0},
      {"service_charge_waived", false},
      {"round_off_minor", 0},
      {"seller_legal_name", ""},
      {"seller_gstin", ""},
      {"seller_fssai", ""},
      {"lines", std::move(billLines)},
      {"voids", json::array{}},
      {"refunds", json::array{}},
  };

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
      {"items", std::move(items)},
      {"payments", std::move(payments)},
      {"billing", std::move(billing)},
  };
  // At the top level the number appears only once one is stored, while the billing object carries
  // the key even when it is empty.
  if (!o.text(15).empty()) order["invoice_number"] = o.text(15);
  order["kitchen_status"] = kitchenProgress(db, orderId);
  // The service key is added only when serviceJson has something to return.
  if (auto service = serviceJson(db, orderId)) order["service"] = std::move(*service);
  return order;
}

}  // namespace edge
