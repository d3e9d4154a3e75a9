/*
 * Keeps an outlet's counters, kiosks and pickup boards in the service_points table, and numbers,
 * reports and hands over token orders through order_service. A kiosk or board has a token derived
 * from the capability key, its ID and a generation; the row holds the generation and a hash, not
 * the token, so listing derives it again and rotating means raising the generation. Creating or
 * changing a point answers with both lists read afresh. assignToken writes the order_service row
 * that serviceJson and markCollected look for later; without that row they treat the order as
 * having no token.
 */
#include "orders/service_points.hpp"
#include "core/roles.hpp"
#include "orders/routes.hpp"

#include "core/body.hpp"
#include "core/capability.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "orders/order_record.hpp"
#include "storage/numbering.hpp"

namespace edge {
namespace {
constexpr std::size_t kMaxPoints = 100;

// Decides which kinds carry a token. A counter has none, so insertPoint stores no hash for it and
// changePoint passes over a rotation.
bool hasLink(const std::string& kind) { return kind == "kiosk" || kind == "board"; }

// The ID keeps two points from sharing a token, and the generation gives one point a new token on
// demand. Changing this text format would change the tokens that pointLists shows while the stored
// hashes still belong to the old ones.
std::string pointCapability(const std::string& key, const std::string& id,
                            std::int64_t generation) {
    return capabilityFor(key, "point:" + id + ":" + std::to_string(generation));
}

// Both lists of the outlet. Links are absolute on the public origin and
// absent without one, so nobody copies an address a device cannot reach.
json::object pointLists(Context& c) {
    const std::string& key = c.app.capabilityKey();
    const std::string& origin = c.app.config().publicOrigin;
    // Switched-off points are listed too, with active false, so that they can be found and
    // switched on again. The ID settles the order between equal positions.
    auto s =
        c.db.prepare(
                "SELECT id, kind, label, active, generation FROM service_points WHERE outlet_id = ?"
                " ORDER BY position, id")
            .with(c.staff.outletId);
    json::array points, boards;
    while (s.step()) {
        std::string id = s.text(0), kind = s.text(1);
        json::object record{
            {"id", id}, {"kind", kind}, {"label", s.text(2)}, {"active", s.integer(3) != 0}};
        if (hasLink(kind)) {
            // Derived from the stored generation, so it matches the hash written by insertPoint or
            // by the last rotation as long as the capability key stays the same.
            std::string token = pointCapability(key, id, s.integer(4));
            record["token"] = token;
            if (!origin.empty()) {
                // Both kiosk links hold the same token, so a rotation changes the two together.
                if (kind == "kiosk") {
                    record["kiosk_url"] = origin + "/kiosk/" + token;
                    record["scan_url"] = origin + "/scan/" + token;
                } else {
                    record["board_url"] = origin + "/board/" + token;
                }
            }
        }
        // Boards have a list of their own, where the kind would say nothing new; points keep it to
        // tell a counter from a kiosk.
        if (kind == "board") {
            record.erase("kind");
            boards.push_back(std::move(record));
        } else {
            points.push_back(std::move(record));
        }
    }
    return json::object{{"points", std::move(points)}, {"boards", std::move(boards)}};
}

ApiResult<json::value> listPoints(Context& c) { return pointLists(c); }

// Puts the point last at its outlet. The three kinds share one run of positions: after 1, 2 and 3
// comes 4, and an outlet without points starts at 1. The limit and the label are checked by
// createPoint, not here.
void insertPoint(Db& db, const std::string& key, const std::string& outletId,
                 const std::string& kind, const std::string& label) {
    std::string id = (kind == "board" ? "brd_" : "svp_") + randomHex(8);
    auto position =
        db.prepare("SELECT COALESCE(MAX(position), 0) + 1 FROM service_points WHERE outlet_id = ?")
            .with(outletId);
    position.step();
    std::optional<std::string> hash;
    // The 1 must agree with the generation of the new row. The INSERT doesn't name that column, so
    // its default has to be 1 too, or pointLists would show a token that doesn't fit this hash.
    if (hasLink(kind)) hash = capabilityHash(pointCapability(key, id, 1));
    auto insert = db.prepare(
        "INSERT INTO service_points (id, outlet_id, kind, label, position, created_at, token_hash)"
        " VALUES (?, ?, ?, ?, ?, ?, ?)");
    insert.with(id, outletId, kind, label, position.integer(0), nowIso());
    // with() fills the first six parameters. For a counter the seventh stays unbound, which SQLite
    // stores as NULL.
    if (hash) insert.bind(7, *hash);
    insert.run();
}

ApiResult<json::value> createPoint(Context& c) {
    BodyReader r(c.body);
    std::string kind = r.oneOf("kind", {"counter", "kiosk", "board"});
    std::string label = trim(r.text("label", 80));
    if (r.error()) return std::unexpected(*r.error());
    // The label is trimmed beforehand, so one made of spaces alone is refused here as well.
    if (label.empty()) return fieldError("label", "Give the point a name.");
    auto count = c.db.prepare("SELECT COUNT(*) FROM service_points WHERE outlet_id = ?")
                     .with(c.staff.outletId);
    count.step();
    // Counts the outlet's rows of every kind, active or not, so switching a point off frees no
    // place. With 99 rows one more is accepted, with 100 none.
    if (static_cast<std::size_t>(count.integer(0)) >= kMaxPoints)
        return refuse(409, "too_many_points",
                      "This outlet already has 100 counters, kiosks and boards.");
    insertPoint(c.db, c.app.capabilityKey(), c.staff.outletId, kind, label);
    return pointLists(c);
}

// Label and active are both required, so a request that only wants a new token must still send the
// current label and state. The new token reaches the caller through the lists in the answer.
ApiResult<json::value> changePoint(Context& c, bool board) {
    BodyReader r(c.body);
    std::string label = trim(r.text("label", 80));
    auto active = r.optionalBool("active");
    auto rotate = r.optionalBool("rotate_token");
    if (r.error()) return std::unexpected(*r.error());
    if (label.empty()) return fieldError("label", "Give the point a name.");
    if (!active) return fieldError("active", "The field active must be true or false.");

    // The condition on kind ties each of the two routes to its own points: a board's ID sent to
    // the service point route answers 404, just like an ID from another outlet.
    auto s = c.db.prepare(std::string("SELECT kind, generation FROM service_points WHERE outlet_id "
                                      "= ? AND id = ? AND kind ") +
                          (board ? "= 'board'" : "<> 'board'"))
                 .with(c.staff.outletId, c.params.at("id"));
    if (!s.step())
        return refuse(404, "not_found",
                      board ? "This board does not exist at this outlet."
                            : "This point does not exist at this outlet.");
    std::string kind = s.text(0);
    std::int64_t generation = s.integer(1);
    // Generation and hash change in one statement, so the row can't pair a new generation with an
    // old hash. A kiosk at generation 1 moves to 2, and its links then carry the token for 2.
    if (rotate.value_or(false) && hasLink(kind)) {
        ++generation;
        c.db.prepare("UPDATE service_points SET generation = ?, token_hash = ? WHERE id = ?")
            .with(generation,
                  capabilityHash(
                      pointCapability(c.app.capabilityKey(), c.params.at("id"), generation)),
                  c.params.at("id"))
            .run();
    }
    // The ID alone is enough here because the SELECT above has already tied it to this outlet and
    // kind.
    c.db.prepare("UPDATE service_points SET label = ?, active = ? WHERE id = ?")
        .with(label, static_cast<std::int64_t>(*active ? 1 : 0), c.params.at("id"))
        .run();
    return pointLists(c);
}

ApiResult<json::value> changeServicePoint(Context& c) { return changePoint(c, false); }
ApiResult<json::value> changeBoard(Context& c) { return changePoint(c, true); }

ApiResult<json::value> markCollected(Context& c) {
    BodyReader r(c.body);
    std::int64_t version = r.integer("version", 1, std::numeric_limits<std::int64_t>::max());
    if (r.error()) return std::unexpected(*r.error());
    auto order = findOrder(c.db, c.staff.outletId, c.params.at("id"));
    if (!order) return refuse(404, "not_found", "This order does not exist at this outlet.");
    // A client that last saw version 4 while the order is at 5 is turned away before anything is
    // written.
    if (order->version != version)
        return refuse(409, "version_conflict",
                      "This order changed on another device. Review its latest status.");
    auto s =
        c.db.prepare(
                std::string("SELECT s.collected_at IS NOT NULL, ") + kTokenReadySql +
                " FROM order_service s JOIN orders o ON o.id = s.order_id WHERE s.order_id = ?")
            .with(order->id);
    // The order itself was found above, so a missing row means it has no token, hence 422 and not
    // 404.
    if (!s.step())
        return refuse(422, "not_a_token_order",
                      "Only token orders are handed over at the counter.");
    // Has to come before the readiness test: kTokenReadySql doesn't rule out cancelled orders, and
    // one with ready_at set would still count as ready.
    if (order->status == "cancelled")
        return refuse(409, "order_cancelled", "This order was cancelled.");
    if (s.integer(0) != 0)
        return refuse(409, "already_collected", "This token was already collected.");
    if (s.integer(1) == 0) return refuse(409, "not_ready", "This token is not ready yet.");
    std::string now = nowIso();
    c.db.prepare("UPDATE order_service SET collected_at = ? WHERE order_id = ?")
        .with(now, order->id)
        .run();
    // The hand-over is stored in order_service, so the order's own version must be raised here;
    // otherwise a device still showing the earlier state would pass the version check. The order's
    // status is left as it is.
    c.db.prepare("UPDATE orders SET version = version + 1, updated_at = ? WHERE id = ?")
        .with(now, order->id)
        .run();
    return orderJson(c.db, order->id);
}

}  // namespace

// An unknown ID, another outlet's point, a switched-off point and a board all give nullopt, so the
// caller can't tell them apart.
std::optional<CounterPoint> findCounterPoint(Db& db, const std::string& outletId,
                                             const std::string& pointId) {
    auto s = db.prepare(
                   "SELECT id, kind, label FROM service_points WHERE outlet_id = ? AND id = ? AND "
                   "active = 1"
                   " AND kind IN ('counter', 'kiosk')")
                 .with(outletId, pointId);
    if (!s.step()) return std::nullopt;
    return CounterPoint{s.text(0), s.text(1), s.text(2)};
}

// Uses the stored generation as pointLists does, so both give the same token and follow a rotation
// together.
std::optional<std::string> kioskToken(Db& db, const std::string& capabilityKey,
                                      const std::string& outletId, const std::string& pointId) {
    auto s = db.prepare(
                   "SELECT generation FROM service_points WHERE outlet_id = ? AND id = ? AND "
                   "active = 1 AND kind = 'kiosk'")
                 .with(outletId, pointId);
    if (!s.step()) return std::nullopt;
    return pointCapability(capabilityKey, pointId, s.integer(0));
}

// Call once per order, since each call uses up a number and inserts an order_service row. The
// scope contains the outlet and its date, so the first order of a new day gets 1 without any
// reset.
std::int64_t assignToken(Db& db, const std::string& outletId, const std::string& orderId,
                         const std::string& type, const std::string& point,
                         const std::string& pointId) {
    // The clock is read once and the day serves both the counter's scope and business_date, so the
    // two agree even around midnight.
    std::string day = outletDate(db, outletId, nowMillis());
    std::string scope = "token:" + outletId + ":" + day;
    db.prepare(
          "INSERT INTO counters (scope, value) VALUES (?, 1) ON CONFLICT (scope) DO UPDATE SET "
          "value = value + 1")
        .with(scope)
        .run();
    // Belongs together with the upsert above: another increase of the same scope in between would
    // give two orders the same number.
    auto s = db.prepare("SELECT value FROM counters WHERE scope = ?").with(scope);
    s.step();
    std::int64_t number = s.integer(0);
    db.prepare(
          "INSERT INTO order_service (order_id, outlet_id, business_date, token_number, type, "
          "point, point_id)"
          " VALUES (?, ?, ?, ?, ?, ?, ?)")
        .with(orderId, outletId, day, number, type, point, pointId)
        .run();
    return number;
}

std::optional<json::object> serviceJson(Db& db, const std::string& orderId) {
    // kTokenReadySql refers to the aliases s and o, so this query must keep those names. Readiness
    // is worked out on each read from the order and its tickets.
    auto s = db.prepare(std::string("SELECT s.token_number, s.type, s.point, ") + kTokenReadySql +
                        ", s.collected_at FROM order_service s JOIN orders o ON o.id = s.order_id "
                        "WHERE s.order_id = ?")
                 .with(orderId);
    if (!s.step()) return std::nullopt;
    json::object service{{"token_number", s.integer(0)},
                         {"type", s.text(1)},
                         {"point", s.text(2)},
                         {"ready", s.integer(3) != 0}};
    // Left out until the hand-over, so the field's presence tells that the token was collected.
    if (!s.isNull(4)) service["collected_at"] = s.text(4);
    return service;
}

void seedServicePoints(Db& db, const std::string& capabilityKey) {
    // The points and the marker in meta are committed together, so a failure halfway leaves no
    // marker and the next call can start over.
    Transaction tx(db);
    auto done = db.prepare("SELECT 1 FROM meta WHERE key = 'service_points_seeded'");
    if (done.step()) return;
    auto outlet = db.prepare("SELECT id FROM outlets WHERE tenant_id = ? ORDER BY position LIMIT 1")
                      .with(kDemoTenantId);
    if (outlet.step()) {
        std::string id = outlet.text(0);
        insertPoint(db, capabilityKey, id, "counter", "Front counter");
        insertPoint(db, capabilityKey, id, "kiosk", "Kiosk 1");
        insertPoint(db, capabilityKey, id, "board", "Pickup board");
    }
    // Written even when the tenant has no outlet yet; an outlet created later then gets no points
    // from here.
    db.prepare("INSERT INTO meta (key, value) VALUES ('service_points_seeded', ?)")
        .with(nowIso())
        .run();
    tx.commit();
}

// Front roles may read the lists and hand orders over, while creating or changing points takes a
// manager. The four routes that write are marked as commands.
void addServiceRoutes(Routes& routes) {
    routes.add({.method = "GET",
                .path = "/service-points",
                .access = Access::Outlet,
                .roles = kFrontRoles,
                .handler = listPoints});
    routes.add({.method = "POST",
                .path = "/service-points",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = createPoint});
    routes.add({.method = "PATCH",
                .path = "/service-points/{id}",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = changeServicePoint});
    routes.add({.method = "PATCH",
                .path = "/display-boards/{id}",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = changeBoard});
    routes.add({.method = "POST",
                .path = "/orders/{id}/collected",
                .access = Access::Outlet,
                .roles = kFrontRoles,
                .command = true,
                .handler = markCollected});
}

}  // namespace edge
