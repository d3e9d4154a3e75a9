/*
 * Keeps the groups of choices that dishes offer and prices the ones picked for an order line.
 * Managers' requests go through one reader that checks the whole body and then one writer for the
 * choices and dish links; the handlers answer with the outlet's full list of groups. An update
 * carries the version it was based on, and a stale one is refused. The menu and order lookups see
 * active groups alone, and prices come from the stored choices, not from the order.
 */
#include "menu/option_groups.hpp"
#include "core/roles.hpp"
#include "menu/routes.hpp"

#include "core/app.hpp"
#include "core/body.hpp"
#include "core/crypto.hpp"

#include <set>
#include <vector>

namespace edge {
namespace {

constexpr std::size_t kNameChars = 60;
constexpr std::size_t kMaxChoices = 30;
constexpr std::size_t kMaxDishes = 10000;
constexpr std::int64_t kMaxDelta = 10'000'000;  // ₹1,00,000.00: far above any extra
constexpr std::int64_t kMaxAddons = 10;

const std::vector<std::string> kKinds = {"addon", "size", "combo"};

// delta is what the choice adds to the price, in paise, from 0 up. menuItemId stays empty unless
// the group is a combo.
struct Choice {
    std::string id;  // empty for a new choice
    std::string name;
    std::int64_t delta = 0;
    std::string menuItemId;
};

// A request body once readGroup has accepted it: an add-on group has min 0 or 1 and max 1 to 10,
// while a size or combo group has 1 for both.
struct Group {
    std::string name;
    std::string kind;
    std::int64_t min = 0;
    std::int64_t max = 1;
    bool active = true;
    std::vector<Choice> choices;
    std::vector<std::string> itemIds;
};

// resolveLineOptions also reads these objects, through activeGroupsOf, by the keys id, name and
// price_delta_minor, so renaming one here breaks the pricing of order lines as well.
json::array choicesJson(Db& db, const std::string& groupId) {
    auto s = db.prepare(
                   "SELECT id, name, price_delta_minor, menu_item_id FROM option_choices WHERE "
                   "group_id = ?"
                   " ORDER BY position, id")
                 .with(groupId);
    json::array choices;
    while (s.step())
        choices.push_back(json::object{{"id", s.text(0)},
                                       {"name", s.text(1)},
                                       {"price_delta_minor", s.integer(2)},
                                       {"menu_item_id", s.text(3)}});
    return choices;
}

// Inactive groups are listed too, so they can be found and switched on again. The version given
// here is the one updateGroup expects back.
json::value groupsAnswer(Db& db, const std::string& outletId) {
    auto s =
        db.prepare(
              "SELECT id, name, kind, min_select, max_select, active, version FROM option_groups"
              " WHERE outlet_id = ? ORDER BY position, id")
            .with(outletId);
    json::array groups;
    while (s.step()) {
        std::string id = s.text(0);
        json::array items;
        // The join drops links to dishes that no longer have a row and puts the rest in menu
        // order.
        auto links = db.prepare(
                           "SELECT gi.menu_item_id FROM option_group_items gi JOIN menu_items m ON "
                           "m.id = gi.menu_item_id"
                           " WHERE gi.group_id = ? ORDER BY m.position, m.id")
                         .with(id);
        while (links.step()) items.push_back(json::string(links.text(0)));
        groups.push_back(json::object{
            {"id", id},
            {"name", s.text(1)},
            {"kind", s.text(2)},
            {"min_select", s.integer(3)},
            {"max_select", s.integer(4)},
            {"choices", choicesJson(db, id)},
            {"active", s.integer(5) != 0},
            {"menu_item_ids", std::move(items)},
            {"version", s.integer(6)},
        });
    }
    return json::object{{"groups", std::move(groups)}};
}

// The outlet is part of the test, so that a group cannot be tied to a dish of another outlet.
bool dishExists(Db& db, const std::string& outletId, const std::string& id) {
    return db.prepare("SELECT 1 FROM menu_items WHERE outlet_id = ? AND id = ?")
        .with(outletId, id)
        .step();
}

// Reads the whole group for create and update alike; fields left out take defaults, not stored
// values. On an update, leaving out active makes the group active, and leaving out menu_item_ids
// removes its dishes. It reads the database but writes nothing, so a refusal here changes nothing.
ApiResult<Group> readGroup(Context& c) {
    BodyReader r(c.body);
    Group g;
    g.name = trim(r.text("name", kNameChars));
    g.kind = r.oneOf("kind", kKinds);
    g.min = r.integer("min_select", 0, kMaxAddons);
    g.max = r.integer("max_select", 1, kMaxAddons);
    g.active = r.optionalBool("active").value_or(true);
    const json::array* choices = r.array("choices", kMaxChoices);
    const json::array* items = r.array("menu_item_ids", kMaxDishes, false);
    // choices is dereferenced below without a null check, so a missing or unusable list has to be
    // refused here. items is optional and may still be null.
    if (r.error()) return std::unexpected(*r.error());
    if (g.name.empty()) return fieldError("name", "Give the group a name of 1 to 60 characters.");
    if (g.kind == "addon") {
        if (g.min > 1 || g.min > g.max)
            return fieldError("max_select",
                              "An add-on group requires at most one choice and allows 1 to 10.");
    } else if (g.min != 1 || g.max != 1) {
        return fieldError("max_select", "A size or combo group takes exactly one choice.");
    }
    if (choices->empty()) return fieldError("choices", "Add at least one choice to the group.");

    // Two entries with one ID would update the same row twice, and the later would win. New
    // choices have no ID and are not compared.
    std::set<std::string> ids;
    for (std::size_t i = 0; i < choices->size(); ++i) {
        const json::value& value = (*choices)[i];
        std::string at = "choices[" + std::to_string(i) + "]";
        if (!value.is_object()) return fieldError(at, "Each choice must be an object.");
        BodyReader cr(value.as_object());
        Choice choice;
        choice.id = cr.optionalText("id", 160).value_or("");
        choice.name = trim(cr.text("name", kNameChars));
        choice.delta = cr.integer("price_delta_minor", 0, kMaxDelta);
        choice.menuItemId = cr.optionalText("menu_item_id", 160).value_or("");
        // Puts the place in the list before the inner field, as in choices[2].name, so the answer
        // points at the entry that failed.
        if (cr.error()) return fieldError(at + "." + cr.error()->field, cr.error()->message);
        if (choice.name.empty()) return fieldError(at + ".name", "Every choice needs a name");
        if (!choice.id.empty() && !ids.insert(choice.id).second)
            return fieldError(at + ".id", "A choice is listed twice.");
        if (!choice.menuItemId.empty()) {
            if (g.kind != "combo")
                return fieldError(at + ".menu_item_id", "Only a combo choice can name a dish.");
            if (!dishExists(c.db, c.staff.outletId, choice.menuItemId))
                return fieldError(at + ".menu_item_id",
                                  "A combo choice names a dish that is not on this outlet's menu.");
        }
        g.choices.push_back(std::move(choice));
    }

    std::set<std::string> seen;
    for (const auto& value : items ? *items : json::array{}) {
        if (!value.is_string())
            return fieldError("menu_item_ids", "The dishes must be listed by their IDs.");
        std::string id(value.as_string());
        // A dish repeated in the list is dropped without an error and gets a single link.
        if (!seen.insert(id).second) continue;
        if (!dishExists(c.db, c.staff.outletId, id))
            return fieldError("menu_item_ids",
                              "A dish chosen for this group is not on this outlet's menu.");
        g.itemIds.push_back(std::move(id));
    }
    return g;
}

// The IDs in g must belong to this group, because an UPDATE that matches no row reports nothing
// here. Positions follow the request from 0, so a stored choice, a new one and another stored one
// get 0, 1 and 2. It deletes no choices; updateGroup does that first.
void writeChoicesAndDishes(Db& db, const std::string& groupId, const Group& g) {
    std::int64_t position = 0;
    for (const auto& choice : g.choices) {
        if (choice.id.empty()) {
            db.prepare(
                  "INSERT INTO option_choices (id, group_id, position, name, price_delta_minor, "
                  "menu_item_id)"
                  " VALUES (?, ?, ?, ?, ?, ?)")
                .with("och_" + randomHex(8), groupId, position, choice.name, choice.delta,
                      choice.menuItemId)
                .run();
        } else {
            db.prepare(
                  "UPDATE option_choices SET position = ?, name = ?, price_delta_minor = ?, "
                  "menu_item_id = ?"
                  " WHERE id = ? AND group_id = ?")
                .with(position, choice.name, choice.delta, choice.menuItemId, choice.id, groupId)
                .run();
        }
        ++position;
    }
    db.prepare("DELETE FROM option_group_items WHERE group_id = ?").with(groupId).run();
    for (const auto& id : g.itemIds)
        db.prepare("INSERT INTO option_group_items (group_id, menu_item_id) VALUES (?, ?)")
            .with(groupId, id)
            .run();
}

ApiResult<json::value> listGroups(Context& c) { return groupsAnswer(c.db, c.staff.outletId); }

ApiResult<json::value> createGroup(Context& c) {
    auto g = readGroup(c);
    if (!g) return std::unexpected(g.error());
    // With an ID, writeChoicesAndDishes would run an UPDATE that finds no row in the new group,
    // and the choice would be lost.
    for (const auto& choice : g->choices)
        if (!choice.id.empty())
            return fieldError("choices", "A new group has no choices of its own yet.");
    // The new group goes to the end of the outlet's list; the first one gets position 1.
    auto last =
        c.db.prepare("SELECT COALESCE(MAX(position), 0) FROM option_groups WHERE outlet_id = ?")
            .with(c.staff.outletId);
    last.step();
    std::string id = "ogr_" + randomHex(8);
    c.db.prepare(
            "INSERT INTO option_groups (id, outlet_id, name, kind, min_select, max_select, active, "
            "position, version)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1)")
        .with(id, c.staff.outletId, g->name, g->kind, g->min, g->max, g->active,
              last.integer(0) + 1)
        .run();
    writeChoicesAndDishes(c.db, id, *g);
    return groupsAnswer(c.db, c.staff.outletId);
}

// Also checks that the group belongs to this outlet. Later statements in updateGroup and
// deleteGroup go by group ID without the outlet and rely on this; a group of another outlet gets
// the same 404 as a missing one.
ApiResult<std::int64_t> storedVersion(Context& c, const std::string& id) {
    auto s = c.db.prepare("SELECT version FROM option_groups WHERE outlet_id = ? AND id = ?")
                 .with(c.staff.outletId, id);
    if (!s.step())
        return refuse(404, "not_found", "This option group does not exist at this outlet.");
    return s.integer(0);
}

// Checks the version, then the body, then the ownership of the choices, and writes after that, so
// a refusal leaves the stored group as it was.
ApiResult<json::value> updateGroup(Context& c) {
    const std::string& id = c.params.at("id");
    BodyReader r(c.body);
    std::int64_t version = r.integer("version", 1, INT64_MAX);
    if (r.error()) return std::unexpected(*r.error());
    auto stored = storedVersion(c, id);
    if (!stored) return std::unexpected(stored.error());
    // Two devices open version 3; the first save makes it 4, and the second, still sending 3, is
    // refused instead of overwriting the first.
    if (*stored != version)
        return refuse(409, "version_conflict",
                      "This group changed on another device. Reopen it to see the latest version.");
    auto g = readGroup(c);
    if (!g) return std::unexpected(g.error());

    std::set<std::string> kept;
    for (const auto& choice : g->choices) {
        if (choice.id.empty()) continue;
        // The UPDATE in writeChoicesAndDishes filters by group too, so an ID from elsewhere would
        // change nothing and go unnoticed; here it becomes an error.
        if (!c.db.prepare("SELECT 1 FROM option_choices WHERE id = ? AND group_id = ?")
                 .with(choice.id, id)
                 .step())
            return fieldError("choices", "A choice does not belong to this group.");
        kept.insert(choice.id);
    }
    // The IDs are gathered first and deleted afterwards, so no row leaves the table while this
    // query is still stepping through it.
    auto existing = c.db.prepare("SELECT id FROM option_choices WHERE group_id = ?").with(id);
    std::vector<std::string> removed;
    while (existing.step())
        if (!kept.contains(existing.text(0))) removed.push_back(existing.text(0));
    // Orders keep their own copies of the choices, so a removed one can go.
    for (const auto& choiceId : removed)
        c.db.prepare("DELETE FROM option_choices WHERE id = ?").with(choiceId).run();

    c.db.prepare(
            "UPDATE option_groups SET name = ?, kind = ?, min_select = ?, max_select = ?, active = "
            "?,"
            " version = version + 1 WHERE id = ?")
        .with(g->name, g->kind, g->min, g->max, g->active, id)
        .run();
    writeChoicesAndDishes(c.db, id, *g);
    return groupsAnswer(c.db, c.staff.outletId);
}

// Takes no version, unlike updateGroup. Links and choices go before the group itself, so no step
// leaves them pointing at a group that is gone.
ApiResult<json::value> deleteGroup(Context& c) {
    const std::string& id = c.params.at("id");
    auto stored = storedVersion(c, id);
    if (!stored) return std::unexpected(stored.error());
    c.db.prepare("DELETE FROM option_group_items WHERE group_id = ?").with(id).run();
    c.db.prepare("DELETE FROM option_choices WHERE group_id = ?").with(id).run();
    c.db.prepare("DELETE FROM option_groups WHERE id = ?").with(id).run();
    return groupsAnswer(c.db, c.staff.outletId);
}

struct DishGroup {
    std::string id, name;
    std::int64_t min = 0, max = 0;
    json::array choices;
};

// Runs one more query for each group, which suits a single dish; menuOptionGroups does the same
// job for the whole menu.
std::vector<DishGroup> activeGroupsOf(Db& db, const std::string& outletId,
                                      const std::string& menuItemId) {
    auto s = db.prepare(
                   "SELECT g.id, g.name, g.min_select, g.max_select FROM option_group_items gi"
                   " JOIN option_groups g ON g.id = gi.group_id"
                   " WHERE gi.menu_item_id = ? AND g.outlet_id = ? AND g.active = 1 ORDER BY "
                   "g.position, g.id")
                 .with(menuItemId, outletId);
    std::vector<DishGroup> groups;
    while (s.step())
        groups.push_back(
            {s.text(0), s.text(1), s.integer(2), s.integer(3), choicesJson(db, s.text(0))});
    return groups;
}

}  // namespace

// Maps a dish ID to its active groups in full. A dish without one has no entry, so callers must
// allow for a missing key.
std::map<std::string, json::array> menuOptionGroups(Db& db, const std::string& outletId) {
    // Three reads for the whole menu, however many dishes it has.
    std::map<std::string, json::object> groups;
    std::vector<std::string> order;
    auto g = db.prepare(
                   "SELECT id, name, kind, min_select, max_select FROM option_groups"
                   " WHERE outlet_id = ? AND active = 1 ORDER BY position, id")
                 .with(outletId);
    while (g.step()) {
        order.push_back(g.text(0));
        // choices starts as an empty array because the next loop appends through as_array, which
        // needs an array in place. A group without choices keeps the empty list.
        groups[g.text(0)] = json::object{{"id", g.text(0)},
                                         {"name", g.text(1)},
                                         {"kind", g.text(2)},
                                         {"min_select", g.integer(3)},
                                         {"max_select", g.integer(4)},
                                         {"choices", json::array{}}};
    }
    // Uses the same outlet and active filter as the first read, so the group a row names is
    // already in the map.
    auto ch =
        db.prepare(
              "SELECT c.group_id, c.id, c.name, c.price_delta_minor, c.menu_item_id FROM "
              "option_choices c"
              " JOIN option_groups g ON g.id = c.group_id WHERE g.outlet_id = ? AND g.active = 1"
              " ORDER BY c.group_id, c.position, c.id")
            .with(outletId);
    while (ch.step())
        groups[ch.text(0)]["choices"].as_array().push_back(
            json::object{{"id", ch.text(1)},
                         {"name", ch.text(2)},
                         {"price_delta_minor", ch.integer(3)},
                         {"menu_item_id", ch.text(4)}});

    std::map<std::string, json::array> byDish;
    // The map of groups is sorted by ID, so the order of groups on a dish comes from this query.
    // One group may serve several dishes and is copied into each list, which is why its choices
    // must be filled in before this point.
    auto links =
        db.prepare(
              "SELECT gi.menu_item_id, gi.group_id FROM option_group_items gi"
              " JOIN option_groups g ON g.id = gi.group_id WHERE g.outlet_id = ? AND g.active = 1"
              " ORDER BY g.position, g.id")
            .with(outletId);
    while (links.step()) byDish[links.text(0)].push_back(groups[links.text(1)]);
    return byDish;
}

// Checks the choices sent with an order line against what the dish offers now, then returns their
// summed price difference and a copy of each. The request supplies IDs alone; names and prices are
// read from the database. Absent or null options count as no choices, which still fails if a group
// requires one.
ApiResult<LineOptions> resolveLineOptions(Db& db, const std::string& outletId,
                                          const std::string& menuItemId,
                                          const std::string& dishName, const json::value* options) {
    auto refuseFor = [&](const std::string& what) {
        return refuse(400, "invalid_options", dishName + ": " + what);
    };
    std::vector<std::string> chosen;
    if (options && !options->is_null()) {
        if (!options->is_array()) return refuseFor("the options must be a list of choice IDs.");
        for (const auto& v : options->as_array()) {
            if (!v.is_string()) return refuseFor("the options must be a list of choice IDs.");
            std::string id(v.as_string());
            // A repeat would count twice in chosen but once in matched, and the final comparison
            // would then blame an option that is offered.
            for (const auto& earlier : chosen)
                if (earlier == id) return refuseFor("a choice is listed twice.");
            chosen.push_back(std::move(id));
        }
    }

    LineOptions result;
    std::size_t matched = 0;
    // Goes through the dish's groups, not the chosen IDs, so a required group with nothing picked
    // is noticed. Snapshots therefore come in group and choice order, whatever order was sent.
    for (const auto& group : activeGroupsOf(db, outletId, menuItemId)) {
        std::int64_t picked = 0;
        for (const auto& value : group.choices) {
            const auto& choice = value.as_object();
            std::string id(choice.at("id").as_string());
            bool isChosen = false;
            for (const auto& c : chosen) isChosen = isChosen || c == id;
            if (!isChosen) continue;
            ++picked;
            ++matched;
            std::int64_t delta = choice.at("price_delta_minor").as_int64();
            // Choices of 2000 and 1500 paise add up to 3500.
            result.deltaMinor += delta;
            result.snapshots.push_back(json::object{{"id", id},
                                                    {"group", group.name},
                                                    {"name", choice.at("name")},
                                                    {"price_delta_minor", delta}});
        }
        if (picked < group.min)
            return refuseFor("choose " + std::to_string(group.min) + " for " + group.name + ".");
        if (picked > group.max)
            return refuseFor("choose at most " + std::to_string(group.max) + " for " + group.name +
                             ".");
    }
    // A choice row belongs to one group, so a chosen ID matches at most once. With three chosen
    // and two matched, one is not on offer, for instance because it was removed, its group is
    // inactive or it belongs to another dish.
    if (matched != chosen.size())
        return refuseFor(
            "a chosen option is not offered with this dish now. Refresh the menu and choose "
            "again.");
    return result;
}

// The three routes that write are marked as commands; the list is not. The name in {id} has to
// stay the key that updateGroup and deleteGroup look up in c.params.
void addOptionGroupRoutes(Routes& routes) {
    routes.add({.method = "GET",
                .path = "/option-groups",
                .access = Access::Outlet,
                .roles = kManagers,
                .handler = listGroups});
    routes.add({.method = "POST",
                .path = "/option-groups",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = createGroup});
    routes.add({.method = "PATCH",
                .path = "/option-groups/{id}",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = updateGroup});
    routes.add({.method = "DELETE",
                .path = "/option-groups/{id}",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = deleteGroup});
}

}  // namespace edge
