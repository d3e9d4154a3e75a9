/*
 * Turns an order's lines into kitchen tickets and keeps the status of tickets and order in step in
 * both directions. createTickets writes one ticket per line, plus one for each combo component
 * that another station makes. followOrderStatus carries a served or cancelled order down to its
 * open tickets; followTickets carries the tickets' combined progress up to the order and so must
 * run after a ticket's change is stored. ticketJson and listTickets share one SELECT, which
 * ticketFromRow reads by column number.
 */
#include "orders/tickets.hpp"

#include "core/clock.hpp"
#include "core/crypto.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace edge {
namespace {

// ISO 8601 UTC text as written by nowIso(); nullopt when unreadable.
std::optional<std::int64_t> millisOf(const std::string& iso) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
    // All seven numbers must be found, so a time without milliseconds is unreadable here.
    if (std::sscanf(iso.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &y, &mo, &d, &h, &mi, &sec, &ms) !=
        7)
        return std::nullopt;
    using namespace std::chrono;
    year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // Catches days that fit the pattern but not the calendar, such as 30 February.
    if (!date.ok()) return std::nullopt;
    // Milliseconds since 1970 in UTC: 1970-01-01T00:01:00.500Z gives 60500.
    auto at = sys_days{date} + hours{h} + minutes{mi} + seconds{sec} + milliseconds{ms};
    return duration_cast<milliseconds>(at.time_since_epoch()).count();
}

// Empty or broken text and JSON of another type all become an empty array, so callers can use
// as_array() on the result without a check.
json::value parseArray(const std::string& text) {
    boost::system::error_code ec;
    json::value v = json::parse(text, ec);
    return !ec && v.is_array() ? v : json::array{};
}

// A dish inside a combo: createTickets finds its station by the ID and writes the name on its
// ticket.
struct Component {
    std::string menuItemId;
    std::string name;
};

// The dishes a line's combo choices name, in the order they were chosen.
std::vector<Component> comboComponents(Db& db, const std::string& outletId,
                                       const std::string& options) {
    std::vector<Component> components;
    // The join to menu_items drops choices that point to no dish of the outlet, and the test on
    // kind drops those of ordinary option groups, so neither leads to a ticket.
    auto find = db.prepare(
        "SELECT m.id, m.name FROM option_choices c JOIN option_groups g ON g.id = c.group_id"
        " JOIN menu_items m ON m.outlet_id = g.outlet_id AND m.id = c.menu_item_id"
        " WHERE g.outlet_id = ? AND g.kind = 'combo' AND c.id = ?");
    json::value chosenList = parseArray(options);
    for (const auto& chosen : chosenList.as_array()) {
        const auto* id = chosen.is_object() ? chosen.as_object().if_contains("id") : nullptr;
        // An entry without a text ID is passed over, so it doesn't cost the line its other
        // components.
        if (!id || !id->is_string()) continue;
        // SQLite accepts new parameters on a statement that has been stepped only after a reset.
        find.reset();
        find.with(outletId, std::string(id->as_string()));
        if (find.step()) components.push_back({find.text(0), find.text(1)});
    }
    return components;
}

}  // namespace

// The LEFT JOIN keeps the dish's row when its station is missing or switched off, so its course is
// still taken while the station falls back to the default. An unknown dish gets the default
// station and no course from here.
KitchenRoute routeFor(Db& db, const std::string& outletId, const std::string& menuItemId) {
    auto s = db.prepare(
                   "SELECT s.id, s.name, m.route_course FROM menu_items m LEFT JOIN stations s"
                   " ON s.outlet_id = m.outlet_id AND s.id = m.station_id AND s.active = 1"
                   " WHERE m.outlet_id = ? AND m.id = ?")
                 .with(outletId, menuItemId);
    KitchenRoute route;
    if (s.step()) {
        route.course = s.text(2);
        if (!s.isNull(0)) {
            route.stationId = s.text(0);
            route.stationName = s.text(1);
            return route;
        }
    }
    auto fallback = db.prepare("SELECT name FROM stations WHERE outlet_id = ? AND id = ?")
                        .with(outletId, kDefaultStation);
    route.stationId = kDefaultStation;
    // The default station is used whether or not it is active, and a missing row still yields a
    // name to show.
    route.stationName = fallback.step() ? fallback.text(0) : "Kitchen";
    return route;
}

// Call once per order, after its items are stored: existing tickets aren't looked for, so a second
// call would add the whole set again.
void createTickets(Db& db, const std::string& outletId, const std::string& orderId) {
    auto lines = db.prepare(
                       "SELECT i.id, i.menu_item_id, i.course, o.created_at, i.options FROM "
                       "order_items i JOIN orders o"
                       " ON o.id = i.order_id WHERE i.order_id = ? ORDER BY i.position")
                     .with(orderId);
    auto insert = db.prepare(
        "INSERT INTO kitchen_tickets (id, outlet_id, order_id, order_item_id, station_id, "
        "station_name, course, status, version, created_at, updated_at, parent_ticket_id,"
        " component_name) VALUES (?, ?, ?, ?, ?, ?, ?, 'queued', 1, ?, ?, ?, ?)");
    // Returns the new ID because a component's ticket has to name its parent. Both time stamps
    // take the order's creation time, not the clock, so the wait is counted from the order.
    auto add = [&](const std::string& lineId, const KitchenRoute& route, const std::string& course,
                   const std::string& at, const std::string& parent, const std::string& component) {
        std::string id = "tkt_" + randomHex(12);
        insert.reset();
        insert
            .with(id, outletId, orderId, lineId, route.stationId, route.stationName, course, at, at,
                  parent, component)
            .run();
        return id;
    };
    while (lines.step()) {
        std::string lineId = lines.text(0), at = lines.text(3);
        KitchenRoute route = routeFor(db, outletId, lines.text(1));
        // A course chosen on the line wins over the dish's default course.
        std::string course = lines.text(2).empty() ? route.course : lines.text(2);
        std::string ticketId = add(lineId, route, course, at, "", "");
        // A component made elsewhere is also that station's own ticket; one
        // made at the combo's station stays an option line on its ticket.
        for (const auto& component : comboComponents(db, outletId, lines.text(4))) {
            // A combo made at station A with one component from A and one from B gives two
            // tickets: the combo's own at A, and one at B holding the first one's ID. The
            // component takes its own dish's course, even if another was chosen on the line.
            KitchenRoute there = routeFor(db, outletId, component.menuItemId);
            if (there.stationId != route.stationId)
                add(lineId, there, there.course, at, ticketId, component.name);
        }
    }
}

// Acts on served and cancelled alone; other statuses leave the tickets untouched. Tickets already
// served or cancelled keep their status, so serving an order doesn't bring back a cancelled
// ticket.
void followOrderStatus(Db& db, const std::string& orderId, const std::string& status) {
    std::string now = nowIso();
    if (status == "served") {
        // A completion time already set is kept, so a ticket that was finished earlier doesn't
        // gain extra elapsed time when the order is served.
        db.prepare(
              "UPDATE kitchen_tickets SET status = 'served', version = version + 1, updated_at = ?,"
              " completed_at = CASE WHEN completed_at = '' THEN ? ELSE completed_at END"
              " WHERE order_id = ? AND status IN ('queued', 'preparing', 'ready')")
            .with(now, now, orderId)
            .run();
    } else if (status == "cancelled") {
        db.prepare(
              "UPDATE kitchen_tickets SET status = 'cancelled', version = version + 1, updated_at "
              "= ?,"
              " completed_at = CASE WHEN completed_at = '' THEN ? ELSE completed_at END"
              " WHERE order_id = ? AND status IN ('queued', 'preparing', 'ready')")
            .with(now, now, orderId)
            .run();
    }
}

// Sums up the tickets that aren't cancelled in one word. With one ready and two queued the total
// is 3 and neither count reaches it, so the answer is preparing. SQLite counts a true comparison
// as 1, and COALESCE covers the NULL that SUM gives over no rows.
std::string kitchenProgress(Db& db, const std::string& orderId) {
    auto s = db.prepare(
                   "SELECT COUNT(*), COALESCE(SUM(status = 'queued'), 0), COALESCE(SUM(status IN "
                   "('ready', 'served')), 0)"
                   " FROM kitchen_tickets WHERE order_id = ? AND status <> 'cancelled'")
                 .with(orderId);
    s.step();
    std::int64_t total = s.integer(0);
    // Must come first: without tickets both counts equal the total of 0, and the order would pass
    // as ready.
    if (total == 0) return "";
    if (s.integer(2) == total) return "ready";
    if (s.integer(1) == total) return "queued";
    return "preparing";
}

// Moves an order backwards as well as forwards: if one ticket of a ready order is taken up again,
// the order returns to preparing. A served or cancelled order keeps its status whatever the
// tickets say, and so does an order with empty progress.
std::string statusFollowingTickets(const std::string& status, const std::string& progress) {
    bool waiting = status == "new" || status == "accepted";
    if (progress == "ready" && (waiting || status == "preparing")) return "ready";
    if (progress == "preparing" && (waiting || status == "ready")) return "preparing";
    // A ready order whose tickets are all queued again goes back to preparing, not to new or
    // accepted. An order that was still waiting stays as it is.
    if (progress == "queued" && status == "ready") return "preparing";
    return status;
}

void followTickets(Db& db, const std::string& orderId) {
    auto current = db.prepare("SELECT status FROM orders WHERE id = ?").with(orderId);
    if (!current.step()) return;
    std::string status = current.text(0);
    std::string next = statusFollowingTickets(status, kitchenProgress(db, orderId));
    // Without this check each ticket action would raise the order's version, and devices would
    // meet version conflicts although nothing about the order had changed.
    if (next == status) return;
    db.prepare("UPDATE orders SET status = ?, version = version + 1, updated_at = ? WHERE id = ?")
        .with(next, nowIso(), orderId)
        .run();
}

// Gives the ticket's own status first and its order's second; the columns must stay in the order
// of TicketRow's fields.
std::optional<TicketRow> findTicket(Db& db, const std::string& outletId,
                                    const std::string& ticketId) {
    auto s = db.prepare(
                   "SELECT t.id, t.order_id, t.status, o.status, t.version FROM kitchen_tickets t "
                   "JOIN orders o"
                   " ON o.id = t.order_id WHERE t.outlet_id = ? AND t.id = ?")
                 .with(outletId, ticketId);
    if (!s.step()) return std::nullopt;
    return TicketRow{s.text(0), s.text(1), s.text(2), s.text(3), s.integer(4)};
}

namespace {

// The column order is a contract with ticketFromRow, which counts from 0: a column inserted in the
// middle shifts the later ones. The text ends after the joins so that callers can add their WHERE.
// order_service is joined with LEFT so that orders without a token keep their tickets.
constexpr const char* kTicketSelect =
    "SELECT t.id, t.order_id, o.number, o.table_label, t.status, o.status, o.payment_status, "
    "o.source,"
    " t.station_id, t.station_name, t.course, i.name, i.quantity, i.notes, i.modifiers,"
    " i.allergen_notes, o.notes, t.version, t.created_at, t.updated_at, t.completed_at, i.options,"
    " (SELECT a.external_order_id FROM aggregator_orders a WHERE a.order_id = o.id),"
    " sv.token_number, sv.type,"
    " (SELECT COALESCE(SUM(v.quantity), 0) FROM order_voids v WHERE v.kind = 'line' AND v.ref_id = "
    "i.id),"
    // A void stamps the ticket and its void record alike; any later action
    // on the ticket moves its stamp on and so clears the mark.
    " (SELECT MAX(v.created_at) FROM order_voids v WHERE v.kind = 'line' AND v.ref_id = i.id) ="
    " t.updated_at,"
    " t.parent_ticket_id, t.component_name,"
    " (SELECT json_group_array(json_object('id', k.id, 'name', k.component_name, 'station_id',"
    " k.station_id, 'station_name', k.station_name, 'status', k.status)) FROM kitchen_tickets k"
    " WHERE k.parent_ticket_id = t.id AND k.parent_ticket_id <> '' AND t.parent_ticket_id = '')"
    " FROM kitchen_tickets t JOIN orders o ON o.id = t.order_id JOIN order_items i ON i.id = "
    "t.order_item_id LEFT JOIN order_service sv ON sv.order_id = o.id ";

// The caller passes now in, so the rows of one list are all measured against the same moment.
json::object ticketFromRow(const Stmt& s, std::int64_t now) {
    // Open tickets run from the order's time to now; a completed one stops at
    // its completion, and a recall resumes from the original order time.
    std::int64_t created = millisOf(s.text(18)).value_or(now);
    // An unreadable completion time counts as now, like an open ticket.
    std::int64_t until = s.text(20).empty() ? now : millisOf(s.text(20)).value_or(now);
    // Whole seconds, with the rest dropped: 90900 ms gives 90. The lower bound of 0 covers a
    // creation time that lies ahead of the clock.
    std::int64_t elapsed = std::max<std::int64_t>(0, (until - created) / 1000);
    json::object ticket{
        {"id", s.text(0)},
        {"order_id", s.text(1)},
        {"order_number", s.text(2)},
        {"table_label", s.text(3)},
        {"status", s.text(4)},
        {"order_status", s.text(5)},
        {"payment_status", s.text(6)},
        {"source", s.text(7)},
        {"station_id", s.text(8)},
        {"station_name", s.text(9)},
        {"course", s.text(10)},
        {"name", s.text(11)},
        {"quantity", s.integer(12)},
        {"notes", s.text(13)},
        {"modifiers", parseArray(s.text(14))},
        {"allergen_notes", s.text(15)},
        {"order_notes", s.text(16)},
        {"version", s.integer(17)},
        {"created_at", s.text(18)},
        {"updated_at", s.text(19)},
        {"elapsed_seconds", elapsed},
        {"options", parseArray(s.text(21))},
    };
    if (!s.isNull(22)) ticket["external_order_id"] = s.text(22);
    // Without an order_service row both token fields are left out, not sent as 0 and empty text.
    if (!s.isNull(23)) {
        ticket["token_number"] = s.integer(23);
        ticket["service_type"] = s.text(24);
    }
    ticket["voided_quantity"] = s.integer(25);
    // On a line without voids MAX finds no rows and the comparison is NULL, which counts as
    // unchanged.
    ticket["changed"] = !s.isNull(26) && s.integer(26) != 0;
    if (!s.text(27).empty()) {
        // A combo's component: the dish itself, for the combo line it belongs
        // to; the line's requests and choices stay with the combo's ticket.
        ticket["name"] = s.text(28);
        // The allergen notes and the order's notes aren't cleared, so the component's station sees
        // them too.
        ticket["notes"] = "";
        ticket["modifiers"] = json::array{};
        ticket["options"] = json::array{};
        ticket["combo"] = json::object{
            {"ticket_id", s.text(27)}, {"name", s.text(11)}, {"quantity", s.integer(12)}};
    } else if (json::value components = parseArray(s.isNull(29) ? "" : s.text(29));
               !components.as_array().empty()) {
        // Set only for a ticket that has component tickets. Being the other branch, it also means
        // that a ticket carries either combo or components, not both.
        ticket["components"] = std::move(components);
    }
    return ticket;
}

}  // namespace

// Gives an empty object for an unknown ID. The outlet isn't part of the condition, so the caller
// has to check it, for instance through findTicket.
json::object ticketJson(Db& db, const std::string& ticketId) {
    auto s = db.prepare(std::string(kTicketSelect) + "WHERE t.id = ?").with(ticketId);
    if (!s.step()) return {};
    return ticketFromRow(s, nowMillis());
}

// A ready ticket can be in both lists: it stays open until it is served, and it counts as
// completed for 24 hours from its completion time.
TicketList listTickets(Db& db, const std::string& outletId, bool completed,
                       const std::string& stationId) {
    // Open tickets oldest first, so a cut keeps the longest-waiting items;
    // completed ones newest first.
    std::string base(kTicketSelect);
    std::int64_t now = nowMillis();
    // Asks for one row more than is returned, which shows whether the list was cut without a
    // second query to count.
    auto limit = static_cast<std::int64_t>(kTicketLimit + 1);
    // An empty stationId switches the station filter off, which is why it is bound twice.
    // Completion times are compared as text, which works because ISO 8601 times in one format sort
    // by time; an empty one sorts first and drops out. The rowid settles equal times, as all
    // tickets of one order start with the same stamp.
    auto s =
        completed
            ? db.prepare(base +
                         "WHERE t.outlet_id = ? AND t.status IN ('ready', 'served', 'cancelled')"
                         " AND t.completed_at >= ? AND (? = '' OR t.station_id = ?)"
                         " ORDER BY t.updated_at DESC, t.rowid DESC LIMIT ?")
                  .with(outletId, isoFromMillis(now - 24LL * 3600 * 1000), stationId, stationId,
                        limit)
            : db.prepare(base +
                         "WHERE t.outlet_id = ? AND t.status IN ('queued', 'preparing', 'ready')"
                         " AND (? = '' OR t.station_id = ?) ORDER BY t.created_at, t.rowid LIMIT ?")
                  .with(outletId, stationId, stationId, limit);
    TicketList list;
    while (s.step()) {
        // Reached only when the extra row exists: it sets the flag and isn't returned itself. A
        // list of exactly kTicketLimit tickets is not marked as cut.
        if (list.tickets.size() == kTicketLimit) {
            list.truncated = true;
            break;
        }
        list.tickets.push_back(ticketFromRow(s, now));
    }
    return list;
}

}  // namespace edge
