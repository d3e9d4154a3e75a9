// Copying one outlet's menu into another. A copied dish remembers its source
// dish, so a later copy refreshes it instead of adding a twin; a price or
// availability the receiving outlet set itself is kept unless the owner asks
// to reset it.
#include "menu/menu_copy.hpp"
#include "core/roles.hpp"
#include "menu/routes.hpp"

#include "core/body.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "menu/workspace.hpp"

#include <map>
#include <set>

namespace edge {
namespace {

// One row of the source menu. sourceDishes fills it by position, so the order of the members is
// tied to the order of the selected columns; a new member or column has to go in at the matching
// place in both.
struct SourceDish {
    std::string id, name, category, description, dietary, labels, image, taxRateId, hsn, station,
        course;
    std::int64_t price = 0, position = 0;
    std::optional<std::int64_t> taxRateBp;
    bool available = true;
};

// Collects all dishes before returning, so copyMenu writes to menu_items only after this query has
// been read to its end. Retired dishes are left out and are therefore neither copied nor
// refreshed. The position order lets new dishes be appended at the target in the source's
// sequence.
std::vector<SourceDish> sourceDishes(Db& db, const std::string& outletId) {
    auto s = db.prepare(
                   "SELECT id, name, category, description, dietary, dietary_labels, image_name, "
                   "tax_rate_id, hsn_sac,"
                   " station_id, route_course, price_minor, position, tax_rate_bp, available FROM "
                   "menu_items"
                   " WHERE outlet_id = ? AND retired = 0 ORDER BY position, id")
                 .with(outletId);
    std::vector<SourceDish> out;
    while (s.step()) {
        SourceDish d{s.text(0),  s.text(1),     s.text(2),     s.text(3),    s.text(4),
                     s.text(5),  s.text(6),     s.text(7),     s.text(8),    s.text(9),
                     s.text(10), s.integer(11), s.integer(12), std::nullopt, s.integer(14) != 0};
        // The rate starts out empty and is set only for a non-null column, which keeps "no rate"
        // apart from a rate of 0.
        if (!s.isNull(13)) d.taxRateBp = s.integer(13);
        out.push_back(std::move(d));
    }
    return out;
}

// Writes a missing rate as SQL NULL. The index is the 1-based place of the question mark, so it
// has to be adjusted at both calls in copyMenu when parameters are added before it.
void bindTaxRate(Stmt& s, int index, const std::optional<std::int64_t>& bp) {
    if (bp)
        s.bind(index, *bp);
    else
        s.bindNull(index);
}

// The target's ingredient of the same name and base unit, created without
// stock when it has none.
std::string targetIngredient(Context& c, const std::string& sourceId, const std::string& target) {
    auto src =
        c.db.prepare(
                "SELECT name, base_unit, reorder_threshold_micros FROM ingredients WHERE id = ?")
            .with(sourceId);
    src.step();
    std::string name = src.text(0), unit = src.text(1);
    // The base unit is part of the match because copyRecipe carries quantities over as plain
    // numbers, without converting them. An active ingredient is preferred, but an inactive one is
    // reused too when nothing else matches, instead of adding a second one.
    auto same = c.db.prepare(
                        "SELECT id FROM ingredients WHERE outlet_id = ? AND name = ? AND base_unit "
                        "= ? ORDER BY active DESC, position")
                    .with(target, name, unit);
    if (same.step()) return same.text(0);
    std::string id = "ing_" + randomHex(10);
    std::string now = nowIso();
    // The new ingredient goes to the end of the target's list: with a highest position of 7 it
    // gets 8, and in an empty list it gets 1.
    c.db.prepare(
            "INSERT INTO ingredients (id, outlet_id, name, base_unit, reorder_threshold_micros, "
            "position, created_at, updated_at)"
            " VALUES (?, ?, ?, ?, ?, (SELECT COALESCE(MAX(position), 0) + 1 FROM ingredients WHERE "
            "outlet_id = ?), ?, ?)")
        .with(id, target, name, unit, src.integer(2), target, now, now)
        .run();
    // Units are copied only for an ingredient created here; one that was matched by name has
    // already been returned and keeps its own units.
    c.db.prepare(
            "INSERT INTO ingredient_units (ingredient_id, unit, numerator, denominator, position)"
            " SELECT ?, unit, numerator, denominator, position FROM ingredient_units WHERE "
            "ingredient_id = ?")
        .with(id, sourceId)
        .run();
    return id;
}

using Lines = std::vector<std::pair<std::string, std::int64_t>>;

// Reads the lines of the highest version. A dish without any recipe has no highest version, so
// nothing matches and the result is empty. The fixed order matters because copyRecipe compares two
// of these lists element by element.
Lines activeRecipe(Db& db, const std::string& dish) {
    auto s = db.prepare(
                   "SELECT ingredient_id, quantity_base_micros FROM recipe_lines WHERE "
                   "menu_item_id = ?1 AND version ="
                   " (SELECT MAX(version) FROM recipes WHERE menu_item_id = ?1) ORDER BY position")
                 .with(dish);
    Lines lines;
    while (s.step()) lines.emplace_back(s.text(0), s.integer(1));
    return lines;
}

// Gives the target dish a new recipe version when its latest one differs from the source's. Older
// versions stay untouched, and a source dish without recipe lines leaves the target's recipe as it
// is.
void copyRecipe(Context& c, const std::string& from, const std::string& to,
                const std::string& target) {
    Lines source = activeRecipe(c.db, from);
    if (source.empty()) return;
    // The source's ingredient ids have to be translated before the comparison, since the target's
    // recipe uses its own ids. This step may already create ingredients at the target.
    Lines mapped;
    for (const auto& [ingredient, micros] : source)
        mapped.emplace_back(targetIngredient(c, ingredient, target), micros);
    // Ingredients, quantities and order must all agree. Without this check every repeated copy
    // would add an identical version.
    if (mapped == activeRecipe(c.db, to)) return;
    // Versions count up per dish: after 1, 2 and 3 comes 4, and a dish without recipes starts at
    // 1.
    auto last =
        c.db.prepare("SELECT COALESCE(MAX(version), 0) + 1 FROM recipes WHERE menu_item_id = ?")
            .with(to);
    last.step();
    std::int64_t version = last.integer(0);
    c.db.prepare(
            "INSERT INTO recipes (menu_item_id, outlet_id, version, created_by, created_at) VALUES "
            "(?, ?, ?, ?, ?)")
        .with(to, target, version, c.staff.userId, nowIso())
        .run();
    auto insert = c.db.prepare(
        "INSERT INTO recipe_lines (menu_item_id, version, position, ingredient_id, "
        "quantity_base_micros) VALUES (?, ?, ?, ?, ?)");
    for (std::size_t n = 0; n < mapped.size(); ++n) {
        // One prepared statement serves all lines, and it must be reset before new values can be
        // bound to it.
        insert.reset();
        insert.with(to, version, static_cast<std::int64_t>(n), mapped[n].first, mapped[n].second)
            .run();
    }
}

// Groups are matched by name and kind at the target, so copying twice
// never doubles them; a new one takes the source's choices.
void copyOptionGroups(Context& c, const std::string& source, const std::string& target,
                      const std::map<std::string, std::string>& copyOf) {
    // Inactive groups are read as well, and a newly created group takes over the active flag.
    auto groups = c.db.prepare(
                          "SELECT id, name, kind, min_select, max_select, active FROM "
                          "option_groups WHERE outlet_id = ?"
                          " ORDER BY position, id")
                      .with(source);
    while (groups.step()) {
        std::string sourceGroup = groups.text(0);
        // A group found at the target keeps its limits, its active flag and its choices; the copy
        // then only attaches dishes to it. Changes made to the source group later are not carried
        // over.
        auto existing =
            c.db.prepare(
                    "SELECT id FROM option_groups WHERE outlet_id = ? AND name = ? AND kind = ?")
                .with(target, groups.text(1), groups.text(2));
        std::string group;
        if (existing.step()) {
            group = existing.text(0);
        } else {
            group = "grp_" + randomHex(8);
            c.db.prepare(
                    "INSERT INTO option_groups (id, outlet_id, name, kind, min_select, max_select, "
                    "active, position)"
                    " VALUES (?, ?, ?, ?, ?, ?, ?, (SELECT COALESCE(MAX(position), 0) + 1 FROM "
                    "option_groups WHERE outlet_id = ?))")
                .with(group, target, groups.text(1), groups.text(2), groups.integer(3),
                      groups.integer(4), groups.integer(5), target)
                .run();
            auto choices = c.db.prepare(
                                   "SELECT position, name, price_delta_minor, menu_item_id FROM "
                                   "option_choices WHERE group_id = ?"
                                   " ORDER BY position")
                               .with(sourceGroup);
            while (choices.step()) {
                // A choice may point to a dish, and that id belongs to the source outlet. It is
                // replaced by the copied dish's id; if that dish was not copied, the choice keeps
                // its name and price difference but gets an empty dish id.
                auto dish = copyOf.find(choices.text(3));
                c.db.prepare(
                        "INSERT INTO option_choices (id, group_id, position, name, "
                        "price_delta_minor, menu_item_id) VALUES (?, ?, ?, ?, ?, ?)")
                    .with("och_" + randomHex(8), group, choices.integer(0), choices.text(1),
                          choices.integer(2), dish == copyOf.end() ? std::string() : dish->second)
                    .run();
            }
        }
        // This runs for new and matched groups alike, so a dish added at the source since the last
        // copy also gets attached. Dishes missing from copyOf are skipped, pairs that already
        // exist are ignored, and no attachment is removed.
        auto items = c.db.prepare("SELECT menu_item_id FROM option_group_items WHERE group_id = ?")
                         .with(sourceGroup);
        while (items.step())
            if (auto dish = copyOf.find(items.text(0)); dish != copyOf.end())
                c.db.prepare(
                        "INSERT OR IGNORE INTO option_group_items (group_id, menu_item_id) VALUES "
                        "(?, ?)")
                    .with(group, dish->second)
                    .run();
    }
}

// Checks both outlets, then goes through the source dishes, refreshing those that already have a
// linked copy at the target and inserting the rest. Each dish is entered in copyOf, which option
// groups and recipes need to translate dish ids, so these two steps come after the loop.
ApiResult<json::value> copyMenu(Context& c) {
    BodyReader r(c.body);
    std::string source = trim(r.text("source_outlet_id", 128));
    std::string target = trim(r.text("target_outlet_id", 128));
    auto recipes = r.optionalBool("include_recipes");
    auto reset = r.optionalBool("reset_overrides");
    if (r.error()) return std::unexpected(*r.error());
    if (source.empty() || target.empty())
        return fieldError("source_outlet_id", "Choose a source and a target outlet.");
    if (source == target) return fieldError("target_outlet_id", "Choose two different outlets.");
    // Both ids come from the request body, so each is checked against the user's tenant and
    // assigned outlets, and must be active. An unknown id gets the same 403 as an outlet that is
    // not assigned.
    for (const auto& id : {source, target}) {
        auto ok = c.db.prepare(
                          "SELECT 1 FROM outlets o JOIN user_outlets u ON u.outlet_id = o.id WHERE "
                          "o.id = ? AND o.tenant_id = ?"
                          " AND u.user_id = ? AND o.active = 1")
                      .with(id, c.staff.tenantId, c.staff.userId);
        if (!ok.step())
            return refuse(403, "forbidden",
                          "Copy menus only between active outlets assigned to you.");
    }

    std::int64_t created = 0, updated = 0, keptPrices = 0;
    std::map<std::string, std::string> copyOf;  // source dish → target dish
    // A source dish can have copies in several outlets, so the lookup also filters by the target.
    // It does not filter out retired copies: such a dish is refreshed but stays retired, and no
    // second copy is made.
    auto existing = c.db.prepare(
        "SELECT l.menu_item_id, l.price_overridden, l.availability_overridden, m.image_name FROM "
        "menu_copy_links l"
        " JOIN menu_items m ON m.id = l.menu_item_id WHERE l.source_item_id = ? AND m.outlet_id = "
        "?");
    for (const SourceDish& d : sourceDishes(c.db, source)) {
        // The copied dish keeps the source's station id unchanged, so the target needs a station
        // with that id before the dish is written. A station that is already there keeps its name
        // and order.
        c.db.prepare(
                "INSERT OR IGNORE INTO stations (id, outlet_id, name, sort_order)"
                " SELECT id, ?, name, sort_order FROM stations WHERE outlet_id = ? AND id = ?")
            .with(target, source, d.station)
            .run();
        existing.reset();
        existing.with(d.id, target);
        if (existing.step()) {
            std::string id = existing.text(0);
            // An override survives only if its flag is set and no reset was asked for. With a
            // source price of 12000 and an own price of 15000 under a set flag, the dish stays at
            // 15000; with reset_overrides it goes to 12000. Availability is decided separately in
            // the same way.
            bool keepPrice = existing.integer(1) != 0 && !*reset;
            bool keepAvailability = existing.integer(2) != 0 && !*reset;
            // Remembered now because the UPDATE below replaces image_name, and the old name is
            // needed afterwards to drop the photo.
            std::string oldPhoto = existing.text(3);
            auto photo = copyPhoto(c, d.image);
            if (!photo) return std::unexpected(photo.error());
            auto s = c.db.prepare(
                "UPDATE menu_items SET name = ?, category = ?, description = ?, dietary = ?, "
                "dietary_labels = ?, image_name = ?,"
                " tax_rate_id = ?, hsn_sac = ?, station_id = ?, route_course = ?, route_version = "
                "route_version + 1,"
                " price_minor = CASE WHEN ? THEN price_minor ELSE ? END, available = CASE WHEN ? "
                "THEN available ELSE ? END,"
                " tax_rate_bp = ? WHERE id = ?");
            // These values fill the first 14 question marks; the nullable tax rate and the id
            // follow as 15 and 16. Each keep flag stands directly before the value it may hold
            // back.
            s.with(d.name, d.category, d.description, d.dietary, d.labels, *photo, d.taxRateId,
                   d.hsn, d.station, d.course, keepPrice, d.price, keepAvailability, d.available);
            bindTaxRate(s, 15, d.taxRateBp);
            s.bind(16, id);
            s.run();
            // If the name is unchanged, the dish still points to that photo, so it must not be
            // dropped.
            if (oldPhoto != *photo) dropPhotoAfterCommit(c, oldPhoto);
            // Writing the keep decisions back as flags leaves a kept override set for the next
            // copy and clears one that was just reset.
            c.db.prepare(
                    "UPDATE menu_copy_links SET price_overridden = ?, availability_overridden = ? "
                    "WHERE menu_item_id = ?")
                .with(keepPrice, keepAvailability, id)
                .run();
            if (keepPrice) ++keptPrices;
            ++updated;
            // Refreshed dishes must be recorded as well as new ones; otherwise their option groups
            // and recipes would be skipped.
            copyOf[d.id] = id;
            continue;
        }
        // No copy exists at this outlet yet, so the dish gets a new id and the position after the
        // target's last dish.
        std::string id = "itm_" + randomHex(8);
        auto photo = copyPhoto(c, d.image);
        if (!photo) return std::unexpected(photo.error());
        auto s = c.db.prepare(
            "INSERT INTO menu_items (id, outlet_id, position, name, category, description, "
            "price_minor, dietary,"
            " dietary_labels, available, station_id, image_name, tax_rate_id, hsn_sac, "
            "route_course, tax_rate_bp)"
            " VALUES (?, ?, (SELECT COALESCE(MAX(position), 0) + 1 FROM menu_items WHERE outlet_id "
            "= ?), ?, ?, ?, ?, ?, ?,"
            " ?, ?, ?, ?, ?, ?, ?)");
        s.with(id, target, target, d.name, d.category, d.description, d.price, d.dietary, d.labels,
               d.available, d.station, *photo, d.taxRateId, d.hsn, d.course);
        bindTaxRate(s, 16, d.taxRateBp);
        s.run();
        // This link is what the lookup above finds on the next copy. Without it the same dish
        // would be inserted again.
        c.db.prepare("INSERT INTO menu_copy_links (menu_item_id, source_item_id) VALUES (?, ?)")
            .with(id, d.id)
            .run();
        ++created;
        copyOf[d.id] = id;
    }
    copyOptionGroups(c, source, target, copyOf);
    if (*recipes)
        for (const auto& [from, to] : copyOf) copyRecipe(c, from, to, target);
    // For ten source dishes, seven already linked and two of those with a kept price, the reply is
    // created 3, updated 7 and kept_price_overrides 2. Kept availabilities are not counted.
    return json::object{
        {"created", created}, {"updated", updated}, {"kept_price_overrides", keptPrices}};
}

// Puts a copied dish back on its source's current price, availability or both. The two switches
// work independently; if both are false, nothing is written and the id is still returned.
ApiResult<json::value> resetOverrides(Context& c) {
    BodyReader r(c.body);
    auto price = r.optionalBool("price");
    auto availability = r.optionalBool("availability");
    if (r.error()) return std::unexpected(*r.error());
    if (!price || !availability)
        return fieldError("price", "Send price and availability as true or false.");
    // The outlet condition confines this to dishes of the caller's own outlet. Because the joins
    // are inner, a dish of another outlet, a dish without a link and a link whose source is gone
    // all end in the same 404.
    auto link = c.db.prepare(
                        "SELECT l.source_item_id, s.price_minor, s.available FROM menu_copy_links l"
                        " JOIN menu_items m ON m.id = l.menu_item_id JOIN menu_items s ON s.id = "
                        "l.source_item_id"
                        " WHERE l.menu_item_id = ? AND m.outlet_id = ?")
                    .with(c.params.at("id"), c.staff.outletId);
    if (!link.step())
        return refuse(404, "not_found", "This dish was not copied from another outlet.");
    const std::string& id = c.params.at("id");
    // Value and flag change together: with only the price set, the next copy would still treat it
    // as an override and stop following the source.
    if (*price) {
        c.db.prepare("UPDATE menu_items SET price_minor = ? WHERE id = ?")
            .with(link.integer(1), id)
            .run();
        c.db.prepare("UPDATE menu_copy_links SET price_overridden = 0 WHERE menu_item_id = ?")
            .with(id)
            .run();
    }
    if (*availability) {
        c.db.prepare("UPDATE menu_items SET available = ? WHERE id = ?")
            .with(link.integer(2), id)
            .run();
        c.db.prepare(
                "UPDATE menu_copy_links SET availability_overridden = 0 WHERE menu_item_id = ?")
            .with(id)
            .run();
    }
    return json::object{{"id", id}};
}

}  // namespace

// Copying involves two outlets and is open to kOwners, while a reset touches one dish of the
// current outlet and is open to kManagers.
void addMenuCopyRoutes(Routes& routes) {
    routes.add({.method = "POST",
                .path = "/menu/copy",
                .access = Access::Outlet,
                .roles = kOwners,
                .command = true,
                .handler = copyMenu});
    routes.add({.method = "POST",
                .path = "/menu/{id}/overrides/reset",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = resetOverrides});
}

// Marks what the receiving outlet changed itself, which is what copyMenu checks before
// overwriting. A dish without a copy link matches no row, so callers need not test for one. Flags
// are only set here; a reset, or a copy with reset_overrides, clears them.
void noteMenuOverride(Db& db, const std::string& menuItemId, bool priceChanged,
                      bool availabilityChanged) {
    if (priceChanged)
        db.prepare("UPDATE menu_copy_links SET price_overridden = 1 WHERE menu_item_id = ?")
            .with(menuItemId)
            .run();
    if (availabilityChanged)
        db.prepare("UPDATE menu_copy_links SET availability_overridden = 1 WHERE menu_item_id = ?")
            .with(menuItemId)
            .run();
}

}  // namespace edge
