// Tables of the delivery channels. Callbacks are queued by triggers, so a
// status change made by any route (counter, kitchen, hand-over, corrections)
// reaches the platform without each route knowing about channels.
#include "channels/channels.hpp"
#include "storage/schema.hpp"

#include <array>
#include <string>

namespace edge {
namespace {

// One callback row for the channel order NEW refers to through `orderColumn`;
// the sandbox has nobody to call, so its callbacks are recorded as delivered.
std::string queue(const char* event, const char* orderColumn, const char* condition = "1") {
    return std::string(
               "INSERT OR IGNORE INTO aggregator_callbacks (id, order_id, outlet_id, provider, "
               "event, external_order_id,"
               " created_at, state) SELECT 'cb_' || lower(hex(randomblob(12))), a.order_id, "
               "a.outlet_id, a.provider, '") +
           event +
           "', a.external_order_id, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'),"
           " CASE a.provider WHEN 'sandbox' THEN 'delivered' ELSE 'queued' END FROM "
           "aggregator_orders a"
           " WHERE a.order_id = NEW." +
           orderColumn + " AND (" + condition + ");\n";
}

const std::string kTables = R"sql(
CREATE TABLE aggregator_channels (
  outlet_id TEXT NOT NULL REFERENCES outlets(id), provider TEXT NOT NULL, enabled INTEGER NOT NULL DEFAULT 0,
  accepting INTEGER NOT NULL DEFAULT 1, external_store_id TEXT NOT NULL DEFAULT '',
  callback_url TEXT NOT NULL DEFAULT '', secret_box TEXT NOT NULL DEFAULT '', webhook_path TEXT NOT NULL UNIQUE,
  version INTEGER NOT NULL, PRIMARY KEY (outlet_id, provider));
CREATE TABLE aggregator_mappings (
  outlet_id TEXT NOT NULL, provider TEXT NOT NULL, external_item_id TEXT NOT NULL, external_name TEXT NOT NULL,
  menu_item_id TEXT NOT NULL DEFAULT '', origin TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL,
  PRIMARY KEY (outlet_id, provider, external_item_id));
CREATE TABLE aggregator_items_off (
  outlet_id TEXT NOT NULL, provider TEXT NOT NULL, menu_item_id TEXT NOT NULL,
  PRIMARY KEY (outlet_id, provider, menu_item_id));
CREATE TABLE aggregator_events (
  outlet_id TEXT NOT NULL, provider TEXT NOT NULL, event_id TEXT NOT NULL, body TEXT NOT NULL,
  created_at TEXT NOT NULL, PRIMARY KEY (outlet_id, provider, event_id));
CREATE TABLE aggregator_orders (
  order_id TEXT PRIMARY KEY REFERENCES orders(id), outlet_id TEXT NOT NULL, provider TEXT NOT NULL,
  external_order_id TEXT NOT NULL, answer TEXT NOT NULL, UNIQUE (outlet_id, provider, external_order_id));
CREATE TABLE aggregator_callbacks (
  seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, order_id TEXT NOT NULL, outlet_id TEXT NOT NULL,
  provider TEXT NOT NULL, event TEXT NOT NULL, external_order_id TEXT NOT NULL, created_at TEXT NOT NULL,
  state TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT NOT NULL DEFAULT '',
  next_attempt_ms INTEGER NOT NULL DEFAULT 0, UNIQUE (order_id, event));
CREATE INDEX aggregator_callbacks_due ON aggregator_callbacks (state, next_attempt_ms);
CREATE INDEX aggregator_callbacks_outlet ON aggregator_callbacks (outlet_id, seq);
)sql";

const std::string kTriggers =
    "CREATE TRIGGER aggregator_order_status AFTER UPDATE OF status ON orders WHEN NEW.status <> "
    "OLD.status BEGIN\n" +
    queue("accepted", "id", "OLD.status = 'new' AND NEW.status <> 'cancelled'") +
    queue("food_ready", "id", "NEW.status = 'served'") +
    queue("picked_up", "id", "NEW.status = 'served'") +
    queue("cancelled", "id", "NEW.status = 'cancelled'") +
    "END;\n"
    "CREATE TRIGGER aggregator_food_ready AFTER UPDATE OF status ON kitchen_tickets"
    " WHEN NEW.status IN ('ready', 'served') AND OLD.status NOT IN ('ready', 'served')"
    " AND NOT EXISTS (SELECT 1 FROM kitchen_tickets k WHERE k.order_id = NEW.order_id"
    " AND k.status NOT IN ('ready', 'served', 'cancelled')) BEGIN\n" +
    queue("accepted", "order_id") + queue("food_ready", "order_id") +
    "END;\n"
    "CREATE TRIGGER aggregator_collected AFTER UPDATE OF collected_at ON order_service"
    " WHEN NEW.collected_at IS NOT NULL AND OLD.collected_at IS NULL BEGIN\n" +
    queue("accepted", "order_id") + queue("food_ready", "order_id") +
    queue("picked_up", "order_id") + "END;\n";

}  // namespace

void migrateChannels(Db& db) {
    static const std::string steps = kTables + kTriggers;
    // The platform pays the GST on restaurant services ordered through it: its
    // GSTIN is a channel setting, and each channel order keeps the platform it
    // was supplied through. Then the owner's default choice per dish and
    // required option group, for platforms that send none.
    static const std::array<const char* const, 3> kSteps = {
        steps.c_str(),
        "ALTER TABLE aggregator_channels ADD COLUMN platform_gstin TEXT NOT NULL DEFAULT '';\n"
        "ALTER TABLE orders ADD COLUMN platform_name TEXT NOT NULL DEFAULT '';\n"
        "ALTER TABLE orders ADD COLUMN platform_gstin TEXT NOT NULL DEFAULT '';\n",
        "CREATE TABLE aggregator_option_defaults (outlet_id TEXT NOT NULL, menu_item_id TEXT NOT "
        "NULL,"
        " group_id TEXT NOT NULL, choice_id TEXT NOT NULL, version INTEGER NOT NULL,"
        " updated_at TEXT NOT NULL, PRIMARY KEY (outlet_id, menu_item_id, group_id));\n"};
    migrateModule(db, "channel_schema", kSteps);
}

}  // namespace edge
