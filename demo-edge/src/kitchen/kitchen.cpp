// The kitchen display's requests: stations, routing of dishes to stations,
// the ticket lists and the start, bump and recall actions.
#include "core/app.hpp"
#include "core/roles.hpp"
#include "kitchen/routes.hpp"
#include "core/body.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "orders/order_record.hpp"
#include "core/query.hpp"
#include "orders/tickets.hpp"

#include <algorithm>

namespace edge {
namespace {
// updateRoute accepts only these values for a course.
const std::vector<std::string> kCourses = {"starter", "main", "side", "dessert", "drink"};

// Columns are read by position, so this must change together with kStationSelect.
json::object stationJson(Stmt& s) {
    return {{"id", s.text(0)},
            {"name", s.text(1)},
            {"active", s.integer(2) != 0},
            {"sort_order", s.integer(3)},
            {"version", s.integer(4)}};
}

constexpr const char* kStationSelect = "SELECT id, name, active, sort_order, version FROM stations";

// Matching the outlet as well as the id makes another outlet's station look the same as a missing
// one: both give an empty object.
json::object stationById(Db& db, const std::string& outletId, const std::string& id) {
    auto s = db.prepare(std::string(kStationSelect) + " WHERE outlet_id = ? AND id = ?")
                 .with(outletId, id);
    return s.step() ? stationJson(s) : json::object{};
}

// Inactive stations are listed too, marked by their active flag. Name and id settle equal sort
// orders, so the list does not shuffle between reads.
ApiResult<json::value> listStations(Context& c) {
    auto s = c.db.prepare(std::string(kStationSelect) +
                          " WHERE outlet_id = ? ORDER BY sort_order, name, id")
                 .with(c.staff.outletId);
    json::array stations;
    while (s.step()) stations.push_back(stationJson(s));
    return json::object{{"stations", std::move(stations)}};
}

ApiResult<json::value> createStation(Context& c) {
    BodyReader r(c.body);
    // The wider limit of 200 applies to the raw text and leaves room for outer spaces. The rule of
    // 1 to 80 is tested after trimming, in UTF-16 units, so most emoji count as two.
    std::string name = trim(r.text("name", 200));
    std::int64_t order = r.integer("sort_order", 0, 999);
    if (r.error()) return std::unexpected(*r.error());
    if (name.empty() || utf16Units(name) > 80)
        return fieldError("name", "A station name has 1 to 80 characters.");
    std::string id = "stn_" + randomHex(8);
    // The row starts active at version 1, which is the version the first update has to send.
    c.db.prepare(
            "INSERT INTO stations (id, outlet_id, name, active, sort_order, version) VALUES (?, ?, "
            "?, 1, ?, 1)")
        .with(id, c.staff.outletId, name, order)
        .run();
    return json::object{{"station", stationById(c.db, c.staff.outletId, id)}};
}

// Replaces name, order and active state together, so the request must carry all three, plus the
// version it was based on. The answer is read back after the write and therefore holds the new
// version for the next edit.
ApiResult<json::value> updateStation(Context& c) {
    BodyReader r(c.body);
    std::string name = trim(r.text("name", 200));
    std::int64_t order = r.integer("sort_order", 0, 999);
    std::int64_t version = r.integer("version", 1, kMaxVersion);
    std::optional<bool> active = r.optionalBool("active");
    if (r.error()) return std::unexpected(*r.error());
    // An absent flag is not reported by r.error(), so it needs its own check before *active is
    // read below.
    if (!active) return fieldError("active", "The field active must be true or false.");
    if (name.empty() || utf16Units(name) > 80)
        return fieldError("name", "A station name has 1 to 80 characters.");

    const std::string& id = c.params.at("id");
    // Reading the row first lets a missing station answer 404 and a stale version 409.
    auto current = c.db.prepare("SELECT version FROM stations WHERE outlet_id = ? AND id = ?")
                       .with(c.staff.outletId, id);
    if (!current.step())
        return refuse(404, "not_found", "This station does not exist at this outlet.");
    // If two devices both loaded version 4, the first save makes it 5 and the second, still
    // sending 4, is refused instead of overwriting it.
    if (current.integer(0) != version)
        return refuse(409, "version_conflict", "This station changed on another device.");
    // The default station can still be renamed and reordered; only switching it off is refused.
    if (id == kDefaultStation && !*active)
        return refuse(422, "default_station", "The default station always remains active.");
    // Existing tickets keep the station name they were routed with.
    c.db.prepare(
            "UPDATE stations SET name = ?, sort_order = ?, active = ?, version = version + 1 WHERE "
            "outlet_id = ? AND id = ?")
        .with(name, order, *active, c.staff.outletId, id)
        .run();
    return json::object{{"station", stationById(c.db, c.staff.outletId, id)}};
}

// The station falls back in steps: the one assigned to the dish, then the outlet's own "kitchen"
// row, then the literal names. Left joins keep a dish in the result even when neither row exists.
// Only the assigned station supplies the active flag, so a fallback is shown as active, while an
// assigned station that was switched off is still shown, as inactive.
constexpr const char* kRouteSelect =
    "SELECT m.id, m.name, COALESCE(s.id, d.id, 'kitchen'), COALESCE(s.name, d.name, 'Kitchen'),"
    " COALESCE(s.active, 1), m.route_course, m.route_version FROM menu_items m"
    " LEFT JOIN stations s ON s.outlet_id = m.outlet_id AND s.id = m.station_id"
    " LEFT JOIN stations d ON d.outlet_id = m.outlet_id AND d.id = 'kitchen'";

// Positions follow the columns of kRouteSelect. The version here is the dish's route_version,
// which updateRoute expects back.
json::object routeJson(Stmt& s) {
    return {{"menu_item_id", s.text(0)},
            {"menu_item_name", s.text(1)},
            {"station_id", s.text(2)},
            {"station_name", s.text(3)},
            {"station_active", s.integer(4) != 0},
            {"course", s.text(5)},
            {"version", s.integer(6)}};
}

ApiResult<json::value> listRoutes(Context& c) {
    auto s =
        c.db.prepare(std::string(kRouteSelect) + " WHERE m.outlet_id = ? ORDER BY m.position, m.id")
            .with(c.staff.outletId);
    json::array routes;
    while (s.step()) routes.push_back(routeJson(s));
    return json::object{{"routes", std::move(routes)}};
}

// Changes where a dish is prepared and its course. The checks run from dish to version to station,
// so nothing is written unless all three hold.
ApiResult<json::value> updateRoute(Context& c) {
    BodyReader r(c.body);
    std::string stationId = r.text("station_id", 160);
    std::string course = r.oneOf("course", kCourses);
    std::int64_t version = r.integer("version", 1, kMaxVersion);
    if (r.error()) return std::unexpected(*r.error());

    const std::string& item = c.params.at("menu_item_id");
    auto current =
        c.db.prepare("SELECT route_version FROM menu_items WHERE outlet_id = ? AND id = ?")
            .with(c.staff.outletId, item);
    if (!current.step()) return refuse(404, "not_found", "This dish is not on this outlet's menu.");
    // The comparison uses route_version, and the update below raises that same counter by one, so
    // a second editor holding the old number is refused.
    if (current.integer(0) != version)
        return refuse(409, "version_conflict",
                      "The routing of this dish changed on another device.");
    auto station = c.db.prepare("SELECT active FROM stations WHERE outlet_id = ? AND id = ?")
                       .with(c.staff.outletId, stationId);
    // An unknown station, one of another outlet and an inactive one all get the same answer. The
    // || matters: the active column is read only when step() found a row.
    if (!station.step() || station.integer(0) == 0)
        return refuse(422, "station_inactive", "Route dishes to an active station of this outlet.");
    // Only future tickets follow; existing ones keep their routing snapshot.
    c.db.prepare(
            "UPDATE menu_items SET station_id = ?, route_course = ?, route_version = route_version "
            "+ 1"
            " WHERE outlet_id = ? AND id = ?")
        .with(stationId, course, c.staff.outletId, item)
        .run();
    // Reads the dish back through the joins so the answer carries the station's name as well as
    // its id. The dish was found above, so the result of step() is not tested.
    auto s = c.db.prepare(std::string(kRouteSelect) + " WHERE m.outlet_id = ? AND m.id = ?")
                 .with(c.staff.outletId, item);
    s.step();
    return json::object{{"route", routeJson(s)}};
}

ApiResult<json::value> listKitchenTickets(Context& c) {
    QueryParams query = parseQuery(c.req.query);
    // A missing view becomes an empty string and fails the next check, so the caller has to choose
    // one.
    std::string view = query.count("view") ? query.at("view") : "";
    if (view != "expediter" && view != "completed")
        return refuse(400, "invalid_request", "The view must be expediter or completed.");
    std::string station = query.count("station_id") ? query.at("station_id") : "";
    // The view is reduced to a flag: true for completed, false for expediter. The truncated mark
    // is passed on to the client with the tickets.
    TicketList list = listTickets(c.db, c.staff.outletId, view == "completed", station);
    return json::object{{"tickets", std::move(list.tickets)}, {"truncated", list.truncated}};
}

// The order as the kitchen may see it: no prices, totals, bills or payments.
json::object orderProjection(Db& db, const std::string& orderId) {
    // Copies named keys out of the full order instead of deleting unwanted ones. A field later
    // added to orderJson therefore stays out of kitchen answers until it is listed here.
    json::object full = orderJson(db, orderId);
    json::object projection;
    for (const char* key :
         {"id", "number", "table_id", "table_label", "source", "status", "payment_status", "notes",
          "version", "created_at", "updated_at", "kitchen_status"})
        if (auto* v = full.if_contains(key)) projection[key] = *v;
    json::array items;
    // A missing or non-array list still yields an empty items array, so clients can loop over it
    // without a check.
    if (auto* lines = full.if_contains("items"); lines && lines->is_array()) {
        for (const auto& line : lines->as_array()) {
            json::object item;
            // Lines are filtered by the same method with their own key list. A key that the line
            // lacks is left out, not sent as null.
            for (const char* key : {"id", "menu_item_id", "name", "quantity", "notes", "station_id",
                                    "station_name", "course", "modifiers", "allergen_notes"})
                if (auto* v = line.as_object().if_contains(key)) item[key] = *v;
            items.push_back(std::move(item));
        }
    }
    projection["items"] = std::move(items);
    return projection;
}

// One allowed move: the action's name, the statuses it may start from and the status it leads to.
struct Transition {
    const char* action;
    std::vector<std::string> from;
    const char* to;
};
// A queued item can be bumped straight to ready without a start. Recall leads back to preparing,
// not to queued, so a recalled item can be bumped again but not started.
const Transition kTransitions[] = {
    {"start", {"queued"}, "preparing"},
    {"bump", {"queued", "preparing"}, "ready"},
    {"recall", {"ready"}, "preparing"},
};

// Moves one ticket along kTransitions and brings its order into line. Existence, version, order
// state and transition are checked in that sequence, and each refusal leaves the ticket unchanged.
ApiResult<json::value> actOnTicket(Context& c) {
    BodyReader r(c.body);
    std::string action = r.oneOf("action", {"start", "bump", "recall"});
    std::int64_t version = r.integer("version", 1, kMaxVersion);
    if (r.error()) return std::unexpected(*r.error());

    auto ticket = findTicket(c.db, c.staff.outletId, c.params.at("id"));
    if (!ticket)
        return refuse(404, "not_found", "This kitchen ticket does not exist at this outlet.");
    // Tested before the status, so a screen that is out of date learns of the conflict instead of
    // getting a puzzling transition error. If two devices send start with version 3, the first
    // makes it 4 and the second gets 409.
    if (ticket->version != version)
        return refuse(409, "version_conflict", "This kitchen ticket changed on another device.");
    // Once the order is served or cancelled, even a recall is refused.
    if (ticket->orderStatus == "served" || ticket->orderStatus == "cancelled")
        return refuse(422, "order_closed",
                      "This order is " + ticket->orderStatus + "; its items stay as they are.");
    // The search always finds a row because oneOf admitted only the three actions in the table. An
    // action added there also needs a row in kTransitions, or step stays null and the next line
    // dereferences it.
    const Transition* step = nullptr;
    for (const auto& t : kTransitions)
        if (action == t.action) step = &t;
    // A bump on an item that is already ready stops here, since ready is not among the statuses
    // bump starts from.
    if (std::find(step->from.begin(), step->from.end(), ticket->status) == step->from.end())
        return refuse(422, "invalid_transition",
                      "This item is " + ticket->status + " and cannot take " + action + ".");

    // Taken once, so a bumped ticket gets identical updated_at and completed_at times.
    std::string now = nowIso();
    std::string to = step->to;
    // Only reaching ready stores a completion time. Start and recall write an empty string, so a
    // recalled ticket loses its earlier one.
    c.db.prepare(
            "UPDATE kitchen_tickets SET status = ?, version = version + 1, updated_at = ?, "
            "completed_at = ? WHERE id = ?")
        .with(to, now, to == "ready" ? now : std::string(), ticket->id)
        .run();
    // The order follows its kitchen; the front of house still owns serving it.
    followTickets(c.db, ticket->orderId);
    // Both parts are read after the ticket update and followTickets, so the answer includes their
    // changes. Building it earlier would send the old status and a version that the next action
    // could not use.
    return json::object{{"ticket", ticketJson(c.db, ticket->id)},
                        {"order", orderProjection(c.db, ticket->orderId)}};
}

}  // namespace

// Routes that write are marked as commands; the reads are not. All of them need outlet access,
// since the handlers take the outlet from the staff member and never from the request.
void addKitchenRoutes(Routes& routes) {
    routes.add({.method = "GET",
                .path = "/kds/stations",
                .access = Access::Outlet,
                .roles = kAllRoles,
                .handler = listStations});
    routes.add({.method = "POST",
                .path = "/kds/stations",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = createStation});
    // The name in braces must match the key the handler looks up in c.params, here "id".
    routes.add({.method = "PATCH",
                .path = "/kds/stations/{id}",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = updateStation});
    routes.add({.method = "GET",
                .path = "/kds/tickets",
                .access = Access::Outlet,
                .roles = kAllRoles,
                .handler = listKitchenTickets});
    // Acting on tickets has its own set of roles, separate from the wider set that may list them.
    routes.add({.method = "POST",
                .path = "/kds/tickets/{id}/actions",
                .access = Access::Outlet,
                .roles = kKitchenRoles,
                .command = true,
                .handler = actOnTicket});
    // Unlike the station and ticket lists, the routing list is limited to managers, the same roles
    // that may change it.
    routes.add({.method = "GET",
                .path = "/kds/routing",
                .access = Access::Outlet,
                .roles = kManagers,
                .handler = listRoutes});
    // updateRoute looks up "menu_item_id", so this placeholder cannot be shortened to id without
    // changing the handler.
    routes.add({.method = "PATCH",
                .path = "/kds/routing/{menu_item_id}",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = updateRoute});
}

}  // namespace edge
