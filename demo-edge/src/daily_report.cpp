// The daily report of one outlet-day in the outlet's own time zone. Every
// figure is taken from the orders placed that day (cancelled tickets
// excluded) and their bills, refunds and voids, so the report agrees with
// the bills to the paisa.
#include "app.hpp"
#include "body.hpp"
#include "clock.hpp"
#include "invoicing.hpp"
#include "numbering.hpp"
#include "query.hpp"
#include "zone.hpp"

#include <map>
#include <regex>

namespace edge {
namespace {

// Running count and sum for one key of a breakdown.
struct Row {
  std::int64_t count = 0;
  std::int64_t amount = 0;
};

// `name` and `amount` are the JSON field names for the key and the sum, so different breakdowns
// can share this.
json::array rows(const std::vector<std::pair<std::string, Row>>& list, const char* name, const char* amount) {
  json::array out;
  for (const auto& [key, row] : list) out.push_back(json::object{{name, key}, {"count", row.count}, {amount, row.amount}});
  return out;
}

// Keeps the order in which keys first appear.
void add(std::vector<std::pair<std::string, Row>>& list, const std::string& key, std::int64_t amount) {
  // A linear search is enough for the few sources and payment methods of a day. Adding "cash" 500
  // and then "cash" 300 leaves one row with count 2 and amount 800.
  for (auto& [k, row] : list)
    if (k == key) {
      ++row.count;
      row.amount += amount;
      return;
    }
  list.push_back({key, {1, amount}});
}

// Makes one pass over the day's orders and runs further queries for each of them, adding
// everything up in memory before the JSON is built.
ApiResult<json::value> dailyReport(Context& c) {
  auto query = parseQuery(c.req.query);
  // Without a date in the query the report covers the outlet's current date.
  std::string date = query.contains("date") ? query["date"] : outletDate(c.db, c.staff.outletId, nowMillis());
  static const std::regex shape("^\\d{4}-\\d{2}-\\d{2}$");
  std::string tz = outletTimezone(c.db, c.staff.outletId);
  // The pattern only checks the shape. localMidnight runs just for text that passes, and an empty
  // result from either step ends in the same field error.
  auto start = std::regex_match(date, shape) ? localMidnight(tz, date) : std::nullopt;
  if (!start) return fieldError("date", "Give the report date as YYYY-MM-DD.");
  // The day ends at the next local midnight, not 24 hours after the start, so a day on which the
  // clocks change is covered exactly.
  auto end = localMidnight(tz, addDays(date, 1));

  std::int64_t gross = 0, paid = 0, due = 0, orders = 0, open = 0, tax = 0, discount = 0;
  std::int64_t refunds = 0, refundCount = 0, voidedLines = 0, voidedLineMinor = 0, voidedPayments = 0;
  std::vector<std::pair<std::string, Row>> bySource, byMethod;
  // Ordered by rate, so the tax breakdown comes out from the lowest rate to the highest.
  std::map<std::int64_t, TaxRow> byRate;
  struct Item {
    std::int64_t quantity = 0, total = 0;
  };
  std::map<std::string, Item> items;

  // The start is included and the end is not, so an order at exactly midnight belongs to the new
  // day. The bounds are compared as text, which works only while created_at has the format
  // isoFromMillis writes.
  auto o = c.db.prepare(
                 "SELECT id, source, total_minor, paid_minor, payment_status, tax_mode FROM orders WHERE outlet_id = ?"
                 " AND status <> 'cancelled' AND created_at >= ? AND created_at < ? ORDER BY created_at, id")
               .with(c.staff.outletId, isoFromMillis(*start), isoFromMillis(*end));
  while (o.step()) {
    std::string id = o.text(0);
    std::int64_t total = o.integer(2), orderPaid = o.integer(3);
    ++orders;
    // Partly paid orders count as open too.
    if (o.text(4) != "paid") ++open;
    gross += total;
    paid += orderPaid;
    // Held at zero for each order, so an overpaid one does not hide another's debt: 1000 with 1200
    // paid and 500 with nothing paid give 500 due, not 300.
    due += std::max<std::int64_t>(0, total - orderPaid);
    add(bySource, o.text(1), total);

    Bill bill = orderBill(c.db, id);
    discount += bill.discountMinor;
    // Discounts count for every order, but tax only for those in "gst" mode.
    if (o.text(5) == "gst") {
      tax += bill.taxMinor;
      for (const auto& row : bill.taxRows) {
        // Rows without tax are left out entirely, so their taxable amount does not appear in the
        // breakdown either.
        if (row.taxMinor == 0) continue;
        TaxRow& r = byRate[row.rateBp];
        r.rateBp = row.rateBp;
        r.taxableMinor += row.taxableMinor;
        r.taxMinor += row.taxMinor;
        r.cgstMinor += row.cgstMinor;
        r.sgstMinor += row.sgstMinor;
      }
    }
    auto p = c.db.prepare("SELECT method, amount_minor, voided_at FROM payments WHERE order_id = ? ORDER BY created_at, rowid")
                 .with(id);
    while (p.step()) {
      // A voided payment is only counted; its amount stays out of the breakdown by method.
      if (!p.text(2).empty()) ++voidedPayments;
      else add(byMethod, p.text(0), p.integer(1));
    }
    // Refunds are found through the order, so one given days later still belongs to the day the
    // order was placed. COALESCE turns the null sum of an order without refunds into 0.
    auto f = c.db.prepare("SELECT COUNT(*), COALESCE(SUM(amount_minor), 0) FROM refunds WHERE order_id = ?").with(id);
    f.step();
    refundCount += f.integer(0);
    refunds += f.integer(1);
    // Only voids of kind 'line' are added up here; voided payments were counted above.
    auto v = c.db.prepare(
                     "SELECT COUNT(*), COALESCE(SUM(amount_minor), 0) FROM order_voids WHERE order_id = ? AND kind = 'line'")
                 .with(id);
    v.step();
    voidedLines += v.integer(0);
    voidedLineMinor += v.integer(1);
    auto l = c.db.prepare("SELECT name, quantity, unit_price_minor * quantity FROM order_items WHERE order_id = ? AND quantity > 0")
                 .with(id);
    while (l.step()) {
      // Items are grouped by the name on the order line, so lines with the same name share one
      // entry.
      Item& item = items[l.text(0)];
      item.quantity += l.integer(1);
      item.total += l.integer(2);
    }
  }

  json::array taxRows;
  for (const auto& [rate, r] : byRate)
    taxRows.push_back(json::object{{"rate_bp", rate},
                                   {"taxable_minor", r.taxableMinor},
                                   {"cgst_minor", r.cgstMinor},
                                   {"sgst_minor", r.sgstMinor},
                                   {"tax_minor", r.taxMinor}});
  std::vector<std::pair<std::string, Item>> ranked(items.begin(), items.end());
  // Quantity decides first and total breaks ties: 5 sold for 1000 rank above 3 sold for 9000. The
  // input comes from a map sorted by name, and the stable sort keeps that order for full ties.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.second.quantity != b.second.quantity ? a.second.quantity > b.second.quantity
                                                  : a.second.total > b.second.total;
  });
  // Cut only after sorting, so the ten best remain.
  if (ranked.size() > 10) ranked.resize(10);
  json::array top;
  for (const auto& [name, item] : ranked)
    top.push_back(json::object{{"name", name}, {"quantity", item.quantity}, {"total_minor", item.total}});

  json::array methods;
  for (const auto& [method, row] : byMethod)
    methods.push_back(json::object{{"method", method}, {"count", row.count}, {"amount_minor", row.amount}});
  return json::object{{"date", date},
                      {"gross_minor", gross},
                      {"paid_minor", paid},
                      {"due_minor", due},
                      {"order_count", orders},
                      {"open_count", open},
                      {"tax_minor", tax},
                      {"discount_minor", discount},
                      {"refund_minor", refunds},
                      {"refund_count", refundCount},
                      {"net_collected_minor", paid - refunds},
                      {"voided_line_count", voidedLines},
                      {"voided_line_minor", voidedLineMinor},
                      {"voided_payment_count", voidedPayments},
                      {"by_source", rows(bySource, "source", "total_minor")},
                      {"by_payment_method", std::move(methods)},
                      {"by_tax_rate", std::move(taxRows)},
                      {"top_items", std::move(top)}};
}

}  // namespace

// Access::Outlet makes authenticate check and fill in the outlet that dailyReport filters by.
// kCashRoles keeps captains and the kitchen out.
void addReportRoutes(Routes& routes) {
  routes.add("GET", "/reports/daily", {Access::Outlet, kCashRoles, false, dailyReport});
}

}  // namespace edge
