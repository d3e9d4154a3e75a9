// One ingredient's ledger, newest first, a page at a time. The ledger is
// append-only, so its sequence number is a stable cursor while new
// movements keep arriving at the top.
#include "core/query.hpp"
#include "core/roles.hpp"
#include "stock/routes.hpp"

#include <charconv>

namespace edge {
namespace {

constexpr std::int64_t kDefaultPage = 50;
// The error text for limit repeats this number, so change both together.
constexpr std::int64_t kMaxPage = 200;

// Falls back to the default only when the parameter is absent. Present text must be a number in
// full: from_chars reports an empty value or an overflow as an error, and end shows leftovers, so
// 10x is refused, as are a leading plus sign and a value outside min to max.
std::optional<std::int64_t> whole(const QueryParams& query, const std::string& name,
                                  std::int64_t fallback, std::int64_t min, std::int64_t max) {
    auto found = query.find(name);
    if (found == query.end()) return fallback;
    std::int64_t value = 0;
    const std::string& text = found->second;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

ApiResult<json::value> listMovements(Context& c) {
    auto query = parseQuery(c.req.query);
    auto limit = whole(query, "limit", kDefaultPage, 1, kMaxPage);
    if (!limit) return fieldError("limit", "Give limit as a whole number from 1 to 200.");
    // Without a cursor the largest possible value stands in, so the first page starts at the
    // newest row.
    auto before = whole(query, "before", INT64_MAX, 1, INT64_MAX);
    if (!before)
        return fieldError("before", "Give before as the next_before of the previous page.");

    const std::string& id = c.params.at("id");
    // Without this check an ingredient of another outlet would look like one with an empty history
    // instead of giving a 404.
    auto known = c.db.prepare("SELECT 1 FROM ingredients WHERE id = ? AND outlet_id = ?")
                     .with(id, c.staff.outletId);
    if (!known.step())
        return refuse(404, "not_found", "This ingredient does not exist at this outlet.");

    // One row more than the page says whether another page follows.
    auto s = c.db.prepare(
                     "SELECT m.seq, m.id, m.kind, m.on_hand_delta, m.reserved_delta, m.reason,"
                     " COALESCE(u.name, ''), m.created_at, m.order_id, m.request_id"
                     " FROM stock_movements m LEFT JOIN users u ON u.id = m.created_by"
                     " WHERE m.ingredient_id = ? AND m.outlet_id = ? AND m.seq < ?"
                     " ORDER BY m.seq DESC LIMIT ?")
                 .with(id, c.staff.outletId, *before, *limit + 1);
    json::array movements;
    json::value next = nullptr;
    while (s.step()) {
        // With limit 3 and rows 9 to 1, the query returns 9, 8, 7, 6. Row 6 finds three already
        // kept, so next becomes 7 and the loop stops; the following call with before 7 starts at
        // 6, because the comparison is strict. If no extra row arrives, next stays null and the
        // list has ended.
        if (static_cast<std::int64_t>(movements.size()) == *limit) {
            next = movements.back().as_object().at("seq");
            break;
        }
        // by is empty when created_by matches no user, as the LEFT JOIN still returns the row.
        movements.push_back(json::object{{"seq", s.integer(0)},
                                         {"id", s.text(1)},
                                         {"kind", s.text(2)},
                                         {"on_hand_delta_micros", s.integer(3)},
                                         {"reserved_delta_micros", s.integer(4)},
                                         {"reason", s.text(5)},
                                         {"by", s.text(6)},
                                         {"created_at", s.text(7)},
                                         {"order_id", s.text(8)},
                                         {"request_id", s.text(9)}});
    }
    return json::object{{"movements", std::move(movements)}, {"next_before", std::move(next)}};
}

}  // namespace

void addHistoryRoutes(Routes& routes) {
    routes.add({.method = "GET",
                .path = "/inventory/ingredients/{id}/movements",
                .access = Access::Outlet,
                .roles = kManagers,
                .handler = listMovements});
}

}  // namespace edge
