// Workspace administration by owners and managers: the brand and the
// outlet's menu items. These writes carry no version: the last one wins.
#include "menu/workspace.hpp"
#include "core/roles.hpp"
#include "menu/routes.hpp"

#include "accounts/auth.hpp"
#include "core/body.hpp"
#include "core/crypto.hpp"
#include "menu/menu_copy.hpp"

#include <cctype>
#include <regex>

namespace edge {
namespace {
const std::vector<std::string> kDietary = {"veg", "vegan", "nonveg", ""};

// The pattern is compiled once, on the first call. The short form "#abc" does not match.
bool isColor(const std::string& text) {
    static const std::regex color("^#[0-9a-fA-F]{6}$");
    return std::regex_match(text, color);
}

// The name is trimmed before the test for emptiness, so one made of blanks is refused as well.
ApiResult<json::value> patchBrand(Context& c) {
    BodyReader r(c.body);
    std::string name = trim(r.text("brand_name", 80));
    std::string color = r.text("primary_color", 16);
    if (r.error()) return std::unexpected(*r.error());
    if (name.empty()) return fieldError("brand_name", "Enter the restaurant name.");
    if (!isColor(color))
        return fieldError("primary_color", "Choose a colour as # and six hexadecimal digits.");
    // Stores one spelling per colour: "#FFAA00" becomes "#ffaa00". The cast is there because
    // tolower is undefined for negative char values.
    for (auto& ch : color) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    c.db.prepare("UPDATE tenants SET brand_name = ?, primary_color = ? WHERE id = ?")
        .with(name, color, c.staff.tenantId)
        .run();
    // Built after the UPDATE, so that the reply reflects the brand as stored.
    json::object session = sessionJson(c.db, c.staff.userId, "");
    return session["tenant"];
}

struct ItemFields {
    std::string name, category, description, dietary;
    std::int64_t price = 0;
    bool available = true;
};

// Reads the complete set of fields for both creating and changing a dish. A PATCH therefore
// replaces everything: leaving out the description clears it, and leaving out available makes the
// dish available. Reader errors are checked once, after all fields are read and before any value
// is judged.
ApiResult<ItemFields> readItem(Context& c) {
    BodyReader r(c.body);
    ItemFields f;
    f.name = trim(r.text("name", 120));
    f.category = trim(r.text("category", 80));
    f.description = trim(r.optionalText("description", 500).value_or(""));
    // Zero passes the reader and is refused further down with its own message, so accepted prices
    // run from 1 to kMaxPriceMinor.
    f.price = r.integer("price_minor", 0, kMaxPriceMinor);
    f.dietary = r.oneOf("dietary", kDietary, false);
    auto available = r.optionalBool("available");
    if (r.error()) return std::unexpected(*r.error());
    if (f.name.empty()) return fieldError("name", "Enter the dish name.");
    if (f.category.empty()) return fieldError("category", "Enter the dish's category.");
    // A free dish would make the tenant administration refuse the whole menu.
    if (f.price < 1) return fieldError("price_minor", "Enter a price above zero.");
    f.available = available.value_or(true);
    return f;
}

// The new dish goes to the end of its outlet's list: after positions 1, 2 and 5 it gets 6, and in
// an empty menu 1. Retired dishes count too, since their rows remain. The outlet ID is bound
// twice, for the column and for the subquery.
ApiResult<json::value> postItem(Context& c) {
    auto f = readItem(c);
    if (!f) return std::unexpected(f.error());
    std::string id = "itm_" + randomHex(8);
    c.db.prepare(
            "INSERT INTO menu_items (id, outlet_id, position, name, category, description, "
            "price_minor, dietary,"
            " available) VALUES (?, ?, (SELECT COALESCE(MAX(position), 0) + 1 FROM menu_items "
            "WHERE outlet_id = ?),"
            " ?, ?, ?, ?, ?, ?)")
        .with(id, c.staff.outletId, c.staff.outletId, f->name, f->category, f->description,
              f->price, f->dietary, f->available)
        .run();
    return json::object{{"id", id}};
}

// An unknown dish, or one of another outlet, skips the override note, matches no row in the UPDATE
// and ends in the 404.
ApiResult<json::value> patchItem(Context& c) {
    auto f = readItem(c);
    if (!f) return std::unexpected(f.error());
    const std::string& id = c.params.at("id");
    auto before =
        c.db.prepare("SELECT price_minor, available FROM menu_items WHERE id = ? AND outlet_id = ?")
            .with(id, c.staff.outletId);
    // Must run before the UPDATE, while the row still holds the old values. Going from 25000 to
    // 27000 with availability untouched passes true and false.
    if (before.step())
        noteMenuOverride(c.db, id, before.integer(0) != f->price,
                         (before.integer(1) != 0) != f->available);
    c.db.prepare(
            "UPDATE menu_items SET name = ?, category = ?, description = ?, price_minor = ?, "
            "dietary = ?, available = ?"
            " WHERE id = ? AND outlet_id = ?")
        .with(f->name, f->category, f->description, f->price, f->dietary, f->available, id,
              c.staff.outletId)
        .run();
    // Asked straight after the UPDATE, because a further write in between would replace the count.
    if (c.db.changes() == 0) return refuse(404, "not_found", "This dish is no longer on the menu.");
    return json::object{{"id", id}};
}

// Retiring takes a dish off every menu people order from and keeps its row,
// so the orders and reports that name it stay whole; restoring brings it back.
ApiResult<json::value> patchItemRetired(Context& c) {
    BodyReader r(c.body);
    std::optional<bool> retired = r.optionalBool("retired");
    if (r.error()) return std::unexpected(*r.error());
    // A missing field is refused instead of being read as false, which would put a retired dish
    // back on the menu.
    if (!retired) return fieldError("retired", "The field retired is required.");
    const std::string& id = c.params.at("id");
    // The outlet in the condition keeps staff from retiring a dish of another outlet by its ID.
    c.db.prepare("UPDATE menu_items SET retired = ? WHERE id = ? AND outlet_id = ?")
        .with(*retired ? 1 : 0, id, c.staff.outletId)
        .run();
    if (c.db.changes() == 0) return refuse(404, "not_found", "This dish is not on this menu.");
    return json::object{{"id", id}, {"retired", *retired}};
}

}  // namespace

// The brand belongs to the tenant, so its route needs a session and an owner but no outlet. The
// dish routes ask for outlet access because their handlers limit every statement on menu_items to
// c.staff.outletId.
void addWorkspaceRoutes(Routes& routes) {
    routes.add({.method = "PATCH",
                .path = "/brand",
                .access = Access::Session,
                .roles = kOwners,
                .command = true,
                .handler = patchBrand});
    routes.add({.method = "POST",
                .path = "/menu",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = postItem});
    routes.add({.method = "PATCH",
                .path = "/menu/{id}",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = patchItem});
    routes.add({.method = "PATCH",
                .path = "/menu/{id}/retired",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = patchItemRetired});
}

}  // namespace edge
