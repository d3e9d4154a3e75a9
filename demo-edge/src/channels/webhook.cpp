// Orders from the delivery platforms: POST /hooks/{provider}/{path}, signed
// with the channel's secret, placed on the same path as every other order.
#include "core/body.hpp"
#include "channels/channel_crypto.hpp"
#include "channels/channels.hpp"
#include "channels/option_defaults.hpp"
#include "core/clock.hpp"
#include "menu/option_groups.hpp"
#include "orders/order_record.hpp"
#include "orders/placement.hpp"
#include "orders/service_points.hpp"

#include <curl/curl.h>

#include <charconv>
#include <memory>
#include <regex>

namespace edge {
namespace {

// Turns a signed webhook into an order inside one transaction and answers the platform in JSON.
// serveWebhook opens the transaction; acceptWebhook finds the channel by its path, checks the
// signature and answers repeated events; place reads the body, matches items to dishes, fills in
// default options and hands the lines to the ordinary order path. The keep flag travels back with
// the answer and decides whether the writes are committed, which lets some refusals leave mappings
// behind. callbackUrlProblem stands apart and checks addresses for status callbacks.
constexpr std::size_t kMaxWebhookBody = 256 * 1024;
constexpr std::size_t kMaxLines = 50;
const std::regex kExternalId("^[A-Za-z0-9_.:-]{1,64}$");
const std::regex kEventId("^[A-Za-z0-9_.:-]{1,128}$");

// Entries of `extra` land inside the error object beside code and message, as the list of unmapped
// items does.
ApiResponse refusal(unsigned status, const std::string& code, const std::string& message,
                    json::object extra = {}) {
    json::object error{{"code", code}, {"message", message}};
    for (auto& [k, v] : extra) error[k] = std::move(v);
    return jsonResponse(status, json::object{{"error", std::move(error)}});
}

// One answer serves a missing header, an unreadable or stale timestamp and a wrong signature, so
// the caller is not told which check failed. The trailing underscore is needed because `unsigned`
// is a C++ keyword.
ApiResponse unsigned_() {
    return refusal(401, "invalid_signature",
                   "The request is not signed with this channel's secret, or it is too old.");
}

// The whole text must be a number: "1700000000" is read, while "170000x" is refused because
// parsing stops before the end. At most 12 characters also keeps the later subtraction far from
// overflow.
std::optional<std::int64_t> seconds(const std::string& text) {
    std::int64_t value = 0;
    if (text.empty() || text.size() > 12) return std::nullopt;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
    return value;
}

struct Item {
    std::string externalId, name, notes;
    std::int64_t quantity = 0;
    json::array options;  // choice IDs from the exported channel menu
};

// The dish's own name travels with its ID because refusals name the dish as the outlet's menu
// does, not as the platform does.
struct Resolved {
    std::string menuItemId, name;
};

// The channel's mapping, else a dish of exactly that name (remembered as
// matched by name); an item with neither is remembered as not mapped.
std::optional<Resolved> resolve(Db& db, const Channel& ch, const Item& item) {
    auto mapped = db.prepare(
                        "SELECT m.menu_item_id, i.name FROM aggregator_mappings m JOIN menu_items "
                        "i ON i.id = m.menu_item_id"
                        " AND i.outlet_id = m.outlet_id WHERE m.outlet_id = ? AND m.provider = ? "
                        "AND m.external_item_id = ?")
                      .with(ch.outletId, ch.provider, item.externalId);
    // The join drops a mapping whose menu_item_id matches no dish, such as the empty one stored
    // for an unmapped item. Such an item is tried by name again on each order, so adding a dish of
    // that name is enough for the next one.
    if (mapped.step()) return Resolved{mapped.text(0), mapped.text(1)};
    auto byName =
        db.prepare(
              "SELECT id, name FROM menu_items WHERE outlet_id = ? AND name = ? COLLATE NOCASE"
              " AND retired = 0 ORDER BY position LIMIT 1")
            .with(ch.outletId, item.name);
    std::optional<Resolved> found;
    if (byName.step()) found = Resolved{byName.text(0), byName.text(1)};
    storeMapping(db, ch.outletId, ch.provider, item.externalId, item.name,
                 found ? found->menuItemId : "", found ? "name" : "", true);
    return found;
}

// Stops at the first bad item, so either every item is returned or none. The list must hold 1 to
// 50 items, each with a quantity from 1 to 20.
ApiResult<std::vector<Item>> readItems(BodyReader& r) {
    const json::array* list = r.array("items", kMaxLines);
    // Has to come before the loop, which dereferences `list`.
    if (r.error()) return std::unexpected(*r.error());
    std::vector<Item> items;
    for (std::size_t i = 0; i < list->size(); ++i) {
        std::string at = "items[" + std::to_string(i) + "]";
        if (!(*list)[i].is_object()) return fieldError(at, "Each item must be an object.");
        BodyReader ir((*list)[i].as_object());
        Item item{ir.text("external_item_id", 64),
                  trim(ir.text("name", 120)),
                  trim(ir.optionalText("notes", 200).value_or("")),
                  ir.integer("quantity", 1, 20),
                  {}};
        // Options may be left out. Their IDs are checked here for type and length only, not
        // against the menu.
        if (const json::array* options = ir.array("options", 20, false)) {
            for (const auto& v : *options) {
                if (!v.is_string() || v.as_string().empty() || v.as_string().size() > 160) {
                    ir.invalid("options", "List the chosen options by their choice IDs.");
                    break;
                }
                item.options.push_back(v);
            }
        }
        // Puts the item's position before the field, so a bad quantity in the third item is
        // reported as "items[2].quantity".
        if (ir.error()) return fieldError(at + "." + ir.error()->field, ir.error()->message);
        if (!std::regex_match(item.externalId, kExternalId))
            return fieldError(at + ".external_item_id", "Use 1 to 64 letters, digits, _ . : or -.");
        if (item.name.empty()) return fieldError(at + ".name", "Each item needs its name.");
        items.push_back(std::move(item));
    }
    if (items.empty()) return fieldError("items", "An order needs at least one item.");
    return items;
}

// The answer kept for the order, given again to a repeated event or order.
ApiResponse placed(Db& db, const std::string& orderId) {
    // Reads the order as it stands now. An order resent under a new event ID therefore shows its
    // present status, while a repeated event gets the stored text of the first answer.
    json::object order = orderJson(db, orderId);
    json::object answer{{"order_id", order.at("id")},
                        {"order_number", order.at("number")},
                        {"status", order.at("status")},
                        {"total_minor", order.at("total_minor")}};
    if (order.contains("service")) answer["token_number"] = order.at("service").at("token_number");
    return jsonResponse(200, answer);
}

// Expects a request whose signature and event ID were already checked. Outcomes built without a
// second value have keep false, so whatever was written on the way to them is not committed.
WebhookOutcome place(App& app, Db& db, const ApiRequest& request, const Channel& ch,
                     const std::string& eventId) {
    auto body = parseObject(request.body);
    if (!body) return {errorResponse(body.error())};
    BodyReader r(*body);
    std::string externalOrderId = r.text("external_order_id", 64);
    std::string customer = trim(r.optionalText("customer_name", 100).value_or(""));
    std::string notes = trim(r.optionalText("notes", 500).value_or(""));
    if (r.error()) return {errorResponse(*r.error())};
    if (!std::regex_match(externalOrderId, kExternalId))
        return {errorResponse({400, "invalid_request", "Use 1 to 64 letters, digits, _ . : or -.",
                               "external_order_id"})};
    auto items = readItems(r);
    if (!items) return {errorResponse(items.error())};

    // Looked up before any item is resolved, so a resent order neither changes mappings nor
    // reserves stock twice.
    auto earlier = db.prepare(
                         "SELECT order_id FROM aggregator_orders WHERE outlet_id = ? AND provider "
                         "= ? AND external_order_id = ?")
                       .with(ch.outletId, ch.provider, externalOrderId);
    if (earlier.step())
        return {placed(db, earlier.text(0))};  // the platform resent an order it already placed

    json::array lines;
    json::array unmapped;
    std::vector<std::string> names;
    DishGroups groups = menuOptionGroups(db, ch.outletId);
    // Only the first line's problem is kept, but the loop goes on so that every item is resolved
    // and its mapping stored.
    std::optional<ApiError> missingChoice;
    for (const auto& item : *items) {
        auto dish = resolve(db, ch, item);
        if (!dish) {
            // Collected rather than refused at once, so one answer lists every unmapped item.
            unmapped.push_back(
                json::object{{"external_item_id", item.externalId}, {"name", item.name}});
            continue;
        }
        // A copy, because fillDefaults adds to the list it is given.
        json::array options = item.options;
        if (auto filled =
                fillDefaults(db, ch.outletId, groups, dish->menuItemId, dish->name, options);
            !filled && !missingChoice)
            missingChoice = filled.error();
        names.push_back(dish->name);
        json::object line{
            {"menu_item_id", dish->menuItemId}, {"quantity", item.quantity}, {"notes", item.notes}};
        if (!options.empty()) line["options"] = std::move(options);
        lines.push_back(std::move(line));
    }
    if (!unmapped.empty())
        return {
            // Returned with keep set: the rows resolve stored for the unknown items must survive
            // the refusal, or there would be nothing to map.
            refusal(422, "unmapped_items",
                    "Some items are not mapped to a dish yet. Map them and send the order again.",
                    {{"items", std::move(unmapped)}}),
            true};
    auto off = db.prepare(
        "SELECT 1 FROM aggregator_items_off WHERE outlet_id = ? AND provider = ? AND menu_item_id "
        "= ?");
    // `names` and `lines` grow together, so the same index gives the dish name for the message.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The statement is reused for each line and must be reset before new values are bound.
        off.reset();
        off.with(ch.outletId, ch.provider, std::string(lines[i].at("menu_item_id").as_string()));
        if (off.step())
            return {refusal(409, "item_unavailable",
                            names[i] + " is not available on this channel right now.")};
    }
    // Kept like the mapping of an unknown item: the owner then sees the dish
    // that needs a choice on the mapping screen.
    if (missingChoice) return {errorResponse(*missingChoice), true};

    // The ordinary order path: menu prices, options, tickets, billing snapshot
    // and stock reservation, inside this same transaction.
    PathParams params;
    // The order path expects a signed-in staff member, so the channel stands in as one, tied to
    // its own tenant and outlet.
    Context c{app,
              db,
              request,
              params,
              Staff{"channel:" + ch.provider, ch.tenantId, "channel", ch.outletId, ""},
              {},
              {}};
    // Not null here, since acceptWebhook has already looked this provider up.
    const Provider* provider = findProvider(ch.provider);
    auto orderId = placeOrder(
        c, {"channel:" + ch.provider, provider->label, ch.provider, customer, notes, &lines});
    if (!orderId) return {errorResponse(orderId.error())};
    // The token has to be assigned before the answer is built, because placed copies token_number
    // from the order's service part.
    assignToken(db, ch.outletId, *orderId, "takeaway", ch.provider, ch.provider);
    ApiResponse answer = placed(db, *orderId);
    // This row links the order to the platform. The status triggers read it to queue callbacks, so
    // a status change made before it exists queues none. It also makes a resend of the same
    // external order ID find this order.
    db.prepare(
          "INSERT INTO aggregator_orders (order_id, outlet_id, provider, external_order_id, "
          "answer) VALUES (?, ?, ?, ?, ?)")
        .with(*orderId, ch.outletId, ch.provider, externalOrderId, answer.body)
        .run();
    // Events are stored only for a placed order. A refused event can therefore be sent again under
    // the same ID once the cause is settled, and is then processed afresh.
    db.prepare(
          "INSERT INTO aggregator_events (outlet_id, provider, event_id, body, created_at) VALUES "
          "(?, ?, ?, ?, ?)")
        .with(ch.outletId, ch.provider, eventId, answer.body, nowIso())
        .run();
    return {answer, true};
}

}  // namespace

// The order of checks matters: nothing stored is returned, and no order is read, until the
// signature has matched. The caller owns the transaction and must honour `keep`.
WebhookOutcome acceptWebhook(App& app, Db& db, const ApiRequest& request) {
    // /hooks/{provider}/{path}; an unknown, rotated or switched-off path is simply not there.
    constexpr std::string_view prefix = "/hooks/";
    // The path must begin with the prefix. "/hooks/swiggy/abc" leaves "swiggy/abc", and the part
    // before the slash is the provider.
    std::string rest = request.path.substr(prefix.size());
    auto slash = rest.find('/');
    if (slash == std::string::npos || !findProvider(rest.substr(0, slash)))
        return {refusal(404, "not_found", "Not found.")};
    // The stored webhook_path is the full path including the prefix, so it is compared with
    // request.path and not with `rest`.
    auto s =
        db.prepare(
              "SELECT outlet_id FROM aggregator_channels WHERE provider = ? AND webhook_path = ?")
            .with(rest.substr(0, slash), request.path);
    std::optional<Channel> ch;
    if (s.step()) ch = findChannel(db, s.text(0), rest.substr(0, slash));
    if (!ch || !ch->enabled) return {refusal(404, "not_found", "Not found.")};
    if (request.method != "POST")
        return {refusal(405, "method_not_allowed", "This method is not allowed here.")};

    std::string eventId = request.header("x-tabrix-event-id");
    std::string timestamp = request.header("x-tabrix-timestamp");
    std::string signature = request.header("x-tabrix-signature");
    auto sent = seconds(timestamp);
    auto secret = channelSecret(app, *ch);
    if (!secret || !sent || signature.empty() || !std::regex_match(eventId, kEventId))
        return {unsigned_()};
    // The limit works both ways: a timestamp 300 seconds old or 300 seconds ahead still passes,
    // 301 does not.
    std::int64_t skew = nowMillis() / 1000 - *sent;
    if (skew > kWebhookSkewSeconds || skew < -kWebhookSkewSeconds) return {unsigned_()};
    // The signature covers the timestamp exactly as sent, the event ID and the raw body, so the
    // header text is passed on and not the parsed number.
    if (!sameSecretText(signature, webhookSignature(*secret, timestamp, eventId, request.body)))
        return {unsigned_()};

    // Asked before `accepting`, so a platform repeating an event still gets its first answer after
    // the outlet has paused the channel.
    auto seen = db.prepare(
                      "SELECT body FROM aggregator_events WHERE outlet_id = ? AND provider = ? AND "
                      "event_id = ?")
                    .with(ch->outletId, ch->provider, eventId);
    if (seen.step()) return {ApiResponse{200, seen.text(0), {}}};
    if (!ch->accepting)
        return {refusal(409, "not_accepting",
                        "The outlet is not taking orders on this channel right now.")};
    if (request.body.size() > kMaxWebhookBody)
        return {refusal(413, "too_large", "The order is too large.")};
    return place(app, db, request, *ch, eventId);
}

ApiResponse serveWebhook(App& app, const ApiRequest& request) {
    Db& db = app.db();
    Transaction tx(db);
    WebhookOutcome outcome = acceptWebhook(app, db, request);
    // Without the commit, everything written during the request is dropped, including the partial
    // work of an order that failed.
    if (outcome.keep) tx.commit();
    return outcome.response;
}

// Empty means the address may be used; otherwise the text is the message to show. Only the address
// itself is examined, and no connection is made.
std::optional<std::string> callbackUrlProblem(const std::string& url, bool allowLoopbackHttp) {
    struct Free {
        void operator()(CURLU* u) const { curl_url_cleanup(u); }
    };
    struct FreeText {
        void operator()(char* p) const { curl_free(p); }
    };
    std::unique_ptr<CURLU, Free> parsed(curl_url());
    const char* bad = "Use an https:// address for status callbacks.";
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return bad;
    // A part the address does not have comes back as empty text. The result is copied before
    // `held` releases the buffer libcurl allocated.
    auto part = [&](CURLUPart which) {
        char* raw = nullptr;
        if (curl_url_get(parsed.get(), which, &raw, 0) != CURLUE_OK) return std::string();
        std::unique_ptr<char, FreeText> held(raw);
        return std::string(raw);
    };
    if (!part(CURLUPART_USER).empty() || !part(CURLUPART_PASSWORD).empty())
        return "A status callback address must not carry a user name or password.";
    std::string scheme = part(CURLUPART_SCHEME);
    std::string host = part(CURLUPART_HOST);
    if (host.empty()) return bad;
    if (scheme == "https") return std::nullopt;
    static const std::regex kLoopback(R"(^(127\.\d{1,3}\.\d{1,3}\.\d{1,3}|\[::1\])$)");
    bool loopback = std::regex_match(host, kLoopback);
    if (scheme == "http" && allowLoopbackHttp && loopback) return std::nullopt;
    return bad;
}

}  // namespace edge
