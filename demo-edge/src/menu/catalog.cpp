// The outlet's menu and floor as the counter and the table views read them.
#include "menu/catalog.hpp"
#include "core/roles.hpp"
#include "menu/routes.hpp"

#include "core/app.hpp"
#include "core/capability.hpp"
#include "menu/workspace.hpp"
#include "menu/option_groups.hpp"
#include "stock/stock.hpp"

namespace edge {
namespace {

// Text that does not parse, or parses to something other than an array, becomes an empty array, so
// dietary_labels has the same shape for every dish. A stored {"a":1} comes out as [].
json::value parseArray(const std::string& text) {
    boost::system::error_code ec;
    json::value v = json::parse(text, ec);
    return !ec && v.is_array() ? v : json::array{};
}

}  // namespace

// Option groups and stock are loaded once for the whole outlet and looked up by dish id inside the
// loop, instead of being queried again for each dish. Both joins are left joins: a dish without a
// copy link still appears, with columns 9 to 11 null.
json::array menuItemsJson(Db& db, const std::string& outletId) {
    auto s = db.prepare(
                   "SELECT m.id, m.name, m.category, m.description, m.price_minor, m.dietary, "
                   "m.dietary_labels, m.available,"
                   " m.image_name, l.price_overridden, l.availability_overridden, src.price_minor"
                   " FROM menu_items m LEFT JOIN menu_copy_links l ON l.menu_item_id = m.id"
                   " LEFT JOIN menu_items src ON src.id = l.source_item_id WHERE m.outlet_id = ? "
                   "AND m.retired = 0 ORDER BY m.position, m.id")
                 .with(outletId);
    auto options = menuOptionGroups(db, outletId);
    auto stock = dishStock(db, outletId);
    json::array items;
    while (s.step()) {
        // The dish's own switch fills both available and manual_available. Stock goes into the
        // inventory fields and does not alter these two, so a dish that is switched on but short
        // of ingredients reads available true and inventory_available false.
        bool available = s.integer(7) != 0;
        auto groups = options.find(s.text(0));
        // The inventory values set here are the answer for a dish that has no stock entry; a
        // tracked dish gets them overwritten at the end of the loop.
        items.push_back(json::object{
            {"id", s.text(0)},
            {"name", s.text(1)},
            {"category", s.text(2)},
            {"description", s.text(3)},
            {"price_minor", s.integer(4)},
            {"dietary", s.text(5)},
            {"dietary_labels", parseArray(s.text(6))},
            {"available", available},
            {"manual_available", available},
            {"inventory_tracked", false},
            {"inventory_available", true},
            {"low_stock", false},
            {"option_groups", groups == options.end() ? json::array{} : groups->second},
        });
        // The key is left out when there is no photo address, so readers must test for image_url
        // instead of expecting an empty string.
        if (std::string photo = photoUrl(s.text(8)); !photo.empty())
            items.back().as_object()["image_url"] = photo;
        // A null in column 9 means the join found no link, so the dish gets no copy_link. The
        // source price is tested on its own, because a link can exist while its source dish is not
        // found.
        if (!s.isNull(9)) {
            json::object link{{"price_overridden", s.integer(9) != 0},
                              {"availability_overridden", s.integer(10) != 0}};
            // What "Use source" would set, so the owner sees it before choosing.
            if (!s.isNull(11)) link["source_price_minor"] = s.integer(11);
            items.back().as_object()["copy_link"] = std::move(link);
        }
        // Only tracked dishes carry max_servings; for the others the key is absent, which is
        // different from 0 servings.
        if (auto tracked = stock.find(s.text(0)); tracked != stock.end()) {
            auto& item = items.back().as_object();
            item["inventory_tracked"] = true;
            item["inventory_available"] = tracked->second.available;
            item["low_stock"] = tracked->second.low;
            item["max_servings"] = tracked->second.maxServings;
        }
    }
    return items;
}

namespace {

// Retired dishes come as a separate short list with four fields, because menuItemsJson filters
// them out. The outlet is taken from the staff session, not from the request.
ApiResult<json::value> listMenu(Context& c) {
    auto s = c.db.prepare(
                     "SELECT id, name, category, price_minor FROM menu_items WHERE outlet_id = ? "
                     "AND retired = 1 ORDER BY position, id")
                 .with(c.staff.outletId);
    json::array retired;
    while (s.step())
        retired.push_back(json::object{{"id", s.text(0)},
                                       {"name", s.text(1)},
                                       {"category", s.text(2)},
                                       {"price_minor", s.integer(3)}});
    return json::object{{"items", menuItemsJson(c.db, c.staff.outletId)},
                        {"retired", std::move(retired)}};
}

ApiResult<json::value> listTables(Context& c) {
    // Open = neither cancelled nor paid: what the floor shows as in service.
    auto s =
        c.db.prepare(
                "SELECT t.id, t.number, t.label, t.seats,"
                " (SELECT COUNT(*) FROM orders o WHERE o.table_id = t.id AND o.status <> "
                "'cancelled'"
                "   AND o.payment_status <> 'paid'),"
                " (SELECT COALESCE(SUM(o.total_minor), 0) FROM orders o WHERE o.table_id = t.id"
                "   AND o.status <> 'cancelled' AND o.payment_status <> 'paid'),"
                " t.link_generation FROM dining_tables t WHERE t.outlet_id = ? AND t.active = 1 "
                "ORDER BY t.number, "
                "t.id")
            .with(c.staff.outletId);
    json::array tables;
    while (s.step()) {
        // The count and the sum use the same filter, so they describe the same orders. A table
        // with an unpaid order of 500, a paid one of 300 and a cancelled one of 200 gives count 1,
        // total 500 and status occupied. With no open order the sum is 0, not null.
        std::int64_t open = s.integer(4);
        // The guest token is computed on each read from the app's key, the table id and the
        // table's link generation; no stored token is read.
        tables.push_back(json::object{
            {"id", s.text(0)},
            {"number", s.integer(1)},
            {"label", s.text(2)},
            {"seats", s.integer(3)},
            {"open_order_count", open},
            {"open_total_minor", s.integer(5)},
            {"guest_token", tableCapability(c.app.capabilityKey(), s.text(0), s.integer(6))},
            {"status", open > 0 ? "occupied" : "available"},
        });
    }
    // Kept apart, so the floor never shows them and settings can bring them back.
    auto resting = c.db.prepare(
                           "SELECT id, number, label, seats FROM dining_tables WHERE outlet_id = ? "
                           "AND active = 0 ORDER BY number, id")
                       .with(c.staff.outletId);
    json::array outOfService;
    while (resting.step())
        outOfService.push_back(json::object{{"id", resting.text(0)},
                                            {"number", resting.integer(1)},
                                            {"label", resting.text(2)},
                                            {"seats", resting.integer(3)}});
    return json::object{{"tables", std::move(tables)}, {"out_of_service", std::move(outOfService)}};
}

}  // namespace

// Both routes share the same access and roles, and both handlers take their outlet from the staff
// session, so neither needs a parameter.
void addCatalogRoutes(Routes& routes) {
    routes.add({.method = "GET",
                .path = "/menu",
                .access = Access::Outlet,
                .roles = kFrontRoles,
                .handler = listMenu});
    routes.add({.method = "GET",
                .path = "/tables",
                .access = Access::Outlet,
                .roles = kFrontRoles,
                .handler = listTables});
}

}  // namespace edge
