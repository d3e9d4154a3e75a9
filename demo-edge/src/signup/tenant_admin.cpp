// The owner's administration overview of one outlet and its menu and table
// audit. Counts only: no guest link and no credential leaves here.
#include "signup/signup.hpp"
#include "core/roles.hpp"
#include "signup/routes.hpp"

#include "core/body.hpp"

namespace edge {
namespace {

// The SQL must have one placeholder, for the outlet, and return a single number. An aggregate
// gives a row even for an empty outlet, so the result is then 0.
std::int64_t count(Db& db, const char* sql, const std::string& outletId) {
    auto s = db.prepare(sql).with(outletId);
    s.step();
    return s.integer(0);
}

ApiResult<json::value> overview(Context& c) {
    const std::string& outlet = c.staff.outletId;
    auto t = c.db.prepare(
                     "SELECT t.slug, t.brand_name, t.primary_color, t.currency, o.name, o.timezone "
                     "FROM outlets o"
                     " JOIN tenants t ON t.id = o.tenant_id WHERE o.id = ?")
                 .with(outlet);
    // The statement stays on this row until the answer is built at the end, where its columns are
    // read; it must not be stepped again in between.
    if (!t.step()) return refuse(404, "not_found", "This outlet no longer exists.");

    json::array accessible;
    // Follows the signed-in user rather than the current outlet, so the page can list the other
    // outlets this person may open.
    auto a = c.db.prepare(
                     "SELECT o.id, o.name FROM outlets o JOIN user_outlets uo ON uo.outlet_id = "
                     "o.id WHERE uo.user_id = ?"
                     " ORDER BY o.position")
                 .with(c.staff.userId);
    while (a.step()) accessible.push_back(json::object{{"id", a.text(0)}, {"name", a.text(1)}});

    // Roles start at zero so that one without staff still appears in the answer.
    json::object byRole{
        {"owner", 0}, {"manager", 0}, {"cashier", 0}, {"captain", 0}, {"kitchen", 0}};
    std::int64_t assigned = 0, active = 0;
    auto s =
        c.db.prepare(
                "SELECT u.role, u.active FROM users u JOIN user_outlets uo ON uo.user_id = u.id"
                " WHERE uo.outlet_id = ?")
            .with(outlet);
    while (s.step()) {
        ++assigned;
        // Inactive accounts count as assigned but not as active or by role: three people with one
        // switched off give 3 assigned and 2 active. A role outside the list above would still
        // raise the active count, but gets no entry of its own.
        if (s.integer(1) != 1) continue;
        ++active;
        if (auto* slot = byRole.if_contains(s.text(0))) *slot = slot->as_int64() + 1;
    }

    // Unpaid = neither cancelled nor fully paid; what is left on each bill.
    auto open = c.db.prepare(
                        "SELECT COUNT(*), COALESCE(SUM(o.total_minor - o.paid_minor), 0),"
                        " COUNT(DISTINCT o.table_id) FROM orders o JOIN dining_tables d ON d.id = "
                        "o.table_id"
                        " WHERE o.outlet_id = ? AND o.status <> 'cancelled' AND o.payment_status "
                        "<> 'paid' AND d.active = 1")
                    .with(outlet);
    // Only the distinct table count of this query is used, as occupied. It joins active tables, so
    // an unpaid order on a removed table does not make that table occupied.
    open.step();
    // No join here, so unpaid orders on removed tables still count as outstanding. A bill of 50000
    // with 20000 paid adds 30000. SUM over no rows is null, which COALESCE turns into 0.
    auto unpaid =
        c.db.prepare(
                "SELECT COUNT(*), COALESCE(SUM(total_minor - paid_minor), 0) FROM orders"
                " WHERE outlet_id = ? AND status <> 'cancelled' AND payment_status <> 'paid'")
            .with(outlet);
    unpaid.step();

    return json::object{
        {"tenant", json::object{{"slug", t.text(0)}}},
        {"brand",
         json::object{{"name", t.text(1)}, {"primary_color", t.text(2)}, {"currency", t.text(3)}}},
        {"current_outlet",
         json::object{{"id", outlet}, {"name", t.text(4)}, {"timezone", t.text(5)}}},
        {"accessible_outlets", std::move(accessible)},
        {"staff",
         json::object{{"assigned", assigned}, {"active", active}, {"by_role", std::move(byRole)}}},
        {"menu",
         json::object{
             {"items", count(c.db, "SELECT COUNT(*) FROM menu_items WHERE outlet_id = ?", outlet)},
             {"available",
              count(c.db, "SELECT COUNT(*) FROM menu_items WHERE outlet_id = ? AND available = 1",
                    outlet)},
             {"categories",
              count(c.db, "SELECT COUNT(DISTINCT category) FROM menu_items WHERE outlet_id = ?",
                    outlet)},
         }},
        {"tables",
         json::object{
             {"tables",
              count(c.db, "SELECT COUNT(*) FROM dining_tables WHERE outlet_id = ? AND active = 1",
                    outlet)},
             {"occupied", open.integer(2)},
             {"outstanding_orders", unpaid.integer(0)},
             {"outstanding_total_minor", unpaid.integer(1)},
         }},
    };
}

// Reads what the triggers in the sign-up schema wrote. Ordering by seq gives insertion order even
// when two events share a timestamp. Only the newest 200 are returned, with no way to ask for
// older ones here.
ApiResult<json::value> audit(Context& c) {
    json::array events;
    auto s = c.db.prepare(
                     "SELECT id, action, entity_id, detail, created_at FROM audit_events WHERE "
                     "outlet_id = ?"
                     " ORDER BY seq DESC LIMIT 200")
                 .with(c.staff.outletId);
    while (s.step())
        events.push_back(json::object{{"id", s.text(0)},
                                      {"action", s.text(1)},
                                      {"entity_id", s.text(2)},
                                      {"detail", s.text(3)},
                                      {"created_at", s.text(4)}});
    return json::object{{"events", std::move(events)}};
}

}  // namespace

// Both handlers take the outlet from c.staff and not from the request, so they depend on outlet
// access being required here.
void addTenantAdminRoutes(Routes& routes) {
    routes.add({.method = "GET",
                .path = "/admin/overview",
                .access = Access::Outlet,
                .roles = kOwners,
                .handler = overview});
    routes.add({.method = "GET",
                .path = "/audit",
                .access = Access::Outlet,
                .roles = kOwners,
                .handler = audit});
}

}  // namespace edge
