// Default choices of required option groups for channel orders: read beside
// the mapping, applied to webhook lines, written by the owner or a manager.
#include "channels/option_defaults.hpp"
#include "core/body.hpp"
#include "core/clock.hpp"
#include "menu/option_groups.hpp"

namespace edge {
namespace {

// Works out which choice a channel order takes for a required option group when the platform sent
// none. Three entry points share one stored table: setOptionDefault writes a row after checking
// its version, channelChoices reports the rows beside the choices that can be sent now, and
// fillDefaults adds them to an order line. The last two judge a stored row through usableDefault,
// so a group listed as missing is one that fillDefaults refuses when the line leaves it empty.
// None of them opens or commits a transaction.
struct Stored {
    std::string choiceId;
    std::int64_t version = 0;
};

// group ID → the dish's stored default
std::map<std::string, Stored> storedDefaults(Db& db, const std::string& outletId,
                                             const std::string& menuItemId) {
    auto s = db.prepare(
                   "SELECT group_id, choice_id, version FROM aggregator_option_defaults"
                   " WHERE outlet_id = ? AND menu_item_id = ?")
                 .with(outletId, menuItemId);
    // Groups without a row stay out of the map; callers read that as no default at version 0.
    std::map<std::string, Stored> out;
    while (s.step()) out[s.text(0)] = {s.text(1), s.integer(2)};
    return out;
}

// A combo choice stands for a dish: it can be sent only while that dish is sold.
bool sendable(Db& db, const std::string& outletId, const json::object& choice) {
    // An empty menu_item_id marks a choice with no dish behind it, so there is nothing to look up.
    std::string dish(choice.at("menu_item_id").as_string());
    if (dish.empty()) return true;
    return db
        .prepare(
            "SELECT 1 FROM menu_items WHERE outlet_id = ? AND id = ? AND available = 1"
            " AND retired = 0")
        .with(outletId, dish)
        .step();
}

// Required means min_select of 1 or more. Groups with 0 are skipped when defaults are listed or
// filled, and setOptionDefault answers 404 for them.
bool required(const json::value& group) { return group.at("min_select").as_int64() > 0; }

// Null means the dish has no groups. Otherwise the pointer reaches into `groups` and is valid only
// while that map lives unchanged.
const json::array* groupsOf(const DishGroups& groups, const std::string& menuItemId) {
    auto it = groups.find(menuItemId);
    return it == groups.end() ? nullptr : &it->second;
}

// The stored default of `group` when it is still one of its choices and sendable.
std::string usableDefault(Db& db, const std::string& outletId, const json::object& group,
                          const std::map<std::string, Stored>& stored) {
    auto it = stored.find(std::string(group.at("id").as_string()));
    // A row with an empty choice ID is a default that was cleared, and counts the same as no row.
    if (it == stored.end() || it->second.choiceId.empty()) return "";
    // The stored ID is matched against the group's present choices, because the group may have
    // lost that choice since it was saved.
    for (const auto& choice : group.at("choices").as_array())
        if (choice.at("id") == json::value(it->second.choiceId))
            return sendable(db, outletId, choice.as_object()) ? it->second.choiceId : "";
    return "";
}

// For a dish Thali and a group Bread with min_select 1 this gives "Thali: choose 1 for Bread."
std::string missingChoice(const std::string& dishName, const json::object& group) {
    return dishName + ": choose " + std::to_string(group.at("min_select").as_int64()) + " for " +
           std::string(group.at("name").as_string()) + ".";
}

}  // namespace

// A dish without groups gives two empty lists. A required group is listed even when none of its
// choices can be sent now.
ChannelChoices channelChoices(Db& db, const std::string& outletId, const DishGroups& groups,
                              const std::string& menuItemId) {
    ChannelChoices out;
    const json::array* list = groupsOf(groups, menuItemId);
    if (!list) return out;
    auto stored = storedDefaults(db, outletId, menuItemId);
    for (const auto& value : *list) {
        if (!required(value)) continue;
        const auto& group = value.as_object();
        json::array choices;
        for (const auto& choice : group.at("choices").as_array())
            if (sendable(db, outletId, choice.as_object()))
                choices.push_back(
                    json::object{{"id", choice.at("id")},
                                 {"name", choice.at("name")},
                                 {"price_delta_minor", choice.at("price_delta_minor")}});
        // A stored choice that cannot be sent now comes back empty, so the group is listed as
        // missing while its row stays. A row at version 3 whose dish is sold out gives an empty
        // default_choice_id with default_version 3, which is the version setOptionDefault expects
        // on the next save.
        std::string chosen = usableDefault(db, outletId, group, stored);
        auto it = stored.find(std::string(group.at("id").as_string()));
        if (chosen.empty()) out.missing.push_back(group.at("name"));
        out.groups.push_back(
            json::object{{"id", group.at("id")},
                         {"name", group.at("name")},
                         {"choices", std::move(choices)},
                         {"default_choice_id", chosen},
                         {"default_version", it == stored.end() ? 0 : it->second.version}});
    }
    return out;
}

// Appends to `options` in place, group by group. After a refusal the defaults of earlier groups
// are still in it, so the caller must not place that line.
ApiResult<void> fillDefaults(Db& db, const std::string& outletId, const DishGroups& groups,
                             const std::string& menuItemId, const std::string& dishName,
                             json::array& options) {
    const json::array* list = groupsOf(groups, menuItemId);
    if (!list) return {};
    auto stored = storedDefaults(db, outletId, menuItemId);
    for (const auto& value : *list) {
        if (!required(value)) continue;
        const auto& group = value.as_object();
        // One sent choice of the group is enough to leave it alone, even when min_select is 2. An
        // ID that matches no choice fills nothing and stays in `options`.
        bool filled = false;
        for (const auto& choice : group.at("choices").as_array())
            for (const auto& sent : options) filled = filled || sent == choice.at("id");
        if (filled) continue;  // how many is the order path's to check
        std::string chosen = usableDefault(db, outletId, group, stored);
        if (chosen.empty()) return refuse(400, "invalid_options", missingChoice(dishName, group));
        options.push_back(json::string(chosen));
    }
    return {};
}

ApiResult<json::value> setOptionDefault(Context& c) {
    const std::string& dishId = c.params.at("menu_item_id");
    const std::string& groupId = c.params.at("group_id");
    BodyReader r(c.body);
    std::int64_t version = r.integer("version", 0, kMaxVersion);
    std::string choiceId = r.text("choice_id", 160, false);
    if (r.error()) return std::unexpected(*r.error());

    if (!c.db.prepare("SELECT 1 FROM menu_items WHERE outlet_id = ? AND id = ? AND retired = 0")
             .with(c.staff.outletId, dishId)
             .step())
        return refuse(404, "not_found", "This dish is not on the outlet's menu.");
    // `group` below points into this map, so the map has to outlive every use of it.
    DishGroups groups = menuOptionGroups(c.db, c.staff.outletId);
    const json::object* group = nullptr;
    if (const json::array* list = groupsOf(groups, dishId))
        for (const auto& value : *list)
            if (value.at("id") == json::value(groupId) && required(value))
                group = &value.as_object();
    if (!group) return refuse(404, "not_found", "This dish has no such required choice.");

    auto stored = storedDefaults(c.db, c.staff.outletId, dishId);
    auto it = stored.find(groupId);
    // A first save must send version 0. If two devices both hold version 2, the first save makes
    // it 3 and the second gets the conflict.
    if ((it == stored.end() ? 0 : it->second.version) != version)
        return refuse(409, "version_conflict",
                      "This dish's choice for channel orders changed on another device. Review "
                      "it and save again.");
    std::string groupName(group->at("name").as_string());
    if (!choiceId.empty()) {
        const json::object* choice = nullptr;
        for (const auto& value : group->at("choices").as_array())
            if (value.at("id") == json::value(choiceId)) choice = &value.as_object();
        if (!choice)
            return fieldError("choice_id", "Choose one of the choices of " + groupName + ".");
        // This is the test usableDefault applies at order time, so a choice that would be ignored
        // there is not accepted here.
        if (!sendable(c.db, c.staff.outletId, *choice))
            return fieldError("choice_id", std::string(choice->at("name").as_string()) +
                                               " is not available now. Choose another.");
    }
    // Clearing takes this path too: the row stays with an empty choice ID, so its version keeps
    // rising and a stale save still conflicts.
    c.db.prepare(
            "INSERT INTO aggregator_option_defaults (outlet_id, menu_item_id, group_id, choice_id,"
            " version, updated_at) VALUES (?, ?, ?, ?, 1, ?) ON CONFLICT (outlet_id, "
            "menu_item_id, group_id)"
            " DO UPDATE SET choice_id = excluded.choice_id, version = version + 1, updated_at = "
            "excluded.updated_at")
        .with(c.staff.outletId, dishId, groupId, choiceId, nowIso())
        .run();
    // Matches the stored row: an insert happens at version 0 and writes 1, and an update adds one
    // to the version just checked.
    return json::object{{"menu_item_id", dishId},
                        {"group_id", groupId},
                        {"default_choice_id", choiceId},
                        {"version", version + 1}};
}

}  // namespace edge
