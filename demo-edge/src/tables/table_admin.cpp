// The outlet's tables as owners and managers set them up. These writes carry
// no version: the last one wins.
#include "tables/routes.hpp"
#include "core/roles.hpp"
#include "tables/table_link.hpp"
#include "tables/routes.hpp"

#include "core/body.hpp"
#include "core/crypto.hpp"

namespace edge {
namespace {

struct TableFields {
    std::int64_t number = 0;
    std::string label;
    std::int64_t seats = 0;
};

// Shared by postTable and patchTable, so a change must send all three fields, not just the one
// that differs. The reader is asked for its error once, after all the reads.
ApiResult<TableFields> readTable(Context& c) {
    BodyReader r(c.body);
    TableFields t;
    t.number = r.integer("number", 1, 99'999);
    t.label = trim(r.text("label", 80));
    t.seats = r.integer("seats", 1, 50);
    if (r.error()) return std::unexpected(*r.error());
    // Tested after trim, so a label of spaces alone is refused as well.
    if (t.label.empty()) return fieldError("label", "Enter the table's display label.");
    return t;
}

// Two tables with one number would make the floor and the bills ambiguous.
ApiResult<void> numberFree(Context& c, std::int64_t number, const std::string& except) {
    // Only tables in service hold their number, so a number can be used again while its old table
    // is away. Leaving out `except` lets patchTable save a table under the number it already has.
    auto s = c.db.prepare(
                     "SELECT 1 FROM dining_tables WHERE outlet_id = ? AND number = ? AND active = "
                     "1 AND id <> ?")
                 .with(c.staff.outletId, number, except);
    if (s.step())
        return refuse(409, "table_number_taken",
                      "Table " + std::to_string(number) + " already exists at this outlet.");
    return {};
}

ApiResult<json::value> postTable(Context& c) {
    auto t = readTable(c);
    if (!t) return std::unexpected(t.error());
    if (auto taken = numberFree(c, t->number, ""); !taken) return std::unexpected(taken.error());
    std::string id = "tbl_" + randomHex(8);
    // A row needs the digest of its guest link, since token_hash is NOT NULL, so the key goes
    // along with the fields.
    insertTable(c.db, c.app.capabilityKey(), {id, c.staff.outletId, t->number, t->label, t->seats});
    return json::object{{"id", id}};
}

ApiResult<json::value> patchTable(Context& c) {
    auto t = readTable(c);
    if (!t) return std::unexpected(t.error());
    const std::string& id = c.params.at("id");
    if (auto taken = numberFree(c, t->number, id); !taken) return std::unexpected(taken.error());
    // The guest link and the table's orders stay as they are.
    c.db.prepare(
            "UPDATE dining_tables SET number = ?, label = ?, seats = ? WHERE id = ? AND outlet_id "
            "= ? AND active = 1")
        .with(t->number, t->label, t->seats, id, c.staff.outletId)
        .run();
    // No row matches if the id is unknown, belongs to another outlet or is out of service. SQLite
    // counts matched rows even when the values stay the same, so saving without a change is not a
    // 404.
    if (c.db.changes() == 0)
        return refuse(404, "not_found", "This table is no longer on the floor.");
    return json::object{{"id", id}};
}

ApiResult<json::value> newGuestLink(Context& c) {
    const std::string& id = c.params.at("id");
    // An empty result means there was no table to give a link to. Otherwise the new token goes
    // back in the response, because dining_tables keeps digests and not the token.
    auto token = replaceTableLink(c.db, c.app.capabilityKey(), c.staff.outletId, id);
    if (!token) return refuse(404, "not_found", "This table is no longer on the floor.");
    return json::object{{"id", id}, {"guest_token", *token}};
}

// A table out of service leaves the floor, the bills and its guest link
// until it comes back; its past orders keep it. One with an open order stays,
// since that order still has to be served and paid at it.
ApiResult<json::value> patchTableService(Context& c) {
    BodyReader r(c.body);
    std::optional<bool> wanted = r.optionalBool("in_service");
    if (r.error()) return std::unexpected(*r.error());
    // A missing field is told apart from false, so a body without it cannot take a table out of
    // service by accident.
    if (!wanted) return fieldError("in_service", "The field in_service is required.");
    bool inService = *wanted;
    const std::string& id = c.params.at("id");
    // Unlike patchTable this does not ask for active = 1, since a table out of service must be
    // found to bring it back.
    auto table =
        c.db.prepare("SELECT number, active FROM dining_tables WHERE id = ? AND outlet_id = ?")
            .with(id, c.staff.outletId);
    if (!table.step()) return refuse(404, "not_found", "This table is not part of the outlet.");
    std::int64_t number = table.integer(0);
    // Already in the wanted state: answer as for a change but write nothing. Coming before the
    // checks below, it lets a repeated request succeed instead of meeting a 409.
    if ((table.integer(1) != 0) == inService) return json::object{{"id", id}};
    if (inService) {
        // Another table may have taken the number while this one was away.
        if (auto taken = numberFree(c, number, id); !taken) return std::unexpected(taken.error());
    } else {
        // An order counts as open unless it is cancelled or paid: one cancelled unpaid order and
        // one paid order give 0, and the table may go. COUNT gives a row even for no orders, so
        // the result of step is not tested.
        auto open = c.db.prepare(
                            "SELECT COUNT(*) FROM orders WHERE outlet_id = ? AND table_id = ? AND "
                            "status <> 'cancelled' AND payment_status <> 'paid'")
                        .with(c.staff.outletId, id);
        open.step();
        if (open.integer(0) > 0)
            return refuse(409, "table_has_open_order",
                          "Table " + std::to_string(number) +
                              " has an open order. Settle or cancel it before taking the table "
                              "out of service.");
    }
    c.db.prepare("UPDATE dining_tables SET active = ? WHERE id = ? AND outlet_id = ?")
        .with(inService ? 1 : 0, id, c.staff.outletId)
        .run();
    return json::object{{"id", id}};
}

}  // namespace

// All four routes carry the same access, roles and command flag. The handlers look up "id" in the
// path parameters, so the name in braces and the one in c.params.at must stay the same.
void addTableAdminRoutes(Routes& routes) {
    routes.add({.method = "POST",
                .path = "/tables/{id}/guest-link",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = newGuestLink});
    routes.add({.method = "POST",
                .path = "/tables",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = postTable});
    routes.add({.method = "PATCH",
                .path = "/tables/{id}",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = patchTable});
    routes.add({.method = "PATCH",
                .path = "/tables/{id}/service",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = patchTableService});
}

}  // namespace edge
