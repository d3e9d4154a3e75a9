// Sales across the outlets a user works in, day by day in each outlet's own
// time zone. Each outlet-day is the same computation as its daily report,
// so the sums here always reconcile with those reports.
#include "reports/routes.hpp"
#include "core/roles.hpp"

#include "core/body.hpp"
#include "reports/day_figures.hpp"
#include "core/query.hpp"
#include "storage/zone.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

namespace edge {
namespace {
// Adds up day figures over a date range for the caller's active outlets and answers with totals,
// one row per outlet and the top items. consolidatedReport checks the dates, narrows the outlets,
// then calls outletDayFigures once per outlet and day, filling OutletSales and TopItem before it
// builds the JSON. Shares and averages come last because they need the finished sums. This
// constant bounds the number of those calls per outlet; the message for the `to` date repeats it
// as text.
constexpr int kMaxReportDays = 93;

struct OutletSales {
    std::string id, name;
    std::int64_t orders = 0, gross = 0, net = 0, open = 0;
};

// Sales of one item name across outlets. The set counts an outlet once, however many days it sold
// the item.
struct TopItem {
    std::int64_t quantity = 0, total = 0;
    std::set<std::string> outlets;
};

// Adding half the divisor first rounds half up: 1001 over 2 orders gives (1001 + 1) / 2 = 501, and
// 1000 over 3 gives 1001 / 3 = 333. No orders gives 0 instead of a division by zero.
std::int64_t average(std::int64_t gross, std::int64_t orders) {
    // Half up, as a bill rounds.
    return orders == 0 ? 0 : (gross + orders / 2) / orders;
}

ApiResult<json::value> consolidatedReport(Context& c) {
    auto query = parseQuery(c.req.query);
    std::string from = query["from"], to = query["to"];
    if (!calendarDate(from) || !calendarDate(to))
        return fieldError("from", "Choose valid from and to dates.");
    // Comparing the strings compares the dates, because calendarDate has already required
    // zero-padded YYYY-MM-DD.
    if (to < from) return fieldError("from", "The start date must be on or before the end date.");
    // Both ends count, hence the minus one: from 2024-01-01 the last allowed end is 92 days later,
    // 2024-04-02, which makes 93 days.
    if (addDays(from, kMaxReportDays - 1) < to)
        return fieldError("to", "Choose a range of at most 93 days.");

    std::vector<OutletSales> outlets;
    auto s = c.db.prepare(
                     "SELECT o.id, o.name FROM outlets o JOIN user_outlets u ON u.outlet_id = o.id"
                     " WHERE u.user_id = ? AND o.active = 1 ORDER BY o.position, o.id")
                 .with(c.staff.userId);
    while (s.step()) outlets.push_back({s.text(0), s.text(1)});
    if (query.contains("outlet_ids")) {
        std::set<std::string> wanted;
        std::string list = query["outlet_ids"];
        // Splits at commas and skips empty pieces. For "a,,b" it takes a, finds nothing between
        // the commas, then takes b with the end of the text standing in for a comma.
        for (std::size_t at = 0; at <= list.size();) {
            auto comma = std::min(list.find(',', at), list.size());
            if (comma > at) wanted.insert(list.substr(at, comma - at));
            at = comma + 1;
        }
        // One id outside the caller's active outlets refuses the whole request, so a total never
        // silently lacks an outlet that was asked for. A deactivated outlet is refused in the same
        // way.
        for (const auto& id : wanted)
            if (std::none_of(outlets.begin(), outlets.end(),
                             [&](const auto& o) { return o.id == id; }))
                return refuse(403, "outlet_forbidden",
                              "This account has no access to that outlet.");
        // Filtering the queried list, not rebuilding it from `wanted`, keeps the outlets in
        // position order.
        std::erase_if(outlets, [&](const auto& o) { return !wanted.contains(o.id); });
    }

    std::int64_t gross = 0, orders = 0, net = 0, refunds = 0;
    std::map<std::string, TopItem> items;
    for (auto& outlet : outlets) {
        for (std::string day = from; day <= to; day = addDays(day, 1)) {
            // Empty only for a date that calendarDate rejects; both ends have passed it and the
            // days between come from addDays.
            DayFigures f = *outletDayFigures(c.db, outlet.id, day);
            outlet.orders += f.orders;
            outlet.gross += f.gross;
            outlet.net += f.netCollected();
            outlet.open += f.open;
            refunds += f.refunds;
            for (const auto& [name, sold] : f.items) {
                // Items are merged by name, since the day figures carry no menu item id; the same
                // dish under two names stays two items.
                TopItem& item = items[name];
                item.quantity += sold.quantity;
                item.total += sold.total;
                item.outlets.insert(outlet.id);
            }
        }
        gross += outlet.gross;
        orders += outlet.orders;
        net += outlet.net;
    }

    json::array rows;
    // The share is in basis points, rounded half up: an outlet with 1 of 3 gets (10000 + 1) / 3 =
    // 3333. Rounded shares need not add up to exactly 10000.
    for (const auto& o : outlets)
        rows.push_back(json::object{
            {"outlet_id", o.id},
            {"outlet_name", o.name},
            {"order_count", o.orders},
            {"gross_minor", o.gross},
            {"net_minor", o.net},
            {"average_bill_minor", average(o.gross, o.orders)},
            {"share_of_gross_bp", gross == 0 ? 0 : (o.gross * 10'000 + gross / 2) / gross},
            {"open_count", o.open}});
    json::array top;
    for (const auto& [name, item] : topTen(items))
        top.push_back(json::object{{"name", name},
                                   {"quantity", item.quantity},
                                   {"outlets", static_cast<std::int64_t>(item.outlets.size())},
                                   {"total_minor", item.total}});
    return json::object{{"from", from},
                        {"to", to},
                        {"gross_minor", gross},
                        {"order_count", orders},
                        {"average_bill_minor", average(gross, orders)},
                        {"net_minor", net},
                        {"refund_minor", refunds},
                        {"outlets", std::move(rows)},
                        {"top_items", std::move(top)}};
}

}  // namespace

void addConsolidatedRoutes(Routes& routes) {
    routes.add({.method = "GET",
                .path = "/reports/consolidated",
                .access = Access::Outlet,
                .roles = kManagers,
                .handler = consolidatedReport});
}

}  // namespace edge
