// Guests' own ordering: table links, kiosk and counter-QR links, tracking
// and the pickup board. The token in the path is the only credential; every
// unknown, switched-off or wrong-kind token gets one and the same refusal.
#include "core/body.hpp"
#include "core/rate_limit.hpp"
#include "core/roles.hpp"
#include "orders/routes.hpp"
#include "core/capability.hpp"
#include "menu/catalog.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/idempotency.hpp"
#include "orders/order_record.hpp"
#include "orders/placement.hpp"
#include "orders/service_points.hpp"
#include "storage/numbering.hpp"

#include <functional>

namespace edge {
namespace {

// Guests may send at most 50 lines in one order, where the staff route allows 200.
constexpr std::size_t kMaxPublicLines = 50;
// Applies to each of the board's two lists separately, not to both together.
constexpr std::int64_t kBoardListLimit = 60;

// Shared by the table, point and tracking lookups, so the answer does not show whether a token is
// unknown, switched off or meant for another kind of link.
ApiError linkOff() { return {404, "not_found", "This link is not active."}; }

// What a link opens: an outlet and, for ordering, where its orders land.
struct Place {
    // Later copied into c.staff, because a guest request brings no outlet of its own.
    std::string outletId;
    std::string tenantId;
    std::string id;  // table or point id
    std::string label;
    std::string kind;  // table, kiosk or board
};

// Only hashes are stored, so the token is hashed before the lookup. The numbered ?1 lets one bound
// value be compared with both hash columns. Switching off either the table or its outlet closes
// the link.
std::optional<Place> tableByToken(Db& db, const std::string& token) {
    auto s = db.prepare(
                   "SELECT t.outlet_id, o.tenant_id, t.id, t.label FROM dining_tables t JOIN "
                   "outlets o ON o.id = t.outlet_id"
                   " WHERE (t.token_hash = ?1 OR t.legacy_token_hash = ?1) AND t.active = 1 AND "
                   "o.active = 1")
                 .with(capabilityHash(token));
    if (!s.step()) return std::nullopt;
    return Place{s.text(0), s.text(1), s.text(2), s.text(3), "table"};
}

// The kind is part of the query, so a board's token cannot place orders and a kiosk's token cannot
// open a board.
std::optional<Place> pointByToken(Db& db, const std::string& token, const std::string& kind) {
    auto s = db.prepare(
                   "SELECT p.outlet_id, o.tenant_id, p.id, p.label, p.kind FROM service_points p"
                   " JOIN outlets o ON o.id = p.outlet_id WHERE p.token_hash = ? AND p.kind = ? "
                   "AND p.active = 1 AND o.active = 1")
                 .with(capabilityHash(token), kind);
    if (!s.step()) return std::nullopt;
    return Place{s.text(0), s.text(1), s.text(2), s.text(3), s.text(4)};
}

// Gives an empty object when the tenant is not found, so callers must not count on its fields
// being there.
json::object tenantJson(Db& db, const std::string& tenantId) {
    auto s =
        db.prepare("SELECT brand_name, currency, logo_url, primary_color FROM tenants WHERE id = ?")
            .with(tenantId);
    if (!s.step()) return {};
    return {{"brand_name", s.text(0)},
            {"currency", s.text(1)},
            {"logo_url", s.text(2)},
            {"primary_color", s.text(3)}};
}

// Derived from the app's key and the order id, so the same order gives the same token each time.
// That is how a repeated request gets its link back without the token being stored. Changing the
// prefix would give existing orders tokens that no longer match their stored hashes.
std::string trackingToken(Context& c, const std::string& orderId) {
    return capabilityFor(c.app.capabilityKey(), "track:" + orderId);
}

// The order's own status is not looked at, so a served or cancelled order can still be followed.
// Only an inactive outlet closes the link.
std::optional<std::string> orderByTracking(Db& db, const std::string& token) {
    auto s = db.prepare(
                   "SELECT k.order_id FROM tracking_tokens k JOIN orders d ON d.id = k.order_id"
                   " JOIN outlets o ON o.id = d.outlet_id WHERE k.token_hash = ? AND o.active = 1")
                 .with(capabilityHash(token));
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

// Copies chosen fields from the full order one by one, so something new in orderJson stays hidden
// from guests until it is added here. The fields read with at() must be present in that JSON.
json::object trackedJson(Db& db, const std::string& orderId, const std::string& currency) {
    json::object full = orderJson(db, orderId);
    json::array items;
    for (const auto& v : full.at("items").as_array()) {
        const auto& l = v.as_object();
        items.push_back(json::object{{"quantity", l.at("quantity")},
                                     {"name", l.at("name")},
                                     {"notes", l.at("notes")},
                                     {"total_minor", l.at("total_minor")},
                                     {"modifiers", l.at("modifiers")},
                                     {"allergen_notes", l.at("allergen_notes")},
                                     {"station_name", l.at("station_name")}});
        // Course is optional in the order's JSON, so it is added to the line just pushed only when
        // it is there.
        if (l.contains("course")) items.back().as_object()["course"] = l.at("course");
    }
    return {{"number", full.at("number")},
            {"status", full.at("status")},
            {"table_label", full.at("table_label")},
            {"items", std::move(items)},
            {"notes", full.at("notes")},
            {"total_minor", full.at("total_minor")},
            {"payment_status", full.at("payment_status")},
            {"currency", currency}};
}

// Falls back to INR when the tenant is not found, so an answer still names a currency.
std::string currencyOf(Db& db, const std::string& tenantId) {
    auto s = db.prepare("SELECT currency FROM tenants WHERE id = ?").with(tenantId);
    return s.step() ? s.text(0) : std::string("INR");
}

// Guests have no account, so a retried order is recognised by its key
// within the link it came through. Only the order's id is stored with the
// key: the answer, tracking link included, is rebuilt on a repeat so no
// capability sits in the database in the clear.
struct GuestCommand {
    // The identity is kept beside any earlier answer, because remember needs it again after the
    // order is placed.
    CommandIdentity identity;
    std::optional<ApiResponse> earlier;
};

// Ties a key to the link, method, route, outlet and body. The link appears only as a hash, and
// pathShape is the route's pattern and not the real path, so the token itself does not get into
// the identity.
ApiResult<GuestCommand> guestCommand(Context& c, const std::string& capability,
                                     const std::string& pathShape, const std::string& outletId) {
    const std::string& key = c.idempotencyKey;
    CommandIdentity id{"link:" + capabilityHash(capability),
                       key,
                       c.req.method,
                       pathShape,
                       outletId,
                       sha256Hex(c.req.body)};
    return GuestCommand{id, replay(c.db, c.app.answerKey(), id)};
}

struct NewGuestOrder {
    std::string orderId;
    std::string tracking;
};

// A link ordering faster than a table of guests or a kiosk queue can, or
// piling up unpaid orders, is refused before it reserves any stock.
std::optional<ApiError> overLinkLimits(Context& c, const Place& place) {
    // Makes two separate checks: how many unpaid orders are open, then how fast new ones arrive.
    // Kiosks and tables have their own limits for the first, and the rate check is told which of
    // the two it is.
    bool kiosk = place.kind == "kiosk";
    // Only guest orders count, so tickets entered by staff do not use up a table's allowance. A
    // served order still counts until it is paid; settling or cancelling one makes room again.
    auto open = c.db.prepare(
                        "SELECT COUNT(*) FROM orders WHERE outlet_id = ? AND table_id = ? AND "
                        "source IN ('qr', 'kiosk') AND status <> 'cancelled' AND payment_status <> "
                        "'paid'")
                    .with(place.outletId, place.id);
    // A COUNT query without grouping always gives one row, so the result of step needs no check.
    open.step();
    // Reaching the limit already refuses, so the constant is the highest number of orders that can
    // be open at once, not one less.
    if (open.integer(0) >= (kiosk ? kKioskOpenOrders : kTableOpenOrders)) {
        ApiError full{429, "too_many_open_orders",
                      kiosk ? "This kiosk has many orders waiting for payment. Please pay at the "
                              "counter or ask the staff."
                            : "This table already has several orders waiting. Ask the staff to "
                              "add to them or to settle the bill."};
        full.retryAfterSeconds = 60;
        return full;
    }
    // The kind is part of the key, so a table and a kiosk with the same id are counted apart. The
    // wait goes into both the message and the retry time, so the two agree.
    if (auto wait = c.app.admitGuestOrder(place.kind + ":" + place.id, kiosk)) {
        ApiError fast{429, "too_many_orders",
                      "Several orders were just placed from here. Try again in " +
                          waitInWords(*wait) + ", or ask the staff."};
        fast.retryAfterSeconds = *wait;
        return fast;
    }
    return std::nullopt;
}

// Replays a known key or places a new order, in that case leaving a tracking hash and a remembered
// key. Its writes belong together and need the command's transaction.
ApiResult<NewGuestOrder> placeGuestOrder(
    Context& c, const Place& place, const Placement& p, GuestCommand& cmd,
    const std::function<void(const std::string&)>& afterPlace) {
    // Looked at before the limits, so a retry of an order that went through gets its answer even
    // if the link is full by now. With status 200 the stored body is the order's id; another
    // status is treated as a key used for a different request.
    if (cmd.earlier) {
        if (cmd.earlier->status != 200)
            return refuse(409, "idempotency_key_reused",
                          "This order reuses the key of a different order. Nothing was changed; "
                          "place the order again.");
        return NewGuestOrder{cmd.earlier->body, trackingToken(c, cmd.earlier->body)};
    }
    if (auto limited = overLinkLimits(c, place)) return std::unexpected(*limited);
    // placeOrder takes the outlet for menu, stock and numbering from c.staff, so this must be set
    // before the call. The user id "guest" ends up in the order's created_by.
    c.staff.outletId = place.outletId;
    c.staff.tenantId = place.tenantId;
    c.staff.userId = "guest";
    auto id = placeOrder(c, p);
    if (!id) return std::unexpected(id.error());
    // Runs only for a newly placed order, never on a replay, so a kiosk order is given its token
    // once.
    afterPlace(*id);
    std::string tracking = trackingToken(c, *id);
    // Just the hash is stored; orderByTracking hashes the token it is given and compares.
    c.db.prepare("INSERT INTO tracking_tokens (token_hash, order_id) VALUES (?, ?)")
        .with(capabilityHash(tracking), *id)
        .run();
    // Stores the bare order id in place of the real answer and comes last, so a refused order is
    // not remembered as placed.
    remember(c.db, c.app.answerKey(), cmd.identity, ApiResponse{200, *id, {}});
    return NewGuestOrder{*id, tracking};
}

ApiResult<json::value> tableMenu(Context& c) {
    auto place = tableByToken(c.db, c.params.at("token"));
    if (!place) return std::unexpected(linkOff());
    return json::object{{"tenant", tenantJson(c.db, place->tenantId)},
                        {"table", json::object{{"label", place->label}}},
                        {"items", menuItemsJson(c.db, place->outletId)}};
}

// Resolves the link before reading the body, so a dead link gets the same refusal whatever was
// sent with it.
ApiResult<json::value> tableOrder(Context& c) {
    const std::string& token = c.params.at("token");
    auto place = tableByToken(c.db, token);
    if (!place) return std::unexpected(linkOff());
    BodyReader r(c.body);
    std::string guestName = trim(r.optionalText("guest_name", 100).value_or(""));
    std::string notes = trim(r.optionalText("notes", 500).value_or(""));
    const json::array* items = r.array("items", kMaxPublicLines);
    if (r.error()) return std::unexpected(*r.error());
    // This text is part of the key's identity. If it changes, retries of orders placed under the
    // old text are no longer recognised.
    auto cmd = guestCommand(c, token, "/public/tables/{token}/orders", place->outletId);
    if (!cmd) return std::unexpected(cmd.error());
    // Table orders are brought to the table and get no pickup token, so there is nothing to do
    // after placing.
    auto placed =
        placeGuestOrder(c, *place, {place->id, place->label, "qr", guestName, notes, items}, *cmd,
                        [](const std::string&) {});
    if (!placed) return std::unexpected(placed.error());
    // Built from the order as it is now, so a retry sent later shows the current status and not
    // the one at the time of ordering.
    return json::object{
        {"tracking_token", placed->tracking},
        {"order", trackedJson(c.db, placed->orderId, currencyOf(c.db, place->tenantId))}};
}

ApiResult<json::value> trackOrder(Context& c) {
    auto orderId = orderByTracking(c.db, c.params.at("token"));
    if (!orderId) return std::unexpected(linkOff());
    auto s = c.db.prepare(
                     "SELECT o.tenant_id FROM orders d JOIN outlets o ON o.id = d.outlet_id WHERE "
                     "d.id = ?")
                 .with(*orderId);
    std::string currency = s.step() ? currencyOf(c.db, s.text(0)) : "INR";
    return json::object{{"order", trackedJson(c.db, *orderId, currency)}};
}

// Tries kiosks first and then tables. A board's token matches neither and is refused by the
// callers.
std::optional<Place> orderingPlace(Db& db, const std::string& token) {
    if (auto point = pointByToken(db, token, "kiosk")) return point;
    return tableByToken(db, token);
}

ApiResult<json::value> selfOrderMenu(Context& c) {
    auto place = orderingPlace(c.db, c.params.at("token"));
    if (!place) return std::unexpected(linkOff());
    json::object tenant = tenantJson(c.db, place->tenantId);
    tenant.erase("logo_url");
    return json::object{{"tenant", std::move(tenant)},
                        {"point", json::object{{"kind", place->kind}, {"label", place->label}}},
                        {"items", menuItemsJson(c.db, place->outletId)},
                        {"billing", json::object{{"tax_mode", "none"},
                                                 {"prices_include_tax", false},
                                                 {"service_charge_bp", 0}}}};
}

// Serves kiosks and table links through one route. A table order is stored with source "qr", just
// as in tableOrder, so cancelGuestOrders and the open-order limit treat both the same.
ApiResult<json::value> selfOrder(Context& c) {
    const std::string& token = c.params.at("token");
    auto place = orderingPlace(c.db, token);
    if (!place) return std::unexpected(linkOff());
    bool table = place->kind == "table";
    BodyReader r(c.body);
    std::string guestName = trim(r.optionalText("guest_name", 40).value_or(""));
    std::string notes = trim(r.optionalText("notes", 300).value_or(""));
    const json::array* items = r.array("items", kMaxPublicLines);
    // A kiosk must say how the food is taken; for a table the field is optional and overwritten
    // below, so a table link sending takeaway still gets dine_in.
    std::string serviceType = r.oneOf("service_type", {"dine_in", "takeaway"}, !table);
    if (r.error()) return std::unexpected(*r.error());
    if (table) serviceType = "dine_in";

    auto cmd = guestCommand(c, token, "/public/self-order/{token}/orders", place->outletId);
    if (!cmd) return std::unexpected(cmd.error());
    // The callback holds references to local variables, which is fine because placeGuestOrder
    // calls it before returning and does not keep it.
    auto placed = placeGuestOrder(
        c, *place, {place->id, place->label, table ? "qr" : "kiosk", guestName, notes, items}, *cmd,
        [&](const std::string& orderId) {
            if (!table)
                assignToken(c.db, place->outletId, orderId, serviceType, "kiosk", place->id);
        });
    if (!placed) return std::unexpected(placed.error());

    // Read after placing, so the answer carries the stored prices and, for a kiosk, the token
    // assigned in the callback.
    json::object order = orderJson(c.db, placed->orderId);
    json::array lines;
    for (const auto& v : order.at("items").as_array())
        lines.push_back(json::object{{"quantity", v.at("quantity")},
                                     {"name", v.at("name")},
                                     {"total_minor", v.at("total_minor")}});
    json::object answer{{"tracking_token", placed->tracking},
                        {"service_type", serviceType},
                        {"total_minor", order.at("total_minor")},
                        {"tax_minor", 0},
                        {"order", json::object{{"number", order.at("number")},
                                               {"created_at", order.at("created_at")},
                                               {"items", std::move(lines)}}}};
    // Orders from a table have no service part, so their answer carries no token number.
    if (order.contains("service")) answer["token_number"] = order.at("service").at("token_number");
    return answer;
}

// A small answer for polling. Token orders are judged by their service record, other orders by
// their status alone.
ApiResult<json::value> orderStatus(Context& c) {
    auto orderId = orderByTracking(c.db, c.params.at("token"));
    if (!orderId) return std::unexpected(linkOff());
    json::object order = orderJson(c.db, *orderId);
    json::object answer{{"status", order.at("status")},
                        {"payment_status", order.at("payment_status")},
                        {"ready", false},
                        {"collected", false}};
    if (order.contains("service")) {
        const auto& s = order.at("service").as_object();
        answer["ready"] = s.at("ready");
        // What counts is that the field is present; its time is not passed on.
        answer["collected"] = s.contains("collected_at");
        answer["token_number"] = s.at("token_number");
    } else {
        // Without a service record, served counts as ready too, so the flag does not fall back
        // once the food is handed over. Collected stays false for these orders.
        answer["ready"] = order.at("status") == "ready" || order.at("status") == "served";
    }
    return answer;
}

ApiResult<json::value> board(Context& c) {
    auto place = pointByToken(c.db, c.params.at("token"), "board");
    if (!place) return std::unexpected(linkOff());
    // The outlet's own business date, so tokens left uncollected on an earlier day are no longer
    // shown.
    std::string day = outletDate(c.db, place->outletId, nowMillis());
    // Both lists use the same readiness condition, negated for the one still preparing, so a token
    // moves from one to the other as soon as it holds. The condition is pasted into the SQL and
    // has to fit the aliases s and o. The lowest numbers come first, so the highest are cut when a
    // list is full.
    auto list = [&](bool ready) {
        auto s =
            c.db.prepare(
                    std::string(
                        "SELECT s.token_number, s.type FROM order_service s JOIN orders o ON o.id "
                        "= s.order_id"
                        " WHERE s.outlet_id = ? AND s.business_date = ? AND s.collected_at IS NULL"
                        " AND o.status <> 'cancelled' AND ") +
                    (ready ? "" : "NOT ") + kTokenReadySql + " ORDER BY s.token_number LIMIT ?")
                .with(place->outletId, day, kBoardListLimit);
        json::array out;
        while (s.step()) out.push_back(json::object{{"number", s.integer(0)}, {"type", s.text(1)}});
        return out;
    };
    // Only name and colour are passed on. If the tenant was not found, the brackets add the
    // missing keys as null, where at() would throw.
    json::object tenant = tenantJson(c.db, place->tenantId);
    return json::object{{"tenant", json::object{{"brand_name", tenant["brand_name"]},
                                                {"primary_color", tenant["primary_color"]}}},
                        {"preparing", list(false)},
                        {"ready", list(true)}};
}

}  // namespace

// No roles are set, since the token in the path decides what opens. Routes that place orders
// demand a key, because guestCommand relies on it to recognise a retry; the reading routes need
// none.
void addPublicRoutes(Routes& routes) {
    routes.add({.method = "GET",
                .path = "/public/tables/{token}",
                .access = Access::Public,
                .handler = tableMenu});
    routes.add({.method = "POST",
                .path = "/public/tables/{token}/orders",
                .access = Access::Public,
                .command = true,
                .needsKey = true,
                .handler = tableOrder});
    routes.add({.method = "GET",
                .path = "/public/orders/{token}",
                .access = Access::Public,
                .handler = trackOrder});
    routes.add({.method = "GET",
                .path = "/public/self-order/{token}",
                .access = Access::Public,
                .handler = selfOrderMenu});
    routes.add({.method = "POST",
                .path = "/public/self-order/{token}/orders",
                .access = Access::Public,
                .command = true,
                .needsKey = true,
                .handler = selfOrder});
    routes.add({.method = "GET",
                .path = "/public/order-status/{token}",
                .access = Access::Public,
                .handler = orderStatus});
    routes.add({.method = "GET",
                .path = "/public/boards/{token}",
                .access = Access::Public,
                .handler = board});
}

}  // namespace edge
