// Authority description (replicated mode).
#include "core/authority.hpp"
#include "core/roles.hpp"

namespace edge {
namespace {

constexpr const char* kCapabilities[] = {
    "replicated_idempotency",
    "password_login",
    "public_ordering",
    "inventory",
    "aggregators",
    "cash_shifts",
    "invoicing",
    "menu_import",
    "menu_options",
    "menu_photos",
    "multi_outlet",
    "reports",
    "service_points",
    "staff_administration",
    "table_qr",
    "workspace",
};

// Public, and exempt from dispatch's leader check, so a follower can describe itself too. Outside
// replicated mode it answers 404.
ApiResult<json::value> authority(Context& c) {
    const Config& config = c.app.config();
    if (!config.replicated())
        return refuse(404, "not_found", "This edge does not run in replicated mode.");
    json::object capabilities;
    // Each name is listed either way: withholding "reports" sends it as false rather than leaving
    // it out.
    for (const char* name : kCapabilities)
        capabilities[name] = !config.withheldCapabilities.contains(name);
    // Only the outlet with the lowest position is reported. Column 0 is the outlet and column 1
    // the tenant, the reverse of their order in the answer.
    auto outlet = c.db.prepare("SELECT id, tenant_id FROM outlets ORDER BY position LIMIT 1");
    outlet.step();
    return json::object{
        {"mode", "replicated"},
        {"tenant_id", outlet.text(1)},
        {"outlet_id", outlet.text(0)},
        {"cluster_id", config.clusterId},
        {"node_id", config.nodeId},
        {"role", c.app.lease() && c.app.lease()->isLeader() ? "Leader" : "Follower"},
        {"capabilities", std::move(capabilities)},
    };
}

}  // namespace

// Without .command the route runs in a read transaction and ignores any Idempotency-Key.
void addAuthorityRoutes(Routes& routes) {
    routes.add(
        {.method = "GET", .path = "/authority", .access = Access::Public, .handler = authority});
}

}  // namespace edge
