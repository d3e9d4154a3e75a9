// Workspace administration by owners and managers: the brand, the outlet's
// tables and its menu items. These writes carry no version: the last one wins.
#include "menu/workspace.hpp"

#include "accounts/auth.hpp"
#include "core/body.hpp"
#include "core/crypto.hpp"
#include "outlets/outlets.hpp"
#include "tables/table_link.hpp"

#include <cctype>
#include <regex>

namespace edge {
namespace {

const std::vector<std::string> kManagers = {"owner", "manager"};
const std::vector<std::string> kDietary = {"veg", "vegan", "nonveg", ""};

bool isColor(const std::string& text) {
    static const std::regex color("^#[0-9a-fA-F]{6}$");
    return std::regex_match(text, color);
}

ApiResult<json::value> patchBrand(Context& c) {
    BodyReader r(c.body);
    std::string name = trim(r.text("brand_name", 80));
    std::string color = r.text("primary_color", 16);
    if (r.error()) return std::unexpected(*r.error());
    if (name.empty()) return fieldError("brand_name", "Enter the restaurant name.");
    if (!isColor(color))
        return fieldError("primary_color", "Choose a colour as # and six hexadecimal digits.");
    for (auto& ch : color) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    c.db.prepare("UPDATE tenants SET brand_name = ?, primary_color = ? WHERE id = ?")
        .with(name, color, c.staff.tenantId)
        .run();
    json::object session = sessionJson(c.db, c.staff.userId, "");
    return session["tenant"];
}

struct TableFields {
    std::int64_t number = 0;
    std::string label;
    std::int64_t seats = 0;
};

ApiResult<TableFields> readTable(Context& c) {
    BodyReader r(c.body);
    TableFields t;
    t.number = r.integer("number", 1, 99'999);
    t.label = trim(r.text("label", 80));
    t.seats = r.integer("seats", 1, 50);
    if (r.error()) return std::unexpected(*r.error());
    if (t.label.empty()) return fieldError("label", "Enter the table's display label.");
    return t;
}

// Two tables with one number would make the floor and the bills ambiguous.
ApiResult<void> numberFree(Context& c, std::int64_t number, const std::string& except) {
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
    if (c.db.changes() == 0)
        return refuse(404, "not_found", "This table is no longer on the floor.");
    return json::object{{"id", id}};
}

struct ItemFields {
    std::string name, category, description, dietary;
    std::int64_t price = 0;
    bool available = true;
};

ApiResult<ItemFields> readItem(Context& c) {
    BodyReader r(c.body);
    ItemFields f;
    f.name = trim(r.text("name", 120));
    f.category = trim(r.text("category", 80));
    f.description = trim(r.optionalText("description", 500).value_or(""));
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

ApiResult<json::value> patchItem(Context& c) {
    auto f = readItem(c);
    if (!f) return std::unexpected(f.error());
    const std::string& id = c.params.at("id");
    auto before =
        c.db.prepare("SELECT price_minor, available FROM menu_items WHERE id = ? AND outlet_id = ?")
            .with(id, c.staff.outletId);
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
    if (c.db.changes() == 0) return refuse(404, "not_found", "This dish is no longer on the menu.");
    return json::object{{"id", id}};
}

}  // namespace

void addWorkspaceRoutes(Routes& routes) {
    routes.add("PATCH", "/brand", {Access::Session, {"owner"}, true, patchBrand});
    routes.add("POST", "/tables", {Access::Outlet, kManagers, true, postTable});
    routes.add("PATCH", "/tables/{id}", {Access::Outlet, kManagers, true, patchTable});
    routes.add("POST", "/menu", {Access::Outlet, kManagers, true, postItem});
    routes.add("PATCH", "/menu/{id}", {Access::Outlet, kManagers, true, patchItem});
    addPhotoRoutes(routes);
    addMenuCsvRoutes(routes);
}

}  // namespace edge
