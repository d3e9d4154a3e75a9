// The owner's and manager's channel settings: status, the write-only secret,
// webhook paths, item mapping, per-channel availability, the channel menu,
// the sandbox test order and the callback outbox.
#include "core/body.hpp"
#include "core/roles.hpp"
#include "channels/routes.hpp"
#include "channels/callbacks.hpp"
#include "menu/catalog.hpp"
#include "channels/channel_crypto.hpp"
#include "channels/channels.hpp"
#include "channels/option_defaults.hpp"
#include "core/clock.hpp"
#include "menu/option_groups.hpp"
#include "core/crypto.hpp"
#include "billing/gstin.hpp"

#include <map>
#include <regex>
#include <set>

namespace edge {

// Scans the fixed kProviders table for an exact, case-sensitive name. The loop must bind by
// reference: the returned pointer refers to the table's own entry, and with a copy it would
// dangle. An unknown name gives nullptr.
const Provider* findProvider(std::string_view name) {
    for (const auto& p : kProviders)
        if (name == p.name) return &p;
    return nullptr;
}

// The columns are read by position into Channel's fields, so the SELECT list, the indexes and the
// field order must change together. The result is empty when the outlet has never saved this
// channel, which callers treat as version 0 or as switched off.
std::optional<Channel> findChannel(Db& db, const std::string& outletId,
                                   const std::string& provider) {
    auto s = db.prepare(
                   "SELECT c.outlet_id, o.tenant_id, c.provider, c.enabled, c.accepting, "
                   "c.external_store_id,"
                   " c.callback_url, c.secret_box, c.webhook_path, c.version, c.platform_gstin "
                   "FROM aggregator_channels c"
                   " JOIN outlets o ON o.id = c.outlet_id WHERE c.outlet_id = ? AND c.provider = ?")
                 .with(outletId, provider);
    if (!s.step()) return std::nullopt;
    return Channel{s.text(0), s.text(1), s.text(2), s.integer(3) != 0, s.integer(4) != 0, s.text(5),
                   s.text(6), s.text(7), s.text(8), s.integer(9),      s.text(10)};
}

// An empty secretBox means that no secret has been saved. The "outlet:provider" text has to be
// built exactly as saveProvider builds it when sealing, so a change to one of the two must be made
// in the other as well.
std::optional<std::string> channelSecret(const App& app, const Channel& channel) {
    if (channel.secretBox.empty()) return std::nullopt;
    return openSecret(app.channelKey(), channel.outletId + ":" + channel.provider,
                      channel.secretBox);
}

// Inserts or updates the one row for this outlet, provider and external item. With keepManual the
// update carries a WHERE clause, so a row whose origin is 'manual' stays as it is and the call
// ends without an error. Without it the new values replace whatever was there, including a choice
// made by hand.
void storeMapping(Db& db, const std::string& outletId, const std::string& provider,
                  const std::string& externalId, const std::string& name,
                  const std::string& menuItemId, const std::string& origin, bool keepManual) {
    db.prepare(std::string("INSERT INTO aggregator_mappings (outlet_id, provider, "
                           "external_item_id, external_name, menu_item_id,"
                           " origin, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT "
                           "(outlet_id, provider, external_item_id)"
                           " DO UPDATE SET external_name = excluded.external_name, menu_item_id = "
                           "excluded.menu_item_id,"
                           " origin = excluded.origin, updated_at = excluded.updated_at") +
               (keepManual ? " WHERE origin <> 'manual'" : ""))
        .with(outletId, provider, externalId, name, menuItemId, origin, nowIso())
        .run();
}

namespace {
// The shape of an external item id, applied both to pasted items and to the id in the mapping
// path. Its upper bound of 64 matches the length limit autoMatch puts on the field.
const std::regex kExternalId("^[A-Za-z0-9_.:-]{1,64}$");

// 32 URL-safe characters from 192 random bits.
std::string newWebhookPath(const std::string& provider) {
    return "/hooks/" + provider + "/" + randomToken().substr(0, 32);
}

// Resolves the {provider} path parameter, so it belongs only in handlers whose route declares one.
// Callers test the ApiResult for a refusal; once that passes, the pointer inside is never null and
// can be dereferenced directly.
ApiResult<const Provider*> providerOf(Context& c) {
    const Provider* p = findProvider(c.params.at("provider"));
    if (!p) return refuse(404, "not_found", "There is no such channel.");
    return p;
}

// The LEFT JOIN keeps rows that have no dish, or whose dish is no longer on this outlet's menu,
// and COALESCE gives those an empty menu_item_name. The option groups are loaded once before the
// loop and reused for each row.
json::array mappingsJson(Db& db, const std::string& outletId, const std::string& provider) {
    auto s = db.prepare(
                   "SELECT m.external_item_id, m.external_name, m.menu_item_id, COALESCE(i.name, "
                   "''), m.origin"
                   " FROM aggregator_mappings m LEFT JOIN menu_items i ON i.id = m.menu_item_id "
                   "AND i.outlet_id = m.outlet_id"
                   " WHERE m.outlet_id = ? AND m.provider = ? ORDER BY m.external_name, "
                   "m.external_item_id")
                 .with(outletId, provider);
    // Each mapped dish with the required choices a platform's order would miss.
    DishGroups groups = menuOptionGroups(db, outletId);
    json::array out;
    while (s.step()) {
        ChannelChoices choices = channelChoices(db, outletId, groups, s.text(2));
        out.push_back(json::object{{"external_item_id", s.text(0)},
                                   {"external_name", s.text(1)},
                                   {"menu_item_id", s.text(2)},
                                   {"menu_item_name", s.text(3)},
                                   {"origin", s.text(4)},
                                   {"required_groups", std::move(choices.groups)},
                                   {"needs_choice", std::move(choices.missing)}});
    }
    return out;
}

// Mapped dishes whose channel orders would be refused for a missing choice.
std::int64_t dishesNeedingChoice(Db& db, const std::string& outletId, const std::string& provider) {
    // A set, because several external items may point to the same dish. If "A1" and "A2" are both
    // mapped to one dish that lacks a choice, the count is 1, not 2.
    std::set<std::string> dishes;
    for (const auto& row : mappingsJson(db, outletId, provider))
        if (!row.at("needs_choice").as_array().empty())
            dishes.insert(std::string(row.at("menu_item_id").as_string()));
    return static_cast<std::int64_t>(dishes.size());
}

// Gives a row for each entry of kProviders, configured or not. A channel without a stored row
// shows empty texts, false flags and version 0, and that 0 is what the first save must send back.
// The secret itself is never returned, only whether one is stored.
ApiResult<json::value> listProviders(Context& c) {
    json::array providers;
    for (const auto& p : kProviders) {
        auto ch = findChannel(c.db, c.staff.outletId, p.name);
        // Each query passed in must take the outlet id and then the provider as its two
        // parameters. The result of step() can be ignored because a COUNT(*) without grouping
        // yields exactly one row, even when nothing matches.
        auto count = [&](const char* sql) {
            auto s = c.db.prepare(sql).with(c.staff.outletId, std::string(p.name));
            s.step();
            return s.integer(0);
        };
        // Empty until the first save creates the channel's row. The full webhook_url needs both
        // this path and a configured public origin; if either is missing it is sent as an empty
        // text rather than as half an address.
        std::string path = ch ? ch->webhookPath : "";
        json::object row{
            {"provider", p.name},
            {"label", p.label},
            {"configured", ch.has_value()},
            {"enabled", ch && ch->enabled},
            {"accepting", ch && ch->accepting},
            {"secret_set", ch && !ch->secretBox.empty()},
            {"external_store_id", ch ? ch->externalStoreId : ""},
            {"callback_url", ch ? ch->callbackUrl : ""},
            {"platform_gstin", ch ? ch->platformGstin : ""},
            {"webhook_path", path},
            {"webhook_url", path.empty() || c.app.config().publicOrigin.empty()
                                ? ""
                                : c.app.config().publicOrigin + path},
            {"unmapped_items",
             count("SELECT COUNT(*) FROM aggregator_mappings WHERE outlet_id = ? AND provider = ?"
                   " AND menu_item_id = ''")},
            {"dishes_needing_choice", dishesNeedingChoice(c.db, c.staff.outletId, p.name)},
            {"failed_callbacks",
             count("SELECT COUNT(*) FROM aggregator_callbacks WHERE outlet_id = ? AND provider = ?"
                   " AND state = 'failed'")},
            {"pending_callbacks",
             count("SELECT COUNT(*) FROM aggregator_callbacks WHERE outlet_id = ? AND provider = ?"
                   " AND state = 'queued'")},
            {"version", ch ? ch->version : 0},
        };
        providers.push_back(std::move(row));
    }
    return json::object{{"providers", std::move(providers)},
                        {"signature", json::object{{"event_id_header", kEventIdHeader},
                                                   {"timestamp_header", kTimestampHeader},
                                                   {"signature_header", kSignatureHeader},
                                                   {"scheme", kSignatureScheme}}}};
}

// Accepts the ASCII range from '!' to '~', which leaves out spaces, control characters and the
// bytes of non-ASCII UTF-8 text. An empty text would pass, so the caller checks the length first.
bool printableSecret(const std::string& s) {
    for (unsigned char ch : s)
        if (ch < '!' || ch > '~') return false;
    return true;
}

// A partial update guarded by a version number. Fields left out of the request keep their stored
// value, and all input is checked before the first write, so a refused request changes nothing.
ApiResult<json::value> saveProvider(Context& c) {
    auto p = providerOf(c);
    if (!p) return std::unexpected(p.error());
    BodyReader r(c.body);
    std::int64_t version = r.integer("version", 0, kMaxVersion);
    auto enabled = r.optionalBool("enabled");
    auto accepting = r.optionalBool("accepting");
    auto storeId = r.optionalText("external_store_id", 64);
    auto callbackUrl = r.optionalText("callback_url", 500);
    auto secret = r.optionalText("secret", 256);
    auto rotate = r.optionalBool("rotate_webhook");
    auto platformGstin = r.optionalText("platform_gstin", 20);
    if (r.error()) return std::unexpected(*r.error());
    // The number is put through typedGstin before it is checked, and that form is the one stored.
    // If nothing remains, the check is skipped, which lets an empty text clear the stored number.
    if (platformGstin) {
        *platformGstin = typedGstin(*platformGstin);
        if (!platformGstin->empty())
            if (auto ok = checkGstin(*platformGstin); !ok)
                return fieldError("platform_gstin", ok.error());
    }
    // Trimming comes before the length check, so padding does not count towards the 32 characters.
    // Unlike the callback URL and the GSTIN, an empty secret is refused: this request can replace
    // a secret but not remove it.
    if (secret) {
        *secret = trim(*secret);
        if (secret->size() < 32)
            return fieldError("secret", "Use at least 32 characters for the webhook secret.");
        if (!printableSecret(*secret))
            return fieldError("secret", "Use up to 256 printable characters without spaces.");
    }
    // An empty address skips the check and clears the stored one; other texts must pass
    // callbackUrlProblem, whose message goes back on the field.
    if (callbackUrl) {
        *callbackUrl = trim(*callbackUrl);
        if (!callbackUrl->empty())
            if (auto problem = callbackUrlProblem(*callbackUrl, c.app.config().faults))
                return fieldError("callback_url", *problem);
    }

    const std::string provider = (*p)->name;
    auto ch = findChannel(c.db, c.staff.outletId, provider);
    // A missing row counts as version 0. Say two devices both loaded version 3: the first save
    // raises it to 4, and the second, still sending 3, gets the 409 instead of overwriting
    // settings it has not seen. Two first saves are told apart the same way, as the first leaves
    // version 1.
    if ((ch ? ch->version : 0) != version)
        return refuse(
            409, "version_conflict",
            "These channel settings changed on another device. Review them and save again.");
    // A first save inserts a bare row at version 0 and reads it back, so the columns not named
    // here arrive with their database defaults. The shared UPDATE below can then fall back on ch
    // for each field left out, and raises the version to 1.
    if (!ch) {
        c.db.prepare(
                "INSERT INTO aggregator_channels (outlet_id, provider, webhook_path, version) "
                "VALUES (?, ?, ?, 0)")
            .with(c.staff.outletId, provider, newWebhookPath(provider))
            .run();
        ch = findChannel(c.db, c.staff.outletId, provider);
    }
    // Without a new secret the sealed box is written back unchanged. A new one is sealed under the
    // same "outlet:provider" text that channelSecret uses to open it.
    std::string box =
        secret ? sealSecret(c.app.channelKey(), c.staff.outletId + ":" + provider, *secret)
               : ch->secretBox;
    // The row holds a single path, so rotating replaces the old one, and the platform has to be
    // given the new address. Without the flag the path stays the same across saves.
    std::string path = rotate.value_or(false) ? newWebhookPath(provider) : ch->webhookPath;
    c.db.prepare(
            "UPDATE aggregator_channels SET enabled = ?, accepting = ?, external_store_id = ?, "
            "callback_url = ?,"
            " secret_box = ?, webhook_path = ?, platform_gstin = ?, version = version + 1 WHERE "
            "outlet_id = ? AND provider = ?")
        .with(enabled.value_or(ch->enabled), accepting.value_or(ch->accepting),
              trim(storeId.value_or(ch->externalStoreId)), callbackUrl.value_or(ch->callbackUrl),
              box, path, platformGstin.value_or(ch->platformGstin), c.staff.outletId, provider)
        .run();
    // The answer carries neither the raised version nor a rotated path. A client has to load the
    // provider list again before its next save, or its old version will be refused.
    return json::object{{"saved", true}};
}

ApiResult<json::value> listMappings(Context& c) {
    auto p = providerOf(c);
    if (!p) return std::unexpected(p.error());
    return json::object{{"mappings", mappingsJson(c.db, c.staff.outletId, (*p)->name)}};
}

// Maps catalogue items to dishes of the same name. It covers the pasted items and also the stored
// ones not set by hand, so running it with an empty list retries the stored items against the
// current menu.
ApiResult<json::value> autoMatch(Context& c) {
    auto p = providerOf(c);
    if (!p) return std::unexpected(p.error());
    const std::string provider = (*p)->name;
    BodyReader r(c.body);
    const json::array* items = r.array("items", 2000);
    // This check must come before the loop, which dereferences the items pointer.
    if (r.error()) return std::unexpected(*r.error());
    std::vector<std::pair<std::string, std::string>> wanted;
    // The whole list is checked before the first row is written, so one bad entry refuses the
    // request as a whole. Errors name the entry by its zero-based position: an empty name in the
    // fourth entry is reported as "items[3].name".
    for (std::size_t i = 0; i < items->size(); ++i) {
        std::string at = "items[" + std::to_string(i) + "]";
        if (!(*items)[i].is_object())
            return fieldError(at, "Each catalogue item needs an id and a name.");
        BodyReader ir((*items)[i].as_object());
        std::string id = trim(ir.text("external_item_id", 64));
        std::string name = trim(ir.text("name", 120));
        if (ir.error()) return fieldError(at + "." + ir.error()->field, ir.error()->message);
        if (!std::regex_match(id, kExternalId))
            return fieldError(at + ".external_item_id", "Use 1 to 64 letters, digits, _ . : or -.");
        if (name.empty()) return fieldError(at + ".name", "Each catalogue item needs a name.");
        wanted.emplace_back(id, name);
    }
    // What was pasted, and every item already known that was not set by hand.
    auto known = c.db.prepare(
                         "SELECT external_item_id, external_name FROM aggregator_mappings WHERE "
                         "outlet_id = ? AND provider = ?"
                         " AND origin <> 'manual'")
                     .with(c.staff.outletId, provider);
    while (known.step()) wanted.emplace_back(known.text(0), known.text(1));

    // Prepared once and run again for each item below. By now the stored items have been copied
    // into wanted, so the writes that follow do not touch a table that is still being read.
    auto manual = c.db.prepare(
        "SELECT menu_item_id FROM aggregator_mappings WHERE outlet_id = ? AND provider = ? AND "
        "external_item_id = ?"
        " AND origin = 'manual'");
    // NOCASE folds only ASCII letters, so "Masala Dosa" finds "masala dosa", but accented letters
    // must match exactly. When several dishes share a name, the one with the lowest position wins.
    auto byName = c.db.prepare(
        "SELECT id FROM menu_items WHERE outlet_id = ? AND name = ? COLLATE NOCASE ORDER BY "
        "position LIMIT 1");
    // Pasted items stand ahead of stored ones in wanted, so the first sight of an id carries the
    // newest name. If "A1" is pasted as "Veg Roll" and stored as "Roll", "Veg Roll" is used and
    // the stored entry is skipped, and "A1" is counted once.
    std::set<std::string> seen;
    std::int64_t matched = 0, unmatched = 0;
    for (const auto& [id, name] : wanted) {
        if (!seen.insert(id).second) continue;
        // A statement that has been stepped must be reset before new values are bound to it; the
        // same holds for byName below.
        manual.reset();
        manual.with(c.staff.outletId, provider, id);
        // A choice made by hand is counted but not rewritten, and its external name stays as
        // stored, even if another name was pasted.
        if (manual.step()) {
            (manual.text(0).empty() ? unmatched : matched) += 1;
            continue;
        }
        byName.reset();
        byName.with(c.staff.outletId, name);
        std::string dish = byName.step() ? byName.text(0) : "";
        (dish.empty() ? unmatched : matched) += 1;
        // Items without a match are stored too, with an empty dish and origin, so they show up as
        // unmapped. This also clears an earlier match by name if the dish has since been renamed
        // or removed.
        storeMapping(c.db, c.staff.outletId, provider, id, name, dish, dish.empty() ? "" : "name",
                     true);
    }
    return json::object{{"mappings", mappingsJson(c.db, c.staff.outletId, provider)},
                        {"matched", matched},
                        {"unmatched", unmatched}};
}

// Sets or clears one mapping by hand, creating the row if the item was not known before. The id
// comes from the path, so a malformed one is answered with 404 and not with a field error.
ApiResult<json::value> setMapping(Context& c) {
    auto p = providerOf(c);
    if (!p) return std::unexpected(p.error());
    const std::string provider = (*p)->name;
    const std::string& id = c.params.at("external_item_id");
    if (!std::regex_match(id, kExternalId))
        return refuse(404, "not_found", "There is no such aggregator item.");
    BodyReader r(c.body);
    std::string name = trim(r.text("external_name", 120));
    std::string dish = r.text("menu_item_id", 160, false);
    if (r.error()) return std::unexpected(*r.error());
    if (name.empty()) return fieldError("external_name", "Give the aggregator item's name.");
    // The dish must belong to the caller's own outlet. An empty dish skips this check because it
    // means the item is to be unmapped.
    if (!dish.empty()) {
        auto s = c.db.prepare("SELECT 1 FROM menu_items WHERE outlet_id = ? AND id = ?")
                     .with(c.staff.outletId, dish);
        if (!s.step()) return fieldError("menu_item_id", "This dish is not on the outlet's menu.");
    }
    // With a dish the origin becomes 'manual', which shields the row from later runs of autoMatch.
    // Clearing the dish also clears the origin, so the next run may fill the row again by name.
    // keepManual is false here so that one manual choice can replace another.
    storeMapping(c.db, c.staff.outletId, provider, id, name, dish, dish.empty() ? "" : "manual",
                 false);
    return json::object{{"mappings", mappingsJson(c.db, c.staff.outletId, provider)}};
}

// The table lists only the exceptions: a dish without a row is offered on the channel. New dishes
// therefore appear on each channel until someone switches them off.
std::set<std::string> dishesOff(Db& db, const std::string& outletId, const std::string& provider) {
    auto s =
        db.prepare(
              "SELECT menu_item_id FROM aggregator_items_off WHERE outlet_id = ? AND provider = ?")
            .with(outletId, provider);
    std::set<std::string> off;
    while (s.step()) off.insert(s.text(0));
    return off;
}

// Both flags must be true: the dish's own availability and the one derived from inventory. It says
// nothing about the channel, which dishesOff covers.
bool onCounter(const json::object& item) {
    return item.at("available").as_bool() && item.at("inventory_available").as_bool();
}

// Unlike channelMenu, this leaves no dish out. Counter and channel state are reported as separate
// flags, so the settings screen can show why a dish is not being offered.
ApiResult<json::value> listItems(Context& c) {
    auto p = providerOf(c);
    if (!p) return std::unexpected(p.error());
    auto off = dishesOff(c.db, c.staff.outletId, (*p)->name);
    DishGroups groups = menuOptionGroups(c.db, c.staff.outletId);
    json::array items;
    for (const auto& v : menuItemsJson(c.db, c.staff.outletId)) {
        const auto& item = v.as_object();
        std::string id(item.at("id").as_string());
        ChannelChoices choices = channelChoices(c.db, c.staff.outletId, groups, id);
        items.push_back(json::object{{"id", id},
                                     {"name", item.at("name")},
                                     {"category", item.at("category")},
                                     {"price_minor", item.at("price_minor")},
                                     {"pos_available", onCounter(item)},
                                     {"channel_enabled", !off.contains(id)},
                                     {"required_groups", std::move(choices.groups)},
                                     {"needs_choice", std::move(choices.missing)}});
    }
    return json::object{{"items", std::move(items)}};
}

ApiResult<json::value> setItem(Context& c) {
    auto p = providerOf(c);
    if (!p) return std::unexpected(p.error());
    BodyReader r(c.body);
    auto available = r.optionalBool("available");
    if (r.error()) return std::unexpected(*r.error());
    // A missing flag is refused rather than given a default, since either default would silently
    // switch the dish on or off.
    if (!available)
        return fieldError("available", "Say whether the dish is offered on this channel.");
    const std::string& id = c.params.at("id");
    auto s = c.db.prepare("SELECT 1 FROM menu_items WHERE outlet_id = ? AND id = ?")
                 .with(c.staff.outletId, id);
    if (!s.step()) return refuse(404, "not_found", "This dish is not on the outlet's menu.");
    // Switching on deletes the exception row and switching off adds one. Repeating either request
    // is harmless: the DELETE then finds nothing and OR IGNORE skips the duplicate.
    if (*available)
        c.db.prepare(
                "DELETE FROM aggregator_items_off WHERE outlet_id = ? AND provider = ? AND "
                "menu_item_id = ?")
            .with(c.staff.outletId, std::string((*p)->name), id)
            .run();
    else
        c.db.prepare(
                "INSERT OR IGNORE INTO aggregator_items_off (outlet_id, provider, menu_item_id) "
                "VALUES (?, ?, ?)")
            .with(c.staff.outletId, std::string((*p)->name), id)
            .run();
    return json::object{{"saved", true}};
}

// Builds the menu as the channel would offer it: only dishes that are on the counter and not
// switched off, grouped by category. A category is created by its first offered dish, so empty
// ones never appear.
ApiResult<json::value> channelMenu(Context& c) {
    auto p = providerOf(c);
    if (!p) return std::unexpected(p.error());
    auto off = dishesOff(c.db, c.staff.outletId, (*p)->name);
    json::array categories;
    // Maps a category name to its index in categories. An index stays valid when push_back
    // reallocates the array, where a pointer or reference to an element would not.
    std::map<std::string, std::size_t> where;
    for (const auto& v : menuItemsJson(c.db, c.staff.outletId)) {
        const auto& item = v.as_object();
        std::string id(item.at("id").as_string());
        if (off.contains(id) || !onCounter(item)) continue;
        std::string category(item.at("category").as_string());
        // The current size is the index the new entry is about to get. With two categories
        // present, the first dish of a third stores index 2 and the push_back below fills that
        // slot; later dishes find 2 and leave the array's length alone.
        auto [it, fresh] = where.try_emplace(category, categories.size());
        if (fresh) categories.push_back(json::object{{"name", category}, {"items", json::array{}}});
        categories[it->second].as_object()["items"].as_array().push_back(
            json::object{{"id", id},
                         {"name", item.at("name")},
                         {"description", item.at("description")},
                         {"price_minor", item.at("price_minor")},
                         {"dietary", item.at("dietary")},
                         {"option_groups", item.at("option_groups")}});
    }
    auto outlet = c.db.prepare(
                          "SELECT o.name, t.currency FROM outlets o JOIN tenants t ON t.id = "
                          "o.tenant_id WHERE o.id = ?")
                      .with(c.staff.outletId);
    outlet.step();
    return json::object{
        {"provider", (*p)->name},
        {"outlet", json::object{{"id", c.staff.outletId}, {"name", outlet.text(0)}}},
        {"currency", outlet.text(1)},
        {"generated_at", nowIso()},
        {"categories", std::move(categories)}};
}

// Two dishes the sandbox can order right now: on the counter, on the
// channel and with a default for every required choice.
std::vector<json::object> sandboxDishes(Context& c) {
    auto off = dishesOff(c.db, c.staff.outletId, "sandbox");
    DishGroups groups = menuOptionGroups(c.db, c.staff.outletId);
    std::vector<json::object> out;
    for (const auto& v : menuItemsJson(c.db, c.staff.outletId)) {
        const auto& item = v.as_object();
        std::string id(item.at("id").as_string());
        if (!onCounter(item) || off.contains(id)) continue;
        // A dish without max_servings has no such limit and passes; one that is down to zero
        // servings is left out.
        if (item.contains("max_servings") && item.at("max_servings").as_int64() < 1) continue;
        if (!channelChoices(c.db, c.staff.outletId, groups, id).missing.empty()) continue;
        out.push_back(item);
        // Stops at the first two that qualify in menu order, which also spares the option lookup
        // for the remaining dishes.
        if (out.size() == 2) break;
    }
    return out;
}

// Runs a test order through the real webhook entry point by a direct call, with no network
// request. The sandbox must be enabled, have a secret and have at least one dish to order; each
// missing condition gets its own 409 message.
ApiResult<json::value> sandboxOrder(Context& c) {
    auto ch = findChannel(c.db, c.staff.outletId, "sandbox");
    if (!ch || !ch->enabled)
        return refuse(409, "channel_off", "Switch the sandbox on in its settings first.");
    auto secret = channelSecret(c.app, *ch);
    if (!secret)
        return refuse(409, "secret_missing", "Save a webhook secret for the sandbox first.");
    auto dishes = sandboxDishes(c);
    if (dishes.empty())
        return refuse(409, "nothing_available", "No dish is available on the sandbox right now.");

    std::string external = "SBX-" + randomHex(3);
    json::array items;
    // The quantity follows the position: the first dish is ordered once and the second twice. With
    // only one dish available the order has a single line.
    for (std::size_t i = 0; i < dishes.size(); ++i)
        items.push_back(
            json::object{{"external_item_id", "sbx-" + std::string(dishes[i].at("id").as_string())},
                         {"name", dishes[i].at("name")},
                         {"quantity", static_cast<std::int64_t>(i + 1)},
                         {"notes", ""}});
    // Serialized once, because the signature covers the exact bytes. The same string is signed and
    // then sent as the body.
    std::string body = json::serialize(json::object{{"external_order_id", external},
                                                    {"customer_name", "Sandbox guest"},
                                                    {"notes", "Test order from the sandbox"},
                                                    {"items", std::move(items)}});
    // Signed and handed to the webhook exactly as an integrator's request.
    std::string eventId = "sbx_" + randomHex(12);
    // Whole seconds since the epoch, so 1700000000123 ms becomes "1700000000". The signature and
    // the header must carry this same text.
    std::string timestamp = std::to_string(nowMillis() / 1000);
    ApiRequest hook;
    hook.method = "POST";
    hook.path = ch->webhookPath;
    hook.headers = {
        {"content-type", "application/json"},
        {lowerAscii(kEventIdHeader), eventId},
        {lowerAscii(kTimestampHeader), timestamp},
        {lowerAscii(kSignatureHeader), webhookSignature(*secret, timestamp, eventId, body)}};
    // The move has to stay after the headers are built, since webhookSignature reads body there.
    hook.body = std::move(body);
    WebhookOutcome outcome = acceptWebhook(c.app, c.db, hook);
    auto answer = parseObject(outcome.response.body);
    if (outcome.response.status != 200) {
        std::string message = "The sandbox order was refused.";
        // The webhook's own message is passed on when its answer is an object with an error;
        // otherwise the general text stands.
        if (answer && answer->contains("error"))
            message = std::string(answer->at("error").at("message").as_string());
        // A 401 from the webhook concerns the simulated request's signature, not the manager's
        // session, so it is turned into a 409. Other statuses pass through unchanged.
        return refuse(outcome.response.status == 401 ? 409 : outcome.response.status,
                      "sandbox_refused", message);
    }
    // A 200 whose body is not a JSON object still counts as success, with a null result.
    return json::object{{"external_order_id", external},
                        {"result", answer ? json::value(*answer) : json::value()}};
}

// Returns the outlet's 200 newest callbacks by seq, whatever their state or provider. Older ones
// are still counted in listProviders but do not appear here.
ApiResult<json::value> listOutbox(Context& c) {
    auto s = c.db.prepare(
                     "SELECT id, provider, event, external_order_id, created_at, state, attempts, "
                     "last_error"
                     " FROM aggregator_callbacks WHERE outlet_id = ? ORDER BY seq DESC LIMIT 200")
                 .with(c.staff.outletId);
    json::array callbacks;
    while (s.step())
        callbacks.push_back(json::object{{"id", s.text(0)},
                                         {"provider", s.text(1)},
                                         {"event", s.text(2)},
                                         {"external_order_id", s.text(3)},
                                         {"created_at", s.text(4)},
                                         {"state", s.text(5)},
                                         {"attempts", s.integer(6)},
                                         {"last_error", s.text(7)}});
    return json::object{{"callbacks", std::move(callbacks)}};
}

ApiResult<json::value> retryCallback(Context& c) {
    auto s = c.db.prepare("SELECT state FROM aggregator_callbacks WHERE outlet_id = ? AND id = ?")
                 .with(c.staff.outletId, c.params.at("id"));
    // This lookup is what ties the callback to the caller's outlet. The UPDATE below filters by id
    // alone, so it must not run before this check.
    if (!s.step())
        return refuse(404, "not_found", "This status callback does not exist at this outlet.");
    // A queued callback already has its tries ahead of it, and a reset would wipe its attempt
    // count and waiting time.
    if (s.text(0) != "failed")
        return refuse(409, "not_failed", "Only a failed callback can be retried.");
    // A fresh round of tries, starting now.
    c.db.prepare(
            "UPDATE aggregator_callbacks SET state = 'queued', attempts = 0, next_attempt_ms = 0 "
            "WHERE id = ?")
        .with(c.params.at("id"))
        .run();
    // Deferred until after the commit because the worker runs on its own thread: woken earlier, it
    // could look while the row still reads 'failed' and go back to waiting. The lambda captures
    // the App and not the Context, so it does not depend on the request's objects.
    c.after.committed.push_back([&app = c.app] { app.callbackWorker().wake(); });
    return json::object{{"queued", true}};
}

// Sends on the request's own thread, so the answer comes only when the outlet's queued callbacks
// have each been tried, and the counts describe that one pass.
ApiResult<json::value> deliverNow(Context& c) {
    DeliveryCount n = c.app.callbackWorker().deliverNow(c.staff.outletId);
    return json::object{{"delivered", n.delivered}, {"failed", n.failed}};
}

}  // namespace

// Binds each handler to its path; all routes are limited to managers of an outlet. The names in
// braces are the keys the handlers look up with c.params.at, so a placeholder and its handler must
// be renamed together.
void addChannelRoutes(Routes& routes) {
    routes.add({.method = "GET",
                .path = "/aggregators",
                .access = Access::Outlet,
                .roles = kManagers,
                .handler = listProviders});
    routes.add({.method = "PATCH",
                .path = "/aggregators/{provider}",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = saveProvider});
    routes.add({.method = "GET",
                .path = "/aggregators/{provider}/mappings",
                .access = Access::Outlet,
                .roles = kManagers,
                .handler = listMappings});
    routes.add({.method = "POST",
                .path = "/aggregators/{provider}/mappings/auto",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = autoMatch});
    routes.add({.method = "PUT",
                .path = "/aggregators/{provider}/mappings/{external_item_id}",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = setMapping});
    // The path names no provider: a default belongs to a dish and an option group and so applies
    // to all channels alike.
    routes.add({.method = "PUT",
                .path = "/aggregators/option-defaults/{menu_item_id}/{group_id}",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = setOptionDefault});
    routes.add({.method = "GET",
                .path = "/aggregators/{provider}/items",
                .access = Access::Outlet,
                .roles = kManagers,
                .handler = listItems});
    routes.add({.method = "PATCH",
                .path = "/aggregators/{provider}/items/{id}",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = setItem});
    routes.add({.method = "GET",
                .path = "/aggregators/{provider}/menu",
                .access = Access::Outlet,
                .roles = kManagers,
                .handler = channelMenu});
    // "sandbox" is a literal here because sandboxOrder looks up that provider by name and reads no
    // path parameter.
    routes.add({.method = "POST",
                .path = "/aggregators/sandbox/test-order",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = sandboxOrder});
    routes.add({.method = "GET",
                .path = "/aggregators/outbox",
                .access = Access::Outlet,
                .roles = kManagers,
                .handler = listOutbox});
    routes.add({.method = "POST",
                .path = "/aggregators/outbox/{id}/retry",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = retryCallback});
    // Sends while holding no write lock: the worker records each try itself.
    routes.add({.method = "POST",
                .path = "/aggregators/outbox/deliver",
                .access = Access::Outlet,
                .roles = kManagers,
                .handler = deliverNow});
}

}  // namespace edge
